#pragma once
// The raw chunk exchange of package downloads (command 9911): the 74-byte request that asks
// for one chunk of a file from an offset, and the answer head in front of the chunk bytes.
// Both are packed little-endian without padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace upgradechunk {

constexpr int kCmdNo = 9911;
constexpr std::size_t kRequestSize = 74;
constexpr std::size_t kAnswerHeadSize = 22;

struct PackageHash {
  std::uint32_t dwSize = 0;
  std::array<std::uint8_t, 16> md5{};
};

struct ChunkRequest {
  std::string module;  // at most 15 bytes are sent
  std::string path;  // at most 31 bytes are sent
  std::int32_t nOffset = 0;
  std::uint16_t wWanted = 0;
  PackageHash hash;
};

// A chunk as both transfers hand it on; the bytes are borrowed from the answer.
struct Chunk {
  PackageHash hash;
  std::uint16_t wLength = 0;
  const std::uint8_t* pData = nullptr;
};

std::array<std::uint8_t, kRequestSize> BuildRequest(const ChunkRequest& request);
// Nothing for an answer shorter than its head or whose chunk runs past its end.
std::optional<Chunk> ReadAnswer(const std::uint8_t* pBody, std::size_t nLength);

}  // namespace upgradechunk
