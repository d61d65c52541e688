#pragma once
// The quote server's file records: the file-information request (4629) and the file-chunk
// request (4631) with their answers, read with bounds checks, and the file names the quote
// file cache accepts. Stateless.

#include "foundation/Bytes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hqfile {

constexpr int kInfoFunc = 4629;
constexpr int kChunkFunc = 4631;
constexpr int32_t kChunkSize = 30000;
constexpr size_t kInfoRequestSize = 106;
constexpr size_t kChunkRequestSize = 114;
// The name field of both requests: at most 99 characters and a NUL.
constexpr size_t kNameWidth = 100;
// Digest texts are kept in 64-byte buffers.
constexpr size_t kMaxDigestText = 63;

struct FileInfo {
  int32_t length = 0;  // 0 when the server has no such file
  std::string digest;  // the MD5 digest as text
};

platform::Bytes InfoRequest(const std::string& name);
platform::Bytes ChunkRequest(int32_t flag, int32_t pos, const std::string& name);

// The length at 4 and the digest text from 9 to its NUL (or the end, at most 63
// characters); nothing when the answer is too short to hold the length.
std::optional<FileInfo> ParseInfoAnswer(std::span<const uint8_t> answer);
// The chunk's bytes: the length at 4 and that many bytes from 8; nothing when the length is
// negative or more than the answer holds.
std::optional<std::span<const uint8_t>> ParseChunkAnswer(std::span<const uint8_t> answer);

// A name that stays inside the cache folder: not empty, not absolute, without ".." and
// without a backslash.
bool IsSafeName(const std::string& name);
// The index key of a name: every "/" replaced by "|".
std::string IndexKey(const std::string& name);

}  // namespace hqfile
