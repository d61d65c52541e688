#include "crypto/Sm3Core.h"

#include "crypto/ByteOrder.h"

#include <cstring>

using namespace ByteOrder;

namespace {

constexpr uint32_t kIV[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                             0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};

inline uint32_t P0(uint32_t x) { return x ^ Rotl32(x, 9) ^ Rotl32(x, 17); }
inline uint32_t P1(uint32_t x) { return x ^ Rotl32(x, 15) ^ Rotl32(x, 23); }

void CompressSm3Block(Sm3Context* ctx) {
  Sm3Compress(ctx->t, ctx->v, ctx->block, ctx->out);
  std::memcpy(ctx->v, ctx->out, sizeof ctx->v);
}

}  // namespace

void Sm3Init(Sm3Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  Sm3FillConstants(ctx->t);
  std::memcpy(ctx->v, kIV, sizeof kIV);
}

uint32_t Sm3Rotl(uint32_t x, unsigned n) { return Rotl32(x, n % 32); }

void Sm3FillConstants(uint32_t t[64]) {
  for (int j = 0; j < 64; ++j) t[j] = Rotl32(j < 16 ? 0x79CC4519u : 0x7A879D8Au, static_cast<unsigned>(j % 32));
}

uint32_t Sm3FF(int j, uint32_t x, uint32_t y, uint32_t z) {
  if (j < 0 || j >= 64) return 0;
  return j < 16 ? x ^ y ^ z : (x & y) | (x & z) | (y & z);
}

uint32_t Sm3GG(int j, uint32_t x, uint32_t y, uint32_t z) {
  if (j < 0 || j >= 64) return 0;
  return j < 16 ? x ^ y ^ z : (x & y) | (~x & z);
}

uint32_t Sm3P0(uint32_t x) { return P0(x); }
uint32_t Sm3P1(uint32_t x) { return P1(x); }

void Sm3Compress(const uint32_t t[64], const uint32_t v[8], const unsigned char block[64], uint32_t out[8]) {
  uint32_t w[68];
  for (int j = 0; j < 16; ++j) w[j] = LoadBE32(block + 4 * j);
  for (int j = 16; j < 68; ++j)
    w[j] = P1(w[j - 16] ^ w[j - 9] ^ Rotl32(w[j - 3], 15)) ^ Rotl32(w[j - 13], 7) ^ w[j - 6];
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
  // Rounds 0-15 use the exclusive-or functions, 16-63 majority and choice.
  auto round = [&](int j, uint32_t ff, uint32_t gg) {
    const uint32_t a12 = Rotl32(a, 12);
    const uint32_t ss1 = Rotl32(a12 + e + t[j], 7);
    const uint32_t ss2 = ss1 ^ a12;
    const uint32_t tt1 = ff + d + ss2 + (w[j] ^ w[j + 4]);
    const uint32_t tt2 = gg + h + ss1 + w[j];
    d = c;
    c = Rotl32(b, 9);
    b = a;
    a = tt1;
    h = g;
    g = Rotl32(f, 19);
    f = e;
    e = P0(tt2);
  };
  for (int j = 0; j < 16; ++j) round(j, a ^ b ^ c, e ^ f ^ g);
  for (int j = 16; j < 64; ++j) round(j, (a & b) | (a & c) | (b & c), (e & f) | (~e & g));
  out[0] = a ^ v[0];
  out[1] = b ^ v[1];
  out[2] = c ^ v[2];
  out[3] = d ^ v[3];
  out[4] = e ^ v[4];
  out[5] = f ^ v[5];
  out[6] = g ^ v[6];
  out[7] = h ^ v[7];
}

void Sm3Update(Sm3Context* ctx, const unsigned char* data, uint32_t length) {
  if (length == 0 || data == nullptr) return;
  uint32_t left = length;
  while (left > 0) {
    const uint32_t take = left < 64 - ctx->fill ? left : 64 - ctx->fill;
    std::memcpy(ctx->block + ctx->fill, data, take);
    ctx->fill += take;
    data += take;
    left -= take;
    if (ctx->fill == 64) {
      CompressSm3Block(ctx);
      ctx->fill = 0;
    }
  }
  ctx->total += length;
}

void Sm3FinalWords(Sm3Context* ctx, uint32_t digest[8]) {
  ctx->total *= 8;
  std::memset(ctx->block + ctx->fill, 0, 64 - ctx->fill);
  ctx->block[ctx->fill] = 0x80;
  if (ctx->fill > 55) {
    CompressSm3Block(ctx);
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->fill = 0;
  }
  StoreBE64(ctx->block + 56, ctx->total);
  CompressSm3Block(ctx);
  std::memcpy(digest, ctx->out, sizeof ctx->out);
}

void Sm3Final(Sm3Context* ctx, unsigned char digest[32]) {
  uint32_t words[8];
  Sm3FinalWords(ctx, words);
  for (int i = 0; i < 8; ++i) StoreBE32(digest + 4 * i, words[i]);
}

void Sm3Digest(const unsigned char* data, int32_t length, uint32_t digest[8]) {
  Sm3Context ctx;
  Sm3Init(&ctx);
  if (length > 0) Sm3Update(&ctx, data, static_cast<uint32_t>(length));
  Sm3FinalWords(&ctx, digest);
}
