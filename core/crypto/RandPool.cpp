#include "crypto/RandPool.h"

#include "clib/ClibSecureRandom.h"
#include "foundation/Secret.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_stirred{0};

constexpr int kSeedWords = 128;

// Fills buf from the kernel's random source; false when none is available.
bool SystemRandom(uint8_t* buf, size_t len) { return clibTrySecureRandom(buf, len); }

// Keys and nonces come from these words, so they are taken from the kernel, never from the
// clock or the C library's generator. Without a source the words carry no entropy estimate
// and true-random draws report failure.
void AddSystemSeed(RandPool* pool) {
  uint8_t buf[kSeedWords * 4];
  bool ok = SystemRandom(buf, sizeof buf);
  for (int i = 0; i < kSeedWords; ++i) RandPoolAdd(buf + 4 * i, 4, pool, ok ? 1.0 : 0.0);
  platform::secureWipe(buf, sizeof buf);
}

// Ring bytes starting at pos, wrapping at size.
void HashRing(PoolSha1* c, const RandPool* pool, int pos, int len, int size) {
  if (pos + len > size) {
    PoolSha1Update(c, pool->state + pos, static_cast<size_t>(size - pos));
    PoolSha1Update(c, pool->state, static_cast<size_t>(len - (size - pos)));
  } else {
    PoolSha1Update(c, pool->state + pos, static_cast<size_t>(len));
  }
}

int Draw(uint8_t* out, int count, RandPool* pool) {
  if (count <= 0) return 1;
  if (!pool->seeded) {
    AddSystemSeed(pool);
    pool->seeded = 1;
  }
  bool ok = pool->entropy >= 32.0;
  if (!ok) {
    pool->entropy -= count;
    if (pool->entropy < 0) pool->entropy = 0;
  }
  if (!g_stirred.load(std::memory_order_acquire)) {
    static const char kDots[] = "....................";
    for (int n = kRandPoolStateSize; n > 0; n -= kRandPoolDigestSize)
      RandPoolAdd(kDots, kRandPoolDigestSize, pool, 0.0);
    if (ok) g_stirred.store(1, std::memory_order_release);
  }
  int size = pool->stateNum;
  int pos = size > 0 ? pool->stateIndex % size : 0;
  uint64_t counters[2] = {pool->mdCount[0], pool->mdCount[1]};
  uint8_t local[kRandPoolDigestSize];
  std::memcpy(local, pool->md, sizeof local);
  pool->stateIndex += (count + 9) / 10 * 10;
  // The index names the next byte to use, so landing exactly on the end wraps to 0 too.
  if (size > 0 && pool->stateIndex >= size) pool->stateIndex %= size;
  pool->mdCount[0] += 1;
  int left = count;
  while (left > 0) {
    int j = left < 10 ? left : 10;
    PoolSha1 c;
    PoolSha1Init(&c);
    PoolSha1Update(&c, local, sizeof local);
    PoolSha1Update(&c, counters, sizeof counters);
    PoolSha1Update(&c, out, static_cast<size_t>(j));
    if (size > 0) HashRing(&c, pool, pos, 10, size);
    PoolSha1Final(local, &c);
    for (int i = 0; i < 10; ++i) {
      if (size > 0) {
        pool->state[pos] ^= local[i];
        if (++pos >= size) pos = 0;
      }
      if (i < j) *out++ = local[10 + i];
    }
    left -= j;
  }
  PoolSha1 c;
  PoolSha1Init(&c);
  PoolSha1Update(&c, counters, sizeof counters);
  PoolSha1Update(&c, local, sizeof local);
  PoolSha1Update(&c, pool->md, sizeof pool->md);
  PoolSha1Final(pool->md, &c);
  platform::secureWipe(local, sizeof local);
  return ok ? 1 : 0;
}

}  // namespace

void RandPoolAdd(const void* data, int len, RandPool* pool, double entropy) {
  if (len < 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int pos = pool->stateIndex;
  uint64_t counters[2] = {pool->mdCount[0], pool->mdCount[1]};
  uint8_t local[kRandPoolDigestSize];
  std::memcpy(local, pool->md, sizeof local);
  pool->stateIndex += len;
  if (pool->stateIndex >= kRandPoolStateSize) {
    pool->stateIndex %= kRandPoolStateSize;
    pool->stateNum = kRandPoolStateSize;
  } else if (pool->stateNum < kRandPoolStateSize && pool->stateIndex > pool->stateNum) {
    pool->stateNum = pool->stateIndex;
  }
  pool->mdCount[1] += static_cast<uint64_t>(len / 20 + (len % 20 ? 1 : 0));
  for (int i = 0; i < len; i += kRandPoolDigestSize) {
    int j = len - i < kRandPoolDigestSize ? len - i : kRandPoolDigestSize;
    PoolSha1 c;
    PoolSha1Init(&c);
    PoolSha1Update(&c, local, sizeof local);
    HashRing(&c, pool, pos, j, kRandPoolStateSize);
    PoolSha1Update(&c, p + i, static_cast<size_t>(j));
    PoolSha1Update(&c, counters, sizeof counters);
    PoolSha1Final(local, &c);
    counters[1] += 1;
    for (int k = 0; k < j; ++k) {
      pool->state[pos] ^= local[k];
      if (++pos >= kRandPoolStateSize) pos = 0;
    }
  }
  for (int k = 0; k < kRandPoolDigestSize; ++k) pool->md[k] ^= local[k];
  platform::secureWipe(local, sizeof local);
  if (pool->entropy < 32.0) pool->entropy += entropy;
}

int RandPoolBytes(uint8_t* out, int count, RandPool* pool) { return Draw(out, count, pool); }

int RandPoolPseudoBytes(uint8_t* out, int count, RandPool* pool) { return Draw(out, count, pool); }

int RandomPoolPoll(RandPool* pool) {
  AddSystemSeed(pool);
  return 1;
}

int RandPoolStirred() { return g_stirred.load(std::memory_order_acquire); }
