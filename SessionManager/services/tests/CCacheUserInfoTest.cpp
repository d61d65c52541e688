/*
 * Tests how the user's location is looked up, stored and read back. Two local HTTP servers stand
 * in for the lookup services, and their addresses reach the service through the system
 * configuration. LocateByIP writes its result to datacache.json in the temp folder, and the
 * getters follow after a login or ReloadLocation. The tests therefore check the file and the
 * getters separately.
 */
#include "services/CCacheUserInfo.h"

#include "services/tests/ServicesFixture.h"

#include "httpserver/HttpServer.h"

#include <ctime>

namespace {

using namespace servicetest;

class CacheUserInfoTest : public ServiceTest {
 protected:
  // The service was given a pointer to core_, so it goes before the base fixture is taken down.
  ~CacheUserInfoTest() override { svc_.reset(); }

  CCacheUserInfo& Make(const std::string& system = "") {
    // The configuration is set first, so the service finds it from its construction on.
    core_.SetSystem(system);
    svc_ = std::make_unique<CCacheUserInfo>(nullptr, &core_);
    return *svc_;
  }

  std::string Get(LPCSTR lpszKey, int nSize = 64) {
    // The buffer starts with text, so a getter that writes nothing is not mistaken for one that
    // returns an empty value. nSize must not exceed the 64 bytes.
    char szOut[64] = "stale";
    EXPECT_EQ(svc_->GetOpt(lpszKey, szOut, nSize), 1);
    return szOut;
  }

  qor::mobile::ILocalCfg* Cache() {
    return core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  }

  std::string Stored(LPCSTR lpszKey) {
    char szOut[64] = {};
    // Read through a new CCfgJson, not the object LocateByIP wrote to, so this shows what reached
    // the disk.
    CCfgJson file(qor::mobile::CfgType_Json, (std::string(core_.GetTmpPath()) + "datacache.json").c_str(), false, true);
    return file.GetString("Region", lpszKey, szOut, sizeof szOut, -1, false);
  }

  static std::string Urls(const HttpServer& first, const HttpServer& second, const std::string& extra = "") {
    // extra lands inside the IPLocate object behind the last value, so it has to begin with a
    // comma.
    return R"({"IPLocate":{"FirstURL":"http://127.0.0.1:)" + std::to_string(first.port()) +
        R"(","SecondURL":"http://127.0.0.1:)" + std::to_string(second.port()) + "\"" + extra + "}}";
  }

  static HttpServer::Response Body(const std::string& text) {
    HttpServer::Response response;
    response.body = text;
    return response;
  }

