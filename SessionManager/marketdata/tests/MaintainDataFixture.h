#pragma once
// The fixture of the maintained-stock tests: a core double with real main-thread timers on
// the session manager's clock and a system configuration of the test's own, an owner double
// that records notices and tags and serves two sessions, and a stock made under a mode.

#include "appcore/CCfgINI.h"
#include "appcore/CCoreTimers.h"
#include "marketdata/CMaintainData.h"
#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeSession.h"
#include "testdoubles/HQByteBuilders.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace maintaintest {

using hqbytes::Bytes;
using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

// The core double with real main-thread timers on the session manager's clock and a system
// configuration of the test's own.
class TimerCore : public qor::mobile::test::FakeAppCore {
 public:
  explicit TimerCore(const std::string& root) : FakeAppCore(root), timers([this] { return sessionManager.Now(); }) {
    sessionManager.AddPumpTask([this] { timers.RunMainThreadTimers(); });
  }
  qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
  int SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread) override {
    if (beforeRunnerCall) beforeRunnerCall();
    const int id = timers.SetTimer(nSeconds, pITimer, bMainThread);
    intervals[id] = nSeconds;
    return id;
  }
  void KillTimer(int nTimerID) override {
    if (beforeRunnerCall) beforeRunnerCall();
    if (nTimerID != 0) killed.push_back(nTimerID);
    timers.KillTimer(nTimerID);
  }

  // Called as SetTimer and KillTimer begin, before the timer runner is asked.
  std::function<void()> beforeRunnerCall;
  CCoreTimers timers;
  std::unique_ptr<CCfgINI> cfg;
  std::map<int, int> intervals;
  std::vector<int> killed;
};

class FakeOwner : public qor::mobile::IMaintainDataOwner {
 public:
  explicit FakeOwner(TimerCore& core) : core_(core) {}
  int GetServerType() override { return serverType; }
  qor::mobile::ISession* GetClientSession() override { return &client; }
  qor::mobile::ISession* GetOwnSession() override { return &own; }
  void SetJobTag(qor::zediv::IJob*, LPCSTR lpszTag) override { tags.push_back(lpszTag); }
  bool IsCloudLevel2Stock(int, int, LPCSTR) override { return cloud; }
  void NotifyHQData(LPCSTR lpszOperType, LPCSTR lpszCode, int nSetCode, LPCSTR) override {
    notices.push_back(std::string(lpszOperType) + ":" + lpszCode + "," + std::to_string(nSetCode));
  }
  INT64 Now() override { return core_.sessionManager.Now(); }
  int GetClockOffset() override { return clockOffset; }

  int serverType = 0;
  int clockOffset = 0;
  bool cloud = false;
  FakeSession client{"client", nullptr};
  FakeSession own{"own", nullptr};
  std::vector<std::string> tags;
  std::vector<std::string> notices;

 private:
  TimerCore& core_;
};

inline const BYTE* Ptr(const Bytes& b) { return b.data(); }

inline int Len(const Bytes& b) { return static_cast<int>(b.size()); }

class MaintainDataTest : public ::testing::Test {
 protected:
  MaintainDataTest() { core_.sessionManager.SetNow(1'765'000'000); }
  ~MaintainDataTest() override {
    if (data_) data_->Release();
  }

  // A stock under the configured mode ("" leaves the key out).
  CMaintainData& Make(const std::string& mode, LPCSTR code = "600000", int market = 1) {
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, mode.empty() ? "[HQ]\r\n" : "[HQ]\r\nHQMaintainMode=" + mode + "\r\n");
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    data_ = new CMaintainData(&owner_, &core_, code, market);
    data_->AddRef();
    return *data_;
  }

  // The jobs sent on a session, as "ReqNo" or the IX name.
  static std::vector<int> ReqNos(const FakeSession& s, size_t from = 0) {
    std::vector<int> out;
    for (size_t i = from; i < s.executed.size(); ++i) out.push_back(s.executed[i]->reqNo);
    return out;
  }

  void Pump(int seconds) {
    for (int i = 0; i < seconds; ++i) core_.sessionManager.PumpSecond();
  }

  // The first quote answer, as the service hands it over.
  void TakeQuote(CMaintainData& d) {
    const Bytes quote = hqbytes::QuoteAnswerBytes({});
    d.GetNewHq(hqbytes::QuoteRequestBytes(1, "600000"), Ptr(quote), Len(quote), 4650);
  }

  platform::test::TempDir dir_{"maintaindata"};
  TimerCore core_{dir_.path().string()};
  FakeOwner owner_{core_};
  CMaintainData* data_ = nullptr;
};

}  // namespace maintaintest
