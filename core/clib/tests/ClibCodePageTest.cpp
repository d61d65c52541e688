/*
 * Checks the conversions among GBK, GB18030, UTF-8 and UTF-16 with literal cases, round trips and
 * a comparison against iconv. The helpers in the unnamed namespace give a converter a buffer large
 * enough for the longest result and return just the units it reported, so the tests can compare
 * whole strings, embedded zeros included. The later tests call the converters directly, because
 * there the size of the output, its terminator or the code page number is the thing under test.
 */
#include "clib/ClibCodePage.h"
#include "clib/ClibGbkTable.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(LPCSTR p, int n) { return std::string(p, static_cast<size_t>(n)); }

std::u16string GbkToWide(const std::string& gbk) {
  // A byte yields at most one unit, and a four-byte code at most a surrogate pair, so the input
  // size is room enough. The extra units keep the buffer non-empty when the input is empty.
  std::vector<WCHAR> out(gbk.size() + 2);
  int n = clibGbkToUtf16(gbk.data(), static_cast<int>(gbk.size()), out.data(), static_cast<int>(out.size()));
  return std::u16string(out.data(), static_cast<size_t>(n));
}

std::string WideToGbk(const std::u16string& w, bool gb18030 = false) {
  // The longest GB18030 code is four bytes per unit; a surrogate pair shares one such code.
  std::vector<char> out(w.size() * 4 + 4);
  int n = (gb18030 ? clibUtf16ToGb18030 : clibUtf16ToGbk)(w.data(), static_cast<int>(w.size()), out.data(),
                                                          static_cast<int>(out.size()));
  return Bytes(out.data(), n);
}

std::string GbkToUtf8(const std::string& gbk) {
  // The factor of three comes from the single byte 0x80, which becomes the three bytes E2 82 AC.
  std::vector<char> out(gbk.size() * 3 + 4);
  int n = clibGbkToUtf8(gbk.data(), static_cast<int>(gbk.size()), out.data(), static_cast<int>(out.size()));
  return Bytes(out.data(), n);
}

std::string Utf8ToGbk(const std::string& utf8) {
  std::vector<char> out(utf8.size() * 2 + 4);
  int n = clibUtf8ToGbk(utf8.data(), static_cast<int>(utf8.size()), out.data(), static_cast<int>(out.size()));
  return Bytes(out.data(), n);
}

std::u16string Utf8ToWide(const std::string& utf8) {
  std::vector<WCHAR> out(utf8.size() + 2);
  int n = clibUtf8ToUtf16(utf8.data(), static_cast<int>(utf8.size()), out.data(), static_cast<int>(out.size()));
  return std::u16string(out.data(), static_cast<size_t>(n));
}

std::string WideToUtf8(const std::u16string& w) {
  // A unit outside a pair takes up to three bytes, also when it is a lone surrogate replaced by EF
  // BF BD. A pair takes four bytes for its two units.
  std::vector<char> out(w.size() * 3 + 4);
  int n = clibUtf16ToUtf8(w.data(), static_cast<int>(w.size()), out.data(), static_cast<int>(out.size()));
  return Bytes(out.data(), n);
}

}  // namespace

