/*
 * Pins down the byte-level text forms of values: escaping, Base64, the block cipher, the 4X digit
 * form, field splitting, tokens, hex and character lengths. Most tests encode a value, compare it
 * with a literal and decode it again, then try input or buffer sizes that must be refused. Two
 * helpers wrap the escape calls and turn a negative result into a text that shows up in a failed
 * comparison. The cipher test changes a key that lives outside its own context objects, so it must
 * put the default back before it ends.
 */
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& in, int capacity = 1024) {
  std::vector<char> out(static_cast<size_t>(capacity));
  const int n = IXEscape(reinterpret_cast<const BYTE*>(in.data()), static_cast<int>(in.size()), out.data(), capacity);
  return n < 0 ? "<fail>" : std::string(out.data(), static_cast<size_t>(n));
}

std::string Unescape(const std::string& in) {
  // The extra byte gives empty input a buffer of one byte instead of none.
  std::vector<BYTE> out(in.size() + 1);
  const int n = IXUnescape(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
  return n < 0 ? "<fail>" : std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

TEST(IXValueCodec, EscapesOnlyTheReservedBytes) {
  struct Case {
    std::string raw;
    std::string escaped;
  } cases[] = {
      {std::string("a|b\\c"), "a\\sb\\\\c"},
      {"\t", "\\t"},
      {std::string("\x10", 1), std::string("\x10", 1)},
      {"\x0f", "\\f"},
      {std::string("\0\x01\x08\x0a\x0b\x0c\x0d\x0e", 8), "\\0\\1\\8\\n\\b\\c\\r\\e"},
      {"", ""},
      {"\xb0\xa1", "\xb0\xa1"},
  };
  // Each pair is checked both ways, so a byte that escapes correctly but does not come back is
  // caught too.
  for (const Case& c : cases) {
    EXPECT_EQ(Escape(c.raw), c.escaped);
    EXPECT_EQ(Unescape(c.escaped), c.raw);
  }
}

TEST(IXValueCodec, EscapeNeedsRoomForItsNul) {
  // The escaped text a\sb has 4 characters and its NUL makes 5, so a capacity of 4 fails and 5 is
  // the smallest that works.
  EXPECT_EQ(Escape("a|b", 4), "<fail>");
  EXPECT_EQ(Escape("a|b", 5), "a\\sb");
}

TEST(IXValueCodec, RefusesInvalidEscapes) {
  for (const char* bad : {"\\x", "ab\\", "\\g"}) EXPECT_EQ(Unescape(bad), "<fail>") << bad;
  BYTE out[2];
  // Three plain bytes cannot go into two, and the call fails instead of cutting the value.
  EXPECT_EQ(IXUnescape("abc", 3, out, 2), -1);
}

TEST(IXValueCodec, Base64MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string(1, '\0'), "AA=="}};
  for (const auto& [raw, text] : vectors) {
    char out[32];
    // The returned length leaves out the NUL, while the string comparison below relies on the NUL
    // being written.
    ASSERT_EQ(IXBase64Encode(reinterpret_cast<const BYTE*>(raw.data()), static_cast<int>(raw.size()), out, 32),
              static_cast<int>(text.size()));
    EXPECT_EQ(std::string(out), text);
    BYTE back[32];
    const int n = IXBase64Decode(text.data(), static_cast<int>(text.size()), back, 32);
    ASSERT_EQ(n, static_cast<int>(raw.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(n)), raw);
  }
  BYTE out[8];
  // One data character carries 6 bits, less than a byte, so no value can come from this group.
  EXPECT_EQ(IXBase64Decode("Z===", 4, out, 8), -1);
  EXPECT_EQ(IXBase64Decode("Zm8", 3, out, 8), 2);  // a cut group reads as padded
  EXPECT_EQ(IXBase64Decode("Zm9v", 4, out, 2), -1);
  char small[4];
  // The text Zg== takes 4 characters and its NUL a fifth.
  EXPECT_EQ(IXBase64Encode(reinterpret_cast<const BYTE*>("f"), 1, small, 4), -1);
  EXPECT_EQ(IXBase64DecodeStr("  Zm9v", out, 8), 3);
  // The Str form skips leading blanks but refuses a cut group, unlike IXBase64Decode above, which
  // reads Zm8 as two bytes.
  EXPECT_EQ(IXBase64DecodeStr("Zm9", out, 8), -1);
}

