// The digit-array routines, the SHA-1 word-array pieces and the SM3/SM4 known-answer checks.
#include "crypto/RsaDigits.h"
#include "crypto/Sha1Core.h"
#include "crypto/Sha1WordArray.h"
#include "crypto/Sm3Core.h"
#include "crypto/SmSelfTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(RsaDigits, RandomDigitsHaveNoZeroByte) {
  std::vector<uint32_t> digits(kNatMaxDigits, 0);
  // 0 means success here. Counts outside 0 to kNatMaxDigits give -1, while a count of 0 is
  // accepted.
  ASSERT_EQ(RsaRandomDigits(digits.data(), kNatMaxDigits), 0);
  for (uint32_t d : digits) {
    for (int i = 0; i < 4; ++i) EXPECT_NE((d >> (8 * i)) & 0xFF, 0u);
  }
  EXPECT_EQ(RsaRandomDigits(digits.data(), kNatMaxDigits + 1), -1);
  EXPECT_EQ(RsaRandomDigits(digits.data(), -1), -1);
  EXPECT_EQ(RsaRandomDigits(digits.data(), 0), 0);
}

TEST(RsaDigits, PowersOfTwoBitsAndZero) {
  uint32_t a[3] = {7, 7, 7};
  NatAssign2Exp(a, 96, 3);  // beyond the digits: left alone
  EXPECT_EQ(a[0], 7u);
  // Digits are 32 bits, lowest first: 65 = 2 * 32 + 1, so bit 1 of digit 2 is set and its value is
  // 2. The sevens show that the lower digits are cleared. The number then has 66 bits.
  NatAssign2Exp(a, 65, 3);
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(a[1], 0u);
  EXPECT_EQ(a[2], 2u);
  EXPECT_EQ(NatBits(a, 3), 66);
  EXPECT_EQ(NatDigits(a, 3), 3);
  EXPECT_FALSE(NatIsZero(a, 3));
  const uint32_t zero[3] = {};
  EXPECT_TRUE(NatIsZero(zero, 3));
  EXPECT_EQ(NatBits(zero, 3), 0);
  EXPECT_EQ(NatDigits(zero, 3), 0);
}

TEST(RsaDigits, GcdOfDigitArrays) {
  struct Case {
    std::vector<uint32_t> b, c, gcd;
  };
  const std::vector<Case> cases = {
      {{12, 0}, {18, 0}, {6, 0}},
      {{0, 1}, {0, 3}, {0, 1}},  // 2^32 and 3 x 2^32
      {{17, 0}, {0, 0}, {17, 0}},
      {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}},  // 2^64 - 1 = (2^32 - 1)(2^32 + 1)
  };
  for (const Case& c : cases) {
    // Filled with 99 so that a high digit left unwritten would show up.
    std::vector<uint32_t> out(2, 99);
    ASSERT_TRUE(NatGcd(out.data(), c.b.data(), c.c.data(), 2));
    EXPECT_EQ(out, c.gcd);
  }
  uint32_t one[1] = {1};
  EXPECT_FALSE(NatGcd(one, one, one, 0));
  // The arrays hold a single digit, so the count has to be refused before anything is read.
  EXPECT_FALSE(NatGcd(one, one, one, kNatMaxDigits + 1));
}

TEST(RsaDigits, DigitProductsCarryAcrossHalves) {
  // Values around the 16-bit halves, where carries pass from one partial product to another.
  // 0xFFFFFFFF squared gives the low digit 1 and the high digit 0xFFFFFFFE.
  const uint32_t values[] = {0, 1, 0xFFFF, 0x10000, 0xFFFFFFFF, 0x89ABCDEF, 0x12345678, 0x8000FFFF};
  for (uint32_t b : values) {
    for (uint32_t c : values) {
      uint32_t product[2];
      NatDigitMult(product, b, c);
      const uint64_t expected = uint64_t{b} * c;
      EXPECT_EQ(product[0], static_cast<uint32_t>(expected)) << b << " " << c;
      EXPECT_EQ(product[1], static_cast<uint32_t>(expected >> 32)) << b << " " << c;
    }
  }
}

