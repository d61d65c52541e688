#include "clib/ClibSafeFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

std::string Fmt(int limit, const char* format, ...) {
  char buffer[64];
  std::memset(buffer, 'Z', sizeof(buffer));
  va_list args;
  va_start(args, format);
  LPSTR out = buffer;
  int n = clibFormatV(&out, limit, format, args);
  va_end(args);
  return std::to_string(n) + ":" + buffer;
}

TEST(ClibSafeFormat, SizeRules) {
  char b[8] = "xxxxxxx";
  EXPECT_EQ(clibSafeFormat(b, 4, "%d", 12345), 5);
  EXPECT_STREQ(b, "123");
  EXPECT_EQ(clibSafeFormat(b, 5, "%d", 12345), 4);  // exactly the size: size - 1
  EXPECT_STREQ(b, "1234");
  std::strcpy(b, "keep");
  EXPECT_EQ(clibSafeFormat(b, 0, "%d", 1), 0);
  EXPECT_STREQ(b, "keep");
  EXPECT_EQ(clibSafeFormat(b, 8, "%s", "ab"), 2);
}

TEST(ClibSafeFormat, AppendRules) {
  char b[8] = "abc";
  EXPECT_EQ(clibSafeFormatAppend(b, sizeof(b), "%d", 12), 2);
  EXPECT_STREQ(b, "abc12");
  EXPECT_EQ(clibSafeFormatAppend(b, sizeof(b), "%d", 345), 2);  // a count equal to the room
  EXPECT_STREQ(b, "abc1234");
  EXPECT_EQ(clibSafeFormatAppend(b, sizeof(b), "x"), 0);  // full
  EXPECT_STREQ(b, "abc1234");
  EXPECT_EQ(clibSafeFormatAppend(b, 0, "x"), 0);
}

TEST(ClibFormatV, StringsPaddingAndNull) {
  EXPECT_EQ(Fmt(64, "%s", static_cast<const char*>(nullptr)), "6:<null>");
  EXPECT_EQ(Fmt(64, "%-5s|", "ab"), "6:ab   |");
  EXPECT_EQ(Fmt(64, "%05s", "ab"), "5:000ab");
  EXPECT_EQ(Fmt(64, "%5s", "ab"), "5:   ab");
  EXPECT_EQ(Fmt(64, "%.1s", "abc"), "3:abc");  // precision ignored for strings
  EXPECT_EQ(Fmt(64, "%c%%%C", 'a', 'b'), "3:a%b");
}

TEST(ClibFormatV, OtherConversionsAndLimit) {
  EXPECT_EQ(Fmt(64, "%d|%5.2f|%x|%lld|%hd|%lu", -4, 3.14159, 255u, -5000000000LL, 7, 9ul),
            "27:-4| 3.14|ff|-5000000000|7|9");
  EXPECT_EQ(Fmt(64, "[%08X]", 0xBEEFu), "10:[0000BEEF]");
  EXPECT_EQ(Fmt(5, "abcd"), "4:abcd");  // the limit holds the terminator too
  EXPECT_EQ(Fmt(4, "abcd"), "-1:abc");
  EXPECT_EQ(Fmt(6, "a%dz", 12345), "-1:a");
  char b[16];
  int written = -1;
  EXPECT_EQ(clibSprintf(b, "ab%d%n|", 12, &written), 5);
  EXPECT_EQ(written, 4);  // the whole output before it
  EXPECT_EQ(clibSprintf(b, "%s-%d", "x", 1), 3);
  EXPECT_STREQ(b, "x-1");
  EXPECT_EQ(clibSnprintf(b, 3, "%s", "xyz"), -1);
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the locale and puts it back
TEST(ClibFormat, NumbersIgnoreACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  const char* got = nullptr;
  for (const char* n : names)
    if ((got = std::setlocale(LC_NUMERIC, n))) break;
  if (!got) GTEST_SKIP() << "no comma-decimal locale is generated on this machine";
  char b[32];
  clibSafeFormat(b, sizeof(b), "%.2f", 3.14159);
  EXPECT_STREQ(b, "3.14");
  LPSTR out = b;
  clibSnprintf(out, sizeof(b), "%.1f", 2.5);
  EXPECT_STREQ(b, "2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}
// NOLINTEND(concurrency-mt-unsafe)

TEST(ClibSort, ByKey) {
  int values[] = {10, 20, 30};
  int keys[] = {2, -1, 5};
  clibSortIntsByKey(values, keys, 3, TRUE);
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{10, 30, 20}));
  EXPECT_EQ(keys[1], -1);  // the keys stay
  clibSortIntsByKey(values, keys, 0, TRUE);

  int v64[] = {10, 20, 30};
  INT64 k64[] = {2, -1, 5};
  clibSortIntsByKey64(v64, k64, 3, TRUE);
  EXPECT_EQ(std::vector<int>(v64, v64 + 3), (std::vector<int>{20, 10, 30}));
  clibSortIntsByKey64(v64, k64, 3, FALSE);  // values and keys now pair by position
  EXPECT_EQ(std::vector<int>(v64, v64 + 3), (std::vector<int>{30, 20, 10}));

  int a = 1, b = 2;
  LPVOID ptrs[] = {&a, &b};
  int pk[] = {9, 3};
  clibSortPtrsByKey(ptrs, pk, 2, TRUE);
  EXPECT_EQ(ptrs[0], &b);
  INT64 pk64[] = {-9, 3};
  clibSortPtrsByKey64(ptrs, pk64, 2, FALSE);
  EXPECT_EQ(ptrs[0], &a);
}

TEST(ClibNumbers, RoundingAndRatio) {
  EXPECT_DOUBLE_EQ(clibRoundHalfUp(0, 2.5), 3);
  EXPECT_DOUBLE_EQ(clibRoundHalfUp(0, -2.5), -2);
  EXPECT_DOUBLE_EQ(clibRoundDecimals(0, -2.5), -2);
  EXPECT_DOUBLE_EQ(clibRoundDecimals(2, 1.234), 1.23);
  EXPECT_DOUBLE_EQ(clibFloorDecimals(1, -1.25), -1.3);
  EXPECT_DOUBLE_EQ(clibCeilDecimals(1, 1.21), 1.3);
  EXPECT_NEAR(clibAdjustByRatio(2, 10.00, 0.1), 11.00, 1e-9);
  EXPECT_NEAR(clibAdjustByRatio(2, 10.00, -0.1), 9.01, 1e-9);
  EXPECT_NEAR(clibAdjustByRatio(2, 10.00, 0), 10.00, 1e-9);
}

TEST(ClibNumbers, CommonDivisors) {
  EXPECT_EQ(clibGcd(12, 18), 6);
  EXPECT_EQ(clibGcd(0, 5), 1);
  EXPECT_EQ(clibLcm(4, 6), 12);
  int one[] = {7};
  int three[] = {4, 6, 1};
  int many[] = {12, 18, 30};
  EXPECT_EQ(clibGcdArray(one, 1), 7);
  EXPECT_EQ(clibGcdArray(three, 3), 1);
  EXPECT_EQ(clibGcdArray(many, 3), 6);
  EXPECT_EQ(clibGcdArray(many, 0), 1);
  int lcms[] = {4, 6, 10};
  EXPECT_EQ(clibLcmArray(lcms, 3), 60);
  EXPECT_EQ(clibLcmArray(lcms, -1), 1);
}

}  // namespace