TEST(IXValueCodec, Base64RefusesWhatIsNotBase64) {
  // Each of these once decoded to bytes nobody sent: a foreign character as zero bits, or a
  // pad inside a group as if it were data.
  const char* const texts[] = {"Zm9*", "Z@==", "Zm 9", "Zm\n9v", "Z=9v", "Zm=v", "Zg==Z===", "Zg==Zm9*"};
  for (const char* text : texts) {
    BYTE out[16];
    EXPECT_EQ(IXBase64Decode(text, static_cast<int>(std::strlen(text)), out, sizeof out), -1) << text;
  }
  BYTE out[16];
  EXPECT_EQ(IXBase64Decode("Zm9vYg==", 8, out, sizeof out), 4);  // the pad ends the last group
}

TEST(IXValueCodec, Base64GoesOnAfterAPaddedGroup) {
  // Peers may write a value as several padded chunks one after another.
  const std::pair<std::string, std::string> cases[] = {
      {"AQ==Ag==", "\x01\x02"},
      {"Zg==Zm9v", "ffoo"},
      {"Zm8=Zg==Zm9vYg==", "foffoob"},
      {"Zg==Zg", "ff"},  // a cut last chunk reads as padded
  };
  for (const auto& [text, raw] : cases) {
    BYTE out[16];
    const int n = IXBase64Decode(text.data(), static_cast<int>(text.size()), out, sizeof out);
    ASSERT_EQ(n, static_cast<int>(raw.size())) << text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), raw) << text;
  }
  BYTE out[16];
  EXPECT_EQ(IXBase64DecodeStr("AQ==Ag==", out, sizeof out), 2);
  // The first chunk alone would fit in one byte; the second makes two, so the whole call fails.
  EXPECT_EQ(IXBase64Decode("AQ==Ag==", 8, out, 1), -1);  // all chunks must fit
}

TEST(IXValueCodec, ValueCipherRoundTripsBlocksOnly) {
  BYTE block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  BYTE copy[16];
  std::memcpy(copy, block, 16);
  ASSERT_TRUE(IXValueEncrypt(block, 16));
  EXPECT_NE(std::memcmp(block, copy, 16), 0);
  ASSERT_TRUE(IXValueDecrypt(block, 16));
  EXPECT_EQ(std::memcmp(block, copy, 16), 0);
  // Blowfish works on 8-byte blocks; a length of 7 is refused before any byte changes, which the
  // next comparison proves.
  EXPECT_FALSE(IXValueEncrypt(block, 7));
  EXPECT_EQ(std::memcmp(block, copy, 16), 0);

  // The value key is sixteen bytes, its final NUL included.
  const BYTE key[16] = {'&', '*', '=', 'K', 'p', 'q', '5', '2', 'r', 'z', 'T', '7', '1', '^', 'v', 0};
  IXBlowfishContext context;
  // A context without a key refuses to encrypt, so a forgotten IXBlowfishSetKey shows as a failure
  // and not as wrong output.
  EXPECT_FALSE(IXBlowfishEncrypt(context, block, 8));
  IXBlowfishSetKey(context, key, 16);
  BYTE other[16];
  std::memcpy(other, copy, 16);
  ASSERT_TRUE(IXBlowfishEncrypt(context, other, 16));
  ASSERT_TRUE(IXValueEncrypt(block, 16));
  EXPECT_EQ(std::memcmp(block, other, 16), 0);
  // Leaving out the final NUL gives another key schedule and so another result; the length passed
  // for the key matters.
  IXBlowfishSetKey(context, key, 15);
  std::memcpy(other, copy, 16);
  ASSERT_TRUE(IXBlowfishEncrypt(context, other, 16));
  EXPECT_NE(std::memcmp(block, other, 16), 0);
  // IXBlowfishInit takes the key away again, and the context refuses work as it did before its
  // first key.
  IXBlowfishInit(context);
  EXPECT_FALSE(IXBlowfishDecrypt(context, other, 16));

  // The key is a setting: another key gives other blocks, the default comes back.
  const BYTE replacement[] = {'k', 'e', 'y'};
  IXSetValueKey(replacement, 3);
  std::memcpy(other, copy, 16);
  ASSERT_TRUE(IXValueEncrypt(other, 16));
  EXPECT_NE(std::memcmp(block, other, 16), 0);
  // A null key of length 0 brings the default back. Without this call the replacement would
  // outlive the test, since IXSetValueKey takes no context.
  IXSetValueKey(nullptr, 0);
  std::memcpy(other, copy, 16);
  ASSERT_TRUE(IXValueEncrypt(other, 16));
  EXPECT_EQ(std::memcmp(block, other, 16), 0);
}

