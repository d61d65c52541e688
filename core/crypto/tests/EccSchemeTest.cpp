// Elliptic-curve encryption and block signatures (key types 2 and 4): round trips on the
// five curves, cross-verification with the reference library, sizes and forged input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PkOracle.h"
#include "PkiKeyPair.h"
#include "crypto/EcCurveHolder.h"
#include "crypto/EccScheme.h"
#include "crypto/PkRecords.h"
#include "crypto/TPKI.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pkoracle::BigEndian;

// The position is the curve row used throughout: it also indexes kEccSizeBits and kEccCurveIds and
// is stored in the first byte of each key record. The order of these names must match those
// tables.
const char* const kNames[5] = {"secp192k1", "secp224r1", "prime256v1", "secp384r1", "secp521r1"};

using Pair = pkitest::KeyPair;

// Makes the pair for a row on first use and then shares it between tests, so callers must copy a
// record before altering it. A row counts as made even if generation failed, so the failure is
// reported once and not retried. row must be 0 to 4.
const Pair& PairFor(int row) {
  static Pair pairs[5];
  static bool made[5] = {};
  if (!made[row]) {
    EXPECT_EQ(0, EccGenerateKeyPair(kEccSizeBits[row], 0, pairs[row].pub, pairs[row].priv));
    made[row] = true;
  }
  return pairs[row];
}

// The reference library's key for our records.
pkoracle::Pkey OracleKey(int row, const Pair& p, bool withPrivate) {
  EcCurveHolder curve(kEccCurveIds[row]);
  EcPoint pub;
  BigNum priv, x, y;
  EcKey key;
  // The key only points to the group, point and number declared above. Both pointers must be set
  // before the records are read, since the decoded values land there.
  EcKeyInit(&key, &curve.group);
  key.publicKey = &pub;
  key.privateKey = &priv;
  EXPECT_EQ(0, ReadEccPublicKey(&key, nullptr, p.pub, 1024));
  EXPECT_EQ(0, ReadEccPrivateKey(&key, nullptr, p.priv, 3072));
  EXPECT_EQ(1, EcPointGetAffine(&curve.group, &pub, &x, &y));
  // Rounds up to whole bytes, so 521 bits give 528 / 8 = 66. The uncompressed form is 0x04
  // followed by x and y at this fixed width. Dropping leading zeros would shift y and spoil the
  // point.
  size_t width = static_cast<size_t>(kEccSizeBits[row] + 7) / 8;
  Bytes point = {0x04};
  Bytes bx = BigEndian(x, width), by = BigEndian(y, width);
  point.insert(point.end(), bx.begin(), bx.end());
  point.insert(point.end(), by.begin(), by.end());
  return pkoracle::EcKey("EC", kNames[row], point, withPrivate ? BigEndian(priv, width) : Bytes());
}

TEST(EccScheme, RoundTripsOnEveryCurve) {
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(kNames[row]);
    const Pair& p = PairFor(row);
    // The top bit marks a public record and the rest is the curve row: row 2 gives 0x82 for the
    // public record and 2 for the private one.
    EXPECT_EQ(0x80 | row, p.pub[0]);
    EXPECT_EQ(row, p.priv[0]);
    EXPECT_TRUE(TPKI::CheckKeyPair(2, p.pub, p.priv));
    // The two checks report success in opposite ways: TPKI returns true, the Ecc function returns
    // 0.
    EXPECT_EQ(0, EccCheckKeyPair(p.priv, 3072, p.pub, 1024));
    uint8_t buf[1024];
    for (int i = 0; i < 150; ++i) buf[i] = static_cast<uint8_t>(i * 13 + 5);
    Bytes clear(buf, buf + 150);
    // Works in place: buf holds the clear data on entry and the longer ciphertext on return, so
    // the capacity passed has to be that of the whole buffer. Both this type 4 and type 2 below
    // accept the same key records.
    int n = TPKI::PublicEncrypt(4, buf, 150, sizeof buf, p.pub);
    ASSERT_GT(n, 0);
    ASSERT_EQ(150, TPKI::PrivateDecrypt(4, buf, n, sizeof buf, p.priv));
    EXPECT_EQ(clear, Bytes(buf, buf + 150));
    n = TPKI::PrivateEncrypt(2, buf, 150, sizeof buf, p.priv);
    // The signed form carries the clear data along with the signatures, so it must be longer than
    // the 150 bytes that went in.
    ASSERT_GT(n, 150);
    ASSERT_EQ(150, TPKI::PublicDecrypt(2, buf, n, sizeof buf, p.pub));
    EXPECT_EQ(clear, Bytes(buf, buf + 150));
  }
}

