#include "crypto/Sha1Core.h"

#include "crypto/ByteOrder.h"

#include <cstring>

using namespace ByteOrder;

namespace Sha1Core {

void Compress(uint32_t state[5], const uint32_t words[16]) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = words[t];
  for (int t = 16; t < 80; ++t) w[t] = Rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t temp = Rotl32(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl32(b, 30);
    b = a;
    a = temp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace Sha1Core

unsigned char* Sha1WordArrayDigest(const unsigned char* data, int length, unsigned char* digest, int room) {
  if (data == nullptr || digest == nullptr || room < 20 || length < 0) return nullptr;
  uint32_t state[5];
  std::memcpy(state, Sha1Core::kInit, sizeof state);
  uint32_t words[16];
  const size_t n = static_cast<size_t>(length);
  size_t at = 0;
  for (; at + 64 <= n; at += 64) {
    for (int i = 0; i < 16; ++i) words[i] = LoadBE32(data + at + 4 * i);
    Sha1Core::Compress(state, words);
  }
  unsigned char tail[128] = {};
  const size_t rest = n - at;
  std::memcpy(tail, data + at, rest);
  tail[rest] = 0x80;
  const size_t tailLen = rest + 9 <= 64 ? 64 : 128;
  StoreBE64(tail + tailLen - 8, static_cast<uint64_t>(n) * 8);
  for (size_t b = 0; b < tailLen; b += 64) {
    for (int i = 0; i < 16; ++i) words[i] = LoadBE32(tail + b + 4 * i);
    Sha1Core::Compress(state, words);
  }
  for (int i = 0; i < 5; ++i) StoreBE32(digest + 4 * i, state[i]);
  return digest;
}
