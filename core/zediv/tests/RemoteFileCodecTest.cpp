/*
 * Pins down the byte layouts that RemoteFileCodec and ResumeRecord produce and accept. Requests
 * are built from plain values and then picked apart at fixed offsets with LE and FieldAt, while
 * answers are assembled by hand, fed to the readers and also offered cut short or oversized.
 * ResumeRecord is written, read back and then spoiled one field at a time. The last test passes
 * settings through a variadic wrapper, because the codec takes its path arguments as a va_list.
 */
#include "zediv/RemoteFileCodec.h"

#include "zediv/ResumeRecord.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

using qor::zediv::RemoteFileCodec;
using qor::zediv::ResumeRecord;

namespace {

// Reads a little-endian number of up to 8 bytes, so the bytes B1 0D give 0x0DB1, which is 3505.
// The cast comes before the shift because the upper bytes are moved by as much as 56 bits. A body
// that is too short makes at() throw.
uint64_t LE(const platform::Bytes& bytes, size_t nOffset, size_t nSize) {
  uint64_t v = 0;
  for (size_t i = 0; i < nSize; ++i) v |= static_cast<uint64_t>(bytes.at(nOffset + i)) << (8 * i);
  return v;
}

// Keeps zero bytes, so padding and terminators can be compared too. It does no bounds check, which
// is why the tests assert the size of a body before they take fields from it.
std::string FieldAt(const platform::Bytes& bytes, size_t nOffset, size_t nSize) {
  return std::string(bytes.begin() + static_cast<long>(nOffset), bytes.begin() + static_cast<long>(nOffset + nSize));
}

TEST(RemoteFileCodec, RemotePathsUseTheStoresSeparator) {
  EXPECT_EQ(RemoteFileCodec::RemotePath("a/b\\c.txt"), "a|b|c.txt");
  EXPECT_EQ(RemoteFileCodec::RemotePath(nullptr), "");
}

TEST(RemoteFileCodec, RequestBodiesAreByteExact) {
  // The layout is a 2-byte number, a 256-byte path and a 1-byte flag, 259 bytes in all. Offset 257
  // is therefore the last padding byte of the path and 258 is the flag.
  const platform::Bytes del = RemoteFileCodec::DeleteBody("a|b.txt", true);
  ASSERT_EQ(del.size(), RemoteFileCodec::kDeleteSize);
  EXPECT_EQ(LE(del, 0, 2), 3505u);
  // The explicit length 8 brings the terminator into the comparison; a plain literal would stop
  // before it.
  EXPECT_EQ(FieldAt(del, 2, 8), std::string("a|b.txt\0", 8));
  EXPECT_EQ(del[257], 0);
  EXPECT_EQ(del[258], 1);

  // A path of the full field has no terminator and is never cut into the next field.
  const std::string longPath(300, 'p');
  // The 300 characters are cut to the 256 of the field. The 32 bytes after it, from offset 258,
  // must still be zero, which shows that nothing spilled over.
  const platform::Bytes down = RemoteFileCodec::DownLoadBody(longPath);
  ASSERT_EQ(down.size(), RemoteFileCodec::kDownLoadSize);
  EXPECT_EQ(LE(down, 0, 2), 3502u);
  EXPECT_EQ(FieldAt(down, 2, 256), std::string(256, 'p'));
  EXPECT_EQ(FieldAt(down, 258, 32), std::string(32, '\0'));

  ResumeRecord record;
  record.SetMD5Text("0123456789ABCDEF0123456789ABCDEF");
  record.nNextBlock = 2;
  record.nBlocks = 4;
  // This is the plain download body with the resume position added: the MD5 text at 258, then the
  // next block at 290 and the block count at 294, 4 bytes each.
  const platform::Bytes resume = RemoteFileCodec::DownLoadExBody("f", record);
  ASSERT_EQ(resume.size(), RemoteFileCodec::kDownLoadExSize);
  EXPECT_EQ(LE(resume, 0, 2), 3506u);
  EXPECT_EQ(FieldAt(resume, 258, 32), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(LE(resume, 290, 4), 2u);
  EXPECT_EQ(LE(resume, 294, 4), 4u);

  // The flag byte at offset 2 moves the path to 3, the MD5 text to 259, the 8-byte size to 291,
  // the block count to 299 and the 2-byte flag to 303. That flag is given as 0x12345 and keeps
  // just its low 16 bits, 0x2345.
  const platform::Bytes head =
      RemoteFileCodec::UpLoadHeadBody(true, "up|x", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 5000, 3, 0x12345);
  ASSERT_EQ(head.size(), RemoteFileCodec::kUpLoadHeadSize);
  EXPECT_EQ(LE(head, 0, 2), 3503u);
  EXPECT_EQ(head[2], 1);
  EXPECT_EQ(FieldAt(head, 3, 5), std::string("up|x\0", 5));
  EXPECT_EQ(FieldAt(head, 259, 32), std::string(32, 'F'));
  EXPECT_EQ(LE(head, 291, 8), 5000u);
  EXPECT_EQ(LE(head, 299, 4), 3u);
  EXPECT_EQ(LE(head, 303, 2), 0x2345u);
  EXPECT_EQ(FieldAt(head, 305, 32), std::string(32, '\0'));

  const std::string data = "block";
  // The 18 bytes before the data are the number (2), the handle (8), the block number (4) and the
  // data length (4). A handle with eight different bytes exposes a wrong order or a lost half.
  const platform::Bytes block = RemoteFileCodec::UpLoadBlockBody(
      0x1122334455667788ULL, 9, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  ASSERT_EQ(block.size(), 18u + 5);
  EXPECT_EQ(LE(block, 0, 2), 3504u);
  EXPECT_EQ(LE(block, 2, 8), 0x1122334455667788ULL);
  EXPECT_EQ(LE(block, 10, 4), 9u);
  EXPECT_EQ(LE(block, 14, 4), 5u);
  EXPECT_EQ(FieldAt(block, 18, 5), "block");

  // Unlike the other bodies here, this one has no leading 2-byte number: the handle fills all 8
  // bytes.
  const platform::Bytes end = RemoteFileCodec::UpLoadEndBody(0x1122334455667788ULL);
  ASSERT_EQ(end.size(), 8u);
  EXPECT_EQ(LE(end, 0, 8), 0x1122334455667788ULL);
}

// Builds a download answer: result, 32 characters of MD5 text, 8-byte size and 2-byte block count,
// which makes 43 bytes. A negative nBlockSize selects this short form; zero or more adds the 4
// bytes of the resumable one.
platform::Bytes DownLoadHeader(uint8_t bResult, int64_t nSize, uint16_t nBlocks, int nBlockSize) {
  platform::Bytes out{bResult};
  const std::string md5 = "00112233445566778899aabbccddeeff";
  out.insert(out.end(), md5.begin(), md5.end());
  platform::ByteWriter writer(out);
  writer.u64le(static_cast<uint64_t>(nSize));
  writer.u16le(nBlocks);
  if (nBlockSize >= 0) {
    // The resumable header is 47 bytes: two more follow the block size.
    writer.u16le(static_cast<uint16_t>(nBlockSize));
    writer.u16le(0);
  }
  return out;
}

TEST(RemoteFileCodec, AnswersAreCheckedBeforeTheyAreRead) {
  EXPECT_EQ(RemoteFileCodec::ReadDeleteAnswer(platform::Bytes{0}), 0);
  EXPECT_EQ(RemoteFileCodec::ReadDeleteAnswer(platform::Bytes{5}), 5);
  // The answer has to be exactly one byte long, so an empty body and a body of two are both turned
  // down.
  EXPECT_FALSE(RemoteFileCodec::ReadDeleteAnswer(platform::Bytes{}));
  EXPECT_FALSE(RemoteFileCodec::ReadDeleteAnswer(platform::Bytes{0, 0}));

  const platform::Bytes plain = DownLoadHeader(0, 5000, 3, -1);
  ASSERT_EQ(plain.size(), 43u);
  const auto header = RemoteFileCodec::ReadDownLoadHeader(plain, false);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->md5Text, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(header->nFileSize, 5000);
  EXPECT_EQ(header->nBlocks, 3);
  // The form is chosen by the second argument and not guessed from the length: one byte less than
  // 43 fails, and so does a complete short header when the resumable form is asked for.
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadHeader(platform::Bytes(plain.begin(), plain.end() - 1), false));
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadHeader(plain, true));
  const auto resumable = RemoteFileCodec::ReadDownLoadHeader(DownLoadHeader(5, 9, 1, 2046), true);
  ASSERT_TRUE(resumable);
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadHeader(platform::Bytes(46, 0), true));
  // A header with a nonzero result is still parsed, so a caller has to look at bResult before
  // using the other fields.
  EXPECT_EQ(resumable->bResult, 5);
  EXPECT_EQ(resumable->nBlockSize, 2046);