TEST(EccScheme, SignaturesCrossVerifyWithReference) {
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(kNames[row]);
    const Pair& p = PairFor(row);
    auto ref = OracleKey(row, p, true);
    // Data is signed in blocks of whole 32-bit words that fit the curve size. Integer division
    // gives 4·(521 / 32) = 64 bytes for the largest curve and 4·(192 / 32) = 24 for the smallest.
    int block = 4 * (kEccSizeBits[row] / 32);
    // One full block plus five bytes, so the short last block is signed as well.
    Bytes data(static_cast<size_t>(block + 5));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xF0 - i);
    uint8_t sig[1024];
    // len is the capacity on entry and the number of bytes written on return. It has to be set
    // again before each reuse.
    int len = sizeof sig;
    ASSERT_EQ(0, EccSign(sig, &len, data.data(), static_cast<int>(data.size()), p.priv, 3072));
    // Each block's (s, r) is an ordinary signature over the raw block.
    int pos = 4 + static_cast<int>(data.size());
    for (int off = 0; off < static_cast<int>(data.size()); off += block) {
      BigNum s, r;
      int used = 0;
      // s is stored before r, the reverse of the order in which the reference takes them. Each
      // read reports the bytes it used, which moves pos to the next field.
      ASSERT_EQ(0, ReadBigNumField(&s, &used, sig + pos, len - pos));
      pos += used;
      ASSERT_EQ(0, ReadBigNumField(&r, &used, sig + pos, len - pos));
      pos += used;
      int piece = std::min(block, static_cast<int>(data.size()) - off);
      Bytes part(data.begin() + off, data.begin() + off + piece);
      EXPECT_TRUE(pkoracle::EcdsaVerifyRaw(ref.get(), part, BigEndian(r), BigEndian(s)));
    }
    // The last field must end exactly where the signer said the record ends, so no bytes are left
    // unexplained.
    EXPECT_EQ(len, pos);
    // And theirs verifies here.
    Bytes part(data.begin(), data.begin() + block);
    Bytes rb, sb;
    pkoracle::EcdsaSignRaw(ref.get(), part, &rb, &sb);
    EcCurveHolder curve(kEccCurveIds[row]);
    EcPoint pub;
    EcKey key;
    EcKeyInit(&key, &curve.group);
    // Verification needs only the public point, so no private number is attached here.
    key.publicKey = &pub;
    ASSERT_EQ(0, ReadEccPublicKey(&key, nullptr, p.pub, 1024));
    BigNum r, s;
    BigNumFromBytes(rb.data(), rb.size(), &r);
    BigNumFromBytes(sb.data(), sb.size(), &s);
    EXPECT_EQ(1, EcdsaVerifyBlock(part.data(), block, &r, &s, &key));
    // One changed bit in the signed block must turn the result from 1 to 0, showing that the data
    // itself takes part in the check.
    part[0] ^= 1;
    EXPECT_EQ(0, EcdsaVerifyBlock(part.data(), block, &r, &s, &key));
  }
}

