// RSA over big numbers: the primitives and block formats against the reference library,
// the CRT path with its fault check, key generation and check, and the type-1 entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PkOracle.h"
#include "crypto/RsaEngine.h"
#include "crypto/RsaKeyType.h"
#include "crypto/TPKI.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pkoracle::BigEndian;

struct Key512 {
  RsaKeyStorage s;
  Key512() {
    RandPool pool;
    std::memset(&pool, 0, sizeof pool);
    EXPECT_EQ(1, RsaGenerateKeyPair(&s.key, 512, 0, &pool));
  }
};

const Key512& Key() {
  static Key512 k;
  return k;
}

pkoracle::Pkey Oracle(const RsaKey& k) {
  return pkoracle::RsaKey(BigEndian(*k.n), BigEndian(*k.e), BigEndian(*k.d),
                          {BigEndian(*k.p), BigEndian(*k.q), BigEndian(*k.dP), BigEndian(*k.dQ), BigEndian(*k.qInv)});
}

TEST(RsaEngine, GeneratedKeyChecksAndHasItsSize) {
  const RsaKey& k = Key().s.key;
  EXPECT_EQ(512, BigNumBits(k.n));
  EXPECT_EQ(256, BigNumBits(k.p));
  EXPECT_EQ(256, BigNumBits(k.q));
  EXPECT_GT(BigNumCompare(k.p, k.q), 0);
  EXPECT_TRUE(BigNumIsWord(k.e, 65537));
  EXPECT_EQ(1, RsaCheckKey(&k));
  RsaKeyStorage broken;
  for (BigNum* b : {&broken.n, &broken.e, &broken.d, &broken.p, &broken.q, &broken.dP, &broken.dQ, &broken.qInv})
    BigNumCopy(b,
               b == &broken.n        ? k.n
                   : b == &broken.e  ? k.e
                   : b == &broken.d  ? k.d
                   : b == &broken.p  ? k.p
                   : b == &broken.q  ? k.q
                   : b == &broken.dP ? k.dP
                   : b == &broken.dQ ? k.dQ
                                     : k.qInv);
  BigNumAddWord(&broken.d, 2);
  EXPECT_EQ(0, RsaCheckKey(&broken.key));
  RandPool pool;
  std::memset(&pool, 0, sizeof pool);
  RsaKeyStorage small;
  ASSERT_EQ(1, RsaGenerateKeyPair(&small.key, 128, 0, &pool));
  EXPECT_EQ(64, BigNumBits(&small.p));
  EXPECT_EQ(128, BigNumBits(&small.n));
  EXPECT_EQ(0, RsaGenerateKeyPair(&small.key, 128, 0, nullptr));
}

TEST(RsaEngine, RawAndZeroFillMatchReference) {
  const RsaKey& k = Key().s.key;
  auto ref = Oracle(k);
  Bytes block(64);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  uint8_t out[64], back[64];
  RandPool pool;
  std::memset(&pool, 0, sizeof pool);
  ASSERT_EQ(64, RsaPublicEncrypt(64, block.data(), out, &k, kRsaPadNone, &pool));
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Encrypt, RSA_NO_PADDING, block), Bytes(out, out + 64));
  ASSERT_EQ(64, RsaPrivateDecrypt(64, out, back, 64, &k, kRsaPadNone));
  EXPECT_EQ(block, Bytes(back, back + 64));
  // Zero fill: a 3-byte text becomes the text and 61 zero bytes.
  const uint8_t text[] = {'a', 'b', 'c'};
  ASSERT_EQ(64, RsaPublicEncrypt(3, text, out, &k, kRsaPadZeroFill, &pool));
  Bytes filled(64, 0);
  std::memcpy(filled.data(), text, 3);
  EXPECT_EQ(filled, pkoracle::RsaRun(ref.get(), pkoracle::Op::Decrypt, RSA_NO_PADDING, Bytes(out, out + 64)));
  ASSERT_EQ(3, RsaPrivateDecrypt(64, out, back, 64, &k, kRsaPadZeroFill));
  EXPECT_EQ(0, std::memcmp(back, text, 3));
  // A full block not below the modulus is refused.
  Bytes high(64, 0xFF);
  EXPECT_EQ(-1, RsaPublicEncrypt(64, high.data(), out, &k, kRsaPadZeroFill, &pool));
  EXPECT_EQ(-1, RsaPublicEncrypt(65, high.data(), out, &k, kRsaPadZeroFill, &pool));
  EXPECT_EQ(-1, RsaPublicEncrypt(3, text, out, &k, 7, &pool));
}