TEST(IXValueCodec, FourXDigitForm) {
  char out[32];
  // Each byte becomes three digits, here its value plus 679: A is 65 and gives 744, B gives 745.
  EXPECT_STREQ(IXEncode4X("AB", out, sizeof out), "744745");
  // 255 + 679 is 934; a byte read as signed would be -1 and give 678.
  EXPECT_STREQ(IXEncode4X("\xff", out, sizeof out), "934");
  EXPECT_STREQ(IXDecode4X("744745", out, sizeof out), "AB");
  // Five bytes hold four digits and the NUL, so the second triple keeps just its first digit.
  EXPECT_STREQ(IXEncode4X("AB", out, 5), "7447");  // the last triple is cut
  EXPECT_STREQ(IXEncode4X(nullptr, out, sizeof out), "");
}

TEST(IXValueCodec, SplitsFieldsWithBracketGroups) {
  // The text is a writable array because IXSplitFields takes it as a plain char pointer and
  // returns pointers to the parts. The brackets shield the inner comma and are stripped, and the
  // blanks around d go as well.
  char text[] = "a,[b,c], d ";
  LPSTR parts[4];
  ASSERT_EQ(IXSplitFields(text, ',', true, parts, 4), 3);
  EXPECT_STREQ(parts[0], "a");
  EXPECT_STREQ(parts[1], "b,c");
  EXPECT_STREQ(parts[2], "d");
  char open[] = "a,[b";
  // A bracket that is never closed makes the whole split fail.
  EXPECT_EQ(IXSplitFields(open, ',', true, parts, 4), -1);
  char many[] = "1,2,3";
  // Three parts for two slots is a failure, not a shortened list.
  EXPECT_EQ(IXSplitFields(many, ',', false, parts, 2), -1);
  char empty[] = "";
  // An empty text counts as one empty part, so a caller does not get zero here.
  ASSERT_EQ(IXSplitFields(empty, ',', false, parts, 2), 1);
  EXPECT_STREQ(parts[0], "");
}

TEST(IXValueCodec, TokensHexAndCharacters) {
  LPCSTR cursor = "IX," IX_OPTIONS_KEY "=1,,x";
  // 12 is the length of the literal without its NUL: 3 for IX and its comma, 4 for the key, 5 for
  // the rest. It must change if the length of IX_OPTIONS_KEY does.
  int remaining = 12;
  std::vector<std::string> tokens;
  LPCSTR token = nullptr;
  int length = 0;
  while (IXNextToken(cursor, remaining, ',', &token, &length)) tokens.emplace_back(token ? token : "", length);
  // The two commas in a row must yield an empty token, so later tokens keep their places.
  EXPECT_EQ(tokens, (std::vector<std::string>{"IX", IX_OPTIONS_KEY "=1", "", "x"}));

  const BYTE bytes[] = {0x0A, 0xFF, 0x5C};
  // Six digits fill the first six places; the zeroed seventh ends the string.
  char hex[7] = {};
  IXBytesToHex(bytes, 3, hex);
  EXPECT_STREQ(hex, "0AFF5C");
  BYTE back[3];
  IXHexToBytes("0aff5C", 6, back);
  EXPECT_EQ(std::memcmp(back, bytes, 3), 0);

  // A two-byte character, a four-byte one and a plain letter. The second byte 0x5C equals a
  // backslash, so text must be walked by character length and not byte by byte.
  const BYTE gbk[] = {0xB0, 0x5C, 0x81, 0x30, 0x81, 0x30, 'a'};
  EXPECT_EQ(IXCharLength(gbk, 0, 7), 2);
  EXPECT_EQ(IXCharLength(gbk, 2, 7), 4);
  EXPECT_EQ(IXCharLength(gbk, 6, 7), 1);
  // An empty pattern matches at the start of the data.
  EXPECT_EQ(IXMemSearch(bytes, 3, ""), bytes);
  EXPECT_EQ(IXMemChr(bytes, 3, 0x5C), bytes + 2);
}

}  // namespace
