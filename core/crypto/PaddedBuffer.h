#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// The padded buffer every block-cipher class produces and accepts: the blocks of the plain
// text (the last one completed with zero bytes), each enciphered on its own, followed by the
// plain length as a little-endian 32-bit number that is not enciphered.
namespace PaddedBuffer {

constexpr int kMaxBlock = 32;
constexpr int kTrailer = 4;

inline int PaddedLength(int n, int blockSize) { return (n + blockSize - 1) / blockSize * blockSize; }

// block(in, out) enciphers one block. Returns the bytes written, 0 for an empty text, -1 when
// the output cannot hold them (nothing is written then).
template <class BlockFn>
int Encrypt(BlockFn&& block, int blockSize, const unsigned char* data, int n, unsigned char* out, int outSize) {
  if (n == 0) return 0;
  if (n < 0 || data == nullptr || out == nullptr || blockSize <= 0 || blockSize > kMaxBlock) return -1;
  if (n > INT32_MAX - blockSize - kTrailer) return -1;
  const int padded = PaddedLength(n, blockSize);
  if (outSize < padded + kTrailer) return -1;
  const int whole = n / blockSize;
  for (int i = 0; i < whole; ++i) block(data + i * blockSize, out + i * blockSize);
  const int rest = n % blockSize;
  if (rest != 0) {
    unsigned char scratch[kMaxBlock] = {};
    std::memcpy(scratch, data + whole * blockSize, static_cast<size_t>(rest));
    block(scratch, out + whole * blockSize);
  }
  const uint32_t len = static_cast<uint32_t>(n);
  for (int i = 0; i < kTrailer; ++i) out[padded + i] = static_cast<unsigned char>(len >> (8 * i));
  return padded + kTrailer;
}

// block(in, out) deciphers one block. Returns the plain length, 0 for an empty input, -1 for
// a malformed buffer or a plain text that does not fit. Never writes past outSize: blocks
// that reach beyond it are deciphered into scratch and cut (their tail is padding only).
template <class BlockFn>
int Decrypt(BlockFn&& block, int blockSize, const unsigned char* data, int m, unsigned char* out, int outSize) {
  if (m == 0) return 0;
  if (m < kTrailer || data == nullptr || out == nullptr || blockSize <= 0 || blockSize > kMaxBlock) return -1;
  const int body = m - kTrailer;
  if (body % blockSize != 0) return -1;
  const uint32_t raw = static_cast<uint32_t>(data[body]) | static_cast<uint32_t>(data[body + 1]) << 8 |
      static_cast<uint32_t>(data[body + 2]) << 16 | static_cast<uint32_t>(data[body + 3]) << 24;
  const int32_t n = static_cast<int32_t>(raw);
  if (n < 0 || n > outSize || n > m || PaddedLength(n, blockSize) != body) return -1;
  const int blocks = body / blockSize;
  for (int i = 0; i < blocks; ++i) {
    const int at = i * blockSize;
    if (at + blockSize <= outSize) {
      block(data + at, out + at);
    } else {
      unsigned char scratch[kMaxBlock];
      block(data + at, scratch);
      if (at < outSize) std::memcpy(out + at, scratch, static_cast<size_t>(outSize - at));
    }
  }
  return n;
}

}  // namespace PaddedBuffer
