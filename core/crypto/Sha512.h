#pragma once

#include <cstdint>

// SHA-384 and SHA-512 (FIPS 180-2) over a caller-owned context.
struct Sha512Context {
  uint64_t total[2];  // bytes fed: low, high
  uint64_t state[8];
  unsigned char buffer[128];
  int is384;
};

void Sha512Starts(Sha512Context* ctx, int is384);
void Sha512Update(Sha512Context* ctx, const unsigned char* data, int64_t length);
void Sha512Process(Sha512Context* ctx, const unsigned char block[128]);
// Writes 48 (SHA-384) or 64 bytes. The context is not cleared.
void Sha512Finish(Sha512Context* ctx, unsigned char* digest);
