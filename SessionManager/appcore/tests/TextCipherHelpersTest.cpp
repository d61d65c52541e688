// The text and cipher helpers. DES, its MAC and the Blowfish wrapper are checked against
// OpenSSL's own implementations (its low-level calls are deprecated, not gone).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "appcore/DesHelpers.h"
#include "appcore/FixedKeyTexts.h"
#include "appcore/HelperKeySettings.h"
#include "appcore/PinyinInitials.h"
#include "appcore/TextHelpers.h"
#include "appcore/ZipBase64.h"

#include "testdoubles/CfgTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The buffer starts out full of 'x', so a result left without its terminator would show up as
// stray letters in the comparison. The size passed on counts the terminator as well.
std::string Pinyin(const std::string& gbk, int size = 64, BOOL strict = FALSE) {
  std::vector<char> out(static_cast<size_t>(size), 'x');
  return GetPinyinInitials(gbk.c_str(), out.data(), size, strict);
}

TEST(PinyinInitialsTest, LettersOfGbkTexts) {
  const struct {
    std::string gbk;
    std::string letters;
  } cases[] = {
      {StrUtf8ToGbk("中国abc"), "ZGABC"},
      {StrUtf8ToGbk("平安银河"), "PAYH"},
      {StrUtf8ToGbk("啊座"), "AZ"},  // first and last level-1 characters
      {StrUtf8ToGbk("亍丌"), "CJ"},  // level 2, from its table
      {"\xD8\xAD", "["},  // level-2 characters without a letter
      {StrUtf8ToGbk("、"), "#"},  // a symbol
      {"\x81\x40", "#"},  // a GBK extension character
      {"\xB1\x40", "#"},  // GBK trail below 0xA1 under a level-1 lead
      {"ab\xD6", "AB"},  // a lone lead byte ends the walk
      {"x1-Z", "X1-Z"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Pinyin(c.gbk), c.letters) << c.letters;
}

// Strict mode gives up the whole result when a symbol has no letter: the same kind of text that
// yields "#" in the lenient cases comes back empty here, and the 'a' before it is lost too.
TEST(PinyinInitialsTest, StrictModeAndBufferLimits) {
  const std::string symbol = "a" + StrUtf8ToGbk("、");
  EXPECT_EQ(Pinyin(symbol, 64, TRUE), "");
  EXPECT_EQ(Pinyin(StrUtf8ToGbk("中国"), 64, TRUE), "ZG");
  EXPECT_EQ(Pinyin("abcd", 4), "");  // as long as the buffer: no room for the terminator
  EXPECT_EQ(Pinyin("abc", 4), "ABC");
  // Filled with 'x' so that the four zero bytes expected below can only come from the call: a null
  // text clears the whole buffer, not just its first byte.
  char out[4] = {'x', 'x', 'x', 'x'};
  GetPinyinInitials(nullptr, out, sizeof(out), FALSE);
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
}

TEST(ZipBase64Test, RoundTripsEveryTextAndRefusesBombsAndDamage) {
  // Fixed seed, so each run packs the same noise and a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(200, '\0');
  // Gives 33 to 122. No byte is zero, because the text is handed over by c_str() and would
  // otherwise end early.
  for (char& c : noise) c = static_cast<char>(33 + random() % 90);
  // Texts that pack well come back too, however much they shrank.
  for (const std::string& text : {std::string("abc"), noise, std::string(100000, 'q'), std::string()}) {
    // The empty text must pack to something too: a zlib stream has its header and checksum even
    // when it holds no data. That keeps it apart from the empty result that stands for a null
    // input below.
    const std::string packed = ZipBase64Encode(text.c_str());
    ASSERT_FALSE(packed.empty()) << text.size();
    // Sized by compressBound and the Base64 length, never by the text's own length.
    EXPECT_LE(packed.size(), 4 * ((compressBound(text.size()) + 2) / 3));
    EXPECT_EQ(ZipBase64Decode(packed.c_str()), text);
    EXPECT_EQ(ZipBase64ToStr(packed), text);
  }
  EXPECT_EQ(ZipBase64Encode(nullptr), "");
  EXPECT_EQ(ZipBase64Decode(""), "");
  EXPECT_EQ(ZipBase64Decode(nullptr), "");
  // An unpacked form beyond the cap is refused, not allocated.
  const std::string bomb = ZipBase64Encode(std::string(ZipBase64MaxUnpacked + 1, 'a').c_str());
  // The text is one byte over the cap. Packing has no such limit, and this assertion proves it, so
  // the empty result of the next line is a refusal and not just the decoding of an empty text.
  ASSERT_FALSE(bomb.empty());
  EXPECT_EQ(ZipBase64Decode(bomb.c_str()), "");
  // 40 characters are ten whole Base64 groups, or 30 bytes. The Base64 itself is therefore well
  // formed, and the cut has to be noticed while unpacking.
  const std::string truncated = ZipBase64Encode(noise.c_str()).substr(0, 40);
  EXPECT_EQ(ZipBase64Decode(truncated.c_str()), "");
  std::string damaged = ZipBase64Encode(noise.c_str());
  // Replaces one character with another letter of the Base64 alphabet. 'A' becomes 'B' and
  // anything else becomes 'A', so the text really changes while still decoding as Base64; the
  // damage must be caught in the packed stream.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(ZipBase64Decode(damaged.c_str()), "");
  EXPECT_EQ(ZipBase64Decode("not packed"), "");
}

std::vector<unsigned char> ZeroedRequest(size_t size) { return std::vector<unsigned char>(size, 0); }

// Covers two request layouts. Functions 4650 and 4679 hold the market at offset 2 and the code at
// 4. Function 4651 holds a flag at 22, the market at 24 and the code at 26, and is refused when
// the flag is 0 or the length is 47 instead of 48. An unsupported function such as 4652 is refused
// whatever the bytes say.
TEST(TextHelpersTest, StockKeyOfQuoteRequests) {
  auto single = ZeroedRequest(30);
  single[2] = 1;
  std::memcpy(&single[4], "600000", 6);
  auto multi = ZeroedRequest(48);
  multi[22] = 1;
  multi[24] = 0;
  std::memcpy(&multi[26], "000001", 6);
  auto unflagged = multi;
  unflagged[22] = 0;
  // The code fills bytes 4 to 9, right up to the end of the request, so no zero byte follows it.
  // The reader has to stop at the given length rather than look for a terminator.
  auto unterminated = ZeroedRequest(10);
  std::memcpy(&unterminated[4], "123456", 6);
  const struct {
    int func;
    const std::vector<unsigned char>* req;
    // Kept apart from the vector's own size, so that a row can announce fewer bytes than the
    // buffer really has, such as 47 of 48.
    size_t length;
    BOOL ok;
    std::string code;
    short market;
  } cases[] = {
      {4650, &single, single.size(), TRUE, "600000", 1},
      {4679, &single, single.size(), TRUE, "600000", 1},
      {4652, &single, single.size(), FALSE, "", -5},
      {4651, &multi, multi.size(), TRUE, "000001", 0},
      {4651, &unflagged, unflagged.size(), FALSE, "", -5},
      {4651, &multi, 47, FALSE, "", -5},  // a short structure
      {4650, &single, 3, FALSE, "", -5},  // no room for the market and code
      {4650, &unterminated, unterminated.size(), TRUE, "123456", 0},
  };
  for (const auto& c : cases) {
    char code[32] = {};
    // No successful row expects -5, so finding it afterwards shows that a refused request leaves
    // the caller's market alone.
    short market = -5;
    EXPECT_EQ(GetHQReqStockKey(c.func, c.req->data(), static_cast<int>(c.length), code, 23, &market), c.ok) << c.func;
    EXPECT_EQ(std::string(code), c.code) << c.func;
    EXPECT_EQ(market, c.market) << c.func;
  }
  // Room for three characters and the terminator: "600000" is cut to "600" and the call still
  // succeeds.
  char cut[4] = {};
  short market = 0;
  EXPECT_TRUE(GetHQReqStockKey(4650, single.data(), static_cast<int>(single.size()), cut, sizeof(cut), &market));
  EXPECT_STREQ(cut, "600");
  std::string code;
  EXPECT_TRUE(GetHQReqStockKeyStr(4650, single.data(), static_cast<int>(single.size()), code, &market));
  EXPECT_EQ(code, "600000");
  // Long enough to reach the code field, but the code there is empty, and that alone makes the
  // call fail.
  auto empty = ZeroedRequest(8);
  EXPECT_FALSE(GetHQReqStockKeyStr(4650, empty.data(), static_cast<int>(empty.size()), code, &market));
}

TEST(TextHelpersTest, SmallTextHelpers) {
  // Each set bit in either mask counts four bytes. 3 has two bits and 0x80000000 has one, so three
  // fields give 12; all 64 bits give 256.
  EXPECT_EQ(GetFieldMaskSize(3, 0x80000000u), 12);
  EXPECT_EQ(GetFieldMaskSize(0xFFFFFFFFu, 0xFFFFFFFFu), 256);
  EXPECT_EQ(GetFieldMaskSize(0, 0), 0);

  // The rows fix the edge rules: empty pieces are kept, even after a trailing separator; blanks
  // and tabs around a piece are dropped; an empty text gives no piece at all; an empty separator
  // gives the whole text as one piece.
  const struct {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  } splits[] = {
      {"a,,b,", ",", {"a", "", "b", ""}},
      {" \ta||  b", "||", {"a", "b"}},
      {"abc", ",", {"abc"}},
      {"", ",", {}},
      {"a,b", "", {"a,b"}},
  };
  for (const auto& c : splits) {
    // The old entry must be gone afterwards: the call replaces the contents of the vector instead
    // of adding to them.
    std::vector<std::string> pieces = {"stale"};
    SplitStrToArray(c.text, c.sep, pieces);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
  std::vector<std::string> pieces;
  // A piece longer than 4095 bytes is cut to that length, without an error.
  SplitStrToArray(std::string(5000, 'x').c_str(), ",", pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 4095u);

  std::string text = "a|b|c";
  EXPECT_EQ(StrReplaceAll(text, "|", "\\s"), "a\\sb\\sc");
  EXPECT_EQ(text, "a\\sb\\sc");
  // The replacement "ba" contains the searched "a", so replacing over and over would never end.
  // Such a call leaves the text as it was, and so does an empty search text.
  std::string looping = "aa";
  EXPECT_EQ(StrReplaceAll(looping, "a", "ba"), "aa");
  EXPECT_EQ(StrReplaceAll(looping, "", "x"), "aa");

  // Printable means 0x20 to 0x7E: the blank and '~' pass, while tab, 0x7F and the GBK bytes do
  // not. An empty text passes because it has nothing to object to.
  EXPECT_TRUE(IsPrintableAscii(""));
  EXPECT_TRUE(IsPrintableAscii(" ~abc"));
  EXPECT_FALSE(IsPrintableAscii("a\tb"));
  EXPECT_FALSE(IsPrintableAscii("\x7F"));
  EXPECT_FALSE(IsPrintableAscii("\xD6\xD0"));
  // Bytes above 0x7F do not count as upper-case letters, so GBK text passes.
  EXPECT_TRUE(HasNoUpperCase("abc1\xD6\xD0"));
  EXPECT_FALSE(HasNoUpperCase("abC"));

  platform::test::TempDir dir("helpers");
  const std::string file = (dir.path() / "f").string();
  EXPECT_FALSE(IsFileExist(file.c_str()));
  cfgtest::WriteFile(file, "x");
  EXPECT_TRUE(IsFileExist(file.c_str()));
  EXPECT_FALSE(IsFileExist(nullptr));
}

TEST(TextHelpersTest, Utf8ToGbk) {
  // The expected literal is split because a hex escape takes in every hex digit that follows:
  // "\xFAabc" would be read as one oversized escape. The "ab\xFF" input below is split for the
  // same reason.
  EXPECT_EQ(StrUtf8ToGbk("中国abc"),
            "\xD6\xD0\xB9\xFA"
            "abc");
  EXPECT_EQ(StrUtf8ToGbk(""), "");
  EXPECT_EQ(StrUtf8ToGbk("ab\xFF"
                         "cd"),
            "ab");  // stops at what does not convert
  // The explicit length of 5 keeps the zero byte inside the string. The conversion ends there and
  // drops "cd".
  EXPECT_EQ(StrUtf8ToGbk(std::string("ab\0cd", 5)), "ab");
}

// Reference for the tests: plain DES, each block on its own. The data must be a whole number of
// 8-byte blocks, since the loop copies eight bytes at every step.
std::vector<unsigned char> OpenSslDes(const unsigned char key[8], const std::vector<unsigned char>& data,
                                      bool encrypt) {
  DES_cblock keyBlock;
  std::memcpy(keyBlock, key, 8);
  DES_key_schedule schedule;
  // The unchecked call takes the key as it is. The random and short keys used here do not have
  // proper parity bits, which the checking variant would reject.
  DES_set_key_unchecked(&keyBlock, &schedule);
  std::vector<unsigned char> out(data.size());
  for (size_t i = 0; i < data.size(); i += 8) {
    DES_cblock in;
    std::memcpy(in, &data[i], 8);
    DES_ecb_encrypt(&in, reinterpret_cast<DES_cblock*>(&out[i]), &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  }
  return out;
}

TEST(DesHelpersTest, MatchesPublishedVectorAndOpenSsl) {
  const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const unsigned char cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  unsigned char out[8] = {};
  // In and out: on entry the room in the output, on return the bytes written. Zero on entry, as in
  // the random rounds below, means that no room is stated and none is checked.
  int outLen = 8;
  ASSERT_EQ(DesEncryptData(reinterpret_cast<LPCSTR>(key), 8, plain, 8, out, &outLen), 0);
  EXPECT_EQ(0, std::memcmp(out, cipher, 8));
  ASSERT_EQ(DesDecryptData(reinterpret_cast<LPCSTR>(key), 8, cipher, 8, out, 8), 0);
  EXPECT_EQ(0, std::memcmp(out, plain, 8));

  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    unsigned char k[8];
    // Gives 1 to 255. The key is passed as a text pointer, so a zero byte is kept out of it.
    for (unsigned char& b : k) b = static_cast<unsigned char>(random() % 255 + 1);
    const size_t length = 1 + random() % 40;
    std::vector<unsigned char> data(length);
    for (unsigned char& b : data) b = static_cast<unsigned char>(random());
    std::vector<unsigned char> padded = data;
    // Rounds up to whole blocks: 13 bytes become 16, while 16 stay 16, so no extra block is added
    // to data that already fits.
    padded.resize((length + 7) / 8 * 8, 0);
    std::vector<unsigned char> mine(padded.size());
    int mineLen = 0;
    ASSERT_EQ(
        DesEncryptData(reinterpret_cast<LPCSTR>(k), 8, data.data(), static_cast<int>(length), mine.data(), &mineLen),
        0);
    EXPECT_EQ(mineLen, static_cast<int>(padded.size()));
    EXPECT_EQ(mine, OpenSslDes(k, padded, true));
    std::vector<unsigned char> back(padded.size());
    // Decryption hands back the padding zeros as well. The original length is not stored anywhere,
    // so the comparison is with the padded data.
    ASSERT_EQ(DesDecryptData(reinterpret_cast<LPCSTR>(k), 8, mine.data(), mineLen, back.data(), 0), 0);
    EXPECT_EQ(back, padded);
  }
}

TEST(DesHelpersTest, ResultCodesAndShortKeys) {
  unsigned char out[32] = {};
  const BYTE* data = reinterpret_cast<const BYTE*>("12345678");
  int len = 0;
  EXPECT_EQ(DesEncryptData("k", -1, data, 8, out, &len), kDesBadLength);
  EXPECT_EQ(DesEncryptData("k", 1, data, -1, out, &len), kDesBadLength);
  EXPECT_EQ(DesEncryptData(nullptr, 1, data, 8, out, &len), kDesMissingInput);
  EXPECT_EQ(DesEncryptData("", 0, data, 8, out, &len), kDesMissingInput);
  // Length 0 asks for the text to be measured, and here it measures to nothing, which counts as
  // missing input.
  EXPECT_EQ(DesEncryptData("k", 0, reinterpret_cast<const BYTE*>(""), 0, out, &len), kDesMissingInput);
  EXPECT_EQ(DesEncryptData("k", 0, data, 8, nullptr, &len), kDesMissingInput);
  // One byte short of the block to be written, so the call must refuse.
  len = 7;
  EXPECT_EQ(DesEncryptData("k", 0, data, 8, out, &len), kDesOutputTooSmall);
  len = 0;
  // The data length of 0 is measured as a text of eight characters, so one block is written and
  // len becomes 8.
  EXPECT_EQ(DesEncryptData("k", 0, data, 0, out, &len), 0);
  EXPECT_EQ(len, 8);
  // Decryption does not measure anything: its length must be a positive multiple of eight, because
  // encrypted bytes may contain zeros.
  EXPECT_EQ(DesDecryptData("k", 0, out, 0, out, 0), kDesNotBlocks);
  EXPECT_EQ(DesDecryptData("k", 0, out, 12, out, 0), kDesNotBlocks);
  EXPECT_EQ(DesDecryptData("k", 0, out, 16, out + 16, 8), kDesOutputTooSmall);
  // A short key text is zero-padded to eight bytes; the parity bits do not count.
  const unsigned char padded[8] = {'k', 0, 0, 0, 0, 0, 0, 0};
  std::vector<unsigned char> block(data, data + 8);
  unsigned char mine[8] = {};
  ASSERT_EQ(DesEncryptData("k", 0, data, 8, mine, nullptr), 0);
  EXPECT_EQ(std::vector<unsigned char>(mine, mine + 8), OpenSslDes(padded, block, true));
  unsigned char parity[8] = {};
  // 'j' is 0x6A and 'k' is 0x6B. They differ only in the lowest bit, the one DES leaves out of the
  // key, so both blocks must be equal.
  ASSERT_EQ(DesEncryptData("j", 0, data, 8, parity, nullptr), 0);
  EXPECT_EQ(0, std::memcmp(mine, parity, 8));
}

// The MAC must equal the last block of a CBC encryption that starts from a zero vector, with a
// short tail padded by zeros: 21 bytes are handled as 24.
TEST(DesHelpersTest, ChainMacMatchesOpenSslCbc) {
  const unsigned char key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (size_t length : {8u, 16u, 21u, 40u}) {
    std::vector<unsigned char> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    std::vector<unsigned char> padded = data;
    padded.resize((length + 7) / 8 * 8, 0);
    DES_cblock keyBlock;
    std::memcpy(keyBlock, key, 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&keyBlock, &schedule);
    // Must start from zero again for each length, because DES_ncbc_encrypt writes the last cipher
    // block back into it.
    DES_cblock iv = {};
    std::vector<unsigned char> cbc(padded.size());
    DES_ncbc_encrypt(padded.data(), cbc.data(), static_cast<long>(padded.size()), &schedule, &iv, DES_ENCRYPT);
    unsigned char mac[8] = {};
    EXPECT_EQ(DesChainMac(data.data(), static_cast<int>(length), key, mac), 0);
    EXPECT_EQ(std::vector<unsigned char>(mac, mac + 8), std::vector<unsigned char>(cbc.end() - 8, cbc.end())) << length;
  }
}

TEST(DesHelpersTest, HexTexts) {
  const std::string hex = DesHexCrypt("123456789", "secret", TRUE);
  // Nine characters are padded to 16 bytes, and each byte takes two hex digits.
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The padding zeros do not appear in the decrypted text, so it matches the original without
  // being given a length.
  EXPECT_EQ(DesHexCrypt(hex.c_str(), "secret", FALSE), "123456789");
  EXPECT_EQ(DesHexCrypt("0123456789ab", "secret", FALSE), "");
  EXPECT_EQ(DesHexCrypt("0123456789abcdef01234567", "secret", FALSE), "");  // 12 bytes: not whole blocks
  EXPECT_EQ(DesHexCrypt("", "secret", TRUE), "");
  EXPECT_EQ(DesHexCrypt("abc", "", TRUE), "");
  EXPECT_EQ(DesHexCrypt(nullptr, "secret", TRUE), "");

  EXPECT_EQ(HexPairToInt("ff"), 255);
  EXPECT_EQ(HexPairToInt("0A"), 10);
  EXPECT_EQ(HexPairToInt("zz"), -1);
  EXPECT_EQ(HexPairToInt("1g"), -1);
  // Two bytes must fill exactly four characters. The fifth 'x' survives, which shows that no
  // terminator is written and that the caller has to add one.
  char out[5] = {'x', 'x', 'x', 'x', 'x'};
  const BYTE bytes[2] = {0xAB, 0x05};
  BytesToHexPairs(bytes, out, 2);
  EXPECT_EQ(std::string(out, 5), "ab05x");
}

TEST(FixedKeyTextsTest, Des3RoundTripAndKeySetting) {
  // The keys are shared by the whole process, so the test first restores the defaults and does so
  // again after changing one; otherwise later tests would run with the wrong key.
  HelperKeySettings::Reset();
  EXPECT_EQ(HelperKeySettings::Des3Key(), "WXYZ@!4052@90");
  EXPECT_EQ(HelperKeySettings::BlowfishEndKey(), "pq!{+3?w6zx}rm!fk==)");

  char buffer[128] = "trade text";
  ASSERT_EQ(Des3Base64Text(buffer, sizeof(buffer), TRUE), 1);
  const std::string packed = buffer;
  EXPECT_EQ(packed.size(), 32u);  // 24 bytes as Base64
  ASSERT_EQ(Des3Base64Text(buffer, sizeof(buffer), FALSE), 1);
  EXPECT_STREQ(buffer, "trade text");

  HelperKeySettings::SetDes3Key("another key");
  // The buffer holds the clear text again after the round trip, so only the changed key can make
  // the result differ from the first one.
  ASSERT_EQ(Des3Base64Text(buffer, sizeof(buffer), TRUE), 1);
  EXPECT_NE(std::string(buffer), packed);
  HelperKeySettings::Reset();

  // 24 does not fit a 24-byte buffer: refused, and the clear text does not stay behind.
  char small[24] = "abcdefghij";
  EXPECT_EQ(Des3Base64Text(small, sizeof(small), TRUE), 0);
  EXPECT_EQ(std::string(small, sizeof(small)), std::string(sizeof(small), '\0'));
  EXPECT_EQ(Des3Base64Text(nullptr, 10, TRUE), 0);
}

// Reference for the Blowfish helper, working on whole 8-byte blocks only. BF_encrypt takes two
// words; copying them in directly keeps the byte order of a little-endian machine, whereas
// OpenSSL's own block calls read them big-endian.
std::vector<unsigned char> OpenSslBlowfishLittleEndianHalves(const std::string& key, std::vector<unsigned char> data) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  for (size_t i = 0; i < data.size(); i += 8) {
    BF_LONG halves[2];
    std::memcpy(halves, &data[i], 8);  // little-endian words, as the stored texts hold them
    BF_encrypt(halves, &schedule);
    std::memcpy(&data[i], halves, 8);
  }
  return data;
}

TEST(FixedKeyTextsTest, BlowfishEndText) {
  HelperKeySettings::Reset();
  char out[4096];
  BlowfishEndText("abc", TRUE, out, sizeof(out));
  // "abc" with "_end" added is seven characters, and one zero byte completes the block. TRUE asks
  // for upper-case hex, FALSE for Base64.
  std::vector<unsigned char> plain = {'a', 'b', 'c', '_', 'e', 'n', 'd', 0};
  const auto expected = OpenSslBlowfishLittleEndianHalves("pq!{+3?w6zx}rm!fk==)", plain);
  char hex[17];
  // Each call writes two digits and a terminator that the next call overwrites; the last one lands
  // in hex[16].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", expected[static_cast<size_t>(i)]);
  EXPECT_STREQ(out, hex);

  // "abcd_end" is eight characters: a whole block of zeros follows.
  BlowfishEndText("abcd", FALSE, out, sizeof(out));
  EXPECT_EQ(std::strlen(out), 24u);  // 16 bytes as Base64

  // The longest text accepted: 1011 + 4 is 1015, padded to 1016 bytes, or 2032 hex digits. One
  // character more makes 1016, which gains a whole block of zeros and reaches 1024 bytes; that is
  // refused with an empty text.
  BlowfishEndText(std::string(1011, 'x').c_str(), TRUE, out, sizeof(out));
  EXPECT_EQ(std::strlen(out), 2032u);
  BlowfishEndText(std::string(1012, 'x').c_str(), TRUE, out, sizeof(out));
  EXPECT_STREQ(out, "");
  // Unlike an overlong text, a small output buffer cuts the result: five bytes hold four digits
  // and the terminator.
  BlowfishEndText("abc", TRUE, out, 5);
  EXPECT_EQ(std::string(out), std::string(hex, 4));
}

}  // namespace

#undef OPENSSL_SUPPRESS_DEPRECATED
