#include "clib/ClibTextUtil.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Tokens(LPSTR* slots, int n) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(slots[i]);
  return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(ClibTextUtil, SplitString) {
  LPSTR slots[4];
  char a[] = "a, b ,,c";
  ASSERT_EQ(clibSplitString(a, ',', FALSE, slots, 4), 4);
  EXPECT_EQ(Tokens(slots, 4), (V{"a", "b", "", "c"}));
  char b[] = "a, b ,,c";
  EXPECT_EQ(clibSplitString(b, ',', FALSE, slots, 3), -1);
  char c[] = "x;[a;b];y";
  ASSERT_EQ(clibSplitString(c, ';', TRUE, slots, 4), 3);
  EXPECT_EQ(Tokens(slots, 3), (V{"x", "a;b", "y"}));
  char d[] = "x;[a;b];y";
  EXPECT_EQ(clibSplitString(d, ';', FALSE, slots, 4), 4);
  char e[] = "x;[a;[b];y";
  EXPECT_EQ(clibSplitString(e, ';', TRUE, slots, 4), -1);
  char f[] = "";
  ASSERT_EQ(clibSplitString(f, ',', FALSE, slots, 4), 1);
  EXPECT_STREQ(slots[0], "");
  char g[] = "a,";
  ASSERT_EQ(clibSplitString(g, ',', FALSE, slots, 4), 2);
  EXPECT_STREQ(slots[1], "");
}

TEST(ClibTextUtil, SplitByText) {
  LPSTR slots[3];
  char a[] = "a<>b<>c<>d";
  EXPECT_EQ(clibSplitStringByStr(a, "<>", FALSE, slots, 3), -1);
  char b[] = "a<>b<>c<>d";
  ASSERT_EQ(clibSplitStringEx(b, "<>", FALSE, FALSE, slots, 3), 3);
  EXPECT_EQ(Tokens(slots, 3), (V{"a", "b", "c"}));
  char c[] = "abc";
  EXPECT_EQ(clibSplitStringEx(c, "", FALSE, TRUE, slots, 3), 0);
  LPSTR keys[4], values[4];
  char kv[] = " a = 1 ; b=2;c ";
  ASSERT_EQ(clibSplitKeyValues(kv, 4, keys, values, ";", "="), 3);
  EXPECT_EQ(Tokens(keys, 3), (V{"a", "b", "c"}));
  EXPECT_EQ(Tokens(values, 3), (V{"1", "2", ""}));
}

TEST(ClibTextUtil, SplitExactAndBlocks) {
  LPSTR slots[3];
  char a[] = "a::b::c::d";
  ASSERT_EQ(clibSplitExact(a, "::", 3, slots), 3);
  EXPECT_EQ(Tokens(slots, 3), (V{"a", "b", "c::d"}));
  char b[] = "a::b";
  EXPECT_EQ(clibSplitExact(b, "::", 3, slots), -1);
  EXPECT_EQ(clibSplitExact(b, "::", 0, slots), -1);
  char text[] = "one:\r\nv1\r\nmore\r\ntwo:\r\nv2";
  LPSTR names[2], values[2];
  ASSERT_EQ(clibSplitNamedBlocks(text, static_cast<int>(std::strlen(text)), names, values, 2), 2);
  EXPECT_STREQ(names[0], "one");
  EXPECT_STREQ(values[0], "v1\r\nmore\r");
  EXPECT_STREQ(names[1], "two");
  EXPECT_STREQ(values[1], "v2");
  char many[] = "a:\r\nb:\r\nc:\r\n";
  ASSERT_EQ(clibSplitNamedBlocks(many, static_cast<int>(std::strlen(many)), names, values, 2), 2);
  EXPECT_STREQ(values[0], "");  // the next name follows at once
  EXPECT_STREQ(names[1], "b");
  EXPECT_EQ(clibSplitNamedBlocks(many, 0, names, values, 2), 0);
}

TEST(ClibTextUtil, NextTokenWalksAnUnterminatedBuffer) {
  const char data[] = {'a', ',', ',', 'b', 'c', ','};
  LPCSTR cursor = data;
  int remaining = 5;  // "a,,bc" without the last comma
  LPCSTR token;
  int length;
  ASSERT_TRUE(clibNextToken(&cursor, &remaining, ',', &token, &length));
  EXPECT_EQ(std::string(token, 1), "a");
  ASSERT_TRUE(clibNextToken(&cursor, &remaining, ',', &token, &length));
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(length, 0);
  ASSERT_TRUE(clibNextToken(&cursor, &remaining, ',', &token, &length));
  EXPECT_EQ(std::string(token, static_cast<size_t>(length)), "bc");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(clibNextToken(&cursor, &remaining, ',', &token, &length));
}

