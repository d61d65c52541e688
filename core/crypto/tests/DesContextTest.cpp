/*
 * Checks the DES context by building the same cipher a second time from single OpenSSL DES blocks.
 * RefKey turns a key text into key bytes, RefEncrypt chooses the passes for the mode, and
 * RefTransform runs them with the exchanges between; the context must give the same bytes. The
 * other tests fix the key text rules, the refused lengths and the hex text calls. The built-in key
 * texts are shared by the whole process, so a test that changes them has to reset them before
 * other tests run.
 */
#include "OpenSslOracle.h"

#include "clib/CDesContext.h"
#include "crypto/CipherHexText.h"
#include "clib/CryptoKeySettings.h"
#include "clib/DesCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace oracle;

namespace {

// Reads 8 bytes from the pointer, so callers can pass a place inside a longer key.
Bytes DesEcb(const unsigned char* key, const Bytes& block, bool encrypt) {
  return Ecb("DES-ECB", Bytes(key, key + 8), block, encrypt);
}

TEST(DesCoreTest, AgreesWithOpenSslDesEcb) {
  std::mt19937 rng(1);
  for (int i = 0; i < 200; ++i) {
    const Bytes key = Random(rng, 8), block = Random(rng, 8);
    // The direction goes into the schedule; Block itself takes none, so each direction needs its
    // own schedule.
    for (int direction : {DesCore::kEncrypt, DesCore::kDecrypt}) {
      DesSchedule s;
      DesCore::KeySchedule(key.data(), direction, s);
      Bytes out(8);
      DesCore::Block(s, block.data(), out.data());
      ASSERT_EQ(ToHex(out), ToHex(DesEcb(key.data(), block, direction == DesCore::kEncrypt)));
    }
  }
}

// A reference of the context built on OpenSSL's DES: one pass is (key, encrypt?).
struct Pass {
  const unsigned char* key;  // null: an all-zero schedule, which a second such pass undoes
  bool encrypt;
};

void RefTransform(int mode, const Pass (&passes)[3], unsigned char* block) {
  const int width = mode == 0 || mode == 1 ? 8 : mode == 2 ? 16 : 24;
  const int passCount = mode == 0 ? 1 : 3;
  for (int p = 0; p < passCount; ++p) {
    // With all round keys zero, reversing their order changes nothing, so enciphering equals
    // deciphering and two such passes cancel. Skipping them is right only when they come as a pair
    // with no exchange between, as in mode 1.
    if (passes[p].key != nullptr) {
      for (int at = 0; at < width; at += 8) {
        const Bytes out = DesEcb(passes[p].key, Bytes(block + at, block + at + 8), passes[p].encrypt);
        std::memcpy(block + at, out.data(), 8);
      }
    }
    // Runs between passes, not after the last. With 4-byte halves, A1 A2 | B1 B2 | C1 C2 becomes
    // A1 B1 | A2 C1 | B2 C2, so the next pass mixes neighbouring blocks.
    if (p < 2 && width >= 16) {
      for (int i = 0; i < 4; ++i) std::swap(block[4 + i], block[8 + i]);
      if (width == 24)
        for (int i = 0; i < 4; ++i) std::swap(block[12 + i], block[16 + i]);
    }
  }
}

Bytes RefKey(const std::string& text, int mode) {
  const auto fixed = CryptoKeySettings::KeyMaking();
  const int width = mode == 0 || mode == 1 ? 8 : mode == 2 ? 16 : 24;
  // Encipher, decipher, encipher with the fixed bytes. The narrower widths use the first key again
  // for the third pass. The passes point into the fixed bytes, not into the key being built, so
  // they stay the same from round to round.
  const Pass passes[3] = {
      {fixed.data(), true}, {fixed.data() + 8, false}, {width == 24 ? fixed.data() + 16 : fixed.data(), true}};
  Bytes key(fixed.begin(), fixed.begin() + width);
  size_t at = 0;
  // Each round folds in up to one width of characters and then transforms: 25 characters at width
  // 24 take two rounds, 24 and 1. The loop body runs at least once, so an empty text still gives a
  // transformed key.
  do {
    for (int i = 0; i < width && at < text.size(); ++i, ++at) key[i] ^= static_cast<unsigned char>(text[at] & 0x7F);
    // Width 8 uses mode 1 here even when the context has mode 0, so key making takes three passes
    // in both.
    RefTransform(width == 8 ? 1 : width == 16 ? 2 : 3, passes, key.data());
  } while (at < text.size());
  return key;
}

// What a freshly keyed context enciphers (mode 1 has its zeroed schedules 2 and 3).
Bytes RefEncrypt(const std::string& text, int mode, Bytes data) {
  const Bytes k = RefKey(text, mode);
  // A mode outside 0 to 2 counts as 3, which the values 7 and -1 in the suite below test.
  const int m = mode >= 0 && mode <= 2 ? mode : 3;
  const int width = m == 0 || m == 1 ? 8 : m == 2 ? 16 : 24;
  Pass passes[3] = {{k.data(), true}, {nullptr, true}, {nullptr, true}};
  // A 16-byte key holds two DES keys, so the third pass uses the first one again. The comma keeps
  // both assignments under the if.
  if (m == 2) passes[1] = {k.data() + 8, false}, passes[2] = {k.data(), true};
  if (m == 3) passes[1] = {k.data() + 8, false}, passes[2] = {k.data() + 16, true};
  for (size_t at = 0; at < data.size(); at += width) RefTransform(m, passes, data.data() + at);
  return data;
}

class DesContextModeTest : public ::testing::TestWithParam<int> {};

TEST_P(DesContextModeTest, AgreesWithReferenceAndRoundTrips) {
  const int mode = GetParam();
  std::mt19937 rng(static_cast<unsigned>(mode) + 10);
  // The lengths lie around the widths 8, 16 and 24, where key making starts another round.
  for (int len : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 40, 100}) {
    std::string text;
    // Characters run from 1 to 255; a zero would end the text early in c_str() while the reference
    // would go on reading.
    for (int i = 0; i < len; ++i) text += static_cast<char>(1 + rng() % 255);
    CDesContext ctx(text.c_str(), mode);
    const Bytes plain = Random(rng, static_cast<size_t>(ctx.BlockSize()) * 3);
    Bytes buffer = plain;
    ASSERT_TRUE(ctx.Encrypt(buffer.data(), static_cast<int>(buffer.size())));
    ASSERT_EQ(ToHex(buffer), ToHex(RefEncrypt(text, mode, plain))) << "key length " << len;
    ASSERT_TRUE(ctx.Decrypt(buffer.data(), static_cast<int>(buffer.size())));
    ASSERT_EQ(buffer, plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DesContextModeTest, ::testing::Values(0, 1, 2, 3, 7, -1));

TEST(DesContextTest, BlockSizeByMode) {
  const std::pair<int, int> cases[] = {{0, 8}, {1, 8}, {2, 16}, {3, 24}, {4, 24}, {-5, 24}};
  for (auto [mode, size] : cases) EXPECT_EQ(CDesContext("k", mode).BlockSize(), size) << mode;
}

TEST(DesContextTest, WrongLengthIsRefusedAndLeavesTheBuffer) {
  CDesContext ctx("key", 3);
  std::mt19937 rng(2);
  Bytes buffer = Random(rng, 40);
  const Bytes before = buffer;
  // 40 bytes is not a multiple of the 24-byte block. Nothing may be changed, not even the first
  // whole block.
  EXPECT_FALSE(ctx.Encrypt(buffer.data(), 40));
  EXPECT_FALSE(ctx.Decrypt(buffer.data(), 40));
  EXPECT_EQ(buffer, before);
  EXPECT_TRUE(ctx.Encrypt(buffer.data(), 0));
}

TEST(DesContextTest, MixedHalvesInModeTwo) {
  CDesContext ctx("some key", 2);
  Bytes block(16, 0x41);
  ctx.Encrypt(block.data(), 16);
  // The two identical halves come out different: the exchanges mix them.
  EXPECT_NE(Bytes(block.begin(), block.begin() + 8), Bytes(block.begin() + 8, block.end()));
}

TEST(DesContextTest, FreshModeOneEqualsModeZero) {
  CDesContext one("same text", 1), zero("same text", 0);
  Bytes a(32, 7), b(32, 7);
  one.Encrypt(a.data(), 32);
  zero.Encrypt(b.data(), 32);
  EXPECT_EQ(a, b);
}

TEST(DesContextTest, ModeOneAfterModeThreeKeepsItsLaterSchedules) {
  CDesContext ctx("first key text, long", 3);
  // The mode 3 schedules are used once before the context is keyed again.
  unsigned char warm[24] = {};
  ctx.Encrypt(warm, 24);
  ctx.SetKey("second", 1);
  Bytes data(8, 0x5A);
  ctx.Encrypt(data.data(), 8);
  const Bytes k3 = RefKey("first key text, long", 3), k1 = RefKey("second", 1);
  Bytes expected(8, 0x5A);
  // Keying in mode 1 replaces only the first schedule, so the second and third passes still use
  // bytes 8 to 23 of the older key.
  const Pass passes[3] = {{k1.data(), true}, {k3.data() + 8, false}, {k3.data() + 16, true}};
  RefTransform(1, passes, expected.data());
  EXPECT_EQ(data, expected);
}

// 24 bytes are whole blocks at widths 8 and 24 but not at 16, so this helper must not be used with
// mode 2. The result of Encrypt is not checked here.
Bytes Cipher(const char* text, int mode) {
  CDesContext ctx(text, mode);
  Bytes b(24, 0x33);
  ctx.Encrypt(b.data(), 24);
  return b;
}

TEST(DesContextTest, KeyTextRules) {
  // Only the low seven bits of each character count.
  EXPECT_EQ(Cipher("ABC", 3), Cipher("\xC1\xC2\xC3", 3));
  // Only the first 259 characters count.
  const std::string longText(300, 'x');
  EXPECT_EQ(Cipher(longText.c_str(), 3), Cipher(longText.substr(0, 259).c_str(), 3));
  // Shows that the cut is no shorter: character 259 still changes the result.
  EXPECT_NE(Cipher(longText.substr(0, 258).c_str(), 3), Cipher(longText.substr(0, 259).c_str(), 3));
  // A null text takes the fallback text; an empty one stays empty.
  EXPECT_NE(Cipher(nullptr, 0), Cipher("", 0));
  EXPECT_EQ(Cipher(nullptr, 0), Cipher("nul-cod-fix", 0));
  // Key bytes: the text ends at the first zero byte.
  const unsigned char bytes[5] = {'a', 'b', 0, 'c', 'd'};
  // The length says 5, but the zero at index 2 ends the text, so this equals "ab".
  CDesContext fromBytes(bytes, 5, 3);
  Bytes b(24, 0x33);
  fromBytes.Encrypt(b.data(), 24);
  EXPECT_EQ(b, Cipher("ab", 3));
}

TEST(DesContextTest, BuiltInKeysAreSettingsWithTheOldDefaults) {
  EXPECT_STREQ(CryptoKeySettings::kDefaultDesKeyText, "8*3-7=4.2qwxfm!");
  EXPECT_EQ(CryptoKeySettings::DesKeyText(), "8*3-7=4.2qwxfm!");
  EXPECT_EQ(CryptoKeySettings::NullKeyText(), "nul-cod-fix");
  Bytes byDefault(24, 1), byText(24, 1);
  CDesContext(3).Encrypt(byDefault.data(), 24);
  CDesContext("8*3-7=4.2qwxfm!", 3).Encrypt(byText.data(), 24);
  EXPECT_EQ(byDefault, byText);

  CryptoKeySettings::SetDesKeyText("another default");
  CryptoKeySettings::SetNullKeyText("another fallback");
  Bytes changed(24, 0x33), fallback(24, 1);
  CDesContext(3).Encrypt(changed.data(), 24);
  CDesContext(static_cast<const char*>(nullptr), 3).Encrypt(fallback.data(), 24);
  // The contexts above must be keyed before this call. The expected values below name their texts
  // outright and so do not need the changed settings.
  CryptoKeySettings::Reset();
  EXPECT_EQ(changed, Cipher("another default", 3));
  Bytes expectedFallback(24, 1);
  CDesContext("another fallback", 3).Encrypt(expectedFallback.data(), 24);
  EXPECT_EQ(fallback, expectedFallback);
}

TEST(DesHexTextTest, LengthsAndRoundTrip) {
  char out[256];
  CDesContext zero("k", 0);
  ASSERT_TRUE(DesEncryptHexText("abc", out, sizeof out, zero));
  EXPECT_EQ(std::strlen(out), 16u);
  ASSERT_TRUE(DesEncryptHexText("abcdefgh", out, sizeof out, zero));
  // The terminator is enciphered too: 8 characters make 9 bytes, hence two blocks and 32 digits.
  // In mode 3 the 23-character text and its terminator exactly fill one 24-byte block, 48 digits.
  EXPECT_EQ(std::strlen(out), 32u);
  CDesContext three("k", 3);
  for (const char* text : {"", "a", "twenty-three characters"}) {
    ASSERT_TRUE(DesEncryptHexText(text, out, sizeof out, three));
    EXPECT_EQ(std::strlen(out), 48u) << text;
    char plain[64];
    ASSERT_TRUE(DesDecryptHexText(out, plain, sizeof plain, three));
    EXPECT_STREQ(plain, text);
  }
}

TEST(DesHexTextTest, DecryptRulesAndFailuresEmptyTheOutput) {
  char hex[64], plain[64];
  ASSERT_TRUE(DesEncryptHexTextWithKey("secret", hex, sizeof hex, "key", 0));
  // Decrypting must accept lower-case digits as well.
  for (char* p = hex; *p; ++p) *p = static_cast<char>(std::tolower(*p));
  ASSERT_TRUE(DesDecryptHexTextWithKey(hex, plain, sizeof plain, "key", 0));
  EXPECT_STREQ(plain, "secret");
  // A null out only checks.
  EXPECT_TRUE(DesDecryptHexTextWithKey(hex, nullptr, sizeof plain, "key", 0));
  // The plain text must fit below the out size.
  std::strcpy(plain, "x");
  // "secret" needs 7 bytes with its terminator, so 6 is refused and the output emptied.
  EXPECT_FALSE(DesDecryptHexTextWithKey(hex, plain, 6, "key", 0));
  EXPECT_STREQ(plain, "");
  std::strcpy(plain, "x");
  // 15 digits do not make whole bytes.
  EXPECT_FALSE(DesDecryptHexTextWithKey("0123456789ABCDE", plain, sizeof plain, "key", 0));
  EXPECT_STREQ(plain, "");
  // Too small an output for the hex digits.
  std::strcpy(hex, "x");
  EXPECT_FALSE(DesEncryptHexTextWithKey("abc", hex, 16, "key", 0));
  EXPECT_STREQ(hex, "");
  EXPECT_TRUE(DesEncryptHexTextWithKey("abc", hex, 17, "key", 0));
}

TEST(DesHexTextTest, AnEmptyHexTextIsTheEmptyText) {
  char plain[8];
  std::strcpy(plain, "x");
  EXPECT_TRUE(DesDecryptHexTextWithKey("", plain, sizeof plain, "key", 0));
  EXPECT_STREQ(plain, "");
  std::strcpy(plain, "x");
  EXPECT_TRUE(BlowfishDecryptHexTextWithKey("", plain, sizeof plain, "key"));
  EXPECT_STREQ(plain, "");
}

}  // namespace
