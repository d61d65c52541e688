/*
 * Checks the block ciphers in two ways, against fixed vectors and against OpenSSL, and then runs
 * one shared set of tests on the padded buffer format of each cipher class. Several classes load
 * their words in the opposite byte order to the vectors and to OpenSSL, so those tests reverse the
 * byte groups on the way in and again on the way out. The format tests get a new cipher from a
 * factory in their parameter and reach its EncryptData and DecryptData through Data, which finds
 * the concrete class at run time. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "OpenSslOracle.h"

#include "crypto/CBlowfishContext.h"
#include "crypto/CipherHexText.h"
#include "crypto/Sm4Core.h"
#include "crypto/T3DES.h"
#include "crypto/TBLOWFIS.h"
#include "crypto/TIDEA.h"
#include "crypto/TRC2.h"
#include "crypto/TRC5.h"
#include "crypto/TRC6.h"
#include "crypto/TSM4.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace oracle;

namespace {

// The output gets the size of the input and the cipher is called once, so the input must be
// exactly one block of that cipher.
Bytes EncryptBlockOf(TBlockTransformation& c, const Bytes& in) {
  Bytes out(in.size());
  c.EncryptBlock(in.data(), out.data());
  return out;
}

TEST(BlowfishTest, AgreesWithOpenSslAfterWordSwaps) {
  std::mt19937 rng(21);
  // The lengths sit on both sides of a 4-byte word (4 and 5), include a long odd one (33) and end
  // at 56 bytes, the longest standard Blowfish key.
  for (int keyLen : {1, 4, 5, 8, 16, 33, 56}) {
    const Bytes key = Random(rng, static_cast<size_t>(keyLen));
    const Bytes plain = Random(rng, 64);
    CBlowfishContext ctx(key.data(), keyLen);
    Bytes buffer = plain;
    ASSERT_TRUE(ctx.EncryptBuffer(buffer.data(), 64));
    // Only the data is reversed in 4-byte groups. The key goes to both sides unchanged, unlike in
    // the SM4 test further down.
    const Bytes expected = SwapGroups(Ecb("BF-ECB", key, SwapGroups(plain, 4), true), 4);
    ASSERT_EQ(ToHex(buffer), ToHex(expected)) << keyLen;
    ASSERT_TRUE(ctx.DecryptBuffer(buffer.data(), 64));
    ASSERT_EQ(buffer, plain);
  }
}

TEST(BlowfishTest, KeyingRules) {
  std::mt19937 rng(22);
  const Bytes key = Random(rng, 80);
  // Blowfish mixes the key into 18 subkeys of 4 bytes, 72 bytes in all, so bytes 73 to 80 cannot
  // matter and the first two contexts must agree. The third is keyed twice to show that SetKey
  // starts afresh and keeps nothing of the 20-byte key.
  CBlowfishContext once(key.data(), 80), cut(key.data(), 72), twice(key.data(), 20);
  twice.SetKey(key.data(), 80);
  Bytes a(16, 9), b(16, 9), c(16, 9);
  once.EncryptBuffer(a.data(), 16);
  cut.EncryptBuffer(b.data(), 16);
  twice.EncryptBuffer(c.data(), 16);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);

  // A missing key, a zero key length and a length of 40000 each leave a context that refuses to
  // encipher.
  CBlowfishContext unkeyed, empty(key.data(), 0), huge(key.data(), 40000);
  Bytes d(16, 9);
  const Bytes before = d;
  EXPECT_FALSE(unkeyed.EncryptBuffer(d.data(), 16));
  EXPECT_FALSE(empty.EncryptBuffer(d.data(), 16));
  EXPECT_FALSE(huge.EncryptBuffer(d.data(), 16));
  // 12 bytes is one and a half blocks. The single comparison that follows covers all four
  // refusals, as they share one buffer.
  EXPECT_FALSE(once.EncryptBuffer(d.data(), 12));
  EXPECT_EQ(d, before);
  EXPECT_TRUE(once.EncryptBuffer(d.data(), 0));
}

TEST(BlowfishTest, HexTextOutputSize) {
  char out[64];
  CBlowfishContext ctx(reinterpret_cast<const unsigned char*>("key"), 3);
  // "abc" fills one 8-byte block, which gives 16 hex digits, and the terminator makes 17. A size
  // of 16 therefore fails and leaves an empty string.
  EXPECT_FALSE(BlowfishEncryptHexText("abc", out, 16, ctx));
  EXPECT_STREQ(out, "");
  ASSERT_TRUE(BlowfishEncryptHexText("abc", out, 17, ctx));
  char plain[16];
  ASSERT_TRUE(BlowfishDecryptHexTextWithKey(out, plain, sizeof plain, "key"));
  EXPECT_STREQ(plain, "abc");
  CBlowfishContext unkeyed;
  EXPECT_FALSE(BlowfishDecryptHexText(out, plain, sizeof plain, unkeyed));
  EXPECT_FALSE(BlowfishEncryptHexTextWithKey("abc", out, sizeof out, ""));
}

TEST(HexTextTest, EmptyHexTextDecryptsToTheEmptyText) {
  // No blocks at all: nothing to decipher and nothing to copy (the copy once read from a
  // null buffer, which the undefined-behaviour checks report).
  char plain[8] = "junk";
  EXPECT_TRUE(BlowfishDecryptHexTextWithKey("", plain, sizeof plain, "key"));
  EXPECT_STREQ(plain, "");
  // The buffer is filled again so that the next check cannot pass on the empty string left by the
  // Blowfish call.
  std::strcpy(plain, "junk");
  EXPECT_TRUE(DesDecryptHexTextWithKey("", plain, sizeof plain, "key", 3));
  EXPECT_STREQ(plain, "");
  // With a size of 0 there is no room even for the terminator. The null output in the next call is
  // accepted, since that call then only checks the input.
  EXPECT_FALSE(DesDecryptHexTextWithKey("", plain, 0, "key", 3));
  EXPECT_TRUE(DesDecryptHexTextWithKey("", nullptr, 4, "key", 3));
}

TEST(Rc2Test, PublishedVectors) {
  struct Case {
    const char* key;
    // The effective key bits, which are separate from the key's byte length: the 16-byte key below
    // appears with 64 and with 128 bits and gives two different results.
    unsigned int bits;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
      {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
      {"88", 64, "0000000000000000", "61a8a244adacccf0"},
      {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
      {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
      {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
      {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
       "5b78d3a43dfff1f1"},
  };
  for (const auto& c : cases) {
    const Bytes key = FromHex(c.key);
    TRC2 rc2(key.data(), static_cast<int>(key.size()), c.bits);
    const Bytes out = EncryptBlockOf(rc2, FromHex(c.plain));
    EXPECT_EQ(ToHex(out), c.cipher) << c.key;
    Bytes back(8);
    rc2.DecryptBlock(out.data(), back.data());
    EXPECT_EQ(ToHex(back), c.plain);
  }
}

TEST(Rc2Test, AgreesWithOpenSslAtFullEffectiveBits) {
  std::mt19937 rng(23);
  for (int keyLen : {1, 5, 16, 100, 128}) {
    const Bytes key = Random(rng, static_cast<size_t>(keyLen)), plain = Random(rng, 32);
    // 1024 effective bits are the full 128 bytes of the expanded key, so nothing is reduced.
    // OpenSSL must be given the same 1024 below or the results would differ.
    TRC2 rc2(key.data(), keyLen, 1024);
    Bytes out(32);
    // EncryptBlock handles 8 bytes, so four independent calls cover the 32 bytes just as ECB does.
    for (int at = 0; at < 32; at += 8) rc2.EncryptBlock(plain.data() + at, out.data() + at);
    EXPECT_EQ(ToHex(out), ToHex(Ecb("RC2-ECB", key, plain, true, 1024))) << keyLen;
  }
}

TEST(Rc2Test, LongKeysAreCutTo128Bytes) {
  std::mt19937 rng(24);
  const Bytes key = Random(rng, 300), plain = Random(rng, 8);
  TRC2 longKey(key.data(), 300, 1024), cut(key.data(), 128, 1024);
  EXPECT_EQ(EncryptBlockOf(longKey, plain), EncryptBlockOf(cut, plain));
}

TEST(Rc5Rc6Test, PublishedVectorsWithReversedWordGroups) {
  struct Case {
    // Picks the class and, with it, the round count used below: 20 for RC6 and 12 for RC5. The
    // expected bytes hold for those counts only.
    bool rc6;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {false, "00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
      {false, "915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
      {true, "00000000000000000000000000000000", "00000000000000000000000000000000",
       "8fc3a53656b1f778c129df4e9848a41e"},
      {true, "0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1",
       "524e192f4715c6231f51f6367ea43f18"},
  };
  for (const auto& c : cases) {
    const Bytes key = FromHex(c.key);
    std::unique_ptr<TBlockTransformation> cipher;
    if (c.rc6)
      cipher = std::make_unique<TRC6>(key.data(), static_cast<int>(key.size()), 20);
    else
      cipher = std::make_unique<TRC5>(key.data(), static_cast<int>(key.size()), 12);
    // Only the text is reversed by word; the key bytes are passed in the order in which they are
    // written.
    const Bytes plain = SwapGroups(FromHex(c.plain), 4);
    const Bytes out = EncryptBlockOf(*cipher, plain);
    EXPECT_EQ(ToHex(SwapGroups(out, 4)), c.cipher) << c.key;
    Bytes back(out.size());
    cipher->DecryptBlock(out.data(), back.data());
    EXPECT_EQ(back, plain);
  }
}

TEST(IdeaTest, PublishedVectorWithSwappedWordBytesThroughTheDataCall) {
  const Bytes key = FromHex("00010002000300040005000600070008");
  TIDEA idea(key.data(), 16);
  // IDEA works on 16-bit words, so the groups here are 2 bytes: 0001 0002 becomes 0100 0200.
  const Bytes plain = SwapGroups(FromHex("0000000100020003"), 2);
  // One 8-byte block and the 4-byte length trailer make 12. Decrypting gives the text length back,
  // hence 8 below.
  Bytes out(12);
  ASSERT_EQ(idea.EncryptData(plain.data(), 8, out.data(), 12), 12);
  EXPECT_EQ(ToHex(SwapGroups(Bytes(out.begin(), out.begin() + 8), 2)), "11fbed2b01986de5");
  Bytes back(12);
  ASSERT_EQ(idea.DecryptData(out.data(), 12, back.data(), 12), 8);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 8), plain);
  // The block virtuals do nothing.
  Bytes untouched(8, 0xEE);
  // EncryptBlockOf would return zero bytes for this class, which is why the vector above goes
  // through EncryptData.
  idea.EncryptBlock(plain.data(), untouched.data());
  EXPECT_EQ(untouched, Bytes(8, 0xEE));
}

TEST(IdeaTest, RoundTripsAndShortKeysAreZeroFilled) {
  std::mt19937 rng(25);
  const Bytes plain = Random(rng, 77);
  const unsigned char shortKey[5] = {1, 2, 3, 4, 5};
  // The 11 elements without an initialiser are zero, so this is the 5-byte key filled up to 16
  // bytes.
  unsigned char padded[16] = {1, 2, 3, 4, 5};
  TIDEA a(shortKey, 5), b(padded, 16);
  // 77 bytes round up to 80, and the trailer makes 84.
  Bytes x(84), y(84), back(84);
  ASSERT_EQ(a.EncryptData(plain.data(), 77, x.data(), 84), 84);
  ASSERT_EQ(b.EncryptData(plain.data(), 77, y.data(), 84), 84);
  EXPECT_EQ(x, y);
  ASSERT_EQ(a.DecryptData(x.data(), 84, back.data(), 84), 77);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 77), plain);
}

TEST(Sm4CoreTest, StandardExamples) {
  const uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
  uint32_t area[4], enc[32], dec[32];
  Sm4KeySchedule(key, true, area, enc, dec);
  // The plain block has the same words as the key, so the decrypted block can be compared with the
  // key below.
  uint32_t block[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
  Sm4Crypt(block, 16, enc);
  const uint32_t expected[4] = {0x681EDF34, 0xD206965E, 0x86B3E94F, 0x536E4246};
  EXPECT_EQ(std::memcmp(block, expected, 16), 0);
  Sm4CryptChecked(block, 16, dec);
  EXPECT_EQ(std::memcmp(block, key, 16), 0);
  // The block is back to its plain value here. Each pass enciphers the previous result in place,
  // so an error in any pass would spread to the final value.
  for (int i = 0; i < 1000000; ++i) Sm4Crypt(block, 16, enc);
  const uint32_t million[4] = {0x595298C7, 0xC6FD271F, 0x0402F804, 0xC33D3F66};
  EXPECT_EQ(std::memcmp(block, million, 16), 0);
}

TEST(Sm4CoreTest, WholeBlocksOnly) {
  uint32_t area[4] = {1, 2, 3, 4}, enc[32], dec[32];
  // With a null key the contents of the area are set beforehand, whereas the test above passes an
  // uninitialised area together with a key. The schedules must still be a matching pair, as the
  // round trip below shows.
  Sm4KeySchedule(nullptr, true, area, enc, dec);
  uint32_t words[9] = {1, 2, 3, 4, 0x12121212, 0x34343434, 0x56565656, 0x78787878, 0x12341234};
  uint32_t copy[9];
  std::memcpy(copy, words, sizeof words);
  // The length is in bytes: 15 is less than a block, so nothing changes. 36 is two blocks and 4
  // spare bytes, so the ninth word must keep its value.
  Sm4Crypt(words, 15, enc);
  EXPECT_EQ(std::memcmp(words, copy, sizeof words), 0);
  Sm4Crypt(words, 36, enc);
  EXPECT_EQ(words[8], 0x12341234u);
  EXPECT_NE(words[0], copy[0]);
  Sm4Crypt(words, 36, dec);
  EXPECT_EQ(std::memcmp(words, copy, sizeof words), 0);
  EXPECT_EQ(Sm4Crypt(nullptr, 16, enc), nullptr);
}

TEST(Sm4ClassTest, AgreesWithOpenSslAfterWordSwaps) {
  std::mt19937 rng(26);
  for (int i = 0; i < 20; ++i) {
    const Bytes key = Random(rng, 16), plain = Random(rng, 64);
    TSM4 sm4(key.data(), 16);
    Bytes out(64);
    for (int at = 0; at < 64; at += 16) sm4.EncryptBlock(plain.data() + at, out.data() + at);
    // The key is reversed as well as the data, because this class reads both as words in the
    // opposite byte order.
    const Bytes expected = SwapGroups(Ecb("SM4-ECB", SwapGroups(key, 4), SwapGroups(plain, 4), true), 4);
    ASSERT_EQ(ToHex(out), ToHex(expected));
    Bytes back(64);
    for (int at = 0; at < 64; at += 16) sm4.DecryptBlock(out.data() + at, back.data() + at);
    ASSERT_EQ(back, plain);
  }
  // The standard's example, every 4-byte group reversed.
  const Bytes std = FromHex("0123456789abcdeffedcba9876543210");
  // The swapped key is a temporary that is gone after this statement, so the test relies on the
  // constructor having finished with it.
  TSM4 example(SwapGroups(std, 4).data(), 16);
  EXPECT_EQ(ToHex(SwapGroups(EncryptBlockOf(example, SwapGroups(std, 4)), 4)), "681edf34d206965e86b3e94f536e4246");
}

TEST(Sm4ClassTest, KeyLengths) {
  std::mt19937 rng(27);
  const Bytes key = Random(rng, 40), plain = Random(rng, 16);
  Bytes five(key.begin(), key.begin() + 5);
  five.resize(16, 0);
  // EncryptBlockOf takes a non-const reference, which a temporary cipher cannot bind to.
  // Dereferencing the pointer gives an lvalue that lives until the statement ends. A 5-byte key
  // must act like the same key filled with zeros, and a 40-byte key like its first 16 bytes.
  EXPECT_EQ(EncryptBlockOf(*std::make_unique<TSM4>(key.data(), 5), plain),
            EncryptBlockOf(*std::make_unique<TSM4>(five.data(), 16), plain));
  EXPECT_EQ(EncryptBlockOf(*std::make_unique<TSM4>(key.data(), 40), plain),
            EncryptBlockOf(*std::make_unique<TSM4>(key.data(), 16), plain));
}

// The padded buffer format, for every class.
struct FormatCase {
  const char* name;
  // A factory rather than a cipher, because the parameter is copied and each test needs a cipher
  // of its own.
  std::function<std::unique_ptr<TBlockTransformation>()> make;
  int block;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Exactly 24 bytes without a terminator, enough for three DES keys. Users must pass a length, and
// those that pass 16 use the first 16 bytes.
const unsigned char kKey[24] = {'k', 'e', 'y', '-', 'b', 'y', 't', 'e', 's', '-', 'f', 'o',
                                'r', '-', 'e', 'v', 'e', 'r', 'y', '-', 'o', 'n', 'e', '!'};

// The pointer form of dynamic_cast gives null for another class. The result then stays as it was
// and false lets the caller try the next type.
template <class T>
bool Try(TBlockTransformation& c, int& r, bool enc, const unsigned char* d, int n, unsigned char* o, int s) {
  if (auto* t = dynamic_cast<T*>(&c)) {
    r = enc ? t->EncryptData(d, n, o, s) : t->DecryptData(d, n, o, s);
    return true;
  }
  return false;
}

int Data(TBlockTransformation& c, bool enc, const unsigned char* d, int n, unsigned char* o, int s) {
  // Stays -2 when no class matches, which differs from the -1 of a refused call. The || chain
  // stops at the first match, so only one class does the work; a new class must be added to the
  // chain before it can join the suite.
  int r = -2;
  Try<TRC2>(c, r, enc, d, n, o, s) || Try<TRC5>(c, r, enc, d, n, o, s) || Try<TRC6>(c, r, enc, d, n, o, s) ||
      Try<TIDEA>(c, r, enc, d, n, o, s) || Try<T3DES>(c, r, enc, d, n, o, s) || Try<TBLOWFIS>(c, r, enc, d, n, o, s) ||
      Try<TSM4>(c, r, enc, d, n, o, s);
  return r;
}

int Encrypt(TBlockTransformation& c, const unsigned char* d, int n, unsigned char* o, int s) {
  return Data(c, true, d, n, o, s);
}

int Decrypt(TBlockTransformation& c, const unsigned char* d, int n, unsigned char* o, int s) {
  return Data(c, false, d, n, o, s);
}

class PaddedFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PaddedFormatTest, SizesTrailerAndRoundTrip) {
  auto c = GetParam().make();
  const int b = GetParam().block;
  ASSERT_EQ(static_cast<int>(c->BlockSize()), b);
  std::mt19937 rng(31);
  for (int n : {1, b - 1, b, b + 1, 3 * b, 100}) {
    const Bytes plain = Random(rng, static_cast<size_t>(n));
    // Rounds up to whole blocks: with b = 8, 9 gives 16/8*8 = 16, while 8 gives 15/8*8 = 8. A text
    // of whole blocks gets no extra block.
    const int padded = (n + b - 1) / b * b;
    Bytes out(static_cast<size_t>(padded + 4));
    ASSERT_EQ(Encrypt(*c, plain.data(), n, out.data(), padded + 4), padded + 4);
    // The trailer holds the text length in the clear, low byte first: 100 is stored as 64 00 00
    // 00.
    EXPECT_EQ(out[padded] | out[padded + 1] << 8 | out[padded + 2] << 16 | out[padded + 3] << 24, n);
    Bytes back(static_cast<size_t>(padded));
    ASSERT_EQ(Decrypt(*c, out.data(), padded + 4, back.data(), padded), n);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + n), plain);
    // When the output has room for the whole body, the padding is written too and must be zero: 7
    // bytes for n = 1 and b = 8.
    EXPECT_EQ(Bytes(back.begin() + n, back.end()), Bytes(static_cast<size_t>(padded - n), 0));
  }
}

TEST_P(PaddedFormatTest, TooSmallOutputWritesNothing) {
  auto c = GetParam().make();
  const int b = GetParam().block;
  const Bytes plain(10, 0x61);
  const int padded = (10 + b - 1) / b * b;
  Bytes out(static_cast<size_t>(padded + 4), 0xCC);
  // One byte short: with b = 24 the result needs 28 bytes and 27 are offered.
  EXPECT_EQ(Encrypt(*c, plain.data(), 10, out.data(), padded + 3), -1);
  EXPECT_EQ(out, Bytes(static_cast<size_t>(padded + 4), 0xCC));
  // An empty text gives 0 bytes, not a lone trailer.
  EXPECT_EQ(Encrypt(*c, plain.data(), 0, out.data(), padded + 4), 0);
}

TEST_P(PaddedFormatTest, MalformedInputIsRefused) {
  auto c = GetParam().make();
  const int b = GetParam().block;
  const Bytes plain(2 * b, 0x61);
  const int size = 2 * b + 4;
  Bytes good(static_cast<size_t>(size));
  ASSERT_EQ(Encrypt(*c, plain.data(), 2 * b, good.data(), size), size);
  Bytes out(static_cast<size_t>(2 * b));
  const unsigned char zeros[4] = {};
  // Three bytes cannot hold a trailer. A trailer of zero with no body is a valid empty text, and
  // so is no input at all.
  EXPECT_EQ(Decrypt(*c, good.data(), 3, out.data(), 2 * b), -1);
  EXPECT_EQ(Decrypt(*c, zeros, 4, out.data(), 2 * b), 0);
  EXPECT_EQ(Decrypt(*c, good.data(), 0, out.data(), 2 * b), 0);
  EXPECT_EQ(Decrypt(*c, good.data(), size - 1, out.data(), 2 * b), -1);  // body not whole blocks
  // Returns a copy of the good buffer with another length in its last 4 bytes. The cast to
  // unsigned makes -1 come out as four FF bytes.
  auto withTrailer = [&](int32_t n) {
    Bytes t = good;
    for (size_t i = 0; i < 4; ++i)
      t[2 * static_cast<size_t>(b) + i] = static_cast<unsigned char>(static_cast<uint32_t>(n) >> (8 * i));
    return t;
  };
  EXPECT_EQ(Decrypt(*c, withTrailer(b).data(), size, out.data(), 2 * b), -1);  // rounds to one block
  EXPECT_EQ(Decrypt(*c, withTrailer(-1).data(), size, out.data(), 2 * b), -1);  // negative
  // The length must round up to exactly the body size. 2b + 1 would need three blocks and the body
  // has two.
  EXPECT_EQ(Decrypt(*c, withTrailer(2 * b + 1).data(), size, out.data(), 2 * b), -1);
  EXPECT_EQ(Decrypt(*c, good.data(), size, out.data(), 2 * b - 1), -1);  // does not fit
}

TEST_P(PaddedFormatTest, OutputBetweenTextAndBodyIsNeverOverrun) {
  auto c = GetParam().make();
  const int b = GetParam().block;
  const Bytes plain(static_cast<size_t>(b + 1), 0x62);
  const int padded = 2 * b;
  Bytes cipher(static_cast<size_t>(padded + 4));
  ASSERT_EQ(Encrypt(*c, plain.data(), b + 1, cipher.data(), padded + 4), padded + 4);
  // Room for the text but not for the padding: exactly b + 1 bytes on the heap.
  std::vector<unsigned char> room(static_cast<size_t>(b + 1));
  // With b = 24 the text is 25 bytes and the body 48, so the last 23 deciphered bytes must not
  // reach the output.
  ASSERT_EQ(Decrypt(*c, cipher.data(), padded + 4, room.data(), b + 1), b + 1);
  EXPECT_EQ(Bytes(room.begin(), room.end()), plain);
}

// The first T3DES argument decides the block size: 24 for 3, 16 for 2, and 8 for 1 and 0. The
// names become parts of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Classes, PaddedFormatTest,
                         ::testing::Values(FormatCase{"RC2", [] { return std::make_unique<TRC2>(kKey, 16, 1024); }, 8},
                                           FormatCase{"RC5", [] { return std::make_unique<TRC5>(kKey, 16, 12); }, 8},
                                           FormatCase{"RC6", [] { return std::make_unique<TRC6>(kKey, 16, 20); }, 16},
                                           FormatCase{"IDEA", [] { return std::make_unique<TIDEA>(kKey, 16); }, 8},
                                           FormatCase{"D3DES", [] { return std::make_unique<T3DES>(3, kKey, 24); }, 24},
                                           FormatCase{"D2DES", [] { return std::make_unique<T3DES>(2, kKey, 24); }, 16},
                                           FormatCase{"DDES", [] { return std::make_unique<T3DES>(1, kKey, 24); }, 8},
                                           FormatCase{"DES", [] { return std::make_unique<T3DES>(0, kKey, 24); }, 8},
                                           FormatCase{"Blowfish", [] { return std::make_unique<TBLOWFIS>(kKey, 24); },
                                                      8},
                                           FormatCase{"SM4", [] { return std::make_unique<TSM4>(kKey, 16); }, 16}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PaddedFormatExamples, DocumentedSizes) {
  const Bytes text(25, 'x');
  Bytes out(64);
  T3DES d3(3, kKey, 24);
  // 10 bytes fill one 24-byte block, plus 4 makes 28; 25 bytes need two blocks, so 52.
  EXPECT_EQ(d3.EncryptData(text.data(), 10, out.data(), 64), 28);
  EXPECT_EQ(ToHex(Bytes(out.begin() + 24, out.begin() + 28)), "0a000000");
  EXPECT_EQ(d3.EncryptData(text.data(), 25, out.data(), 64), 52);
  T3DES des(0, kKey, 24);
  EXPECT_EQ(des.EncryptData(text.data(), 10, out.data(), 64), 20);
  EXPECT_EQ(des.EncryptData(text.data(), 16, out.data(), 64), 20);
  TBLOWFIS bf(kKey, 24);
  EXPECT_EQ(bf.EncryptData(text.data(), 8, out.data(), 64), 12);
  EXPECT_EQ(ToHex(Bytes(out.begin() + 8, out.begin() + 12)), "08000000");
  TSM4 sm4(kKey, 16);
  EXPECT_EQ(sm4.EncryptData(text.data(), 20, out.data(), 64), 36);
  EXPECT_EQ(ToHex(Bytes(out.begin() + 32, out.begin() + 36)), "14000000");
  // 33 rounds up to 48 bytes, but the body has only 32, so the changed trailer is refused.
  out[32] = 33;
  Bytes back(64);
  EXPECT_EQ(sm4.DecryptData(out.data(), 36, back.data(), 64), -1);
}

TEST(PaddedFormatExamples, WrongKeyGivesOtherBytesWithinTheBuffer) {
  // The format carries no check value: a wrong key yields other bytes, never more of them.
  const Bytes plain(48, 0x63);
  Bytes cipher(52), back(48);
  // The second key lacks only the last byte of the first. The returned length is still 48, since
  // the trailer is not enciphered and does not depend on the key.
  T3DES right(3, kKey, 24), wrong(3, kKey, 23);
  ASSERT_EQ(right.EncryptData(plain.data(), 48, cipher.data(), 52), 52);
  EXPECT_EQ(wrong.DecryptData(cipher.data(), 52, back.data(), 48), 48);
  EXPECT_NE(back, plain);
}

}  // namespace
