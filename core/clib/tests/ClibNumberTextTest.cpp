#include "clib/ClibNumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(ClibNumberText, IntegersToText) {
  char b[32];
  EXPECT_STREQ(clibByteToStr(200, b, sizeof(b)), "200");
  EXPECT_STREQ(clibUIntToStr(4294967295u, b, sizeof(b)), "4294967295");
  EXPECT_STREQ(clibULongToStr(7, b, sizeof(b)), "7");
  EXPECT_STREQ(clibIntToStr(-5, TRUE, b, sizeof(b)), "+-5");
  EXPECT_STREQ(clibIntToStr(-5, FALSE, b, sizeof(b)), "-5");
  EXPECT_STREQ(clibShortToStr(12, TRUE, b, sizeof(b)), "+12");
  EXPECT_STREQ(clibLongToStr(-1, FALSE, b, sizeof(b)), "18446744073709551615");
  EXPECT_STREQ(clibInt64ToStr(-1, TRUE, b, sizeof(b)), "+-1");
  EXPECT_STREQ(clibHexDwordToStr(0xBEEF, b, sizeof(b)), "0XBEEF");
  EXPECT_STREQ(clibDoubleToStr(2, 3.14159, FALSE, b, sizeof(b)), "3.14");
  EXPECT_STREQ(clibDoubleToStr(1, 2.0, TRUE, b, sizeof(b)), "+2.0");
  EXPECT_STREQ(clibDoubleToStr(1, -2.0, TRUE, b, sizeof(b)), "-2.0");
  EXPECT_STREQ(clibFloatToStr(3, 0.5f, FALSE, b, sizeof(b)), "0.500");
  char small[4];
  EXPECT_STREQ(clibUIntToStr(123456, small, sizeof(small)), "123");  // cut, terminated
}

