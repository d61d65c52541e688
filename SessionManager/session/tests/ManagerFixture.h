#pragma once
// A session manager over the scripted engine and session doubles, with a core double whose
// network status a test sets, under a temporary home; the module log is written there at
// INFO so tests can read what the manager logged.

#include "session/CQORSSManager.h"

#include "ManagedSessionDouble.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/ScriptedEngine.h"
#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "appcore/XLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

namespace sessiontest {

// The core double with a network status.
class NetworkAppCore : public qor::mobile::test::FakeAppCore {
 public:
  using FakeAppCore::FakeAppCore;
  int GetOpt(LPCSTR lpszKey, ...) override {
    if (!lpszKey || std::strcmp(lpszKey, "GetNetworkStatus") != 0) return 0;
    va_list args;
    va_start(args, lpszKey);
    int* pnType = va_arg(args, int*);
    LPSTR lpszName = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    va_end(args);
    if (pnType) *pnType = netType;
    if (lpszName && nSize > 0) {
      std::strncpy(lpszName, netName.c_str(), static_cast<size_t>(nSize) - 1);
      lpszName[nSize - 1] = '\0';
    }
    return 0;
  }
  int netType = 1;
  std::string netName;
};

class ManagerFixture : public ::testing::Test {
 protected:
  ManagerFixture() { InitModuleLog(XLOG_INFO, dir_.path().c_str(), "DataModule.log", false, 0); }
  ~ManagerFixture() override {
    manager_.reset();
    InitModuleLog(XLOG_ERR, "", "", false, 0);
  }

  CQORSSManager::EngineMaker EngineMaker() {
    return [this](LPCSTR, int, LPCSTR) -> qor::zediv::IEngine* { return refuseConfig_ ? nullptr : &engine_; };
  }
  void MakeManager() {
    manager_ = std::make_unique<CQORSSManager>(&core_, ManagedSessionDouble::Maker(log_), EngineMaker(),
                                               [this] { return now_; });
  }
  void StartManager() {
    MakeManager();
    ASSERT_EQ(manager_->Init("<DUZodava/>"), 0);
  }
  ManagedSessionDouble* Create(const char* lpszName, bool bAddHooks = true) {
    return static_cast<ManagedSessionDouble*>(manager_->CreateSession(lpszName, bAddHooks));
  }
  std::string ModuleLog() { return platform::test::readFile(dir_.path() / "DataModule.log"); }
  std::string DataCacheText() { return platform::test::readFile(std::string(core_.GetTmpPath()) + "datacache.json"); }

  platform::test::TempDir dir_{"sessionmgr"};
  NetworkAppCore core_{dir_.path().string()};
  qor::mobile::test::ScriptedEngine engine_;
  std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
  bool refuseConfig_ = false;
  INT64 now_ = 1700000000;
  std::unique_ptr<CQORSSManager> manager_;
};

}  // namespace sessiontest
