/*
 * Checks the editing operations of a string class: cutting out parts, searching, splitting into
 * tokens, changing case, trimming, inserting, deleting and replacing, plus a hex dump helper. Many
 * cases probe the edges, where positions and counts outside the text are clamped. Others check
 * that an unchanged result keeps sharing its buffer, and that the second byte of a two-byte
 * character is left alone even when it looks like a letter.
 */
#include "clib/TClibStr.h"

#include <gtest/gtest.h>

#include <string>

TEST(TClibStrEdit, MidLeftRight) {
  TClibStr s("hello");
  EXPECT_STREQ(s.Mid(2, 100), "llo");
  EXPECT_STREQ(s.Mid(7, 2), "");
  // A negative start counts as 0 and doesn't shorten the count, so two characters come back.
  EXPECT_STREQ(s.Mid(-3, 2), "he");
  EXPECT_EQ(s.Mid(0, 5).GetString(), s.GetString());  // shares the buffer
  EXPECT_EQ(s.Mid(-1).GetString(), s.GetString());
  EXPECT_STREQ(s.Mid(3), "lo");
  EXPECT_STREQ(s.Left(-1), "");
  EXPECT_EQ(s.Left(99).GetString(), s.GetString());
  EXPECT_STREQ(s.Left(2), "he");
  EXPECT_STREQ(s.Right(2), "lo");
  EXPECT_EQ(s.Right(5).GetString(), s.GetString());
  // Takes the leading run of characters that occur in the set, in whatever order: h, e, l, l match
  // and o ends it.
  EXPECT_STREQ(s.SpanIncluding("leh"), "hell");
  EXPECT_STREQ(s.SpanExcluding("lo"), "he");
}

TEST(TClibStrEdit, Searches) {
  TClibStr s("abcabc");
  EXPECT_EQ(s.Find('c'), 2);
  EXPECT_EQ(s.Find('c', 3), 5);
  EXPECT_EQ(s.Find('a', 6), -1);  // start equal to the length
  EXPECT_EQ(s.Find("", 6), 6);  // the empty rest holds the empty pattern
  EXPECT_EQ(s.Find("", 7), -1);
  EXPECT_EQ(s.Find("ca"), 2);
  EXPECT_EQ(s.Find("bc", 2), 4);
  // Searching for NUL finds the terminator, at the index equal to the length.
  EXPECT_EQ(s.Find('\0'), 6);
  EXPECT_EQ(TClibStr().Find('a'), -1);
  EXPECT_EQ(s.ReverseFind('b'), 4);
  EXPECT_EQ(s.FindOneOf("xc"), 2);
  EXPECT_EQ(s.FindOneOf("xyz"), -1);
}

TEST(TClibStrEdit, Tokens) {
  TClibStr s("a,b,c");
  TClibStr token;
  ASSERT_TRUE(s.ExtractToken(',', token));
  EXPECT_STREQ(token, "a");
  EXPECT_STREQ(s, "b,c");
  ASSERT_TRUE(s.ExtractToken(',', token));
  ASSERT_TRUE(s.ExtractToken(',', token));
  EXPECT_STREQ(token, "c");
  EXPECT_STREQ(s, "");
  EXPECT_FALSE(s.ExtractToken(',', token));

  TClibStr keep("abc");
  token = "old";
  // With the last argument TRUE, a missing delimiter still succeeds but gives an empty token and
  // leaves the source alone; without it the whole text becomes the token.
  ASSERT_TRUE(keep.ExtractToken(',', token, TRUE));
  EXPECT_STREQ(token, "");
  EXPECT_STREQ(keep, "abc");
  ASSERT_TRUE(keep.ExtractToken(',', token));
  EXPECT_STREQ(token, "abc");
  EXPECT_STREQ(keep, "");

  TClibStr text("k1::k2");
  ASSERT_TRUE(text.ExtractToken("::", token));
  EXPECT_STREQ(token, "k1");
  EXPECT_STREQ(text, "k2");
  // An empty delimiter matches at position 0, so nothing is cut off the text.
  ASSERT_TRUE(text.ExtractToken("", token));
  EXPECT_STREQ(token, "");
  EXPECT_STREQ(text, "k2");

  TClibStr path("a/b/c");
  ASSERT_TRUE(path.ExtractLastToken('/', token));
  EXPECT_STREQ(token, "c");
  EXPECT_STREQ(path, "a/b");
  TClibStr plain("abc");
  ASSERT_TRUE(plain.ExtractLastToken('/', token));
  EXPECT_STREQ(token, "abc");
  EXPECT_STREQ(plain, "");
  EXPECT_FALSE(plain.ExtractLastToken('/', token));
}

