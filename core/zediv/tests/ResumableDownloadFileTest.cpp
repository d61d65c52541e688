/*
 * Feeds ResumableDownloadFile the fragments a server would send and watches what it leaves on
 * disk. Begin opens the partial file and takes up a saved record, then OnFragment expects one
 * header followed by blocks in order. Data collects in a ".part" file that gets its final name
 * after the last block has passed the checksum. An object that goes away earlier leaves a ".cfg"
 * record from which a new object continues, so the tests use inner scopes to control when that
 * happens.
 */
#include "zediv/ResumableDownloadFile.h"

#include "clib/ClibMD5.h"
#include "testsupport/TempDir.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

using qor::zediv::RemoteFileSandbox;
using qor::zediv::ResumableDownloadFile;
using qor::zediv::ResumeRecord;

namespace fs = std::filesystem;

namespace {

const std::string kContent = "0123456789abcdef";  // four blocks of 4 bytes
constexpr uint16_t kSmallBlock = 4;

std::string MD5Of(const std::string& text, bool bUpper) {
  // An MD5 text has 32 hex digits, and the 33rd place is for the terminator.
  char hex[33];
  clibMD5ToHex(text.data(), static_cast<int>(text.size()), hex);
  std::string md5(hex);
  if (bUpper) {
    for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return md5;
}

// Builds the 47-byte resumable header: result, MD5 text, size, block count, block size and two
// closing bytes. md5 must have 32 characters, or the fields behind it would move.
platform::Bytes Header(uint8_t bResult, const std::string& md5, int64_t nSize, uint16_t nBlocks) {
  platform::Bytes out{bResult};
  out.insert(out.end(), md5.begin(), md5.end());
  platform::ByteWriter writer(out);
  writer.u64le(static_cast<uint64_t>(nSize));
  writer.u16le(nBlocks);
  writer.u16le(kSmallBlock);
  writer.u16le(0);
  return out;
}

platform::Bytes NumberedBlock(uint32_t nNumber, const std::string& data) {
  platform::Bytes out;
  platform::ByteWriter writer(out);
  writer.u32le(nNumber);
  writer.u32le(static_cast<uint32_t>(data.size()));
  writer.bytes(data);
  return out;
}

platform::Bytes BlockOf(uint32_t nNumber) {
  // Block 2, for example, starts at 2 * 4 = 8 and holds "89ab".
  return NumberedBlock(nNumber, kContent.substr(nNumber * kSmallBlock, kSmallBlock));
}

platform::Bytes CutLast(platform::Bytes bytes) {
  // Works on its own copy. The length field still says 4 while just 3 data bytes remain, so the
  // block contradicts itself.
  bytes.pop_back();
  return bytes;
}

struct Folder {
  platform::test::TempDir temp{"download"};
  fs::path root = temp / "tmp";
  RemoteFileSandbox sandbox{root.string()};
  Folder() { fs::create_directories(root); }
};

// OnFragment and Begin report success as an empty optional, so a failure's text is printed when
// one turns up.
void ExpectOk(const std::optional<ResumableDownloadFile::Failure>& failure) {
  EXPECT_FALSE(failure.has_value()) << (failure ? failure->text : "");
}

TEST(ResumableDownloadFile, WholeDownloadLandsUnderItsNameOnlyWhenChecked) {
  Folder f;
  {
    ResumableDownloadFile download(f.sandbox, "page.bin");
    ExpectOk(download.Begin());
    EXPECT_TRUE(download.Record().IsZero());
    ExpectOk(download.OnFragment(Header(0, MD5Of(kContent, false), 16, 4)));
    // After three of four blocks the target name must still be free, so nobody can mistake a
    // partial file for a finished one.
    for (uint32_t n = 0; n < 3; ++n) {
      ExpectOk(download.OnFragment(BlockOf(n)));
      EXPECT_FALSE(fs::exists(f.root / "page.bin"));
    }
    // The last block triggers the check and the renaming, so a checksum failure would be returned
    // by this very call.
    ExpectOk(download.OnFragment(BlockOf(3)));
    EXPECT_TRUE(download.IsComplete());
  }
  EXPECT_EQ(zedivtest::FileText(f.root / "page.bin"), kContent);
  EXPECT_FALSE(fs::exists(f.root / "page.bin.part"));
  EXPECT_FALSE(fs::exists(f.root / "page.bin.cfg"));
}

TEST(ResumableDownloadFile, StoppedDownloadGoesOnFromItsRecord) {
  Folder f;
  const std::string md5 = MD5Of(kContent, true);
  {
    ResumableDownloadFile download(f.sandbox, "page.bin");
    ExpectOk(download.Begin());
    ExpectOk(download.OnFragment(Header(0, md5, 16, 4)));
    ExpectOk(download.OnFragment(BlockOf(0)));
    // The scope ends with two blocks missing, and the object's end writes the record that is read
    // next.
    ExpectOk(download.OnFragment(BlockOf(1)));
  }
  const ResumeRecord saved = ResumeRecord::Read(platform::toBytes(zedivtest::FileText(f.root / "page.bin.cfg")));
  // nReceived counts content bytes, 2 * 4 = 8, without the block headers. It has to agree with the
  // length of the partial file.
  EXPECT_EQ(saved.nReceived, 2 * kSmallBlock);
  EXPECT_EQ(saved.nNextBlock, 2u);
  EXPECT_EQ(zedivtest::FileText(f.root / "page.bin.part"), kContent.substr(0, 8));
  EXPECT_FALSE(fs::exists(f.root / "page.bin"));

  ResumableDownloadFile again(f.sandbox, "page.bin");
  ExpectOk(again.Begin());
  EXPECT_EQ(again.Record().nNextBlock, 2u);
  EXPECT_EQ(again.Record().nBlocks, 4u);
  EXPECT_EQ(again.Record().MD5Text(), md5);
  // A resumed download gets a complete header again, but the next block expected is 2, not 0.
  ExpectOk(again.OnFragment(Header(0, md5, 16, 4)));
  ExpectOk(again.OnFragment(BlockOf(2)));
  ExpectOk(again.OnFragment(BlockOf(3)));
  EXPECT_TRUE(again.IsComplete());
  // The object still exists here, so the renaming and the removal of the record belong to the last
  // block and not to the destructor.
  EXPECT_EQ(zedivtest::FileText(f.root / "page.bin"), kContent);
  EXPECT_FALSE(fs::exists(f.root / "page.bin.cfg"));
}

TEST(ResumableDownloadFile, RecordBeyondThePartialFileStartsOver) {
  Folder f;
  ResumeRecord record;
  record.SetMD5Text(MD5Of(kContent, true));
  record.nFileSize = 16;
  // The record is sound in itself, since three blocks of 4 make 12, but the partial file holds 4
  // bytes. Going on at block 3 would leave a gap, so Begin drops the record and empties the file.
  record.nReceived = 12;
  record.nBlocks = 4;
  record.nNextBlock = 3;
  record.nBlockSize = kSmallBlock;
  ASSERT_TRUE(f.sandbox.WriteWholeFile("page.bin.cfg", record.Write()));
  ASSERT_TRUE(f.sandbox.WriteWholeFile("page.bin.part", platform::toBytes("0123")));
  ResumableDownloadFile download(f.sandbox, "page.bin");
  ExpectOk(download.Begin());
  EXPECT_TRUE(download.Record().IsZero());
  EXPECT_EQ(zedivtest::FileText(f.root / "page.bin.part"), "");
}

TEST(ResumableDownloadFile, FailuresEndTheDownloadAndKeepTheTarget) {
  struct Case {
    LPCSTR lpszWhy;
    std::vector<platform::Bytes> fragments;
    std::string text;
  };
  const std::string md5 = MD5Of(kContent, false);
  // A refusal puts the server's result into the text, here 5. A header that is short or announces
  // no size or no blocks fails with 0, a block that is cut or out of turn with 254, and a wrong
  // checksum with 213, which shows up only at the fourth block.
  const Case cases[] = {
      {"empty fragment", {platform::Bytes{}}, "Data Error"},
      {"refused", {Header(5, md5, 16, 4)}, "DownLoad File Failed, 5"},
      {"short header", {platform::Bytes(46, 0)}, "DownLoad File Failed, 0"},
      {"no size", {Header(0, md5, 0, 4)}, "DownLoad File Failed, 0"},
      {"no blocks", {Header(0, md5, 16, 0)}, "DownLoad File Failed, 0"},
      {"block out of order", {Header(0, md5, 16, 4), BlockOf(1)}, "DownLoad File Failed, 254"},
      {"cut block", {Header(0, md5, 16, 4), CutLast(BlockOf(0))}, "DownLoad File Failed, 254"},
      {"checksum",
       {Header(0, MD5Of("other", false), 16, 4), BlockOf(0), BlockOf(1), BlockOf(2), BlockOf(3)},
       "DownLoad File Failed, 213"},
  };
  for (const Case& c : cases) {
    Folder f;
    // A finished file from an earlier download is already there and must survive each failure.
    std::ofstream(f.root / "page.bin") << "previous";
    std::optional<ResumableDownloadFile::Failure> failure;
    {
      ResumableDownloadFile download(f.sandbox, "page.bin");
      ExpectOk(download.Begin());
      for (const platform::Bytes& fragment : c.fragments) {
        failure = download.OnFragment(fragment);
        // Stopping here keeps the failure from being overwritten by the result of a later
        // fragment.
        if (failure) break;
      }
    }
    ASSERT_TRUE(failure.has_value()) << c.lpszWhy;
    EXPECT_EQ(failure->dwCode, 10003u);
    EXPECT_EQ(failure->text, c.text) << c.lpszWhy;
    EXPECT_EQ(zedivtest::FileText(f.root / "page.bin"), "previous") << c.lpszWhy;
    // Checked after the object is gone, when a record would have been written. Both 254 cases fail
    // before a first block is accepted, so there is nothing to resume.
    EXPECT_FALSE(fs::exists(f.root / "page.bin.cfg")) << c.lpszWhy;
  }
}

TEST(ResumableDownloadFile, PathsOutsideTheFolderAreRefused) {
  Folder f;
  // Begin itself refuses these paths, and its text repeats the path as given, even when that is
  // empty.
  for (const std::string path : {"../escape.bin", "/etc/passwd", ""}) {
    ResumableDownloadFile download(f.sandbox, path);
    const auto failure = download.Begin();
    ASSERT_TRUE(failure.has_value()) << path;
    EXPECT_EQ(failure->text, "DownLoad Failed. OpenFile " + path);
  }
  // Seen from the tmp folder, "../escape.bin" would land here.
  EXPECT_FALSE(fs::exists(f.temp / "escape.bin"));
}

}  // namespace
