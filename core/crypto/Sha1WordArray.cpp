#include "crypto/Sha1WordArray.h"

#include <climits>
#include <cstdint>
#include <cstring>

bool Sha1WordArrayPad(const unsigned char* data, int length, uint64_t* array, int* count) {
  if (data == nullptr || length < 0 || count == nullptr || length > (INT32_MAX - 72)) return false;
  const int need = (length + 8) / 64 * 16 + 16;
  if (array == nullptr || *count < need) {
    *count = need;
    return false;
  }
  std::memset(array, 0, sizeof(uint64_t) * static_cast<size_t>(*count));
  for (int i = 0; i < length; ++i) array[i / 4] |= uint64_t{data[i]} << (24 - 8 * (i % 4));
  array[length / 4] |= uint64_t{0x80} << (24 - 8 * (length % 4));
  array[need - 1] = static_cast<uint64_t>(length) * 8;
  return true;
}

uint64_t Sha1WordAdd(uint64_t a, uint64_t b) { return a + b; }

uint64_t Sha1WordShiftRight(uint64_t value, int n) {
  return n <= 0 ? value & 0xFFFFFFFF : n >= 32 ? 0 : (value & 0xFFFFFFFF) >> n;
}

uint64_t Sha1WordRotateLeft(uint64_t value, int n) {
  n &= 31;
  if (n == 0) return value;
  return (value << n) | ((value & 0xFFFFFFFF) >> (32 - n));
}

uint64_t Sha1RoundFunction(int t, uint64_t b, uint64_t c, uint64_t d) {
  if (t < 20) return (b & c) | (d & ~b);
  if (t >= 40 && t < 60) return (b & c) | (b & d) | (c & d);
  return b ^ c ^ d;
}

uint32_t Sha1RoundConstant(int t) {
  if (t < 20) return 0x5A827999;
  if (t < 40) return 0x6ED9EBA1;
  if (t < 60) return 0x8F1BBCDC;
  return 0xCA62C1D6;
}
