/*
 * Checks that CWtCache keeps keys in the order they were first stored, through growth, replacement
 * and clearing, and that CWtCookies joins id=value pairs with & inside a fixed byte limit. The
 * cache tests store through SetValue, then read back by key with GetValue or walk positions with
 * GetFirstPosition and GetNextKey.
 */
#include "ix/CWtCache.h"
#include "ix/CWtCookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<WORD> Keys(const CWtCache& cache) {
  std::vector<WORD> keys;
  // GetNextKey moves pos on by reference, and the null it leaves after the last key ends the loop;
  // an empty cache starts at null and gives an empty list.
  for (POSITION pos = cache.GetFirstPosition(); pos;) keys.push_back(cache.GetNextKey(pos));
  return keys;
}

TEST(CWtCache, GrowsFiftySlotsAtATimeInStoringOrder) {
  CWtCache cache;
  std::vector<WORD> stored;
  for (WORD id = 0; id < 51; ++id) {
    // Keys fall from 1000 to 650, so a cache that sorted its keys would fail the order check.
    const WORD key = static_cast<WORD>(1000 - id * 7);
    ASSERT_TRUE(cache.SetValue(key, &id, sizeof id));
    stored.push_back(key);
  }
  EXPECT_EQ(cache.GetCapacity(), 100);
  EXPECT_EQ(cache.GetCount(), 51);
  EXPECT_EQ(Keys(cache), stored);
  cache.RemoveAll();
  EXPECT_EQ(cache.GetCapacity(), 0);
  EXPECT_EQ(cache.GetFirstPosition(), nullptr);
}

TEST(CWtCache, ReplacesValuesInPlace) {
  CWtCache cache;
  ASSERT_TRUE(cache.SetValue(5, "abc", 3));
  ASSERT_TRUE(cache.SetValue(6, "x", 1));
  ASSERT_TRUE(cache.SetValue(5, "longer", 6));
  EXPECT_EQ(Keys(cache), (std::vector<WORD>{5, 6}));
  char dest[8] = {};
  WORD length = 0;
  ASSERT_TRUE(cache.GetValue(5, sizeof dest, dest, &length));
  EXPECT_EQ(std::string(dest, length), "longer");
  // 77 is a marker: a refused read, here 6 bytes into 5, must leave the length untouched.
  length = 77;
  EXPECT_FALSE(cache.GetValue(5, 5, dest, &length));
  EXPECT_EQ(length, 77);
  EXPECT_FALSE(cache.GetValue(9, sizeof dest, dest, &length));
  ASSERT_TRUE(cache.SetValue(6, nullptr, 0));
  ASSERT_TRUE(cache.GetValue(6, 0, nullptr, &length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(cache.FindIndex(6), 1);
  EXPECT_EQ(cache.FindIndex(7), -1);
  EXPECT_EQ(cache.FindOrAdd(7), 2);
}

TEST(CWtCache, IterationOfEmptyOrForeignPositions) {
  CWtCache cache;
  POSITION pos = cache.GetFirstPosition();
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(cache.GetNextKey(pos), 0);
  ASSERT_TRUE(cache.SetValue(3, "v", 1));
  int local = 0;
  pos = reinterpret_cast<POSITION>(&local);
  EXPECT_EQ(cache.GetNextKey(pos), 0);
  EXPECT_EQ(pos, nullptr);
}

TEST(CWtCookies, JoinsPairsAndRefusesWhatDoesNotFit) {
  CWtCookies cookies;
  ASSERT_TRUE(cookies.AddCookie(5, "A"));
  ASSERT_TRUE(cookies.AddCookie(17, "xyz"));
  EXPECT_STREQ(cookies.GetText(), "5=A&17=xyz");
  EXPECT_EQ(cookies.GetLength(), 10u);
  ASSERT_TRUE(cookies.AddCookie(65535, ""));
  EXPECT_STREQ(cookies.GetText(), "5=A&17=xyz&65535=");

  // Fill to 2,047 bytes: "&1=" + value; then a pair reaching the 2,048th byte is refused.
  const std::string fill(2047 - cookies.GetLength() - 3, 'v');
  // 17 bytes are held by now, so fill is 2,027 characters and 17 + 3 + 2,027 gives 2,047.
  ASSERT_TRUE(cookies.AddCookie(1, fill.c_str()));
  EXPECT_EQ(cookies.GetLength(), 2047u);
  const std::string before = cookies.GetText();
  EXPECT_FALSE(cookies.AddCookie(2, "w"));
  EXPECT_EQ(cookies.GetText(), before);

  CWtCookies nearly;
  const std::string big(2044, 'q');
  ASSERT_TRUE(nearly.AddCookie(1, big.c_str()));  // "1=" + 2044 = 2046 bytes
  // The pair &2=x needs 4 more bytes, and 2,046 + 4 passes the limit.
  EXPECT_FALSE(nearly.AddCookie(2, "x"));
  EXPECT_EQ(nearly.GetLength(), 2046u);
  EXPECT_EQ(std::string(nearly.GetText()).size(), 2046u);
}

}  // namespace