// A lead byte without a valid partner costs one '?' and decoding resumes at the very next byte. So
// the cut code 81 30 41 gives '?', '0', 'A' and loses no ASCII.
TEST(ClibCodePage, GbkDecodingCases) {
  struct Case {
    std::string gbk;
    std::u16string wide;
  } cases[] = {
      {"\xB0\xA1", u"\u554A"},
      {"\xA3\xAC", u"\uFF0C"},
      {"\xB0", u"?"},  // lone lead byte at the end
      {"\xB0 A", u"? A"},  // an invalid pair never swallows the next character
      {"\x81\x7F", u"?\u007F"},  // 0x7F is no trail byte
      {"\xA8\xBF", u"\u01F9"},
      {"\x81\x40", u"\u4E02"},  // lead bytes 0x81-0x9F are two-byte characters
      {"\x80", u"\u20AC"},  // the one single byte above ASCII in code page 936
      {"\xFF", u"?"},
      {"\xAA\xA1", u"\uE000"},  // user-defined area
      {"\x81\x30\x81\x30", u"\u0080"},  // GB18030 four-byte code
      {"\x94\x39\xFC\x36", u"\U0001F600"},
      {"\x81\x30"
       "A",
       u"?0A"},  // cut four-byte code
      {"abc", u"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToWide(c.gbk), c.wide) << c.gbk;
}

TEST(ClibCodePage, GbkEncodingCases) {
  // Both encoders get the same input, and their results differ where GBK has no code: it writes
  // '?', while GB18030 writes four bytes. The literals are split before an 'a' because a hex
  // escape would otherwise take that letter as one more digit.
  struct Case {
    std::u16string wide;
    std::string gbk;
    std::string gb18030;
  } cases[] = {
      {u"\u554A", "\xB0\xA1", "\xB0\xA1"},
      {u"\uFF0C", "\xA3\xAC", "\xA3\xAC"},
      {u"\u00E9", "\xA8\xA6", "\xA8\xA6"},  // Latin-1 letters go through the table
      {u"\u00B7", "\xA1\xA4", "\xA1\xA4"},
      {u"\u00A9", "?", "\x81\x30\x84\x38"},  // none in GBK
      {u"\u20AC", "\x80", "\x80"},
      {u"\U0001F600", "?", "\x94\x39\xFC\x36"},
      {u"\xD800"
       "a",
       "?a",
       "\x84\x31\xA4\x37"
       "a"},  // lone surrogate: U+FFFD
      {u"A\u4E2D", "A\xD6\xD0", "A\xD6\xD0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToGbk(c.wide), c.gbk);
    EXPECT_EQ(WideToGbk(c.wide, true), c.gb18030);
  }
}

TEST(ClibCodePage, EveryTwoByteCodeRoundTrips) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // Rows start at lead byte 0x81 and columns at trail byte 0x40, so the code B0 A1 is found at
      // [47][97].
      WCHAR u = g_clibGbkDecode[lead - 0x81][trail - 0x40];
      if (u == '?') continue;  // no character there
      char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::u16string wide = GbkToWide(std::string(code, 2));
      // A size of one proves that the pair was read as one character and did not fall apart into
      // '?' and a trailing one.
      ASSERT_EQ(wide.size(), 1u) << std::hex << lead << trail;
      ASSERT_EQ(WideToGbk(wide), std::string(code, 2)) << std::hex << lead << trail;
      ASSERT_EQ(Utf8ToGbk(GbkToUtf8(std::string(code, 2))), std::string(code, 2));
      ++checked;
    }
  }
  // The loop visits 126 * 191 = 24066 cells and skips the empty ones, so a badly damaged table
  // could pass unnoticed without this lower bound.
  EXPECT_GT(checked, 23000);
}

TEST(ClibCodePage, Gb18030AgreesWithTheSystemConverterOverTheBmp) {
  iconv_t cd = iconv_open("GB18030", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int fourByte = 0;
  for (DWORD cp = 0x80; cp <= 0xFFFF; ++cp) {
    // Half of a surrogate pair is no character, so there is nothing to compare.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    WCHAR unit = static_cast<WCHAR>(cp);
    // UTF-16LE wants the low byte first: 0x4E2D is passed as 2D 4E.
    char in[2] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)};
    char out[8];
    char* pin = in;
    char* pout = out;
    size_t inLeft = 2, outLeft = sizeof(out);
    // Null arguments reset the converter, so a failure on one character cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) continue;
    // iconv counts outLeft down as it writes; the difference is the length of the result.
    std::string expected(out, sizeof(out) - outLeft);
    std::string ours = WideToGbk(std::u16string(1, unit), true);
    // The euro sign keeps its code page 936 byte 0x80, and A2E3 its private-use character.
    if (cp == 0x20AC || cp == 0xE76C) continue;
    ASSERT_EQ(ours, expected) << std::hex << cp;
    ASSERT_EQ(GbkToWide(ours), std::u16string(1, unit)) << std::hex << cp;
    fourByte += ours.size() == 4;
  }
  iconv_close(cd);
  // Characters the system converter refuses are skipped above, so the count makes sure that the
  // four-byte range was really covered.
  EXPECT_GT(fourByte, 30000);
}

TEST(ClibCodePage, Utf8Cases) {
  EXPECT_EQ(WideToUtf8(u"\u4E2D"), "\xE4\xB8\xAD");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToWide("a\x80"
                       "b"),
            u"a\uFFFD"
            "b");
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf8ToWide("\xE4\xB8"), u"");  // cut sequence ends the conversion
  // U+00E9 has a GBK code and survives, whereas the emoji has none and its four bytes shrink to a
  // single '?'.
  EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80"), "\xD6\xD0\xA8\xA6?");
  EXPECT_EQ(GbkToUtf8("\x80\xFF\xD6\xD0"), "\xE2\x82\xAC?\xE4\xB8\xAD");
  EXPECT_EQ(GbkToUtf8("\x94\x39\xFC\x36"), "\xF0\x9F\x98\x80");
}