TEST(EccScheme, SizesAndBlocks) {
  // The one-byte arrays show that the size depends only on the first byte of a record. 0x82 is
  // public row 2, 4 is private row 4, and 0x85 names row 5, which does not exist.
  uint8_t pub256[1] = {0x82}, priv521[1] = {4}, bad[1] = {0x85};
  int size = 0;
  ASSERT_EQ(0, EccCipherSize(pub256, &size, 100));
  // For a public record this is the room for encryption: 100 bytes need two blocks of up to 62,
  // and 2·204 = 408.
  EXPECT_EQ(408, size);
  ASSERT_EQ(0, EccCipherSize(priv521, &size, 100));
  // For a private record it is the room for a signature: a 4-byte length, the 100 data bytes, and
  // 280 for the (s, r) pairs of two 64-byte blocks.
  EXPECT_EQ(384, size);
  EXPECT_EQ(1, EccCipherSize(bad, &size, 100));
  const Pair& p = PairFor(2);
  uint8_t out[1024];
  Bytes data(63, 0x41);
  int len = sizeof out;
  // 62 bytes, two pieces of 31, fill one block exactly. The 63rd byte opens a second block, which
  // pushes the size past 204.
  ASSERT_EQ(0, EccPublicEncrypt(out, &len, data.data(), 62, p.pub, 1024));
  EXPECT_LE(len, 204);  // one block: six fields
  int two = sizeof out;
  ASSERT_EQ(0, EccPublicEncrypt(out, &two, data.data(), 63, p.pub, 1024));
  EXPECT_GT(two, 204);
  // Empty data both ways.
  len = sizeof out;
  EXPECT_EQ(0, EccPublicEncrypt(out, &len, data.data(), 0, p.pub, 1024));
  EXPECT_EQ(0, len);
  len = sizeof out;
  EXPECT_EQ(0, EccPrivateDecrypt(out, &len, out, 0, p.priv, 1024));
  EXPECT_EQ(0, len);
  len = sizeof out;
  ASSERT_EQ(0, EccSign(out, &len, data.data(), 0, p.priv, 3072));
  // Nothing is signed for empty data: the result is just the 4-byte length field holding zero.
  // Verification accepts that as an empty message.
  EXPECT_EQ(4, len);
  EXPECT_EQ(Bytes(4, 0), Bytes(out, out + 4));
  uint8_t clear[16];
  int clearLen = sizeof clear;
  EXPECT_EQ(0, EccVerify(clear, &clearLen, out, 4, p.pub, 1024));
  EXPECT_EQ(0, clearLen);
}

TEST(EccScheme, FreshKForEveryBlock) {
  const Pair& p = PairFor(2);
  // Three full blocks of equal bytes, so a difference between the blocks can come only from the
  // random k.
  Bytes data(62 * 3, 0x42);
  uint8_t out[2048];
  int len = sizeof out;
  ASSERT_EQ(0, EccPublicEncrypt(out, &len, data.data(), static_cast<int>(data.size()), p.pub, 1024));
  // C1 = k.G opens every block; equal C1 would mean one k for all.
  std::vector<Bytes> c1s;
  int pos = 0;
  for (int b = 0; b < 3; ++b) {
    int start = pos;
    for (int f = 0; f < 6; ++f) {
      BigNum v;
      int used = 0;
      ASSERT_EQ(0, ReadBigNumField(&v, &used, out + pos, len - pos));
      pos += used;
      // Keeps the first field of each block, with its length prefix, as the mark of that block's
      // C1.
      if (f == 0) c1s.emplace_back(out + start, out + pos);
    }
  }
  EXPECT_EQ(len, pos);
  EXPECT_NE(c1s[0], c1s[1]);
  EXPECT_NE(c1s[1], c1s[2]);
  // Signing the same block twice draws two k.
  uint8_t a[256], b[256];
  int la = sizeof a, lb = sizeof b;
  // 32 bytes are a single block on this curve. Both records hold the same data, so they can differ
  // only in s and r.
  ASSERT_EQ(0, EccSign(a, &la, data.data(), 32, p.priv, 3072));
  ASSERT_EQ(0, EccSign(b, &lb, data.data(), 32, p.priv, 3072));
  EXPECT_NE(Bytes(a, a + la), Bytes(b, b + lb));
}

