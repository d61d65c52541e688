#pragma once
// The fixture of the request-cache tests: a core double with a system configuration of the
// test's own (below a folder whose name holds an apostrophe), a quote maintenance double
// that says which stocks are kept and which are on the current page, a quote session, a
// millisecond clock the test moves, and quote requests built byte by byte.

#include "appcore/CCfgINI.h"
#include "appcore/CDataCache.h"
#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeSession.h"
#include "testdoubles/HQByteBuilders.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cachetest {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

class CacheCore : public qor::mobile::test::FakeAppCore {
 public:
  using FakeAppCore::FakeAppCore;
  qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
  std::unique_ptr<CCfgINI> cfg;
};

// "HQDataMaintainSvr": a stock text ("code,market") is kept when in |kept| and shown when in
// |shown|; both answer 0 for yes.
class FakeMaintainSvr : public CDataServiceBase {
 public:
  FakeMaintainSvr(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore)
      : CDataServiceBase(pIOwner, pICore, "HQDataMaintainSvr", 1) {}
  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new FakeMaintainSvr(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }
  int GetOptV(LPCSTR lpszKey, va_list args) override {
    const std::string key = lpszKey;
    const std::string stock = va_arg(args, LPCSTR);
    if (key == "IfSubscribeStock") return kept.count(stock) ? 0 : 1;
    if (key == "IfCurPageStock") return shown.count(stock) ? 0 : 1;
    return 1;
  }
  static inline std::set<std::string> kept;
  static inline std::set<std::string> shown;
};

inline const qor::mobile::DataServiceClassInfo FakeMaintainSvr::kInfo = {
    "CFakeMaintainSvr", "HQDataMaintainSvr", sizeof(FakeMaintainSvr), 1, &FakeMaintainSvr::Create};

// A 4651 request for one stock: function, masks, count 1 at 22, market at 24, code at 26.
inline hqbytes::Bytes MaskedRequestBytes(uint16_t market, const std::string& code, uint32_t mask1 = 0x1F) {
  hqbytes::Bytes b(48, 0);
  hqbytes::PutU16(b, 0, 4651);
  hqbytes::PutU32(b, 2, mask1);
  hqbytes::PutU16(b, 22, 1);
  hqbytes::PutU16(b, 24, market);
  hqbytes::PutText(b, 26, code, 22);
  return b;
}

class DataCacheTest : public ::testing::Test {
 protected:
  DataCacheTest() {
    FakeMaintainSvr::kept.clear();
    FakeMaintainSvr::shown.clear();
    nLiveJobs_ = FakeJob::LiveCount();
  }
  ~DataCacheTest() override {
    cache_.reset();
    for (FakeJob* pJob : jobs_) pJob->Release();
  }

  // The maintenance double joins the core's services before the cache looks it up.
  void RegisterMaintainSvr() { core_.GetDataModel()->RegisterDataService(&FakeMaintainSvr::kInfo); }

  // The cache over a system configuration of "[Public]" lines and further sections.
  CDataCache& Make(const std::string& publicLines = "UserNewCache=1\r\n", const std::string& sections = "") {
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, "[Public]\r\n" + publicLines + sections);
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    if (withMaintain_) RegisterMaintainSvr();
    cache_ = std::make_unique<CDataCache>(&core_, [this] { return nNow_; });
    return *cache_;
  }

  // The quote session; the cache hooks every session of the core.
  FakeSession& Session(const std::string& name = "HQSession") {
    core_.sessionManager.CreateSession(name.c_str(), true);
    return *core_.sessionManager.Session(name);
  }

  FakeJob* Job(FakeSession& s, const std::string& cls, int nReqNo, const hqbytes::Bytes& body, int nTarget = 0) {
    auto* pJob = static_cast<FakeJob*>(s.CreateJob(cls.c_str(), 0, 0));
    pJob->reqNo = nReqNo;
    pJob->target = nTarget;
    pJob->body.assign(body.begin(), body.end());
    jobs_.push_back(pJob);
    return pJob;
  }
  FakeJob* Quote(FakeSession& s, const std::string& code = "600000", int nMarket = 1) {
    return Job(s, "CTAJob_Redirect", 4650, hqbytes::QuoteRequestBytes(static_cast<uint16_t>(nMarket), code));
  }

  // Whether the session sent the job (it passed every hook).
  static bool Sent(FakeSession& s, FakeJob* pJob) {
    for (FakeJob* p : s.executed)
      if (p == pJob) return true;
    return false;
  }
  // The answers delivered to the job's owner, in order.
  static std::vector<FakeJob*> Delivered(FakeSession& s) {
    std::vector<FakeJob*> out;
    for (const auto& e : s.queued) out.push_back(static_cast<FakeJob*>(e.pIJob));
    return out;
  }

  // Sends a quote request and answers it with |answer|; the session must let it out.
  void Seed(FakeSession& s, const std::string& answer, const std::string& code = "600000") {
    FakeJob* pJob = Quote(s, code);
    s.Execute(pJob);
    ASSERT_TRUE(Sent(s, pJob));
    s.Answer(pJob, 0, answer);
  }

  void SetMode(const char* lpszWeak) {
    core_.GetMemCacheCfg()->SetString("Network", "WeakNetwork", lpszWeak, -1, false);
  }

  int LiveJobsNow() const { return FakeJob::LiveCount() - nLiveJobs_; }

  platform::test::TempDir dir_{"data'cache"};
  CacheCore core_{dir_.path().string()};
  INT64 nNow_ = 1'765'000'000'000;
  bool withMaintain_ = true;
  std::unique_ptr<CDataCache> cache_;
  std::vector<FakeJob*> jobs_;  // the test's own references

 private:
  int nLiveJobs_ = 0;
};

}  // namespace cachetest
