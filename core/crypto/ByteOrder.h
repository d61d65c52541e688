#pragma once

#include <cstdint>

// Loads and stores of 32-bit words in a stated byte order, for the algorithm classes.
namespace ByteOrder {

inline uint32_t LoadBE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
      static_cast<uint32_t>(p[3]);
}

inline void StoreBE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

inline uint32_t LoadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
      static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint64_t LoadBE64(const unsigned char* p) { return static_cast<uint64_t>(LoadBE32(p)) << 32 | LoadBE32(p + 4); }

inline void StoreBE64(unsigned char* p, uint64_t v) {
  StoreBE32(p, static_cast<uint32_t>(v >> 32));
  StoreBE32(p + 4, static_cast<uint32_t>(v));
}

constexpr uint32_t Rotl32(uint32_t x, unsigned int n) {
  n &= 31;
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}

constexpr uint32_t Rotr32(uint32_t x, unsigned int n) {
  n &= 31;
  return n == 0 ? x : (x >> n) | (x << (32 - n));
}

}  // namespace ByteOrder
