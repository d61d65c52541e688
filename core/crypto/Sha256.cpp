#include "crypto/Sha256.h"

#include "crypto/ByteOrder.h"
#include "crypto/HashBlockFeed.h"

#include <cstring>

using namespace ByteOrder;

namespace {

// First 32 bits of the fractional parts of the cube roots of the first 64 primes.
// clang-format off
constexpr uint32_t kSha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};
// clang-format on

constexpr uint32_t kInit256[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                  0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr uint32_t kInit224[8] = {0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939,
                                  0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4};

}  // namespace

void Sha256Starts(Sha256Context* ctx, int is224) {
  ctx->total[0] = 0;
  ctx->total[1] = 0;
  std::memcpy(ctx->state, is224 ? kInit224 : kInit256, sizeof ctx->state);
  ctx->is224 = is224;
}

void Sha256Process(Sha256Context* ctx, const unsigned char block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr32(w[i - 15], 7) ^ Rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr32(w[i - 2], 17) ^ Rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25);
    const uint32_t ch = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
    const uint32_t s0 = Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22);
    const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

void Sha256Update(Sha256Context* ctx, const unsigned char* data, int64_t length) {
  FeedHashBlocks<64>(ctx, data, length, Sha256Process);
}

void Sha256Finish(Sha256Context* ctx, unsigned char* digest) {
  // A 64-bit bit count: the length modulo 2^64 bits, as the standard pads it.
  const uint64_t low = ctx->total[0] << 3;
  const size_t fill = static_cast<size_t>(ctx->total[0] & 63);
  unsigned char pad[128] = {0x80};
  const size_t padLen = fill < 56 ? 56 - fill : 120 - fill;
  unsigned char length[8];
  StoreBE64(length, low);
  Sha256Update(ctx, pad, static_cast<int64_t>(padLen));
  Sha256Update(ctx, length, 8);
  const int words = ctx->is224 ? 7 : 8;
  for (int i = 0; i < words; ++i) StoreBE32(digest + 4 * i, ctx->state[i]);
}
