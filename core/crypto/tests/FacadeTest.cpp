/*
 * Tests two facades that select an algorithm by number: THashRender for digests and TSessionRender
 * for symmetric ciphers. A hash object exists after a successful Create, while a cipher needs
 * SetAlgorithm and then SetKey. Until then their operations report failure through false or 0. The
 * tests pin the names and sizes per id, the packet format of EncryptData and DecryptData, and how
 * keys of unusual length are treated.
 */
#include "OpenSslOracle.h"

#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace oracle;

namespace {

TEST(THashRenderTest, IdsNamesAndSizes) {
  struct Case {
    int id;
    const char* name;
    int size;
  };
  const Case cases[] = {{0, "MD2 Hash算法", 16},       {1, "MD5 Hash算法", 16},     {2, "SHA Hash算法", 20},
                        {3, "SHA1(160) Hash算法", 20}, {4, "SHA-224 Hash算法", 28}, {5, "SHA-256 Hash算法", 32},
                        {6, "SHA-384 Hash算法", 48},   {7, "SHA-512 Hash算法", 64}, {8, "SM3 Hash算法", 32}};
  THashRender r;
  for (const auto& c : cases) {
    // One object is switched through all ids, so each Create has to replace what the previous one
    // left.
    ASSERT_TRUE(r.Create(c.id));
    EXPECT_EQ(r.GetAlgorithm(), c.id);
    EXPECT_STREQ(r.GetName(), c.name);
    EXPECT_EQ(r.DigestSize(), c.size);
  }
}

TEST(THashRenderTest, UnknownIdsFail) {
  THashRender r;
  // 0 is also the id of MD2, so GetAlgorithm cannot tell a fresh object from a chosen one.
  // DigestSize does, as it returns 0 without an algorithm.
  EXPECT_EQ(r.GetAlgorithm(), 0);
  EXPECT_FALSE(r.Update(reinterpret_cast<const unsigned char*>("a"), 1));  // no object yet
  unsigned char out[64];
  EXPECT_FALSE(r.Final(out));
  EXPECT_EQ(r.DigestSize(), 0);
  for (int id : {9, -1, 100}) {
    EXPECT_FALSE(r.Create(id));
    // A refused id is still remembered, so the failure has to be read from Create and not from
    // GetAlgorithm.
    EXPECT_EQ(r.GetAlgorithm(), id);
    EXPECT_STREQ(r.GetName(), "其它加密算法");
    EXPECT_EQ(r.DigestSize(), 0);
    EXPECT_FALSE(r.Update(reinterpret_cast<const unsigned char*>("a"), 1));
    EXPECT_FALSE(r.Final(out));
  }
}

TEST(THashRenderTest, RestartingAndAccumulatingIds) {
  const unsigned char* ab = reinterpret_cast<const unsigned char*>("ab");
  const unsigned char* c = reinterpret_cast<const unsigned char*>("c");
  THashRender r;
  unsigned char out[64];
  ASSERT_TRUE(r.Create(5));
  r.Update(ab, 2);
  r.Update(c, 1);
  ASSERT_TRUE(r.Final(out));
  // With id 5 each Update starts anew, so the digest covers only "c" and not "abc". A message for
  // this id has to go in with a single Update.
  EXPECT_EQ(ToHex(out, 32), ToHex(Digest("SHA256", FromText("c"))));
  ASSERT_TRUE(r.Create(2));
  r.Update(ab, 2);
  r.Update(c, 1);
  ASSERT_TRUE(r.Final(out));
  // For id 2 the same two calls are pinned by a fixed 20-byte value instead of a reference digest.
  EXPECT_EQ(ToHex(out, 20), "3c15c2d697b44d24e3472b1773b8b636adf9ab5d");
}

TEST(TSessionRenderTest, NamesAndBlockSizes) {
  struct Case {
    int id;
    const char* name;
    int block;
  };
  const Case cases[] = {{0, "RC2加密算法", 8},     {1, "RC4加密算法", 8},  {2, "RC5加密算法", 8},
                        {3, "RC6加密算法", 16},    {4, "IDEA加密算法", 8}, {5, "D3DES加密算法", 24},
                        {6, "D2DES加密算法", 16},  {7, "DDES加密算法", 8}, {8, "DES加密算法", 8},
                        {9, "BLOWFIS加密算法", 8}, {10, "SM4算法", 16}};
  const char* key = "0123456789abcdef";
  for (const auto& c : cases) {
    TSessionRender r;
    ASSERT_TRUE(r.SetAlgorithm(c.id));
    // SetAlgorithm only records the choice and SetKey creates the cipher, so the block size is
    // unknown in between.
    EXPECT_EQ(r.BlockSize(), 0) << "no object before SetKey";
    ASSERT_TRUE(r.SetKey(key, 16)) << c.id;
    EXPECT_STREQ(r.GetName(), c.name);
    EXPECT_EQ(r.BlockSize(), c.block);
    EXPECT_STREQ(r.GetKey(), key);
    // Packets round-trip in place.
    unsigned char packet[64] = "a packet of thirty-three bytes!!";
    unsigned char copy[64];
    std::memcpy(copy, packet, sizeof copy);
    // A null output means in place, with the last argument as the capacity. The text has 32
    // characters, so 33 bytes take in its terminating zero. 33 is no multiple of 8, 16 or 24,
    // which forces padding for every id.
    const int size = r.EncryptData(packet, 33, nullptr, sizeof packet);
    ASSERT_GT(size, 33) << c.id;
    ASSERT_EQ(r.DecryptData(packet, size, nullptr, sizeof packet), 33) << c.id;
    EXPECT_EQ(std::memcmp(packet, copy, 33), 0);
  }
}

TEST(TSessionRenderTest, FailureRules) {
  TSessionRender r;
  unsigned char block[32] = {};
  EXPECT_EQ(r.GetAlgorithm(), 0);
  EXPECT_FALSE(r.EncryptBlock(block, block));  // no object yet
  EXPECT_EQ(r.EncryptData(block, 8, nullptr, 32), 0);
  EXPECT_EQ(r.BlockSize(), 0);
  for (int id : {11, -1}) {
    // An unknown id is accepted here and refused only by SetKey, so the result of SetAlgorithm
    // does not prove that the cipher exists.
    EXPECT_TRUE(r.SetAlgorithm(id));
    EXPECT_FALSE(r.SetKey("key", 3));
    EXPECT_STREQ(r.GetName(), "其它加密算法");
    EXPECT_EQ(r.BlockSize(), 0);
    EXPECT_FALSE(r.EncryptBlock(block, block));
    EXPECT_FALSE(r.DecryptBlock(block, block));
    EXPECT_EQ(r.EncryptData(block, 8, nullptr, 32), 0);
    EXPECT_EQ(r.DecryptData(block, 12, nullptr, 32), 0);
  }
  // SetAlgorithm drops the object but keeps the key text.
  r.SetAlgorithm(8);
  ASSERT_TRUE(r.SetKey("key", 3));
  // Choosing the same id again still drops the cipher. SetKey must follow every SetAlgorithm,
  // although GetKey goes on returning the old text.
  r.SetAlgorithm(8);
  EXPECT_STREQ(r.GetKey(), "key");
  EXPECT_FALSE(r.EncryptBlock(block, block));
}

TEST(TSessionRenderTest, IdeaRefusesBlocksButNotData) {
  TSessionRender r;
  r.SetAlgorithm(4);
  ASSERT_TRUE(r.SetKey("0123456789abcdef", 16));
  unsigned char block[16] = {};
  EXPECT_FALSE(r.EncryptBlock(block, block));
  EXPECT_FALSE(r.DecryptBlock(block, block));
  EXPECT_EQ(r.BlockSize(), 8);
  // A packet is 4 bytes longer than the data rounded up to whole blocks: 8 + 4 = 12. Packets work
  // for this cipher even though its single-block calls return false.
  EXPECT_EQ(r.EncryptData(block, 8, nullptr, sizeof block), 12);
}

TEST(TSessionRenderTest, RcFourIsRcTwoAndLongKeysAreSafe) {
  std::string key(200, 'q');
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>('a' + i % 26);
  // Encrypts one fixed block under a fresh object, so equal results mean that id and key length
  // led to the same key schedule.
  auto cipherOf = [&](int id, int length) {
    TSessionRender r;
    r.SetAlgorithm(id);
    EXPECT_TRUE(r.SetKey(key.c_str(), length));
    unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    r.EncryptBlock(block, block);
    return Bytes(block, block + 8);
  };
  EXPECT_EQ(cipherOf(0, 100), cipherOf(1, 100));
  // Beyond 128 bytes id 0 clamps and id 1 (whose RC2 buffer holds 128) is cut the same way.
  EXPECT_EQ(cipherOf(0, 200), cipherOf(1, 200));
  EXPECT_EQ(cipherOf(1, 200), cipherOf(1, 128));
  // The stored key text keeps at most 128 characters.
  TSessionRender r;
  // No algorithm is chosen, so this runs under the initial id 0. The limit of 128 applies to the
  // stored text.
  r.SetKey(key.c_str(), 200);
  EXPECT_EQ(std::strlen(r.GetKey()), 128u);
}

TEST(TSessionRenderTest, EmptyKeysAreRefusedWhereTheCipherNeedsBytes) {
  for (int id = 0; id <= 10; ++id) {
    TSessionRender r;
    r.SetAlgorithm(id);
    // Ids 5 to 8, the DES family, and 10, SM4, accept an empty key; the others refuse it. A null
    // pointer, an empty text and a negative length are all treated alike.
    const bool takesEmpty = (id >= 5 && id <= 8) || id == 10;
    EXPECT_EQ(r.SetKey(nullptr, 0), takesEmpty) << id;
    EXPECT_EQ(r.SetKey("", 0), takesEmpty) << id;
    EXPECT_EQ(r.SetKey("abc", -4), takesEmpty) << id;
  }
}

TEST(TSessionRenderTest, SeparateOutputBuffer) {
  TSessionRender r;
  r.SetAlgorithm(5);
  ASSERT_TRUE(r.SetKey("session key text", 16));
  unsigned char plain[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  unsigned char out[28], back[24];
  // Id 5 has 24-byte blocks, so 10 bytes are padded to 24 and the 4 extra bytes make 28. With room
  // for 27 the result is -1, unlike the 0 returned when no cipher exists.
  ASSERT_EQ(r.EncryptData(plain, 10, out, sizeof out), 28);
  EXPECT_EQ(r.EncryptData(plain, 10, out, 27), -1);
  ASSERT_EQ(r.DecryptData(out, 28, back, sizeof back), 10);
  EXPECT_EQ(std::memcmp(back, plain, 10), 0);
}

TEST(TSessionRenderTest, KeyBytesFor) {
  EXPECT_EQ(TSessionRender::KeyBytesFor(2, 3), 64);
  EXPECT_EQ(TSessionRender::KeyBytesFor(2, 9), 128);
  EXPECT_EQ(TSessionRender::KeyBytesFor(7, 0), 16);
  EXPECT_EQ(TSessionRender::KeyBytesFor(0, 0), 8);
  EXPECT_EQ(TSessionRender::KeyBytesFor(3, 4), 128);
  // A negative first argument still yields a usable size of 16, not zero or an error.
  EXPECT_EQ(TSessionRender::KeyBytesFor(-1, 2), 16);
}

}  // namespace
