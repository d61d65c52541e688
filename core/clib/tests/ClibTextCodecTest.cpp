#include "clib/ClibTextCodec.h"
#include "clib/CXMLCodeTable.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

TEST(ClibBase64, KnownVectorsAndRoom) {
  struct Case {
    const char* data;
    const char* text;
  } cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(clibBase64Encode(c.data, -1, out, sizeof(out)), static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(out, c.text);
    BYTE back[16];
    EXPECT_EQ(clibBase64Decode(c.text, back, sizeof(back)), static_cast<int>(std::strlen(c.data)));
    EXPECT_STREQ(reinterpret_cast<char*>(back), c.data);
  }
  char out[5];
  EXPECT_EQ(clibBase64Encode("foo", 3, out, 4), -1);  // no room for the NUL
  EXPECT_EQ(clibBase64Encode("foo", 3, out, 5), 4);
  EXPECT_EQ(clibBase64Encode("foo", 3, out, 0), 0);
  EXPECT_EQ(clibBase64Encode("foo", 3, out, -1), -1);
  EXPECT_EQ(clibBase64Encode(nullptr, 3, out, 5), 0);
  BYTE bytes[3];
  EXPECT_EQ(clibBase64Decode("Zm9v", bytes, 3), -1);  // decoded length equal to the size
  EXPECT_EQ(clibBase64Decode("", bytes, 3), 0);
}

TEST(ClibBase64, RoundTripsAnyBytesAndIgnoresLineBreaks) {
  std::mt19937 rng(7);
  for (int len : {1, 2, 3, 57, 58, 59, 200}) {
    std::vector<BYTE> data(static_cast<size_t>(len));
    for (auto& b : data) b = static_cast<BYTE>(rng());
    std::vector<char> text(static_cast<size_t>(len) * 2 + 8);
    int n = clibBase64Encode(data.data(), len, text.data(), static_cast<int>(text.size()));
    ASSERT_EQ(n, (len + 2) / 3 * 4);
    std::string wrapped;
    for (int i = 0; i < n; i += 76) wrapped += std::string(text.data() + i, std::min(76, n - i)) + "\r\n";
    std::vector<BYTE> back(static_cast<size_t>(len) + 1);
    ASSERT_EQ(clibBase64Decode(wrapped.c_str(), back.data(), len + 1), len);
    EXPECT_EQ(std::memcmp(back.data(), data.data(), static_cast<size_t>(len)), 0);
    char decoded[512];
    EXPECT_EQ(clibBase64DecodeStr(wrapped.c_str(), decoded, sizeof(decoded)), len);
  }
}

TEST(ClibUrl, EncodeCases) {
  struct Case {
    const char* text;
    int size;
    int result;
    const char* out;
  } cases[] = {
      {" ", 16, 3, "%20"}, {"\xB0", 16, 3, "%B0"}, {".~", 16, 6, "%2E%7E"}, {"aZ09-_", 16, 6, "aZ09-_"},
      {"a", 3, 1, "a"},    {" ", 3, -1, "%2"},     {" ", 4, 3, "%20"},      {"ab", 2, -1, "a"},
  };
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(clibUrlEncode(c.text, out, c.size), c.result) << c.text << " " << c.size;
    EXPECT_STREQ(out, c.out) << c.text << " " << c.size;
  }
  char out[4] = "zzz";
  EXPECT_EQ(clibUrlEncode(nullptr, out, 4), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(clibUrlEncode("a", nullptr, 4), -1);
}

TEST(ClibUrl, EncodeInPlace) {
  char text[16] = "a b";
  EXPECT_EQ(clibUrlEncodeInPlace(text, sizeof(text)), 5);
  EXPECT_STREQ(text, "a%20b");
  char small[5] = "a b";
  EXPECT_EQ(clibUrlEncodeInPlace(small, sizeof(small)), -1);
  EXPECT_STREQ(small, "a%20");
  std::string big(600, ' ');
  std::vector<char> buffer(big.begin(), big.end());
  buffer.push_back('\0');
  EXPECT_EQ(clibUrlEncodeInPlace(buffer.data(), static_cast<int>(buffer.size())), -1);
  EXPECT_EQ(std::string(buffer.data()), big);  // scratch overflow: unchanged
}

TEST(ClibUrl, DecodeCases) {
  char out[16];
  EXPECT_EQ(clibUrlDecode("%41+%ZZ", out, sizeof(out)), 5);
  EXPECT_STREQ(out, "A %ZZ");
  EXPECT_EQ(clibUrlDecode("%b0%", out, sizeof(out)), 2);
  EXPECT_STREQ(out, "\xB0%");
  EXPECT_EQ(clibUrlDecode("abc", out, 3), -1);  // no room for the NUL
  EXPECT_EQ(clibUrlDecode("abc", out, 4), 3);
}

TEST(ClibHex, BinToHexAndBack) {
  const BYTE data[4] = {0x00, 0xAB, 0x7F, 0xFF};
  char out[9];
  EXPECT_STREQ(clibBinToHex(data, 4, out, 9), "00AB7FFF");
  EXPECT_EQ(clibBinToHex(data, 4, out, 9), out);
  out[0] = 'z';
  LPCSTR shared = clibBinToHex(data, 4, out, 8);
  EXPECT_NE(shared, out);
  EXPECT_STREQ(shared, "");
  EXPECT_EQ(out[0], '\0');
  BYTE back[4];
  EXPECT_EQ(clibHexToBin("00ab7FFF", back, 4), 4);
  EXPECT_EQ(std::memcmp(back, data, 4), 0);
  EXPECT_EQ(clibHexToBin("00A", back, 4), 0);  // odd length
  EXPECT_EQ(clibHexToBin("", back, 4), 0);
  EXPECT_EQ(clibHexToBin("0011223344", back, 4), 0);  // does not fit
  EXPECT_EQ(clibHexToBinN("00AB7FFF", 4, back, 4), 2);
}

