#include "clib/DesCore.h"

#include <array>

namespace {

// Bit positions are numbered from 1 at the most significant bit, as the standard does.
// clang-format off
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// clang-format on

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// clang-format off
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// clang-format on

// clang-format off
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// clang-format on

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// clang-format off
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9, 7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5, 1,  13, 12, 7,  11, 4,  2, 8, 13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1, 13, 6, 4,  9,  8,  15, 3, 0,  11, 1, 2, 12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3, 11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6, 9,  10, 1,  2,  8, 5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1,  3, 14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0,  14, 9, 14, 11, 2,  12, 4, 7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8, 0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3, 8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4, 10,
     1,  13, 11, 6,  4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5, 10, 6,  1,  13, 0,  11, 7,  4, 9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9, 5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};
// clang-format on

using Perm64 = std::array<std::array<uint64_t, 256>, 8>;

// A 64-bit permutation as eight byte-indexed tables: each input byte spreads its bits.
// table[pos] gives, for every output bit (1-based), the input bit it takes.
constexpr Perm64 MakePerm(const uint8_t (&table)[64]) {
  Perm64 t{};
  for (int out = 0; out < 64; ++out) {
    const int in = table[out] - 1;
    const int byteIndex = in / 8;
    const int bitInByte = 7 - in % 8;
    for (int v = 0; v < 256; ++v)
      if ((v >> bitInByte) & 1) t[byteIndex][v] |= uint64_t{1} << (63 - out);
  }
  return t;
}

constexpr std::array<uint8_t, 64> InverseOf(const uint8_t (&table)[64]) {
  std::array<uint8_t, 64> inv{};
  for (int i = 0; i < 64; ++i) inv[table[i] - 1] = static_cast<uint8_t>(i + 1);
  return inv;
}

constexpr Perm64 MakeFinalPerm() {
  const auto inv = InverseOf(kIP);
  uint8_t raw[64] = {};
  for (int i = 0; i < 64; ++i) raw[i] = inv[i];
  return MakePerm(raw);
}

// S-box i followed by the P permutation, indexed by the six input bits of that box.
constexpr std::array<std::array<uint32_t, 64>, 8> MakeSP() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  for (int box = 0; box < 8; ++box) {
    for (int v = 0; v < 64; ++v) {
      const int row = ((v >> 4) & 2) | (v & 1);
      const int col = (v >> 1) & 15;
      const uint32_t s = kS[box][row * 16 + col];
      // The box's four output bits sit at positions 4*box+1 .. 4*box+4 before P.
      const uint32_t pre = s << (28 - 4 * box);
      uint32_t post = 0;
      for (int o = 0; o < 32; ++o)
        if ((pre >> (32 - kP[o])) & 1) post |= uint32_t{1} << (31 - o);
      sp[box][v] = post;
    }
  }
  return sp;
}

constexpr Perm64 kInitialPerm = MakePerm(kIP);
constexpr Perm64 kFinalPerm = MakeFinalPerm();
constexpr auto kSP = MakeSP();

inline uint64_t Permute(const Perm64& t, uint64_t x) {
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r |= t[i][(x >> (56 - 8 * i)) & 0xFF];
  return r;
}

inline uint32_t Rotr(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

inline uint32_t Feistel(uint32_t r, const uint8_t (&k)[8]) {
  // Expansion E: group i takes bits 4i .. 4i+5 of R (1-based, cyclic).
  uint32_t f = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t group = Rotr(r, (27 - 4 * i + 32) % 32) & 0x3F;
    f |= kSP[i][group ^ k[i]];
  }
  return f;
}

}  // namespace

namespace DesCore {

void KeySchedule(const unsigned char key[8], int direction, DesSchedule& out) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  uint64_t cd = 0;  // 56 bits, C in the upper 28
  for (int i = 0; i < 56; ++i) cd = (cd << 1) | ((k >> (64 - kPC1[i])) & 1);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  DesSchedule enc{};
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
    for (int g = 0; g < 8; ++g) {
      uint8_t v = 0;
      for (int b = 0; b < 6; ++b) v = static_cast<uint8_t>((v << 1) | ((joined >> (56 - kPC2[g * 6 + b])) & 1));
      enc.k[round][g] = v;
    }
  }
  for (int round = 0; round < 16; ++round) {
    const int from = direction == kDecrypt ? 15 - round : round;
    for (int g = 0; g < 8; ++g) out.k[round][g] = enc.k[from][g];
  }
}

void Block(const DesSchedule& s, const unsigned char in[8], unsigned char out[8]) {
  uint64_t x = 0;
  for (int i = 0; i < 8; ++i) x = (x << 8) | in[i];
  x = Permute(kInitialPerm, x);
  uint32_t l = static_cast<uint32_t>(x >> 32);
  uint32_t r = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    const uint32_t next = l ^ Feistel(r, s.k[round]);
    l = r;
    r = next;
  }
  // The last round is not followed by a swap.
  x = Permute(kFinalPerm, (static_cast<uint64_t>(r) << 32) | l);
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(x);
    x >>= 8;
  }
}

}  // namespace DesCore
