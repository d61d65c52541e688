/*
 * Converts between file-store values and byte bodies, without I/O or stored state. Builders append
 * little-endian numbers and fixed-width text in wire order, so each field's position follows from
 * the widths before it. Readers check the size first, or the reader's status afterwards, and
 * return an empty optional for a body they cannot use. In an upload, the handle from the head
 * answer is what the block and end bodies carry; in a download, a header is followed by numbered
 * blocks.
 */
#include "zediv/RemoteFileCodec.h"

#include "zediv/ResumeRecord.h"

#include <algorithm>
#include <cstring>

namespace qor::zediv {

namespace {

// Cut to the field and zero-filled; a path of the field's full length has no terminator.
void PathField(platform::ByteWriter& writer, const std::string& path) {
  // Exactly 256 bytes are written whatever the length, since the fields behind depend on it: a
  // path of 300 bytes loses 44, and one of 10 is followed by 246 zeros.
  const size_t nCopy = std::min(path.size(), RemoteFileCodec::kPathField);
  writer.bytes(std::string_view(path.data(), nCopy));
  writer.fill(RemoteFileCodec::kPathField - nCopy);
}

// The same rule for a width chosen by the caller: an MD5 text of 32 digits fills its field with no
// terminator, and an empty one becomes 32 zeros.
void FixedText(platform::ByteWriter& writer, const std::string& text, size_t nSize) {
  const size_t nCopy = std::min(text.size(), nSize);
  writer.bytes(std::string_view(text.data(), nCopy));
  writer.fill(nSize - nCopy);
}

// A fixed text field read up to its first terminator.
std::string FieldText(std::span<const uint8_t> field) {
  // Without a zero byte the search stops at the field's end and the whole field is the text, so a
  // completely filled field reads back whole.
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

}  // namespace

std::string RemoteFileCodec::RemotePath(LPCSTR lpszPath) {
  std::string path = lpszPath != nullptr ? lpszPath : "";
  std::replace_if(
      path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; }, '|');
  return path;
}

// Arguments are taken in the order remote, local, so a caller of the combined name must pass them
// that way; a single name consumes one argument. An output the name does not cover keeps its
// value, and a null path is stored as an empty string.
bool RemoteFileCodec::SetDownLoadPaths(LPCSTR lpszName, va_list args, std::string& remotePath, std::string& localPath) {
  if (lpszName == nullptr) return false;
  const bool bBoth = std::strcmp(lpszName, "TFSParam") == 0;
  const bool bRemote = bBoth || std::strcmp(lpszName, "TFSParamRemotePath") == 0;
  const bool bLocal = bBoth || std::strcmp(lpszName, "TFSParamLocalPath") == 0;
  if (bRemote) remotePath = RemotePath(va_arg(args, LPCSTR));
  if (bLocal) {
    const LPCSTR lpszLocal = va_arg(args, LPCSTR);
    localPath = lpszLocal != nullptr ? lpszLocal : "";
  }
  return bRemote || bLocal;
}

platform::Bytes RemoteFileCodec::DeleteBody(const std::string& remotePath, bool bCacheOnly) {
  platform::Bytes out;
  platform::ByteWriter writer(out);
  writer.u16le(kOpDelete);
  PathField(writer, remotePath);
  writer.u8(bCacheOnly ? 1 : 0);
  return out;
}

platform::Bytes RemoteFileCodec::DownLoadBody(const std::string& remotePath) {
  platform::Bytes out;
  platform::ByteWriter writer(out);
  writer.u16le(kOpDownLoad);
  PathField(writer, remotePath);
  // Zeros stand where the resumable form carries the saved MD5 text, for a total of 2 + 256 + 32 =
  // 290 bytes.
  writer.fill(kMD5Text);
  return out;
}

platform::Bytes RemoteFileCodec::DownLoadExBody(const std::string& remotePath, const ResumeRecord& record) {
  platform::Bytes out;
  platform::ByteWriter writer(out);
  writer.u16le(kOpDownLoadEx);
  PathField(writer, remotePath);
  // Copied as 32 raw bytes without looking for a terminator, so szMD5 must be at least that long.
  writer.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record.szMD5), kMD5Text));
  writer.u32le(record.nNextBlock);
  writer.u32le(record.nBlocks);
  return out;
}

