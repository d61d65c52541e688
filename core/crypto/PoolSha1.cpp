#include <cstring>

#include "crypto/RandPool.h"

#include "crypto/ByteOrder.h"
#include "crypto/Sha1Core.h"
#include "foundation/Secret.h"

namespace {

void CompressSha1Block(uint32_t h[5], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = ByteOrder::LoadBE32(p + 4 * i);
  Sha1Core::Compress(h, w);
}

}  // namespace

void PoolSha1Init(PoolSha1* c) {
  std::memset(c, 0, sizeof *c);
  std::memcpy(c->h, Sha1Core::kInit, sizeof c->h);
}

void PoolSha1Transform(PoolSha1* c, const uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) CompressSha1Block(c->h, blocks + 64 * i);
}

void PoolSha1Update(PoolSha1* c, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t bits = static_cast<uint64_t>(len) << 3;
  uint32_t low = c->lengthLow + static_cast<uint32_t>(bits);
  if (low < c->lengthLow) ++c->lengthHigh;
  c->lengthHigh += static_cast<uint32_t>(bits >> 32) + static_cast<uint32_t>(len >> 61);
  c->lengthLow = low;
  if (c->fill) {
    size_t take = 64 - c->fill;
    if (take > len) take = len;
    std::memcpy(c->block + c->fill, p, take);
    c->fill += static_cast<uint32_t>(take);
    p += take;
    len -= take;
    if (c->fill < 64) return;
    PoolSha1Transform(c, c->block, 1);
    c->fill = 0;
  }
  size_t whole = len / 64;
  PoolSha1Transform(c, p, whole);
  p += whole * 64;
  len -= whole * 64;
  std::memcpy(c->block, p, len);
  c->fill = static_cast<uint32_t>(len);
}

void PoolSha1Final(uint8_t digest[20], PoolSha1* c) {
  uint8_t tail[8];
  ByteOrder::StoreBE32(tail, c->lengthHigh);
  ByteOrder::StoreBE32(tail + 4, c->lengthLow);
  c->block[c->fill++] = 0x80;
  if (c->fill > 56) {
    std::memset(c->block + c->fill, 0, 64 - c->fill);
    PoolSha1Transform(c, c->block, 1);
    c->fill = 0;
  }
  std::memset(c->block + c->fill, 0, 56 - c->fill);
  std::memcpy(c->block + 56, tail, 8);
  PoolSha1Transform(c, c->block, 1);
  for (int i = 0; i < 5; ++i) ByteOrder::StoreBE32(digest + 4 * i, c->h[i]);
  platform::secureWipe(c, sizeof *c);
}