TEST(ClibHex, SixteenByteValues) {
  CLIBBIN16 v = clibTextToBin16("000102030405060708090A0B0C0D0E0F");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.bytes[i], i);
  CLIBBIN16 zero = clibTextToBin16("0001");
  for (BYTE b : zero.bytes) EXPECT_EQ(b, 0);
  char out[33];
  EXPECT_STREQ(clibBin16ToText(v, out, 33), "000102030405060708090A0B0C0D0E0F");
  out[0] = 'z';
  EXPECT_STREQ(clibBin16ToText(v, out, 32), "");
  EXPECT_EQ(out[0], 'z');
}

TEST(ClibJson, EscapeAndUnescape) {
  char out[32];
  int n = clibJsonEscape("a\"b/\\\n\x01\xB0", out, sizeof(out));
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\\\"b\\/\\\\\\n\x01\xB0");
  EXPECT_EQ(clibJsonEscape("ab\n", out, 3), -1);
  EXPECT_EQ(clibJsonEscape("ab", out, 2), 2);

  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"\\u4e2d\\u6587", "\xD6\xD0\xCE\xC4"},
      {"a\\u0041", "aA"},
      {"\\ud83d\\ude00!", "?!"},  // a pair is one character GBK lacks
      {"\\t\\q\\\"", "\t?\""},
      {"ab\\u12", "ab"},  // cut escape ends the walk
      {"ab\\", "ab"},
      {"\xB0\xA1", "\xB0\xA1"},
  };
  for (const auto& c : cases) EXPECT_STREQ(clibJsonUnescape(c.text, out, sizeof(out)), c.out) << c.text;
  EXPECT_STREQ(clibJsonUnescape("abcdef", out, 4), "abc");
  EXPECT_STREQ(clibJsonUnescape("a\\u4e2d", out, 3), "a");  // no room for both bytes and NUL
}

TEST(ClibJson, UnescapeUnicodeInPlaceKeepsOtherBytes) {
  char text[] = "x\\u4e2d\\n\xB0\xA1\\u00";
  EXPECT_STREQ(clibJsonUnescapeUnicodeInPlace(text), "x\xD6\xD0\\n\xB0\xA1\\u00");
  char empty[] = "";
  EXPECT_STREQ(clibJsonUnescapeUnicodeInPlace(empty), "");
}

TEST(ClibXml, CodeTableMarksControlsAndMarkup) {
  const CXMLCodeTable& t = CXMLCodeTable::Instance();
  EXPECT_TRUE(t.NeedsReference('&'));
  EXPECT_STREQ(t.Reference('&'), "&#38;");
  EXPECT_EQ(t.ReferenceLength('&'), 5);
  EXPECT_STREQ(t.Reference('\t'), "&#9;");
  EXPECT_FALSE(t.NeedsReference('a'));
  EXPECT_FALSE(t.NeedsReference(0xB0));
  EXPECT_FALSE(t.NeedsReference('\''));
}

TEST(ClibXml, Escape) {
  char out[32];
  EXPECT_STREQ(clibXmlEscape(out, sizeof(out), "a<b>&\"c\n\xB0\xA1"), "a&#60;b&#62;&#38;&#34;c&#10;\xB0\xA1");
  EXPECT_STREQ(clibXmlEscape(out, 7, "a&b"), "a");  // a reference needs index + 6 below the size
  DebugSinkCapture capture;
  clibXmlEscape(out, 0, "a");
  clibXmlEscape(out, 4, nullptr);
  EXPECT_EQ(capture.Lines().size(), 2u);
}

TEST(ClibXml, UnescapeCases) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"&lt;a&GT;&amp;&apos;&Quot;", "<a>&'\""},
      {"&lt;x&y", "<x"},  // no ';' after '&': the rest is dropped
      {"a&;b&x;c", "abc"},  // short references are dropped
      {"&#x4E2D;", "\xE4\xB8\xAD"},
      {"&#x41;&#X1F600;", "A\xF0\x9F\x98\x80"},
      {"&#20013;", "\xE4\xB8\xAD"},  // decimal: the full code point
      {"&#65;&#233;", "A\xC3\xA9"},
      {"&#xD800;&#1114112;&#x12G4;&#0;z", "z"},  // no character: dropped
      {"&nbsp;x", "x"},
  };
  char out[32];
  for (const auto& c : cases)
    EXPECT_STREQ(clibXmlUnescape(out, sizeof(out), c.text, static_cast<int>(std::strlen(c.text))), c.out) << c.text;
  EXPECT_STREQ(clibXmlUnescape(out, 3, "&#x4E2D;", 8), "");  // three bytes need index + 3 below the size
  EXPECT_STREQ(clibXmlUnescape(out, 4, "&#x4E2D;", 8), "\xE4\xB8\xAD");
  EXPECT_STREQ(clibXmlUnescape(out, sizeof(out), "abc&lt;", 3), "abc");
}