TEST(TClibStrEdit, CaseLeavesTrailBytes) {
  // 0x81 leads a two-byte character, so the a behind it is a trail byte and keeps its case. The
  // literal is split because \x81a would be read as one hex escape.
  TClibStr s("ab\x81"
             "a"
             "Z");
  TClibStr shared(s);
  s.MakeUpper();
  EXPECT_STREQ(s,
               "AB\x81"
               "a"
               "Z");
  EXPECT_STREQ(shared,
               "ab\x81"
               "a"
               "Z");
  s.MakeLower();
  EXPECT_STREQ(s,
               "ab\x81"
               "a"
               "z");
  s.SwapCase();
  EXPECT_STREQ(s,
               "AB\x81"
               "a"
               "Z");
}

TEST(TClibStrEdit, Trimming) {
  struct Case {
    const char* text;
    int form;  // 0 white space, 1 character 'x', 2 set "xy"
    bool left;
    const char* result;
  } cases[] = {
      {"a \t ", 0, false, "a"},      {" \t\r\n\v\f", 0, false, ""},  {"  a b ", 0, true, "a b "},
      {"xxaxx", 1, true, "axx"},     {"xxaxx", 1, false, "xxa"},     {"yxaxy", 2, false, "yxa"},
      {"yxaxy", 2, true, "axy"},     {"a\x81x", 1, false, "a\x81x"},  // the trail byte 'x' belongs to a character
      {"\x81xx", 1, false, "\x81x"}, {"x\x81x", 1, true, "\x81x"},
  };
  // Trimming from the right must know which bytes are trail bytes: \x81xx loses its last x, while
  // the first x completes the character.
  for (const auto& c : cases) {
    TClibStr s(c.text);
    if (c.form == 0) c.left ? s.TrimLeft() : s.TrimRight();
    if (c.form == 1) c.left ? s.TrimLeft('x') : s.TrimRight('x');
    if (c.form == 2) c.left ? s.TrimLeft("xy") : s.TrimRight("xy");
    EXPECT_STREQ(s, c.result) << c.text;
    // Catches a text that was cut without its stored length being updated.
    EXPECT_EQ(s.GetLength(), static_cast<int>(std::string(c.result).size()));
  }
  TClibStr spaces("   ");
  spaces.TrimRight();
  EXPECT_EQ(spaces.GetAllocLength(), 64);  // the buffer is kept
  TClibStr unchanged("ab");
  unchanged.TrimLeft(static_cast<LPCSTR>(nullptr));
  unchanged.TrimRight("");
  EXPECT_STREQ(unchanged, "ab");
}

TEST(TClibStrEdit, InsertAndDelete) {
  TClibStr s("abc");
  EXPECT_EQ(s.Insert(100, 'x'), 4);
  EXPECT_STREQ(s, "abcx");
  EXPECT_EQ(s.Insert(-5, 'y'), 5);
  EXPECT_STREQ(s, "yabcx");
  EXPECT_EQ(s.Insert(1, "12"), 7);
  EXPECT_STREQ(s, "y12abcx");
  EXPECT_EQ(s.Insert(0, ""), 7);
  // Offset 5 of y12abcx is cx, which must arrive intact although the insertion itself shifts those
  // bytes.
  EXPECT_EQ(s.Insert(0, s.GetString() + 5), 9);  // the text lies in the string itself
  EXPECT_STREQ(s, "cxy12abcx");
  TClibStr d("abcd");
  // Delete returns the length from before the cut, here 4, whereas Insert returns the new length.
  EXPECT_EQ(d.Delete(1, 2), 4);
  EXPECT_STREQ(d, "ad");
  EXPECT_EQ(d.Delete(1, 50), 2);  // cut at the end
  EXPECT_STREQ(d, "a");
  TClibStr big('a', 64);
  big.Insert(0, 'b');
  EXPECT_EQ(big.GetAllocLength(), 128);
}