TEST(RsaEngine, Pkcs1InteroperatesBothWays) {
  const RsaKey& k = Key().s.key;
  auto ref = Oracle(k);
  Bytes msg(53, 0x41);
  uint8_t out[64], back[64];
  RandPool pool;
  std::memset(&pool, 0, sizeof pool);
  ASSERT_EQ(64, RsaPublicEncrypt(53, msg.data(), out, &k, kRsaPadPkcs1, &pool));
  EXPECT_EQ(msg, pkoracle::RsaRun(ref.get(), pkoracle::Op::Decrypt, RSA_PKCS1_PADDING, Bytes(out, out + 64)));
  Bytes theirs = pkoracle::RsaRun(ref.get(), pkoracle::Op::Encrypt, RSA_PKCS1_PADDING, msg);
  ASSERT_EQ(53, RsaPrivateDecrypt(64, theirs.data(), back, 64, &k, kRsaPadPkcs1));
  EXPECT_EQ(0, std::memcmp(back, msg.data(), 53));
  // Block type 1: ours is theirs, and theirs recovers here.
  Bytes digest(20, 0x5A);
  ASSERT_EQ(64, RsaPrivateEncrypt(20, digest.data(), out, &k, kRsaPadPkcs1));
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Sign, RSA_PKCS1_PADDING, digest), Bytes(out, out + 64));
  ASSERT_EQ(20, RsaPublicDecrypt(64, out, back, 64, &k, kRsaPadPkcs1));
  EXPECT_EQ(0, std::memcmp(back, digest.data(), 20));
  Bytes tooLong(54, 1);
  EXPECT_EQ(-1, RsaPrivateEncrypt(54, tooLong.data(), out, &k, kRsaPadPkcs1));
}

TEST(RsaEngine, BlockFormatEdges) {
  uint8_t block[64];
  Bytes data(53, 7);
  ASSERT_EQ(1, RsaPadPkcs1Type1(block, 64, data.data(), 53));
  EXPECT_EQ(0x01, block[1]);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(0xFF, block[i]);
  EXPECT_EQ(0x00, block[10]);
  uint8_t out[64];
  // Seven filler bytes are too few.
  uint8_t t2[63] = {0x02, 1, 2, 3, 4, 5, 6, 7, 0x00};
  EXPECT_EQ(-1, RsaUnpadPkcs1Type2(out, 64, t2, 63, 64));
  t2[8] = 8;
  t2[9] = 0;
  EXPECT_EQ(53, RsaUnpadPkcs1Type2(out, 64, t2, 63, 64));
  // Zero fill keeps the text up to the first zero byte.
  uint8_t value[64];
  std::memset(value, 'x', sizeof value);
  value[5] = 0;
  EXPECT_EQ(5, RsaUnpadZeroFill(out, 64, value, 64, 64));
  value[5] = 'x';
  EXPECT_EQ(64, RsaUnpadZeroFill(out, 64, value, 64, 64));
  EXPECT_EQ(0, RsaUnpadZeroFill(out, 64, value, 60, 64));  // block began with zero bytes
  EXPECT_EQ(-1, RsaUnpadZeroFill(out, 32, value, 64, 64));
  EXPECT_EQ(64, RsaUnpadNone(out, 64, value, 60, 64));
  EXPECT_EQ(0, out[0]);
}