  platform::Bytes block;
  platform::ByteWriter writer(block);
  writer.u32le(2);
  writer.u32le(4);
  writer.bytes(std::string_view("data"));
  const auto read = RemoteFileCodec::ReadDownLoadBlock(block);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->nNumber, 2u);
  EXPECT_EQ(std::string(read->data.begin(), read->data.end()), "data");
  // A block longer than its fragment, and one whose length would wrap, are refused.
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadBlock(platform::Bytes(block.begin(), block.end() - 1)));
  platform::Bytes huge = block;
  // The length becomes 0xFFFFFFFF. Added to the 8 header bytes in 32 bits it would wrap to 7,
  // which looks as if it fitted into the 12 bytes present.
  huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadBlock(huge));
  EXPECT_FALSE(RemoteFileCodec::ReadDownLoadBlock(platform::Bytes{1, 2, 3}));
}

TEST(RemoteFileCodec, UploadHeadAnswerForms) {
  struct Case {
    size_t nSize;
    bool bRead;
    DWORD nLargest;
    bool bPath;
  };
  // The answer grows in steps. Nine bytes are enough for the handle and leave the largest block at
  // 2046; from 13 bytes on, the size at offset 9 is read, here A0 0F for 4000. The path counts
  // only once its field is complete at 397 bytes, so 396 still gives an empty one.
  for (const Case& c : {Case{8, false, 0, false}, Case{9, true, 2046, false}, Case{13, true, 4000, false},
                        Case{396, true, 4000, false}, Case{397, true, 4000, true}}) {
    platform::Bytes body(c.nSize, 0);
    body[1] = 0x42;
    if (c.nSize >= 13) body[9] = 0xA0, body[10] = 0x0F;
    if (c.nSize >= 397) std::memcpy(body.data() + 13, "srv|path", 8);
    const auto answer = RemoteFileCodec::ReadUpLoadHeadAnswer(body);
    ASSERT_EQ(answer.has_value(), c.bRead) << c.nSize;
    if (!answer) continue;
    EXPECT_EQ(answer->nHandle, 0x42u);
    EXPECT_EQ(answer->nLargestBlock, c.nLargest) << c.nSize;
    EXPECT_EQ(answer->serverPath, c.bPath ? "srv|path" : "") << c.nSize;
  }
}

