/*
 * Packs the request for one chunk and takes the answer apart, byte by byte in little-endian order.
 * The request fills a zeroed array at fixed offsets. The returned chunk does not copy its data but
 * points into the caller's buffer, so that buffer must outlive it.
 */
#include "services/UpgradeChunk.h"

#include <algorithm>
#include <cstring>

namespace upgradechunk {

namespace {

void PutLE(std::uint8_t* pAt, std::uint64_t nValue, std::size_t nBytes) {
  for (std::size_t i = 0; i < nBytes; ++i) pAt[i] = static_cast<std::uint8_t>(nValue >> (8 * i));
}

// At most four bytes fit: a fifth would shift a 32-bit value by 32, which is undefined.
std::uint32_t GetLE(const std::uint8_t* pAt, std::size_t nBytes) {
  std::uint32_t nValue = 0;
  for (std::size_t i = 0; i < nBytes; ++i) nValue |= static_cast<std::uint32_t>(pAt[i]) << (8 * i);
  return nValue;
}

// The text into a zeroed field, cut so that its terminator always fits.
void PutText(std::uint8_t* pAt, std::size_t nField, const std::string& text) {
  // The field is zeroed, so the byte after the copy is its terminator.
  std::memcpy(pAt, text.data(), std::min(text.size(), nField - 1));
}

}  // namespace

std::array<std::uint8_t, kRequestSize> BuildRequest(const ChunkRequest& request) {
  std::array<std::uint8_t, kRequestSize> body{};
  PutText(body.data(), 16, request.module);
  PutText(body.data() + 16, 32, request.path);
  PutLE(body.data() + 48, static_cast<std::uint32_t>(request.nOffset), 4);
  PutLE(body.data() + 52, request.wWanted, 2);
  PutLE(body.data() + 54, request.hash.dwSize, 4);
  // The last field: 58 + 16 = 74, the whole request.
  std::memcpy(body.data() + 58, request.hash.md5.data(), 16);
  return body;
}

std::optional<Chunk> ReadAnswer(const std::uint8_t* pBody, std::size_t nLength) {
  if (!pBody || nLength < kAnswerHeadSize) return std::nullopt;
  Chunk chunk;
  chunk.hash.dwSize = GetLE(pBody, 4);
  std::memcpy(chunk.hash.md5.data(), pBody + 4, 16);
  chunk.wLength = static_cast<std::uint16_t>(GetLE(pBody + 20, 2));
  // The head size was checked above, so the subtraction cannot wrap. A 100-byte answer allows a
  // chunk of up to 78 bytes.
  if (chunk.wLength > nLength - kAnswerHeadSize) return std::nullopt;
  chunk.pData = pBody + kAnswerHeadSize;
  return chunk;
}

}  // namespace upgradechunk