TEST(EccScheme, RefusedData) {
  const Pair& p = PairFor(2);
  uint8_t out[2048];
  // A full piece of 0xFF bytes gives a chunk at or above the field prime: refused rather
  // than deciphered to other bytes.
  Bytes ff(31, 0xFF);
  int len = sizeof out;
  EXPECT_EQ(1, EccPublicEncrypt(out, &len, ff.data(), 31, p.pub, 1024));
  // Too little room.
  Bytes data(40, 1);
  // 40 bytes need a whole block, whose fields do not fit in 100. The shortage must be reported
  // instead of writing past len.
  len = 100;
  EXPECT_EQ(1, EccPublicEncrypt(out, &len, data.data(), 40, p.pub, 1024));
  // Records of the wrong kind or with a bad index.
  len = sizeof out;
  // The private record lacks the 0x80 bit in its first byte, so it cannot pass for a public one.
  EXPECT_EQ(1, EccPublicEncrypt(out, &len, data.data(), 40, p.priv, 1024));
  uint8_t badPriv[3072];
  std::memcpy(badPriv, p.priv, sizeof badPriv);
  badPriv[0] = 5;
  EXPECT_EQ(1, EccSign(out, &len, data.data(), 40, badPriv, 3072));
  // A signature whose length field overstates the data, or whose last field is missing.
  len = sizeof out;
  ASSERT_EQ(0, EccSign(out, &len, data.data(), 40, p.priv, 3072));
  uint8_t clear[64];
  int clearLen = sizeof clear;
  // Dropping two bytes cuts into the last r, after the length field and the data have already been
  // read successfully.
  EXPECT_EQ(1, EccVerify(clear, &clearLen, out, len - 2, p.pub, 1024));
  // The first byte is the low one of the length field. 200 claims far more than the 40 data bytes
  // present, so the reader must check the length before copying.
  out[0] = 200;
  clearLen = sizeof clear;
  EXPECT_EQ(1, EccVerify(clear, &clearLen, out, len, p.pub, 1024));
  // Restores the true length so that only the next change is tested. Byte 10 is data byte 6 after
  // the 4-byte length, and altering it must break the signature.
  out[0] = 40;
  out[10] ^= 1;
  clearLen = sizeof clear;
  EXPECT_EQ(1, EccVerify(clear, &clearLen, out, len, p.pub, 1024));
}

TEST(EccScheme, ForgedCipherTexts) {
  const Pair& p = PairFor(2);
  Bytes data(30, 0x43);
  uint8_t out[1024];
  int len = sizeof out;
  ASSERT_EQ(0, EccPublicEncrypt(out, &len, data.data(), 30, p.pub, 1024));
  uint8_t clear[1024];
  int clearLen = sizeof clear;
  ASSERT_EQ(0, EccPrivateDecrypt(clear, &clearLen, out, len, p.priv, 3072));
  EXPECT_EQ(30, clearLen);
  // Every cut leaves a field short.
  for (int cut = 1; cut < len; cut += 7) {
    clearLen = sizeof clear;
    EXPECT_EQ(1, EccPrivateDecrypt(clear, &clearLen, out, cut, p.priv, 3072)) << cut;
  }
  // C1 moved off the curve.
  uint8_t forged[1024];
  std::memcpy(forged, out, static_cast<size_t>(len));
  // Byte 2 belongs to the first field, part of C1. The changed coordinates no longer satisfy the
  // curve equation, and the point must be refused before the private number is applied to it.
  forged[2] ^= 0x01;
  clearLen = sizeof clear;
  EXPECT_EQ(1, EccPrivateDecrypt(clear, &clearLen, forged, len, p.priv, 3072));
  // A changed C2 decodes to a length byte beyond a piece (or other bytes); never past the
  // output given.
  std::memcpy(forged, out, static_cast<size_t>(len));
  forged[len - 3] ^= 0x40;
  // Only 8 bytes are offered though the message had 30. Either result is acceptable for the
  // altered text, as long as a success reports no more than 8.
  clearLen = 8;
  int rc = EccPrivateDecrypt(clear, &clearLen, forged, len, p.priv, 3072);
  if (rc == 0) {
    EXPECT_LE(clearLen, 8);
  }
}

}  // namespace