TEST(RsaDigits, SafeCompareAndElapsedTime) {
  EXPECT_TRUE(SafeCompare(nullptr, nullptr, 0));
  // The texts differ at the third byte, which a length of 2 does not reach.
  EXPECT_TRUE(SafeCompare("abc", "abd", 2));
  EXPECT_FALSE(SafeCompare("abc", "abd", 3));
  struct Case {
    ElapsedTime start;
    uint32_t add;
    ElapsedTime end;
  };
  // The third case carries through both seconds and minutes. In the last, 7384 = 2 * 3600 + 3 * 60
  // + 4.
  const std::vector<Case> cases = {
      {{0, 0, 0}, 59, {0, 0, 59}},
      {{0, 0, 59}, 1, {0, 1, 0}},
      {{1, 59, 59}, 1, {2, 0, 0}},
      {{0, 0, 0}, 7384, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    ElapsedTime t = c.start;
    ElapsedTimeAdd(&t, c.add);
    EXPECT_EQ(t.hours, c.end.hours);
    EXPECT_EQ(t.minutes, c.end.minutes);
    EXPECT_EQ(t.seconds, c.end.seconds);
  }
}

TEST(Sha1WordArray, PaddingCountsAndLayout) {
  const unsigned char data[56] = {'a', 'b', 'c'};
  int count = 0;
  // A null array only asks for the size, which is returned in the count along with false. 55
  // bytes, one marker byte and 8 length bytes make 64, or 16 words; one byte more needs a second
  // block.
  EXPECT_FALSE(Sha1WordArrayPad(data, 55, nullptr, &count));
  EXPECT_EQ(count, 16);
  EXPECT_FALSE(Sha1WordArrayPad(data, 56, nullptr, &count));
  EXPECT_EQ(count, 32);
  std::vector<uint64_t> array(16, 0xDEAD);
  count = 15;  // too few: nothing written
  EXPECT_FALSE(Sha1WordArrayPad(data, 3, array.data(), &count));
  // The count is capacity on entry and need on return, so the failed call has already set it to 16
  // for the next one.
  EXPECT_EQ(count, 16);
  EXPECT_EQ(array[0], 0xDEADu);
  ASSERT_TRUE(Sha1WordArrayPad(data, 3, array.data(), &count));
  // The three letters are followed by the marker byte 0x80; the last word is the length in bits, 3
  // * 8 = 24.
  EXPECT_EQ(array[0], 0x61626380u);
  EXPECT_EQ(array[15], 24u);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(array[i], 0u);
  EXPECT_FALSE(Sha1WordArrayPad(nullptr, 3, array.data(), &count));
  EXPECT_FALSE(Sha1WordArrayPad(data, -1, array.data(), &count));

  // The padded array compressed with the word pieces gives the standard digest of "abc".
  uint64_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint64_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = array[t];
  // The rotation keeps bits above 32 in its 64-bit result, so each result is masked before it is
  // used again.
  for (int t = 16; t < 80; ++t) w[t] = Sha1WordRotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1) & 0xFFFFFFFF;
  uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    const uint64_t sum = Sha1WordAdd(Sha1WordAdd(Sha1WordRotateLeft(a, 5) & 0xFFFFFFFF, Sha1RoundFunction(t, b, c, d)),
                                     Sha1WordAdd(e, Sha1WordAdd(Sha1RoundConstant(t), w[t])));
    // The sum is taken first from the old values, then each variable moves down one place;
    // changing this order would overwrite values still needed.
    e = d;
    d = c;
    c = Sha1WordRotateLeft(b, 30) & 0xFFFFFFFF;
    b = a;
    a = sum & 0xFFFFFFFF;
  }
  const uint64_t out[5] = {a, b, c, d, e};
  unsigned char expected[20];
  ASSERT_NE(Sha1WordArrayDigest(data, 3, expected, 20), nullptr);
  for (int i = 0; i < 5; ++i) {
    const uint32_t word = static_cast<uint32_t>(Sha1WordAdd(h[i], out[i]));
    const uint32_t want = static_cast<uint32_t>(expected[4 * i]) << 24 |
        static_cast<uint32_t>(expected[4 * i + 1]) << 16 | static_cast<uint32_t>(expected[4 * i + 2]) << 8 |
        expected[4 * i + 3];
    EXPECT_EQ(word, want) << i;
  }
  // Bit 32 is dropped before the shift; otherwise the result would be 0x1FFFFFFF.
  EXPECT_EQ(Sha1WordShiftRight(0x1FFFFFFFFULL, 4), 0x0FFFFFFFu);
  EXPECT_EQ(Sha1WordRotateLeft(0x80000001ULL, 1), 0x100000003ULL);  // the left part is kept
  EXPECT_EQ(Sha1WordRotateLeft(0x1234, 0), 0x1234u);
}

TEST(SmSelfTest, TheStandardsExamplesPass) {
  EXPECT_EQ(Sm3SelfTest(), 0);
  EXPECT_EQ(Sm4SelfTest(), 0);
}

TEST(Sm3Pieces, BuildingFunctionsMatchTheStandard) {
  uint32_t t[64];
  Sm3FillConstants(t);
  EXPECT_EQ(t[0], 0x79CC4519u);
  EXPECT_EQ(t[16], Sm3Rotl(0x7A879D8A, 16));
  // Constants are stored already rotated by their index, and 33 wraps to 1.
  EXPECT_EQ(t[33], Sm3Rotl(0x7A879D8A, 1));
  EXPECT_EQ(Sm3Rotl(0x80000000, 33), 1u);
  EXPECT_EQ(Sm3FF(3, 0xF0, 0xCC, 0xAA), 0xF0u ^ 0xCC ^ 0xAA);
  // From round 16 the function changes from XOR to bitwise majority: F0, CC and AA give E8. Index
  // 64 is past the last round and gives 0.
  EXPECT_EQ(Sm3FF(16, 0xF0, 0xCC, 0xAA), 0xE8u);  // majority
  EXPECT_EQ(Sm3GG(16, 0xF0, 0xCC, 0xAA), (0xF0u & 0xCC) | (~0xF0u & 0xAA));  // choice
  EXPECT_EQ(Sm3FF(64, 1, 2, 3), 0u);
  EXPECT_EQ(Sm3GG(64, 1, 2, 3), 0u);
  EXPECT_EQ(Sm3P0(1), 1u ^ (1u << 9) ^ (1u << 17));
  EXPECT_EQ(Sm3P1(1), 1u ^ (1u << 15) ^ (1u << 23));
}

}  // namespace
