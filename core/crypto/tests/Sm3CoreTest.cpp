/*
 * Checks the SM3 hash against fixed digests, against OpenSSL on random data, and against its own
 * one-call form that returns words. Sm3Hex runs init, update and final on a fresh context and
 * returns hex, so the tests vary only the data and the piece size.
 */
#include "OpenSslOracle.h"

#include "crypto/Sm3Core.h"

#include <gtest/gtest.h>

using namespace oracle;

namespace {

std::string Sm3Hex(const Bytes& data, size_t piece) {
  Sm3Context ctx;
  Sm3Init(&ctx);
  // The piece must be above zero or the loop would not advance; std::min cuts the last one short,
  // so 64 bytes in sevens end with one byte.
  for (size_t at = 0; at < data.size(); at += piece)
    Sm3Update(&ctx, data.data() + at, static_cast<uint32_t>(std::min(piece, data.size() - at)));
  unsigned char out[32];
  Sm3Final(&ctx, out);
  return ToHex(out, 32);
}

TEST(Sm3CoreTest, StandardExamples) {
  EXPECT_EQ(Sm3Hex(FromText("abc"), 3), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
  std::string abcd;
  for (int i = 0; i < 16; ++i) abcd += "abcd";
  for (size_t piece : {1u, 4u, 7u, 64u})
    EXPECT_EQ(Sm3Hex(FromText(abcd), piece), "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
  EXPECT_EQ(Sm3Hex(Bytes{}, 1), "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b");
}

TEST(Sm3CoreTest, AgreesWithOpenSslInAnySplit) {
  std::mt19937 rng(5);
  for (size_t n = 0; n < 200; n += 1 + n / 20) {
    const Bytes data = Random(rng, n);
    const std::string expected = ToHex(Digest("SM3", data));
    for (size_t piece : {1u, 13u, 64u, 1000u}) ASSERT_EQ(Sm3Hex(data, piece), expected) << n << "/" << piece;
  }
}

TEST(Sm3CoreTest, WordsAndBytesAgreeAndContextIsFourHundredBytes) {
  EXPECT_EQ(sizeof(Sm3Context), 400u);
  const Bytes data = FromText("abc");
  uint32_t words[8];
  Sm3Digest(data.data(), 3, words);
  unsigned char bytes[32];
  // Each word gives its most significant byte first: b = 0 shifts by 24, b = 3 by 0.
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
  EXPECT_EQ(ToHex(bytes, 32), Sm3Hex(data, 3));
}

}  // namespace