  std::unique_ptr<CCacheUserInfo> svc_;
};

TEST_F(CacheUserInfoTest, GettersAreEmptyBeforeAnyLogin) {
  Make();
  for (LPCSTR key : {"Country", "Region", "City", "ISP"}) EXPECT_EQ(Get(key), "") << key;
  EXPECT_EQ(svc_->GetUpdateTime(), 0);
  // Unknown keys go to the base's getter.
  char szOut[8] = {};
  EXPECT_EQ(svc_->GetOpt("Province", szOut, 8), 1);
}

TEST_F(CacheUserInfoTest, LoginReloadsTheCachedLocation) {
  Make();
  cfgtest::WriteFile(std::string(core_.GetTmpPath()) + "datacache.json",
                     R"({"Region":{"country":"CN-LONGER","region":"R","city":"C","isp":"I",)"
                     R"("UpdateTime":"2026-03-04 05:06:07"}})");
  // The login triggers the reload, so the file has to be written before this call.
  session_->CommitLoginSuccess();
  // The stored "CN-LONGER" comes back cut to seven characters.
  EXPECT_EQ(Get("Country"), "CN-LONG");
  EXPECT_EQ(Get("Region"), "R");
  EXPECT_EQ(Get("City"), "C");
  EXPECT_EQ(Get("ISP"), "I");
  // A size of 1 has room for the terminator alone.
  EXPECT_EQ(Get("City", 1), "");
  struct tm parts = {};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026.
  parts.tm_year = 126;
  parts.tm_mon = 2;
  parts.tm_mday = 4;
  parts.tm_hour = 5;
  parts.tm_min = 6;
  parts.tm_sec = 7;
  // With -1 mktime works out daylight saving itself; the stored time is expected to be read as
  // local time.
  parts.tm_isdst = -1;
  EXPECT_EQ(svc_->GetUpdateTime(), mktime(&parts));

  // No text, a month of 13, no date at all and a date without a time: each must give 0 instead of
  // keeping the earlier time.
  for (const std::string bad : {"", "2026-13-04 05:06:07", "yesterday", "2026-03-04"}) {
    SCOPED_TRACE(bad);
    Cache()->SetString("Region", "UpdateTime", bad.c_str(), -1, true);
    svc_->ReloadLocation();
    EXPECT_EQ(svc_->GetUpdateTime(), 0);
  }
}

TEST_F(CacheUserInfoTest, TheFirstServiceFillsTheRegion) {
  HttpServer first;
  HttpServer second;
  first.route("*", Body(R"({"code":0,"data":{"country_id":"CN","region":"GD","city":"SZ","isp":"NET"}})"));
  Make(Urls(first, second));
  EXPECT_TRUE(svc_->LocateByIP(Cache()));
  EXPECT_EQ(Stored("country"), "CN");
  EXPECT_EQ(Stored("region"), "GD");
  EXPECT_EQ(Stored("city"), "SZ");
  EXPECT_EQ(Stored("isp"), "NET");
  EXPECT_EQ(Stored("org"), CCacheUserInfo::kFirstOrg);
  // Nineteen characters is the length of "2026-03-04 05:06:07", the form the reload test reads.
  EXPECT_EQ(Stored("UpdateTime").size(), 19u);
  ASSERT_EQ(first.requests().size(), 1u);
  EXPECT_EQ(first.requests()[0].path, "/service/getIpInfo.php?ip=");
  EXPECT_TRUE(second.requests().empty());
  // The fields follow at the next reload.
  EXPECT_EQ(Get("City"), "");
  svc_->ReloadLocation();
  EXPECT_EQ(Get("City"), "SZ");
}

TEST_F(CacheUserInfoTest, TheSecondServiceAnswersWhenTheFirstCannot) {
  HttpServer first;
  HttpServer second;
  first.route("*", Body("<html>busy</html>"));
  // The answer is UTF-8 while the file is expected to hold two-byte GBK characters: the nine bytes
  // of the province become four once its suffix is dropped. The country is the part of the address
  // before the first bar.
  second.route("*",
               Body("{\"status\":0,\"address\":\"CN|\xe5\xb9\xbf\xe4\xb8\x9c|x\",\"content\":{\"address_detail\":"
                    "{\"province\":\"\xe5\xb9\xbf\xe4\xb8\x9c\xe7\x9c\x81\",\"city\":\"\xe6\xb7\xb1\xe5\x9c\xb3"
                    "\xe5\xb8\x82\"}}}"));
  Make(Urls(first, second, R"(,"SecondKey":"k3y")"));
  EXPECT_TRUE(svc_->LocateByIP(Cache()));
  EXPECT_EQ(Stored("country"), "CN");
  EXPECT_EQ(Stored("region"), "\xb9\xe3\xb6\xab");  // without 省
  EXPECT_EQ(Stored("city"), "\xc9\xee\xdb\xda");  // without 市
  // This answer names no provider, so the field is expected to be empty.
  EXPECT_EQ(Stored("isp"), "");
  EXPECT_EQ(Stored("org"), CCacheUserInfo::kSecondOrg);
  ASSERT_EQ(second.requests().size(), 1u);
  EXPECT_EQ(second.requests()[0].path, "/location/ip?ak=k3y&ip=");
}

TEST_F(CacheUserInfoTest, UnusableAnswersLeaveTheFileAlone) {
  HttpServer first;
  HttpServer second;
  first.route("*", Body(""));
  // The status is not 0, so the address beside it must not be stored.
  second.route("*", Body(R"({"status":2,"address":"XX"})"));
  Make(Urls(first, second));
  EXPECT_FALSE(svc_->LocateByIP(Cache()));
  EXPECT_EQ(Stored("country"), "");
  ASSERT_EQ(second.requests().size(), 1u);
  // The configuration gave no "SecondKey", so the request carries the built-in one.
  EXPECT_EQ(second.requests()[0].path, std::string("/location/ip?ak=") + CCacheUserInfo::kDefaultSecondKey + "&ip=");
  // Without addresses no service is asked.
  Make();
  EXPECT_FALSE(svc_->LocateByIP(Cache()));
  // Still the one request from the first half of the test.
  EXPECT_EQ(first.requests().size(), 1u);
}

}  // namespace