TEST(RsaEngine, CrtEqualsPlainAndFaultsAreCaught) {
  const RsaKey& k = Key().s.key;
  BigNum in, crt, plain;
  BigNumFromHex(&in, "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
  ASSERT_EQ(1, RsaModExpCrt(&crt, &in, &k));
  ASSERT_EQ(1, BigNumModExp(&plain, &in, k.d, k.n));
  EXPECT_EQ(0, BigNumCompare(&crt, &plain));
  // A wrong dP makes the CRT half wrong: the fault check falls back to d.
  RsaKeyStorage f;
  for (int i = 0; i < 8; ++i) BigNumCopy((&f.key.n)[i], (&k.n)[i]);
  BigNumAddWord(&f.dP, 2);
  BigNum r;
  ASSERT_EQ(1, RsaModExpCrt(&r, &in, &f.key));
  EXPECT_EQ(0, BigNumCompare(&r, &plain));
  // Cached-context flags fail: the library keeps no cache.
  f.key.flags = kRsaFlagCachePQ;
  uint8_t out[64];
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(-1, RsaPrivateEncrypt(3, data, out, &f.key, kRsaPadZeroFill));
  f.key.flags = kRsaFlagCacheN;
  RandPool pool;
  std::memset(&pool, 0, sizeof pool);
  EXPECT_EQ(-1, RsaPublicEncrypt(3, data, out, &f.key, kRsaPadZeroFill, &pool));
  // Public limits: e not below n.
  RsaKeyStorage bad;
  BigNumSetWord(&bad.n, 0x10001);
  BigNumSetWord(&bad.e, 0x10001);
  EXPECT_EQ(-1, RsaPublicEncrypt(1, data, out, &bad.key, kRsaPadNone, &pool));
}

TEST(RsaKeyType, SizesAndEntries) {
  int priv = 0, pub = 0;
  EXPECT_EQ(0, RsaKeyBufferSizes(1024, &priv, &pub));
  EXPECT_EQ(137, pub);
  EXPECT_EQ(597, priv);
  EXPECT_EQ(0, RsaKeyBufferSizes(512, &priv, &pub));
  EXPECT_EQ(73, pub);
  EXPECT_EQ(309, priv);
  EXPECT_EQ(1, RsaKeyBufferSizes(512, nullptr, nullptr));
  uint8_t rec[1] = {4};
  int size = 0;
  EXPECT_EQ(0, RsaOutputSize(rec, &size, 200));
  EXPECT_EQ(256, size);
  EXPECT_EQ(0, RsaOutputSize(rec, &size, 128));
  EXPECT_EQ(128, size);
  EXPECT_EQ(1, RsaOutputSize(rec, &size, 0));
  rec[0] = 7;
  EXPECT_EQ(1, RsaOutputSize(rec, &size, 10));
  uint8_t a[600], b[600];
  EXPECT_EQ(1, RsaGenerateKeyRecords(1000, 0, a, b));
}

TEST(RsaKeyType, ThroughTheFacade) {
  uint8_t pub[TPKI::kPublicBufferSize] = {}, priv[TPKI::kPrivateBufferSize] = {};
  ASSERT_EQ(0, TPKI::GenerateKeyPair(pub, priv, 1, 2, 0, 0));  // 512 bits
  EXPECT_EQ(2, pub[0]);
  EXPECT_TRUE(TPKI::CheckKeyPair(1, pub, priv));
  EXPECT_EQ(0, RsaCheckKeyRecords(priv, 309, pub, 73));
  uint8_t buf[512] = {};
  const char text[] = "account=12345678&amount=100.00";
  const int n = static_cast<int>(sizeof text - 1);
  std::memcpy(buf, text, n);
  int c = TPKI::PublicEncrypt(1, buf, n, sizeof buf, pub);
  ASSERT_EQ(64, c);
  ASSERT_EQ(n, TPKI::PrivateDecrypt(1, buf, c, sizeof buf, priv));
  EXPECT_EQ(0, std::memcmp(buf, text, n));
  // 65 bytes: two blocks, the second from one byte.
  std::memset(buf, 'z', 65);
  c = TPKI::PrivateEncrypt(1, buf, 65, sizeof buf, priv);
  ASSERT_EQ(128, c);
  ASSERT_EQ(65, TPKI::PublicDecrypt(1, buf, c, sizeof buf, pub));
  EXPECT_EQ('z', buf[64]);
  EXPECT_EQ(-1, TPKI::PublicEncrypt(1, buf, 65, 100, pub));  // capacity below two blocks
  EXPECT_EQ(-1, TPKI::PrivateDecrypt(1, buf, 63, sizeof buf, priv));  // not whole blocks
  // A private record cut short or with a forged index is refused.
  priv[0] = 9;
  EXPECT_EQ(-1, TPKI::PrivateDecrypt(1, buf, 64, sizeof buf, priv));
  priv[0] = 2;
  priv[1] = 200;  // n claims 200 words
  EXPECT_EQ(-1, TPKI::PrivateDecrypt(1, buf, 64, sizeof buf, priv));
}

TEST(RsaKeyType, ThousandBitRecords) {
  uint8_t pub[TPKI::kPublicBufferSize] = {}, priv[TPKI::kPrivateBufferSize] = {};
  ASSERT_EQ(0, RsaGenerateKeyRecords(1024, 0, pub, priv));
  RsaKeyStorage s;
  int bits = 0;
  ASSERT_EQ(0, ReadRsaPrivateKey(&s.key, &bits, priv, 597));
  EXPECT_EQ(1024, bits);
  uint8_t buf[512];
  std::memset(buf, 'q', 129);
  int out = 512;
  uint8_t enc[512];
  ASSERT_EQ(0, RsaEncryptBlocks(enc, &out, buf, 129, pub, 137));
  EXPECT_EQ(256, out);
  uint8_t dec[512];
  int decLen = 512;
  ASSERT_EQ(0, RsaDecryptBlocks(dec, &decLen, enc, out, priv, 597));
  EXPECT_EQ(129, decLen);
  // The engine's zero-fill blocks are raw RSA of the padded data.
  auto ref = pkoracle::RsaKey(BigEndian(s.n), BigEndian(s.e), BigEndian(s.d));
  Bytes block(128, 'q');
  EXPECT_EQ(pkoracle::RsaRun(ref.get(), pkoracle::Op::Encrypt, RSA_NO_PADDING, block), Bytes(enc, enc + 128));
  out = 512;
  EXPECT_EQ(1, RsaEncryptBlocks(enc, &out, buf, 0, pub, 137));
  decLen = 512;
  EXPECT_EQ(0, RsaDecryptBlocks(dec, &decLen, enc, 0, priv, 597));
  EXPECT_EQ(0, decLen);
}

}  // namespace
