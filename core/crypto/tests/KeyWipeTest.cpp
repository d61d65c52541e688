// Key material is wiped through platform::secureWipe, which the compiler may not drop: the
// test executable records every such wipe (testsupport/WipeLog.h), so a clearing that was
// removed as a dead store, or never written, shows up as a missing record.

#include "crypto/BigNumRandom.h"
#include "crypto/CBlowfishContext.h"
#include "crypto/RandPool.h"
#include "crypto/Sm2Engine.h"
#include "crypto/TSessionRender.h"

#include "clib/CDesContext.h"
#include "foundation/Secret.h"
#include "testsupport/WipeLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <thread>

using platform::test::WipeLog;

namespace {

constexpr std::size_t kSeedBytes = 128 * 4;  // the words a pool takes from the kernel
constexpr std::size_t kDigest = 20;  // a pool's running digest

TEST(KeyWipe, SeedingAndDrawingWipeTheirBuffers) {
  platform::Secret<RandPool> pool;
  uint8_t out[16] = {};
  {
    WipeLog log;
    ASSERT_EQ(RandPoolBytes(out, sizeof out, &pool.get()), 1);
    EXPECT_EQ(log.countOfSize(kSeedBytes), 1u) << "the kernel's words are wiped after seeding";
    EXPECT_GE(log.countOfSize(kDigest), 1u);
  }
  {
    // A seeded, stirred pool: the draw alone must still wipe its working digest.
    WipeLog log;
    ASSERT_EQ(RandPoolBytes(out, sizeof out, &pool.get()), 1);
    EXPECT_EQ(log.countOfSize(kSeedBytes), 0u);
    EXPECT_GE(log.countOfSize(kDigest), 1u);
    EXPECT_GE(log.countOfSize(sizeof(PoolSha1)), 1u) << "the hash state that made the bytes";
  }
  {
    WipeLog log;
    EXPECT_EQ(RandomPoolPoll(&pool.get()), 1);
    EXPECT_EQ(log.countOfSize(kSeedBytes), 1u);
  }
}

TEST(KeyWipe, RandomNumbersWipeTheirRawBytes) {
  platform::Secret<RandPool> pool;
  BigNum r;
  BigNumInit(&r);
  for (int bits : {8, 200, 1023}) {
    WipeLog log;
    ASSERT_EQ(BigNumPseudoRandom(&r, bits, 0, 1, &pool.get()), 1) << bits;
    EXPECT_GE(log.countOfSize(static_cast<std::size_t>((bits + 7) / 8)), 1u) << bits;
  }
}

TEST(KeyWipe, PoolsAreWipedWhenTheyGo) {
  WipeLog log;
  const void* where = nullptr;
  {
    platform::Secret<RandPool> pool;
    uint8_t out[8] = {};
    RandPoolBytes(out, sizeof out, &pool.get());
    where = &pool.get();
  }
  EXPECT_TRUE(log.covers(where, sizeof(RandPool)));

  // The per-thread pools of the SM2 engine go with their thread.
  log.clear();
  std::thread worker([] {
    BigNum r;
    BigNumInit(&r);
    Sm2RandomScalar(&r, 256, Sm2Pool::Sign);
  });
  worker.join();
  EXPECT_GE(log.countOfSize(sizeof(std::array<RandPool, 3>)), 1u);
}

// Builds a keyed object on the heap, then destroys it; its key schedule must be wiped where
// it lived.
template <typename Make>
bool wipedInPlace(Make make, std::size_t atLeast) {
  WipeLog log;
  auto object = make();
  const auto* begin = reinterpret_cast<const unsigned char*>(object.get());
  const std::size_t size = sizeof(*object);
  log.clear();
  object.reset();
  for (const WipeLog::Wipe& w : log.wipes())
    if (w.at >= begin && w.at + w.size <= begin + size && w.size >= atLeast) return true;
  return false;
}

TEST(KeyWipe, ContextsWipeKeysAndSchedules) {
  const unsigned char key[] = "a blowfish key";
  EXPECT_TRUE(wipedInPlace([&] { return std::make_unique<CBlowfishContext>(key, 14); }, 18 * 4 + 4 * 256 * 4));
  EXPECT_TRUE(wipedInPlace([] { return std::make_unique<CDesContext>("des key text", 3); }, 24 + 3 * 16 * 8));
}

TEST(KeyWipe, SessionRenderWipesItsKeyAndEveryCipher) {
  for (int id = 0; id <= 10; ++id) {
    WipeLog log;
    auto render = std::make_unique<TSessionRender>();
    render->SetAlgorithm(id);
    ASSERT_TRUE(render->SetKey("0123456789abcdef", 16)) << id;
    const char* keyText = render->GetKey();
    EXPECT_STREQ(keyText, "0123456789abcdef");
    log.clear();
    ASSERT_TRUE(render->SetKey("fedcba9876543210", 16)) << id;
    EXPECT_TRUE(log.covers(keyText, 129)) << "the old key text, on a new key; id " << id;
    EXPECT_GE(log.wipes().size(), 2u) << "and the old cipher's schedule; id " << id;
    log.clear();
    render.reset();
    EXPECT_TRUE(log.covers(keyText, 129)) << id;
  }
}

}  // namespace