TEST(RemoteFileCodec, ServerPathCopiesNoMoreThanTheCallerOffers) {
  char buffer[16];
  // The filler shows where copying stopped: with room for 4, the fifth character is still '#', so
  // no terminator is written either.
  std::memset(buffer, '#', sizeof buffer);
  int nLength = 4;
  // With an empty server path, the remote path is copied in its place. nLength carries the room in
  // and the copied length out.
  RemoteFileCodec::CopyServerPath("", "a|b|c.txt", buffer, &nLength);
  EXPECT_EQ(nLength, 4);
  EXPECT_EQ(std::string(buffer, 5), "a|b|#");
  nLength = 16;
  RemoteFileCodec::CopyServerPath("srv", "a|b|c.txt", buffer, &nLength);
  EXPECT_EQ(nLength, 3);
  EXPECT_EQ(std::string(buffer, 3), "srv");
  // A negative room counts as none, and the length comes back as 0.
  nLength = -1;
  RemoteFileCodec::CopyServerPath("srv", "", buffer, &nLength);
  EXPECT_EQ(nLength, 0);
}

TEST(ResumeRecord, RoundTripAndUnsoundRecords) {
  ResumeRecord record;
  record.SetMD5Text("0123456789abcdef0123456789abcdef");
  // Bytes 33 to 39 carry no field that is checked here, yet a value in them has to survive reading
  // and writing; index 3 lands at offset 36.
  record.unused1[3] = 0x77;
  record.nFileSize = 8192;
  record.nReceived = 4092;
  record.nBlocks = 4;
  record.nNextBlock = 2;
  record.nBlockSize = 2046;
  const platform::Bytes bytes = record.Write();
  ASSERT_EQ(bytes.size(), ResumeRecord::kSize);
  EXPECT_EQ(LE(bytes, 40, 8), 8192u);
  EXPECT_EQ(LE(bytes, 48, 8), 4092u);
  EXPECT_EQ(LE(bytes, 56, 4), 4u);
  EXPECT_EQ(LE(bytes, 60, 4), 2u);
  EXPECT_EQ(LE(bytes, 64, 4), 2046u);
  EXPECT_EQ(bytes[36], 0x77);

  const ResumeRecord back = ResumeRecord::Read(bytes);
  EXPECT_EQ(back.MD5Text(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(back.Write(), bytes);
  EXPECT_FALSE(back.IsZero());

  struct Case {
    LPCSTR lpszWhy;
    size_t nOffset;
    size_t nSize;
    uint64_t value;
  };
  // Each case spoils one field of a sound record, and the whole record must then read as zero. For
  // example, a block size of 100 lets four blocks hold 400 bytes, fewer than the 4092 received.
  for (const Case& c :
       {Case{"negative size", 40, 8, ~0ULL}, Case{"more received than the file", 48, 8, 9000},
        Case{"next block beyond the last", 60, 4, 5}, Case{"more received than the blocks hold", 64, 4, 100}}) {
    platform::Bytes bad = bytes;
    for (size_t i = 0; i < c.nSize; ++i) bad[c.nOffset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_TRUE(ResumeRecord::Read(bad).IsZero()) << c.lpszWhy;
  }
  EXPECT_TRUE(ResumeRecord::Read(platform::Bytes(bytes.begin(), bytes.end() - 1)).IsZero());
  // A text without its terminator stops at 32 characters.
  platform::Bytes unterminated = bytes;
  unterminated[32] = 'X';
  EXPECT_EQ(ResumeRecord::Read(unterminated).MD5Text().size(), 32u);
}

}  // namespace

namespace {

// Calls the path setter the way a job's _set is called, with the settings' own arguments.
bool SetPaths(std::string& remote, std::string& local, LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  // The setter works on the va_list started here, so va_end has to wait until it has returned.
  const bool bTaken = RemoteFileCodec::SetDownLoadPaths(lpszName, args, remote, local);
  va_end(args);
  return bTaken;
}

}  // namespace

TEST(RemoteFileCodec, DownLoadPathSettingsReadOnlyTheirOwnArguments) {
  std::string remote = "old|remote", local = "old-local";
  EXPECT_TRUE(SetPaths(remote, local, "TFSParam", "a/b\\c.txt", "pkg/c.txt"));
  EXPECT_EQ(remote, "a|b|c.txt");
  EXPECT_EQ(local, "pkg/c.txt");

  EXPECT_TRUE(SetPaths(remote, local, "TFSParamRemotePath", "d/e.txt"));
  EXPECT_EQ(remote, "d|e.txt");
  EXPECT_EQ(local, "pkg/c.txt");

  // An ellipsis has no parameter type to convert to, so the cast passes a properly typed string
  // pointer. Null empties the local path and leaves the remote one alone.
  EXPECT_TRUE(SetPaths(remote, local, "TFSParamLocalPath", static_cast<LPCSTR>(nullptr)));
  EXPECT_EQ(remote, "d|e.txt");
  EXPECT_EQ(local, "");

  // A setting that isn't about paths is reported as not taken, and both strings keep their values.
  EXPECT_FALSE(SetPaths(remote, local, "TFSParamCover", 1));
  EXPECT_FALSE(SetPaths(remote, local, nullptr));
  EXPECT_EQ(remote, "d|e.txt");
}