TEST(ClibNumberText, TextToIntegers) {
  EXPECT_EQ(clibSafeAtol(nullptr), 0);
  EXPECT_EQ(clibSafeAtol("  -42abc"), -42);
  EXPECT_EQ(clibStrToLong(nullptr), 0);
  EXPECT_EQ(clibStrToLong("  0x1f  "), 31);
  EXPECT_EQ(clibStrToLong("12abc"), 12);
  EXPECT_EQ(clibStrToLong("0xffffffff"), -1);
  clibStrToLong("0XZZ");  // meaningless, but harmless
  EXPECT_EQ(clibStrToInt64("--5"), 5);
  EXPECT_EQ(clibStrToInt64("-+5"), -5);
  EXPECT_EQ(clibStrToInt64("1 2"), 10 * (10 * 1 - 16) + 2);  // a space is the digit -16
  EXPECT_EQ(clibStrToInt64(" 0X10 "), 16);
  EXPECT_EQ(clibStrToUInt64("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(clibStrToUInt64(nullptr), 0u);
  EXPECT_EQ(clibHexToDWORD("1A2B3C4D", 8), 0x1A2B3C4Du);
  EXPECT_EQ(clibHexToDWORD("abc", 3), 0xABCu);
  EXPECT_EQ(clibHexToDWORD("abc", 0), 0u);
  EXPECT_EQ(clibHexToDWORD("ab", 6), 0xABu);  // the text ends first
}

TEST(ClibNumberText, Lists) {
  int v[8] = {};
  EXPECT_EQ(clibParseIntList("1, 2,,3", v, 4), 3);
  EXPECT_EQ((std::vector<int>(v, v + 3)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(clibParseIntList("1, 2,,3", v, 3), -1);
  EXPECT_EQ(clibParseIntList(std::string(63, ',').c_str(), v, 100), -1);  // 64 tokens
  LONG l[4];
  EXPECT_EQ(clibParseLongList("0x10,7", l, 4), 2);
  EXPECT_EQ(l[0], 16);

  char b[64];
  int values[] = {1, -2, 255};
  EXPECT_STREQ(clibFormatIntArray(values, 3, FALSE, b, sizeof(b)), "[1,-2,255]");
  EXPECT_STREQ(clibFormatIntArray(values, 2, TRUE, b, sizeof(b)), "[00000001,FFFFFFFE]");
  UINT u[] = {4294967295u};
  EXPECT_STREQ(clibFormatUIntArray(u, 1, FALSE, b, sizeof(b)), "[4294967295]");
  char small[6];
  EXPECT_STREQ(clibFormatIntArray(values, 3, FALSE, small, sizeof(small)), "[1,-2");
}

TEST(ClibNumberText, RoundingAndScaling) {
  EXPECT_EQ(clibRoundToInt(2, 1.235), 124);
  EXPECT_EQ(clibRoundToInt(2, -1.235), -124);
  EXPECT_EQ(clibRoundToInt(0, 0.0), 0);
  EXPECT_EQ(clibRoundFloatToInt(1, 2.25f), 23);
  EXPECT_EQ(clibRoundToInt(5, 0.000015), 2);
  EXPECT_DOUBLE_EQ(clibIntToDoubleScaled(1234, 2), 12.34);
  EXPECT_FLOAT_EQ(clibIntToFloatScaled(5, 1), 0.5f);
}

TEST(ClibNumberText, Versions) {
  char b[32];
  DWORD v = clibParseVersion("6.5.1234");
  EXPECT_EQ(v >> 16, 1234u);
  EXPECT_EQ((v >> 8) & 0xFF, 6u);
  EXPECT_EQ(v & 0xFF, 50u);
  EXPECT_EQ(clibParseVersion("6.05") & 0xFF, 5u);
  EXPECT_EQ(clibParseVersion("1.2.3.4"), 0u);
  EXPECT_EQ(clibParseVersion(nullptr), 0u);
  EXPECT_EQ(clibParseVersion("1.300"), (1u << 8) + 300u);  // the minor spills
  EXPECT_STREQ(clibFormatVersion(0x0605, 12, b, sizeof(b)), "6.05.12");
  EXPECT_STREQ(clibFormatPackedVersion((12u << 16) | 0x0605, b, sizeof(b)), "6.05.12");
  EXPECT_EQ(clibVersionFromFloat(2.05), 0x0205);
  EXPECT_LT(clibCompareVersion(clibParseVersion("6.5.1"), clibParseVersion("6.6.0")), 0);
  EXPECT_GT(clibCompareVersion(clibParseVersion("7.0.0"), clibParseVersion("6.9.9")), 0);
  EXPECT_EQ(clibCompareVersion(clibParseVersion("6.5.3"), clibParseVersion("6.5.1")), 2);
}

TEST(ClibNumberText, FlagsColoursGeometry) {
  struct {
    const char* text;
    BOOL expected;
  } bools[] = {{"yes", TRUE}, {"TRUE", TRUE}, {"1", TRUE}, {"2", FALSE}, {"on", FALSE}, {nullptr, FALSE}};
  for (auto& c : bools) EXPECT_EQ(clibTextToBool(c.text), c.expected) << (c.text ? c.text : "null");
  char b[32];
  EXPECT_STREQ(clibBoolToText(TRUE, b, sizeof(b)), "YES");
  EXPECT_STREQ(clibBoolToText(FALSE, b, sizeof(b)), "NO");

  struct {
    const char* text;
    DWORD color;
  } colors[] = {{"RGB(255,0,16)", 0x1000FF}, {"rgb(1,2)", 0}, {"FF0010", 0x1000FF}, {"ff0010", 0x1000FF},
                {"0x12FF0010", 0x121000FF},  {"FF00100", 0},  {nullptr, 0}};
  for (auto& c : colors) EXPECT_EQ(clibTextToColor(c.text), c.color) << (c.text ? c.text : "null");
  EXPECT_STREQ(clibColorToText(0x1000FF, b, sizeof(b)), "FF0010");
  EXPECT_STREQ(clibColorToText(0x121000FF, b, sizeof(b)), "12FF0010");

  RECT rc{1, 2, 3, 4};
  EXPECT_STREQ(clibRectToText(rc, b, sizeof(b)), "1,3,2,4");
  RECT back = clibTextToRect("1,3,2,4");
  EXPECT_EQ(back.left, 1);
  EXPECT_EQ(back.top, 2);
  EXPECT_EQ(back.right, 3);
  EXPECT_EQ(back.bottom, 4);
  RECT partial = clibTextToRect("5,6");
  EXPECT_EQ(partial.top, 0);
  EXPECT_STREQ(clibPointToText(POINT{-1, 2}, b, sizeof(b)), "-1,2");
  EXPECT_STREQ(clibSizeToText(SIZE{3, 4}, b, sizeof(b)), "3,4");
  EXPECT_EQ(clibTextToPoint("7,8").y, 8);
  EXPECT_EQ(clibTextToSize("9,10").cx, 9);
  EXPECT_EQ(clibTextToSize(nullptr).cy, 0);
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the locale and puts it back
TEST(ClibNumberText, DecimalPointUnderACommaLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "tr_TR.UTF-8"};
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* got = nullptr;
  for (const char* n : names)
    if ((got = std::setlocale(LC_ALL, n))) break;
  if (!got) GTEST_SKIP() << "no comma-decimal locale is generated on this machine";
  char b[32];
  EXPECT_STREQ(clibDoubleToStr(2, 3.14159, FALSE, b, sizeof(b)), "3.14");
  EXPECT_EQ(clibTextToBool("yes"), TRUE);
  std::setlocale(LC_ALL, saved.c_str());
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace
