#include "crypto/BigNumRandom.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OsslRef.h"
#include "crypto/BigNumMod.h"

namespace {

struct PoolFixture : ::testing::Test {
  RandPool pool;
  void SetUp() override { std::memset(&pool, 0, sizeof pool); }
};

using BigNumRandomTest = PoolFixture;

TEST_F(BigNumRandomTest, TopAndBottomBits) {
  BigNum r;
  ASSERT_EQ(BigNumRandom(&r, 1, 0, 0, &pool), 1);
  EXPECT_TRUE(BigNumIsOne(&r));
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(BigNumRandom(&r, 8, 1, 1, &pool), 1);
    EXPECT_GE(r.words[0], 0xC1u);
    EXPECT_LE(r.words[0], 0xFFu);
    EXPECT_TRUE(BigNumIsOdd(&r));
    ASSERT_EQ(BigNumRandom(&r, 9, 1, 0, &pool), 1);
    EXPECT_EQ(r.words[0] >> 7, 3u);  // bits 8 and 7 set
    ASSERT_EQ(BigNumPseudoRandom(&r, 100, 0, 0, &pool), 1);
    EXPECT_EQ(BigNumBits(&r), 100);
  }
  ASSERT_EQ(BigNumRandom(&r, 0, 0, 0, &pool), 1);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(BigNumRandom(&r, 4097, -1, 0, &pool), 0);  // beyond the byte buffer: refused
}

TEST_F(BigNumRandomTest, Ranges) {
  BigNum r, one = FromHexText("1"), zero, neg = FromHexText("-5");
  ASSERT_EQ(BigNumRandomRange(&r, &one, &pool), 1);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(BigNumRandomRange(&r, &zero, &pool), 0);
  EXPECT_EQ(BigNumRandomRange(&r, &neg, &pool), 0);
  for (const char* h : {"100000000", "1000000000000000000000001", "FFFFFFFFFF", "5"}) {
    BigNum range = FromHexText(h);
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(BigNumPseudoRandomRange(&r, &range, &pool), 1);
      EXPECT_LT(BigNumCompare(&r, &range), 0);
      EXPECT_FALSE(r.negative);
    }
  }
}

TEST_F(BigNumRandomTest, PrimalityOfKnownNumbers) {
  struct {
    const char* hex;
    int prime;
  } cases[] = {{"2", 1},
               {"1", 0},
               {"0", 0},
               {"4", 0},
               {"-7", 1},
               {"231", 0} /* 561 */,
               {"6C1", 0} /* 1729 */,
               {"A71", 0} /* 2465 */,
               {"A051", 0} /* 41041 */,
               {"53251", 0} /* 340561 */,
               {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF", 1},
               {"FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF", 1},
               {"3", 1},
               {"45C7", 1} /* 17863 */};
  BnCtx ctx(BN_CTX_new());
  for (auto& c : cases) {
    BigNum a = FromHexText(c.hex);
    Bn ra = ToRef(a);
    int want = BN_check_prime(ra.get(), ctx.get(), nullptr);
    if (a.negative) want = 1;  // tested by its absolute value (7)
    EXPECT_EQ(BigNumIsPrime(&a, 0, &pool), want) << c.hex;
    EXPECT_EQ(BigNumIsPrimeFastTest(&a, 0, 1, &pool), want) << c.hex;
  }
  BigNum carmichael = FromHexText("231");
  EXPECT_EQ(BigNumIsPrime(&carmichael, 0, &pool), 0);
  // A product of two large primes.
  BigNum p = FromHexText("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF"), q, n;
  BigNumCopy(&q, NistPrime256());
  BigNumMul(&n, &p, &q);
  EXPECT_EQ(BigNumIsPrimeFastTest(&n, 0, 1, &pool), 0);
}

TEST_F(BigNumRandomTest, GeneratedPrimesArePrimeForTheReference) {
  BnCtx ctx(BN_CTX_new());
  BigNum r;
  for (int bits : {16, 64, 160, 512}) {
    ASSERT_EQ(BigNumGeneratePrime(&r, bits, 0, nullptr, nullptr, &pool), 1);
    EXPECT_EQ(BigNumBits(&r), bits);
    EXPECT_TRUE(BigNumIsOdd(&r));
    EXPECT_TRUE(BigNumTestBit(&r, bits - 2));
    Bn rr = ToRef(r);
    EXPECT_EQ(BN_check_prime(rr.get(), ctx.get(), nullptr), 1) << bits;
  }
  EXPECT_EQ(BigNumGeneratePrime(&r, 64, 1, nullptr, nullptr, &pool), 0);
  BigNum add = FromHexText("4");
  EXPECT_EQ(BigNumGeneratePrime(&r, 64, 0, &add, nullptr, &pool), 0);
}

}  // namespace
