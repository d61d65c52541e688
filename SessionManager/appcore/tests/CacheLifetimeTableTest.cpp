#include "appcore/CacheLifetimeTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CacheLifetimeTableTest, BuiltInTableAndNeedCacheItems) {
  CacheLifetimeTable table;
  table.ApplyNeedCache("4650,8000;HQ.*,3000;;4630,1");
  struct Case {
    const char* lpszFuncKey;
    bool bRedirect;
    bool bCacheable;
    int64_t nLifetime;
  };
  const Case cases[] = {
      {"4650", true, true, 8000},  // replaced by the configuration
      {"4630", true, true, 600000},  // after the empty item: ignored
      {"4651", true, true, 4000},         {"4670", true, true, 30000},
      {"4680", true, false, 2000},  // no entry: redirect pattern 2000
      {"HQ:GetX", false, true, 3000},  // named query under a configured prefix
      {"HQ:GetX:Sub", false, true, 3000}, {"TQL:Other", false, false, 2000},
      {":Odd", false, false, 2000},  // a dot first: the prefix pattern ".*" is not a candidate
      {"", false, false, 2000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.IsCacheFunc(c.lpszFuncKey), c.bCacheable) << c.lpszFuncKey;
    EXPECT_EQ(table.LifetimeOf(c.lpszFuncKey, c.bRedirect), c.nLifetime) << c.lpszFuncKey;
  }
  EXPECT_EQ(CacheLifetimeTable::ConvertedKey("HQ:Get:X"), "HQ.Get.X");
  EXPECT_EQ(CacheLifetimeTable::PrefixPattern("HQ:Get:X"), "HQ.*");
  EXPECT_EQ(CacheLifetimeTable::PrefixPattern("4650"), ".*");
}

TEST(CacheLifetimeTableTest, ZeroLifetimesFallBackAndLongItemsAreCut) {
  CacheLifetimeTable table;
  table.ApplyNeedCache("4632,0;" + std::string(100, 'k') + ",7");
  EXPECT_TRUE(table.IsCacheFunc("4632"));
  EXPECT_EQ(table.LifetimeOf("4632", true), 2000);
  int64_t nLifetime = -1;
  EXPECT_FALSE(table.Find(std::string(100, 'k'), nLifetime));  // the item was cut to 63 characters
  EXPECT_TRUE(table.Find(std::string(63, 'k'), nLifetime));
  EXPECT_EQ(nLifetime, 0);
}

}  // namespace