platform::Bytes RemoteFileCodec::UpLoadHeadBody(bool bOverwrite, const std::string& remotePath,
                                                const std::string& md5Text, UINT64 nFileSize, DWORD nBlocks,
                                                DWORD dwFlag) {
  platform::Bytes out;
  platform::ByteWriter writer(out);
  writer.u16le(kOpUpLoadHead);
  writer.u8(bOverwrite ? 1 : 0);
  PathField(writer, remotePath);
  FixedText(writer, md5Text, kMD5Text);
  writer.u64le(nFileSize);
  writer.u32le(nBlocks);
  // Only the low 16 bits of the flag are sent: 0x12345 goes out as 0x2345. With the 32 zeros after
  // it the body comes to 337 bytes.
  writer.u16le(static_cast<WORD>(dwFlag));
  writer.fill(32);
  return out;
}

platform::Bytes RemoteFileCodec::UpLoadBlockBody(UINT64 nHandle, DWORD nNumber, std::span<const uint8_t> data) {
  platform::Bytes out;
  // The head is 2 + 8 + 4 + 4 = 18 bytes, so 1000 bytes of data make a body of 1018, reserved at
  // once to avoid growing it while appending.
  out.reserve(kUpLoadBlockHead + data.size());
  platform::ByteWriter writer(out);
  writer.u16le(kOpUpLoadBlock);
  writer.u64le(nHandle);
  writer.u32le(nNumber);
  writer.u32le(static_cast<DWORD>(data.size()));
  writer.bytes(data);
  return out;
}

// This body is the bare 8-byte handle; unlike the other builders it writes no operation number.
platform::Bytes RemoteFileCodec::UpLoadEndBody(UINT64 nHandle) {
  platform::Bytes out;
  platform::ByteWriter(out).u64le(nHandle);
  return out;
}

std::optional<BYTE> RemoteFileCodec::ReadDeleteAnswer(std::span<const uint8_t> body) {
  if (body.size() != 1) return std::nullopt;
  return body[0];
}

std::optional<RemoteFileCodec::DownLoadHeader> RemoteFileCodec::ReadDownLoadHeader(std::span<const uint8_t> body,
                                                                                   bool bResumable) {
  // The fields take 1 + 32 + 8 + 2 = 43 bytes, or 47 with the block size, so this one check covers
  // the reads below. In the plain form nBlockSize stays 0.
  if (body.size() < (bResumable ? kDownLoadExHeaderSize : kDownLoadHeaderSize)) return std::nullopt;
  platform::ByteReader reader(body);
  DownLoadHeader header;
  header.bResult = reader.u8();
  header.md5Text = FieldText(reader.take(kMD5Text));
  header.nFileSize = reader.i64le();
  header.nBlocks = reader.u16le();
  if (bResumable) header.nBlockSize = reader.u16le();
  return header;
}

std::optional<RemoteFileCodec::Block> RemoteFileCodec::ReadDownLoadBlock(std::span<const uint8_t> body) {
  platform::ByteReader reader(body);
  Block block;
  block.nNumber = reader.u32le();
  const DWORD nLength = reader.u32le();
  block.data = reader.take(nLength);
  // Tested once after the three reads, which catches both a cut head and a length larger than the
  // rest: an announced 100 bytes with 50 left gives nothing. The data still points into the body,
  // which must outlive the block.
  if (!reader.ok()) return std::nullopt;
  return block;
}

std::optional<RemoteFileCodec::UpLoadHeadAnswer> RemoteFileCodec::ReadUpLoadHeadAnswer(std::span<const uint8_t> body) {
  if (body.size() <= 8) return std::nullopt;
  platform::ByteReader reader(body);
  UpLoadHeadAnswer answer;
  answer.bResult = reader.u8();
  // The handle fills bytes 1 to 8, so 9 bytes are the minimum. The largest block fills bytes 9 to
  // 12, and an answer that ends before them keeps the default of 2046.
  answer.nHandle = reader.at<UINT64>(1);
  if (body.size() >= 13) answer.nLargestBlock = reader.at<DWORD>(9);
  if (body.size() >= kUpLoadHeadWithPath) answer.serverPath = FieldText(reader.sub(13, kPathField));
  return answer;
}

void RemoteFileCodec::CopyServerPath(const std::string& serverPath, const std::string& remotePath, LPSTR lpBuffer,
                                     int* pnLength) {
  if (lpBuffer == nullptr || pnLength == nullptr) return;
  const std::string& path = serverPath.empty() ? remotePath : serverPath;
  // A negative length counts as 0, because the cast alone would turn it into a huge size. A path
  // of 20 bytes with room for 12 copies 12 and reports 12.
  const size_t nCopy = std::min(path.size(), static_cast<size_t>(std::max(*pnLength, 0)));
  std::memcpy(lpBuffer, path.data(), nCopy);
  *pnLength = static_cast<int>(nCopy);
}

}  // namespace qor::zediv
