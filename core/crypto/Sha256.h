#pragma once

#include <cstdint>

// SHA-224 and SHA-256 (FIPS 180-2) over a caller-owned context.
struct Sha256Context {
  uint64_t total[2];  // bytes fed: low, high
  uint32_t state[8];
  unsigned char buffer[64];
  int is224;
};

void Sha256Starts(Sha256Context* ctx, int is224);
void Sha256Update(Sha256Context* ctx, const unsigned char* data, int64_t length);
void Sha256Process(Sha256Context* ctx, const unsigned char block[64]);
// Writes 28 (SHA-224) or 32 bytes. The context is not cleared.
void Sha256Finish(Sha256Context* ctx, unsigned char* digest);
