#include "crypto/TIDEA.h"

#include "crypto/PaddedBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSubkeys = 52;

// Multiplication modulo 65537 where 0 stands for 65536.
inline uint16_t Mul(uint16_t a, uint16_t b) {
  if (a == 0) return static_cast<uint16_t>(1 - b);
  if (b == 0) return static_cast<uint16_t>(1 - a);
  const uint32_t p = static_cast<uint32_t>(a) * b;
  const uint16_t lo = static_cast<uint16_t>(p);
  const uint16_t hi = static_cast<uint16_t>(p >> 16);
  return static_cast<uint16_t>(lo - hi + (lo < hi ? 1 : 0));
}

uint16_t MulInverse(uint16_t x) {
  // x^(65537-2) modulo the prime 65537; 0 (65536 = -1) is its own inverse.
  uint16_t result = 1;
  uint16_t base = x;
  for (uint32_t e = 65535; e != 0; e >>= 1) {
    if (e & 1) result = Mul(result, base);
    base = Mul(base, base);
  }
  return result;
}

void EncryptionSubkeys(const unsigned char key[16], uint16_t z[kSubkeys]) {
  uint16_t k[8];
  for (int i = 0; i < 8; ++i) k[i] = static_cast<uint16_t>(key[2 * i] << 8 | key[2 * i + 1]);
  for (int i = 0; i < kSubkeys; ++i) {
    z[i] = k[i % 8];
    if (i % 8 == 7) {
      // Rotate the 128-bit key left by 25 bits.
      uint16_t r[8];
      for (int w = 0; w < 8; ++w) r[w] = static_cast<uint16_t>(k[(w + 1) % 8] << 9 | k[(w + 2) % 8] >> 7);
      std::copy(r, r + 8, k);
    }
  }
}

void DecryptionSubkeys(const uint16_t z[kSubkeys], uint16_t dk[kSubkeys]) {
  auto neg = [](uint16_t v) { return static_cast<uint16_t>(0 - v); };
  for (int r = 0; r <= 8; ++r) {
    const int src = 48 - 6 * r;
    dk[6 * r] = MulInverse(z[src]);
    // The additive pair is exchanged except in the first and last transformation.
    const bool outer = r == 0 || r == 8;
    dk[6 * r + 1] = neg(z[src + (outer ? 1 : 2)]);
    dk[6 * r + 2] = neg(z[src + (outer ? 2 : 1)]);
    dk[6 * r + 3] = MulInverse(z[src + 3]);
    if (r < 8) {
      dk[6 * r + 4] = z[src - 2];
      dk[6 * r + 5] = z[src - 1];
    }
  }
}

void Crypt(const uint16_t k[kSubkeys], const unsigned char* in, unsigned char* out) {
  uint16_t x1 = static_cast<uint16_t>(in[0] | in[1] << 8);
  uint16_t x2 = static_cast<uint16_t>(in[2] | in[3] << 8);
  uint16_t x3 = static_cast<uint16_t>(in[4] | in[5] << 8);
  uint16_t x4 = static_cast<uint16_t>(in[6] | in[7] << 8);
  const uint16_t* p = k;
  for (int round = 0; round < 8; ++round, p += 6) {
    x1 = Mul(x1, p[0]);
    x2 = static_cast<uint16_t>(x2 + p[1]);
    x3 = static_cast<uint16_t>(x3 + p[2]);
    x4 = Mul(x4, p[3]);
    const uint16_t t1 = Mul(static_cast<uint16_t>(x1 ^ x3), p[4]);
    const uint16_t t2 = Mul(static_cast<uint16_t>((x2 ^ x4) + t1), p[5]);
    const uint16_t t3 = static_cast<uint16_t>(t1 + t2);
    x1 ^= t2;
    x4 ^= t3;
    const uint16_t oldX2 = x2;
    x2 = static_cast<uint16_t>(x3 ^ t2);
    x3 = static_cast<uint16_t>(oldX2 ^ t3);
  }
  const uint16_t y1 = Mul(x1, p[0]);
  const uint16_t y2 = static_cast<uint16_t>(x3 + p[1]);
  const uint16_t y3 = static_cast<uint16_t>(x2 + p[2]);
  const uint16_t y4 = Mul(x4, p[3]);
  const uint16_t y[4] = {y1, y2, y3, y4};
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<unsigned char>(y[i]);
    out[2 * i + 1] = static_cast<unsigned char>(y[i] >> 8);
  }
}

}  // namespace

TIDEA::TIDEA(const unsigned char* key, int length) {
  if (key != nullptr && length > 0) std::memcpy(m_key.get().data(), key, static_cast<size_t>(std::min(length, 16)));
}

int TIDEA::EncryptData(const unsigned char* data, int length, unsigned char* out, int outSize) {
  platform::Secret<std::array<uint16_t, kSubkeys>> z;
  EncryptionSubkeys(m_key.get().data(), z.get().data());
  return PaddedBuffer::Encrypt([&z](const unsigned char* i, unsigned char* o) { Crypt(z.get().data(), i, o); }, 8, data,
                               length, out, outSize);
}

int TIDEA::DecryptData(const unsigned char* data, int length, unsigned char* out, int outSize) {
  platform::Secret<std::array<uint16_t, kSubkeys>> z, dk;
  EncryptionSubkeys(m_key.get().data(), z.get().data());
  DecryptionSubkeys(z.get().data(), dk.get().data());
  return PaddedBuffer::Decrypt([&dk](const unsigned char* i, unsigned char* o) { Crypt(dk.get().data(), i, o); }, 8,
                               data, length, out, outSize);
}
