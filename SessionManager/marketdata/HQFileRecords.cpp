/*
 * Builds the two file requests as zero-filled records of fixed size and reads their answers by
 * offset, checking lengths before any data is handed out. The name helpers work on the text alone
 * and do not touch the file system.
 */
#include "marketdata/HQFileRecords.h"

#include "marketdata/HQRecordFields.h"

#include <algorithm>
#include <cstring>

namespace hqfile {

namespace {

// The record must already be zeroed and hold kNameWidth bytes from at on, since nothing is checked
// here. Longer names are cut to 99 bytes, which leaves the closing NUL.
void PutName(platform::Bytes& b, size_t at, const std::string& name) {
  std::memcpy(b.data() + at, name.data(), std::min(name.size(), kNameWidth - 1));
}

}  // namespace

platform::Bytes InfoRequest(const std::string& name) {
  platform::Bytes b(kInfoRequestSize, 0);
  hqfields::Put<uint16_t>(b, 0, kInfoFunc);
  PutName(b, 6, name);
  return b;
}

platform::Bytes ChunkRequest(int32_t flag, int32_t pos, const std::string& name) {
  platform::Bytes b(kChunkRequestSize, 0);
  hqfields::Put<uint16_t>(b, 0, kChunkFunc);
  hqfields::Put<int32_t>(b, 2, flag);
  hqfields::Put<int32_t>(b, 6, pos);
  hqfields::Put<int32_t>(b, 10, kChunkSize);
  PutName(b, 14, name);
  return b;
}

std::optional<FileInfo> ParseInfoAnswer(std::span<const uint8_t> answer) {
  const platform::ByteReader r(answer);
  if (!r.fits(4, 4)) return std::nullopt;
  FileInfo info;
  info.length = r.at<int32_t>(4);
  // With 9 bytes or fewer the digest stays empty, and the length is still returned.
  if (answer.size() > 9) {
    const auto* text = reinterpret_cast<const char*>(answer.data() + 9);
    info.digest.assign(text, strnlen(text, std::min(answer.size() - 9, kMaxDigestText)));
  }
  return info;
}

std::optional<std::span<const uint8_t>> ParseChunkAnswer(std::span<const uint8_t> answer) {
  const platform::ByteReader r(answer);
  if (!r.fits(4, 4)) return std::nullopt;
  const int32_t length = r.at<int32_t>(4);
  // The sign is tested before the cast, which would turn -1 into a huge value. A length of 5 needs
  // 13 bytes; surplus bytes are ignored.
  if (length < 0 || !r.fits(8, static_cast<uint64_t>(length))) return std::nullopt;
  // This is a view into the answer, so the answer must outlive it.
  return r.sub(8, static_cast<uint64_t>(length));
}

bool IsSafeName(const std::string& name) {
  return !name.empty() && name.front() != '/' && name.find("..") == std::string::npos &&
      name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string IndexKey(const std::string& name) {
  std::string key = name;
  std::replace(key.begin(), key.end(), '/', '|');
  return key;
}

}  // namespace hqfile
