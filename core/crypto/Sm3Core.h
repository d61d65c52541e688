#pragma once

#include <cstdint>

// SM3 hash core (GB/T 32905) over a caller-owned context; allocates nothing.
struct Sm3Context {
  uint32_t t[64];  // round constants Tj rotated left by j mod 32
  unsigned char block[64];
  uint32_t fill;  // bytes waiting in block, 0..63 between calls
  uint64_t total;  // bytes fed so far; Sm3FinalWords turns it into bits
  uint32_t v[8];  // chaining value
  uint32_t out[8];  // latest compression output
};

void Sm3Init(Sm3Context* ctx);
void Sm3Update(Sm3Context* ctx, const unsigned char* data, uint32_t length);
// Finishes the digest as eight words in machine order. The context is spent afterwards.
void Sm3FinalWords(Sm3Context* ctx, uint32_t digest[8]);
// Finishes the standard 32-byte digest (each word big-endian).
void Sm3Final(Sm3Context* ctx, unsigned char digest[32]);
void Sm3Digest(const unsigned char* data, int32_t length, uint32_t digest[8]);
// The compression function CF: out = CF(v, block).
void Sm3Compress(const uint32_t t[64], const uint32_t v[8], const unsigned char block[64], uint32_t out[8]);

// The standard's building functions one by one (the compression computes them inline): the
// left rotation (n taken modulo 32), the constant table Tj <<< (j mod 32), FFj and GGj (0
// for a round of 64 or more or below 0), P0 and P1.
uint32_t Sm3Rotl(uint32_t x, unsigned n);
void Sm3FillConstants(uint32_t t[64]);
uint32_t Sm3FF(int j, uint32_t x, uint32_t y, uint32_t z);
uint32_t Sm3GG(int j, uint32_t x, uint32_t y, uint32_t z);
uint32_t Sm3P0(uint32_t x);
uint32_t Sm3P1(uint32_t x);
// The names the hash class and the sealing tool use.
inline void SM3Init(Sm3Context* ctx) { Sm3Init(ctx); }
inline void SM3Update(Sm3Context* ctx, const unsigned char* data, uint32_t length) { Sm3Update(ctx, data, length); }
inline void SM3Final(Sm3Context* ctx, unsigned char digest[32]) { Sm3Final(ctx, digest); }
