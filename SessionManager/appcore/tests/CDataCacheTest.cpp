#include "appcore/CDataCache.h"

#include "appcore/CppSQLite3DB.h"
#include "appcore/tests/DataCacheFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace cachetest;

TEST_F(DataCacheTest, IsSwitchedOnOnlyByUserNewCacheOne) {
  struct Case {
    const char* lpszPublic;
    bool bOn;
  };
  const Case cases[] = {
      {"UserNewCache=1\r\n", true},
      {"UserNewCache=2\r\n", false},
      {"UserCache=1\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszPublic);
    FakeSession& s = Session();
    CDataCache& cache = Make(c.lpszPublic);
    EXPECT_EQ(cache.IsCacheOn(), c.bOn);
    EXPECT_EQ(s.HasHook(&cache), c.bOn);
    // Switched off, the cache leaves quote requests alone, but still keeps key data.
    FakeJob* pJob = Quote(s);
    s.Execute(pJob);
    s.Answer(pJob, 0, "answer");
    char sz[16] = {};
    uint32_t nLen = sizeof sz;
    EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600000,1,0", sz, &nLen), c.bOn ? 0 : 1);
    EXPECT_EQ(cache.SetOpt("SetKeyDataCache", "k", "1", "kept"), 0);
    char szKey[8] = {};
    EXPECT_EQ(cache.GetOpt("GetKeyDataCache", "k", "1", szKey, 7), 1);
    EXPECT_STREQ(szKey, "kept");
    cache_.reset();
    EXPECT_TRUE(s.Hooks().empty());
    std::remove((std::string(core_.GetTmpPath()) + "CacheData.db").c_str());
  }
}

TEST_F(DataCacheTest, ReadsAverageUseTimeAndNeedCache) {
  struct Case {
    const char* lpszSections;
    UINT nAverage;
  };
  const Case cases[] = {
      {"", 300},
      {"[HQ/ShortLink]\r\nAverageUseTime=0\r\n", 300},
      {"[HQ/ShortLink]\r\nAverageUseTime=120\r\n", 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Make("UserNewCache=1\r\n", c.lpszSections).GetAverageUseTime(), c.nAverage) << c.lpszSections;
    cache_.reset();
  }
  int64_t n = 0;
  CDataCache& cache = Make("UserNewCache=1\r\nNeedCache=4650,8000;HQ.*,3000;;4651,1\r\n");
  ASSERT_TRUE(cache.Lifetimes().Find("4650", n));
  EXPECT_EQ(n, 8000);
  ASSERT_TRUE(cache.Lifetimes().Find("HQ.*", n));
  EXPECT_EQ(n, 3000);
  // Items after an empty one are not read.
  ASSERT_TRUE(cache.Lifetimes().Find("4651", n));
  EXPECT_EQ(n, 4000);
}

TEST_F(DataCacheTest, IsRegisteredAndMadeByTheCoreForAnyOwner) {
  EXPECT_STREQ(CDataCache::kInfo.lpszClassName, "CDataCache");
  EXPECT_STREQ(CDataCache::kInfo.lpszServiceName, "DataCache");
  const std::string path = (dir_.path() / "sys.ini").string();
  cfgtest::WriteFile(path, "[Public]\r\nUserNewCache=1\r\n");
  core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
  RegisterMaintainSvr();
  core_.GetDataModel()->RegisterDataService(&CDataCache::kInfo);
  FakeSession& s = Session();
  auto* pCache = dynamic_cast<CDataCache*>(core_.GetDataService(nullptr, "DataCache"));
  ASSERT_NE(pCache, nullptr);
  EXPECT_EQ(pCache->GetOwner(), nullptr);
  EXPECT_TRUE(s.HasHook(pCache));
  EXPECT_EQ(pCache->GetHookType(), qor::mobile::HookType_Cache);
  // ClearCache of the core reaches it through its option.
  ASSERT_EQ(pCache->SetOpt("SetKeyDataCache", "k", "1", "v"), 0);
  EXPECT_EQ(pCache->SetOpt("ClearCache"), 0);
  char sz[4] = {};
  pCache->GetOpt("GetKeyDataCache", "k", "1", sz, 3);
  EXPECT_STREQ(sz, "");
}

TEST_F(DataCacheTest, AnswersItsOptions) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  FakeJob* pJob = Quote(s);
  s.Execute(pJob);
  s.Answer(pJob, 0, "0123456789A");
  // The stored answer is 11 bytes: a 10-byte buffer is too small and nothing changes.
  char sz[16] = {};
  uint32_t nLen = 10;
  EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600000,1,0", sz, &nLen), 1);
  EXPECT_EQ(nLen, 10u);
  EXPECT_STREQ(sz, "");
  nLen = 11;
  EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600000,1,0", sz, &nLen), 0);
  EXPECT_EQ(nLen, 11u);
  EXPECT_EQ(std::string(sz, nLen), "0123456789A");
  EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600001,1,0", sz, &nLen), 1);

  // Key data: the second set wins; a read copies at most the given size, no terminator.
  EXPECT_EQ(cache.SetOpt("SetKeyDataCache", "key", "2", "first"), 0);
  EXPECT_EQ(cache.SetOpt("SetKeyDataCache", "key", "2", "second"), 0);
  char szKey[8];
  std::memset(szKey, '#', sizeof szKey);
  EXPECT_EQ(cache.GetOpt("GetKeyDataCache", "key", "2", szKey, 3), 1);
  EXPECT_EQ(std::string(szKey, 4), "sec#");
  EXPECT_EQ(cache.GetOpt("GetKeyDataCache", "missing", "2", szKey, 8), 1);
  EXPECT_EQ(std::string(szKey, 4), "sec#");

  // Unknown keys, and the stock notices of the maintenance service, answer 0 and do nothing.
  EXPECT_EQ(cache.SetOpt("OneStockStart", "600000", 1, 0, ""), 0);
  EXPECT_EQ(cache.SetOpt("OneStockEnd", "600000", 1), 0);
  EXPECT_EQ(cache.GetOpt("NoSuchKey"), 0);
  EXPECT_EQ(cache.Execute(0, nullptr, 0), 0);

  // ClearCache empties the stored answers.
  EXPECT_EQ(cache.SetOpt("ClearCache"), 0);
  nLen = sizeof sz;
  EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600000,1,0", sz, &nLen), 1);
}