TEST(ClibTextUtil, FieldsAndKeys) {
  char out[16];
  EXPECT_STREQ(clibGetField("a|b|c", out, sizeof(out), 2, '|'), "b");
  EXPECT_STREQ(clibGetField("a|b|c", out, sizeof(out), 4, '|'), "");
  EXPECT_STREQ(clibGetField("a|b|c", out, 1, 1, '|'), "");
  EXPECT_STREQ(clibGetField("abcdef", out, 4, 1, '|'), "abc");
  EXPECT_STREQ(clibGetFieldByStr("a<>bb<>c", out, sizeof(out), 2, "<>"), "bb");
  const char* text = "Host = srv ; Port=80";
  EXPECT_STREQ(clibGetValueByKey(text, out, sizeof(out), "port", ";", '=', TRUE), "80");
  EXPECT_STREQ(clibGetValueByKey(text, out, sizeof(out), "host", ";", '=', TRUE), "srv");
  EXPECT_STREQ(clibGetValueByKey(text, out, sizeof(out), "user", ";", '=', TRUE), "");
  EXPECT_STREQ(clibGetValueByKey("k=a=b", out, sizeof(out), "k", ";", '=', FALSE), "a");
  EXPECT_STREQ(clibGetValueByKey("k=a=b", out, sizeof(out), "k", ";", '=', TRUE), "a=b");
  EXPECT_STREQ(clibGetValueByKeyChar("x=1,y=2", out, sizeof(out), "Y", ',', '='), "2");
  DebugSinkCapture capture;
  clibGetValueByKey(text, nullptr, 0, "port", ";", '=', TRUE);
  EXPECT_EQ(capture.Lines().size(), 1u);
  LPCSTR list[] = {"alpha", "Beta"};
  EXPECT_EQ(clibFindInList("BETA", list, 2), 1);
  EXPECT_EQ(clibFindInList("gamma", list, 2), -1);
  EXPECT_EQ(clibCountChar("a,b,,c", ','), 3);
  EXPECT_EQ(clibCountText("aaaa", "aa"), 2);
  EXPECT_EQ(clibCountText("aaaa", ""), 0);
}

TEST(ClibTextUtil, Searching) {
  const char data[] = "xxAbC\0zz";
  EXPECT_EQ(clibMemFind(data, 8, "zz"), data + 6);
  EXPECT_EQ(clibMemFind(data, 8, ""), data);
  EXPECT_EQ(clibMemFind(nullptr, 8, "a"), nullptr);
  EXPECT_EQ(clibMemFindNoCase(data, 8, "abc"), data + 2);
  EXPECT_EQ(clibMemFind(data, 8, "abc"), nullptr);
  EXPECT_EQ(clibMemChr(data, 8, 'z'), data + 6);
  EXPECT_EQ(clibFindFrom("abcabc", "bc", 2), 4);
  EXPECT_EQ(clibFindFrom("abc", "", 3), 3);
  EXPECT_EQ(clibFindFrom("abc", "a", 4), -1);
  EXPECT_EQ(clibFindFrom("abc", "a", -1), -1);
  EXPECT_EQ(clibFindCharFrom("abca", 'a', 1), 3);
  EXPECT_EQ(clibFindOneOfFrom("abc", "cb", 0), 1);
  EXPECT_EQ(clibFindLast("aaa", "aa"), 1);
  EXPECT_EQ(clibFindLast("abc", ""), 3);
  EXPECT_EQ(clibReverseFindChar("abca", 'a'), 3);
  EXPECT_EQ(clibReverseFindChar("abc", '\0'), 3);
}

TEST(ClibTextUtil, Wildcards) {
  struct Case {
    const char* text;
    const char* pattern;
    BOOL match;
  } cases[] = {{"abc", "a*c", TRUE}, {"abc", "?b?", TRUE},   {"abc", "a*d", FALSE}, {"abc", "A*", FALSE},
               {"abc", "*", TRUE},   {"abc", nullptr, TRUE}, {"", "*", TRUE},       {"abcbc", "a*bc", TRUE},
               {"ab", "a?c", FALSE}, {"a.b.c", "*.c", TRUE}, {"abc", "ab", FALSE}};
  for (const auto& c : cases)
    EXPECT_EQ(clibWildcardMatch(c.text, c.pattern), c.match) << c.text << " " << (c.pattern ? c.pattern : "null");
}

