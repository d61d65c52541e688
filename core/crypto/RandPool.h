#pragma once
// Hash-chained random pool: a 1,023-byte state ring mixed with SHA-1, a running digest and two
// counters. A pool belongs to one operation: the caller zero-fills a record, the first draw
// seeds it from the operating system's random source, and the record is dropped afterwards.
#include <cstddef>
#include <cstdint>

constexpr int kRandPoolStateSize = 1023;
constexpr int kRandPoolDigestSize = 20;

struct RandPool {
  int32_t stateNum;  // ring bytes in use, only grows
  int32_t stateIndex;  // where the next add or draw starts
  uint8_t state[kRandPoolStateSize];
  uint8_t md[kRandPoolDigestSize];
  uint64_t mdCount[2];  // [0] draws, [1] 20-byte add chunks
  double entropy;  // estimate; counting stops at 32
  int32_t seeded;
};

// The pool's own SHA-1 (FIPS 180-1).
struct PoolSha1 {
  uint32_t h[5];
  uint32_t lengthLow, lengthHigh;  // message length in bits
  uint8_t block[64];
  uint32_t fill;
};

void PoolSha1Init(PoolSha1* c);
void PoolSha1Update(PoolSha1* c, const void* data, size_t len);
void PoolSha1Final(uint8_t digest[20], PoolSha1* c);
void PoolSha1Transform(PoolSha1* c, const uint8_t* blocks, size_t count);

void RandPoolAdd(const void* data, int len, RandPool* pool, double entropy);
// Both write count bytes; 1 when the pool's estimate was at least 32 on entry, else 0.
// The buffer's current bytes are mixed into each step, so pass an initialised buffer.
int RandPoolBytes(uint8_t* out, int count, RandPool* pool);
int RandPoolPseudoBytes(uint8_t* out, int count, RandPool* pool);
// Adds 128 words from the operating system's random source, each with estimate 1.
int RandomPoolPoll(RandPool* pool);

// Whether the process-wide first stir has happened (read by tests).
int RandPoolStirred();