TEST(TClibStrEdit, Replace) {
  struct Case {
    const char* text;
    const char* oldText;
    const char* newText;
    int count;
    const char* result;
  } cases[] = {
      {"abab", "ab", "x", 2, "xx"},   {"aaa", "aa", "b", 1, "ba"}, {"abc", "b", "bbbb", 1, "abbbbc"},
      {"abc", "b", nullptr, 1, "ac"}, {"abc", "z", "y", 0, "abc"}, {"abc", "", "y", 0, "abc"},
  };
  // Matches are taken from the left without overlap: aa is found once in aaa and the last a stays.
  // A null replacement deletes the match, and an empty search text matches nothing.
  for (const auto& c : cases) {
    TClibStr s(c.text);
    EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.text;
    EXPECT_STREQ(s, c.result) << c.text;
  }
  TClibStr shared("abc");
  TClibStr copy(shared);
  EXPECT_EQ(copy.Replace("z", "y"), 0);
  EXPECT_EQ(copy.Replace('a', 'a'), 0);
  EXPECT_EQ(shared.GetRefCount(), 2);  // nothing replaced: still shared
  TClibStr pieces;
  pieces.AssignBytes(7, "ab\0ab\0a");  // occurrences in every NUL-separated piece
  EXPECT_EQ(pieces.Replace("ab", "xyz"), 2);
  EXPECT_EQ(pieces.GetLength(), 9);
  // An explicit length is needed, because a C string comparison would stop at the first NUL. The
  // nine bytes are 3 + 1 + 3 + 1 + 1.
  EXPECT_EQ(std::string(pieces.GetString(), 9), std::string("xyz\0xyz\0a", 9));
  TClibStr grow('a', 100);
  EXPECT_EQ(grow.Replace("a", "bb"), 100);
  EXPECT_EQ(grow.GetLength(), 200);
  EXPECT_EQ(grow.GetAllocLength(), 256);
}

TEST(TClibStrEdit, CharacterReplaceAndRemoveKeepCharactersWhole) {
  TClibStr s("a\x81"
             "a"
             "a");
  EXPECT_EQ(s.Replace('a', 'b'), 2);
  EXPECT_STREQ(s,
               "b\x81"
               "a"
               "b");
  TClibStr r("xa\x81xa\x81"
             "ax");
  // Of the three x in these eight bytes, the one after 0x81 is a trail byte; two go and six bytes
  // remain.
  EXPECT_EQ(r.Remove('x'), 2);
  EXPECT_STREQ(r,
               "a\x81xa\x81"
               "a");
  EXPECT_EQ(r.GetLength(), 6);
}

TEST(TClibStrEdit, FormatHexDump) {
  const BYTE data[3] = {0x41, 0x00, 0x42};
  EXPECT_STREQ(clibFormatHexDump(data, 3, 10), "41 00 42  - A.B\r\n");
  // A width of 7 breaks the dump after two bytes, and the short second line is padded so that its
  // text column stays aligned. A zero byte shows as a dot.
  EXPECT_STREQ(clibFormatHexDump(data, 3, 7), "41 00  - A.\r\n42     - B\r\n");
  EXPECT_STREQ(clibFormatHexDump(data, 3, 0), "41 00 42  - A.B\r\n");
  EXPECT_STREQ(clibFormatHexDump(data, 0, 10), "");
}
