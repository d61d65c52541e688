#pragma once
// The fixture of the utility-service tests: a core double with a system configuration of the
// test's own ("syscfg.json" in a temporary home), real main-thread timers on the session
// manager's clock, and one client with its session.

#include "appcore/CCfgJson.h"
#include "appcore/CCoreTimers.h"
#include "appcore/LocalAnswerIX.h"
#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeJob.h"
#include "testdoubles/FakeSession.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace servicetest {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

class ServiceCore : public qor::mobile::test::FakeAppCore {
 public:
  explicit ServiceCore(const std::string& root) : FakeAppCore(root), timers([this] { return sessionManager.Now(); }) {
    sessionManager.AddPumpTask([this] { timers.RunMainThreadTimers(); });
  }
  qor::mobile::ILocalCfg* GetSystemCfg() override { return systemCfg.get(); }
  int SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread) override {
    return timers.SetTimer(nSeconds, pITimer, bMainThread);
  }
  void KillTimer(int nTimerID) override {
    if (nTimerID != 0) killed.push_back(nTimerID);
    timers.KillTimer(nTimerID);
  }
  // The system configuration from a JSON text ("" for none).
  void SetSystem(const std::string& json) {
    systemCfg.reset();
    if (json.empty()) return;
    const std::string path = std::string(GetHomePath()) + "syscfg.json";
    cfgtest::WriteFile(path, json);
    systemCfg = std::make_unique<CCfgJson>(qor::mobile::CfgType_Json, path.c_str(), false, true);
  }

  CCoreTimers timers;
  std::unique_ptr<CCfgJson> systemCfg;
  std::vector<int> killed;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    client_ = core_.CreateMBClient(16, "HQSession");
    client_->SetUserInfo("qorid", "user", "code", 0);
    session_ = core_.sessionManager.Session("HQSession");
  }
  ~ServiceTest() override { SetLocalAnswerIXWriter(nullptr); }

  // A job of the class created on the session and answered with the error.
  FakeJob* FailedJob(const std::string& className, const std::string& errInfo, int nErrType, FakeSession* pSession,
                     const std::string& name = "") {
    auto* pJob = static_cast<FakeJob*>(pSession->CreateJob(className.c_str(), 0, 5));
    if (!name.empty()) pJob->Set("Name", name.c_str());
    pJob->Set("ErrInfo", errInfo.c_str());
    pSession->Answer(pJob, nErrType, "");
    pJob->Release();
    return pJob;
  }

  // Names of the jobs the application received on the session, from the index on.
  static std::vector<std::string> Delivered(FakeSession* pSession, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < pSession->queued.size(); ++i) {
      const auto* pJob = static_cast<FakeJob*>(pSession->queued[i].pIJob);
      out.push_back(pJob->name.empty() ? pJob->className + ":" + pJob->errInfo : pJob->name + ":" + pJob->errInfo);
    }
    return out;
  }

  platform::test::TempDir dir_{"services"};
  ServiceCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
};

}  // namespace servicetest