TEST_F(DataCacheTest, BatchNumbersFollowTheClock) {
  CDataCache& cache = Make();
  int n = 0;
  // The first call more than a second after construction begins batch 2.
  nNow_ += 1001;
  ASSERT_EQ(cache.GetOpt("GetBatchID", &n), 0);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 10; ++i) {
    nNow_ += 150;
    cache.GetOpt("GetBatchID", &n);
    EXPECT_EQ(n, 2) << i;
  }
  nNow_ += 150;
  cache.GetOpt("GetBatchID", &n);
  EXPECT_EQ(n, 3);  // the twelfth call
  nNow_ += 1200;
  cache.GetOpt("GetBatchID", &n);
  EXPECT_EQ(n, 4);
  nNow_ += 300;
  EXPECT_EQ(cache.NextBatchID(), 4);  // within the first second of the batch
  nNow_ += 1200;  // 1500 ms after the start, 300 after the last call
  EXPECT_EQ(cache.NextBatchID(), 5);
}

TEST_F(DataCacheTest, WorksWithoutTheMaintenanceServiceAndFindsItLater) {
  withMaintain_ = false;
  CDataCache& cache = Make();
  FakeSession& s = Session();
  // Without the service no request is a hidden-page request: it goes out in weak mode.
  ASSERT_EQ(cache.GetWeakNetwork(), 1);
  FakeJob* pFirst = Quote(s, "600100");
  EXPECT_EQ(s.Execute(pFirst), 0);
  EXPECT_TRUE(Sent(s, pFirst));
  RegisterMaintainSvr();
  FakeMaintainSvr::kept.insert("600200,1");
  FakeJob* pHidden = Quote(s, "600200");
  s.Execute(pHidden);
  EXPECT_FALSE(Sent(s, pHidden));
  EXPECT_EQ(pHidden->errCode, 200002);
}

TEST_F(DataCacheTest, TheModeFollowsTheConfigurationAndTheQuoteLogin) {
  CDataCache& cache = Make();
  FakeSession& quote = Session("hqsession");
  FakeSession& other = Session("TradeSession");
  EXPECT_EQ(cache.GetWeakNetwork(), 1);
  other.CommitLoginSuccess();
  EXPECT_EQ(cache.GetWeakNetwork(), 1);
  quote.CommitLoginSuccess();  // the name is compared without regard to case
  EXPECT_EQ(cache.GetWeakNetwork(), 0);
  SetMode("1");
  EXPECT_EQ(cache.GetWeakNetwork(), 1);
  core_.GetMemCacheCfg()->SetString("Network", "Other", "0", -1, false);
  core_.GetMemCacheCfg()->SetString("Net", "WeakNetwork", "0", -1, false);
  EXPECT_EQ(cache.GetWeakNetwork(), 1);
  SetMode("0");
  EXPECT_EQ(cache.GetWeakNetwork(), 0);
  // Gone, the cache hears nothing more.
  cache_.reset();
  SetMode("1");
}

}  // namespace
