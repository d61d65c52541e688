/*
 * Lets a user-data service run against doubles and keeps what it did for the test to read.
 * UserDataCore hands out the configuration, device name and timers, and its timers share the
 * session manager's clock and fire from its pump, so time passes only as the session manager moves
 * it. AddCloud registers FakeCloudSvc under the name the services look up; Cloud() then returns
 * that double, whose recorded calls can be compared as text.
 */
#pragma once
// The fixture of the user-data service tests: a core double with a system configuration,
// device name, QSID and main-thread timers of the test's own, a fake cloud service that
// records what the services tell it, and GBK texts written as UTF-8 in the tests.

#include "appcore/CCfgINI.h"
#include "appcore/CDataServiceBase.h"
#include "appcore/CCoreTimers.h"
#include "appcore/TextHelpers.h"
#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeSession.h"
#include "testsupport/TempDir.h"

#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace userdatatest {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

// The services report their notices in GBK, so expected texts must be converted before they are
// compared.
inline std::string Gbk(const std::string& utf8) { return StrUtf8ToGbk(utf8); }

// Records every option given to "CloudSvc" as "key:arg1,arg2,..." (texts and ints).
class FakeCloudSvc : public CDataServiceBase {
 public:
  FakeCloudSvc(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore)
      : CDataServiceBase(pIOwner, pICore, "CloudSvc", 0) {}
  static qor::mobile::IDataService* Create(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new FakeCloudSvc(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo& Info() {
    static const qor::mobile::DataServiceClassInfo info = {"CCloudSvc", "CloudSvc", sizeof(FakeCloudSvc), 1,
                                                           &FakeCloudSvc::Create};
    return info;
  }
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &Info(); }
  // Each key has its own argument list, which has to be read in the caller's order and types,
  // because a mismatch is undefined behaviour. A key without a branch must pass a single text.
  // PutSyncDataKey with "zoz", 1 and "v7" is stored as "PutSyncDataKey:zoz,1,v7".
  int SetOptV(LPCSTR lpszKey, va_list args) override {
    const std::string key = lpszKey;
    std::string record = key + ":";
    if (key == "SetPriInfo") {
      record += va_arg(args, LPCSTR);
      record += "," + std::to_string(va_arg(args, int));
      record += "," + std::to_string(va_arg(args, int));
      record += std::string(",") + va_arg(args, LPCSTR);
    } else if (key == "AddSyncTask") {
      record += va_arg(args, LPCSTR);
      record += "," + std::to_string(va_arg(args, int));
    } else if (key == "PutSyncDataKey") {
      record += va_arg(args, LPCSTR);
      record += "," + std::to_string(va_arg(args, int));
      record += std::string(",") + va_arg(args, LPCSTR);
    } else if (key == "SetSyncDataKey") {
      record += va_arg(args, LPCSTR);
      record += "," + std::to_string(va_arg(args, int));
    } else {
      record += va_arg(args, LPCSTR);
    }
    calls.push_back(record);
    return 0;
  }
  // Other keys also return 0 but leave the caller's variable as it was.
  int GetOptV(LPCSTR lpszKey, va_list args) override {
    if (std::string(lpszKey) == "AutoSyncPriData") *va_arg(args, int*) = autoSync;
    return 0;
  }
  // The colon belongs to the match, so a key that merely begins another key does not pick up its
  // calls. The results hold the arguments alone.
  std::vector<std::string> Calls(const std::string& key) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind(key + ":", 0) == 0) out.push_back(c.substr(key.size() + 1));
    return out;
  }

  std::vector<std::string> calls;
  int autoSync = 0;
};

class UserDataCore : public qor::mobile::test::FakeAppCore {
 public:
  // The base class owns sessionManager and is built first, so the clock is there when timers is
  // set up. SetSystem("") makes sure that GetSystemCfg has a configuration from the start.
  explicit UserDataCore(const std::string& root) : FakeAppCore(root), timers([this] { return sessionManager.Now(); }) {
    SetSystem("");
    sessionManager.AddPumpTask([this] { timers.RunMainThreadTimers(); });
  }
  qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
  LPCSTR GetDeviceName() override { return deviceName.c_str(); }
  int GetQSID() override { return qsid; }
  int SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread) override {
    if (beforeRunnerCall) beforeRunnerCall();
    const int id = timers.SetTimer(nSeconds, pITimer, bMainThread);
    // Entries stay after a timer is killed, so a test can still ask which interval an id was
    // given.
    intervals[id] = nSeconds;
    return id;
  }
  void KillTimer(int nTimerID) override {
    if (beforeRunnerCall) beforeRunnerCall();
    // Killing id 0 is passed on to the runner but not recorded, so killed lists only real timers.
    if (nTimerID != 0) killed.push_back(nTimerID);
    timers.KillTimer(nTimerID);
  }
  // The [Public] section of the system configuration, as INI lines.
  void SetSystem(const std::string& lines) {
    const std::string path = std::string(appInfo.GetSysCfgPath()) + "sys.ini";
    cfgtest::WriteFile(path, "[Public]\r\n" + lines);
    // The former configuration is destroyed here, so a pointer obtained earlier from GetSystemCfg
    // must not be used afterwards.
    cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
  }
  void AddCloud() { GetDataModel()->RegisterDataService(&FakeCloudSvc::Info()); }
  // Gives null if the service found under that name is not the double.
  FakeCloudSvc* Cloud() { return dynamic_cast<FakeCloudSvc*>(GetDataService(nullptr, "CloudSvc")); }
  // Callers append file names directly, so the path has to end with a separator.
  std::string UserRoot() { return appInfo.GetUserRootPath(); }

  // Called as SetTimer and KillTimer begin, before the timer runner is asked.
  std::function<void()> beforeRunnerCall;
  CCoreTimers timers;
  std::unique_ptr<CCfgINI> cfg;
  std::string deviceName = "DeviceName_IMAC";
  int qsid = 0;
  std::map<int, int> intervals;
  std::vector<int> killed;
};

}  // namespace userdatatest