TEST(ClibTextUtil, TrimAndFilter) {
  struct Case {
    LPSTR (*fn)(LPSTR);
    const char* text;
    const char* result;
  } cases[] = {
      {clibTrimSpaces, "  a b \t ", "a b \t"},
      {clibTrimBlank, " x ", "x"},
      {clibTrimZeros, "0070", "70"},
      {clibTrimZeros, "000", ""},
      {clibTrimZeros, " \t007 \t", "7"},
      {clibRemoveSpaces, " a b\t", "ab\t"},
      {clibRemoveBlanks, " a b\t", "ab"},
      {clibKeepAlnum, "a-1_B!", "a1B"},
      {clibKeepPrintable, "a\x01\xB0~", "a~"},
      {clibMakeLower, "AbC", "abc"},
      {clibMakeUpper,
       "aBc\x81"
       "a",
       "ABC\x81"
       "a"},
  };
  for (const auto& c : cases) {
    std::string buffer(c.text);
    EXPECT_STREQ(c.fn(buffer.data()), c.result) << c.text;
  }
  char text[] = "a-b_c";
  EXPECT_STREQ(clibRemoveChars(text, "-_"), "abc");
  char upper[] = "abc";
  EXPECT_EQ(clibToUpper(upper), upper + 3);
  EXPECT_STREQ(upper, "ABC");
  char replace[] = "a.b.c";
  EXPECT_STREQ(clibReplaceChar(replace, '.', '/'), "a/b/c");
  char partial[] = "a.b.c";
  EXPECT_STREQ(clibReplaceCharN(partial, 2, '.', '/'), "a/b.c");
}

TEST(ClibTextUtil, LinesAndPadding) {
  char lines[] = "#x\r\nkeep\r\n#y\r\nlast\r\n#z";
  EXPECT_STREQ(clibRemoveLinesStartingWith(lines, "#"), "keep\r\nlast\r\n");
  char lf[16] = "a\nb\r\nc\n";
  EXPECT_STREQ(clibLfToCrLf(lf, sizeof(lf)), "a\r\nb\r\nc\r\n");
  char tight[9] = "a\nb\nc";  // needs 8 bytes: room for one more byte only
  EXPECT_STREQ(clibLfToCrLf(tight, 7), "a\nb\nc");
  char out[8];
  EXPECT_STREQ(clibPadLeftZeros(out, "42", 6), "00042");
  EXPECT_STREQ(clibPadLeftZeros(out, "1234567", 4), "123");
}

TEST(ClibTextUtil, NormalizePath) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"  a\\b\\\\c  ", "a/b/c"},
      {"//srv//share/ x", "//srv/share/x"},
      {"c: / d", "c:/d"},
      {"a b/c", "a b/c"},
  };
  for (const auto& c : cases) {
    std::string buffer(c.text);
    EXPECT_STREQ(clibNormalizePath(buffer.data(), static_cast<int>(buffer.size())), c.result) << c.text;
  }
}

TEST(ClibTextUtil, Copies) {
  char out[16];
  EXPECT_STREQ(clibMidCopy("abcdef", 2, 2, out), "cd");
  EXPECT_STREQ(clibMidCopy("abcdef", 2, -1, out), "cdef");
  EXPECT_STREQ(clibMidCopy("abcdef", 9, 2, out), "");
  EXPECT_STREQ(clibLeftCopy("abcdef", 99, out), "abcdef");
  EXPECT_STREQ(clibRightCopy("abcdef", 2, out), "ef");
  char text[] = "abcdef";
  EXPECT_STREQ(clibMidInPlace(text, 1, 3), "bcd");
  EXPECT_STREQ(clibRightInPlace(text, 2), "cd");
  EXPECT_STREQ(clibLeftInPlace(text, 1), "c");
}

TEST(ClibTextUtil, CharacterChecks) {
  EXPECT_TRUE(clibIsDigits(""));
  EXPECT_TRUE(clibIsDigits(nullptr));
  EXPECT_FALSE(clibIsDigits("12a"));
  EXPECT_TRUE(clibCheckTextChars("1.2.3.4", 6));
  EXPECT_FALSE(clibCheckTextChars("1.2.3.4", 4));
  EXPECT_TRUE(clibCheckTextChars("1.5", 4));
  EXPECT_TRUE(clibCheckTextChars("a.b@c1", 5));
  EXPECT_FALSE(clibCheckTextChars("a1", 2));
  EXPECT_TRUE(clibCheckTextChars("a1", 3));
  EXPECT_TRUE(clibCheckTextChars("!!", 7));
  EXPECT_TRUE(clibCheckTextChars("", 1));
}

TEST(ClibTextUtil, ReplaceAlloc) {
  struct Case {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* result;
  } cases[] = {{"abab", "ab", "xyz", "xyzxyz"}, {"aaa", "a", "aa", "aaaaaa"}, {"abc", "b", "", "ac"},
               {"abc", "", "x", "abc"},         {"", "a", "b", ""},           {"ab", "abc", "x", "ab"}};
  for (const auto& c : cases) {
    char* r = clibReplaceAlloc(c.text, c.oldText, c.newText);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.result);
    std::free(r);
  }
  std::string many(500, 'a');
  char* r = clibReplaceAlloc(many.c_str(), "a", "bcd");  // grows many times
  EXPECT_EQ(std::strlen(r), 1500u);
  std::free(r);
}