TEST(ClibCodePage, RoomRules) {
  char out[8];
  // A three-byte sequence with room for two: spaces fill the room.
  EXPECT_EQ(clibUtf16ToUtf8(u"\u4E2D", 1, out, 2), 2);
  EXPECT_EQ(Bytes(out, 2), "  ");
  // 'a' takes one byte and the next character needs two, so the byte left over is filled with a
  // space.
  EXPECT_EQ(clibUtf16ToGbk(u"a\u4E2D", 2, out, 2), 2);
  EXPECT_EQ(Bytes(out, 2), "a ");
  EXPECT_EQ(clibUtf16ToGbk(u"ab", 2, out, 1), 1);  // single bytes just stop
  WCHAR wide[1];
  EXPECT_EQ(clibUtf8ToUtf16("\xF0\x9F\x98\x80", 4, wide, 1), 0);  // a pair needs two units
  EXPECT_EQ(clibGbkToUtf16("abc", -1, nullptr, 0), 3);  // counting only
  // Created just before the call it watches, so it counts the one line that a source length of 0
  // reports.
  DebugSinkCapture capture;
  EXPECT_EQ(clibUtf8ToUtf16("a", 0, wide, 1), 0);
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(ClibCodePage, EntryPointsDispatchByCodePage) {
  // The filler shows whether a refused code page leaves the output untouched.
  char out[8] = "zzzzzzz";
  EXPECT_EQ(WideCharToMultiByte(950, 0, u"A", 1, out, 8), 0);
  EXPECT_EQ(out[0], 'z');
  EXPECT_EQ(MultiByteToWideChar(437, 0, "A", 1, nullptr, 0), 0);
  // These code pages all give the GBK bytes, even 1252; for this character 54936 has the same
  // two-byte code.
  for (UINT cp : {0u, 936u, 1252u, 54936u}) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"\u554A", 1, out, 8), 2) << cp;
    EXPECT_EQ(Bytes(out, 2), "\xB0\xA1");
  }
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"\u554A", 1, out, 8), 3);
}

// The size includes the terminator and the returned count does not, so a size of 1 leaves room for
// an empty text and nothing else.
TEST(ClibCodePage, CodePageConversionsTerminateAndNeverCutACharacter) {
  char out[16];
  EXPECT_EQ(clibUtf8ToCodePage("\xE4\xB8\xAD", 3, 936, out, 1), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(clibUtf8ToCodePage("\xE4\xB8\xAD\xE6\x96\x87", 6, 936, out, sizeof(out)), 4);
  EXPECT_STREQ(out, "\xD6\xD0\xCE\xC4");
  // Room for one character and a half: the half becomes a space, never a lone lead byte.
  EXPECT_EQ(clibUtf8ToCodePage("\xE4\xB8\xAD\xE6\x96\x87", 6, 936, out, 4), 3);
  EXPECT_STREQ(out, "\xD6\xD0 ");
  EXPECT_EQ(clibCodePageToUtf8Str("\xD6\xD0"
                                  "a",
                                  936, out, sizeof(out)),
            4);
  EXPECT_STREQ(out,
               "\xE4\xB8\xAD"
               "a");
  EXPECT_EQ(clibConvertCodePageStr("\xD6\xD0", 936, out, sizeof(out), 54936), 2);
  // A null source still empties the output, which held text from the call before.
  EXPECT_EQ(clibCodePageToUtf8(nullptr, 3, 936, out, sizeof(out)), 0);
  EXPECT_STREQ(out, "");
  // A long text takes the heap scratch.
  std::string longText(10000, 'x');
  // 10000 characters and the terminator fit exactly.
  std::vector<char> big(10001);
  EXPECT_EQ(clibUtf8ToCodePageStr(longText.c_str(), 936, big.data(), 10001), 10000);
}

TEST(ClibCodePage, TerminatedConversions) {
  char out[4];
  // Of four bytes one is kept for the terminator: the first character takes two and the second,
  // which no longer fits, becomes a space.
  EXPECT_EQ(clibWideToMultiByteZ(u"\u554A\u554A", out, sizeof(out)), 3);
  EXPECT_EQ(Bytes(out, 3), "\xB0\xA1 ");
  WCHAR wide[3];
  EXPECT_EQ(clibMultiByteToWideZ("abcd", wide, 3), 2);
  EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(ClibCodePage, Big5CopiesUnchanged) {
  char out[4] = "zzz";
  EXPECT_EQ(clibGbkToBig5("ab", 2, out, 4), 2);
  EXPECT_STREQ(out, "ab");
  // With -1 the length is measured; four characters and a terminator need five bytes.
  EXPECT_EQ(clibGbkToBig5("abcd", -1, out, 4), 0);  // does not fit
  EXPECT_EQ(clibBig5ToGbk("abc", 0, out, 4), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(clibBig5ToGbk(nullptr, 2, nullptr, 4), 0);
  char text[4] = {'a', 'b', 'c', 'd'};  // not terminated within its size
  clibConvertGbkBig5(text, 4, 936, 950, FALSE);
  EXPECT_EQ(text[0], '\0');
  char kept[4] = "abc";
  clibConvertGbkBig5(kept, 4, 936, 950, TRUE);
  EXPECT_STREQ(kept, "abc");
}
