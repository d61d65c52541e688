#pragma once
// A core double for the tests of the data model, the client objects and the services: the
// real CDataModel and CMBClient over a FakeSessionManager and a FakeAppInfo, the client
// list (holding each client until Uninit) and the current user, the process-wide sequence counter (ExecCmd 2) and an
// engine configuration a test hands over. Timers,
// default hosts and the system configuration are not served.

#include "appcore/CDataModel.h"
#include "appcore/IAppCore.h"
#include "testdoubles/FakeAppInfo.h"
#include "testdoubles/FakeSessionManager.h"

#include <memory>
#include <string>
#include <vector>

namespace qor::mobile::test {

class FakeAppCore : public IAppCore {
 public:
  explicit FakeAppCore(const std::string& root);
  ~FakeAppCore() override;

  int SetOpt(LPCSTR, ...) override { return 0; }
  int GetOpt(LPCSTR, ...) override { return 0; }
  int Init(IAppInfo*) override { return 0; }
  // Destroys the data model (the services, then the clients they held) and the sessions.
  void Uninit() override;
  LPCSTR GetHomePath() override { return appInfo.GetAppHomePath(); }
  LPCSTR GetUserPath() override { return userPath_.c_str(); }
  LPCSTR GetHQCfgPath() override { return appInfo.GetAppHomePath(); }
  LPCSTR GetSystemFilePath() override { return appInfo.GetAppHomePath(); }
  LPCSTR GetTmpPath() override { return appInfo.GetTmpPath(); }
  LPCSTR GetAppPath() override { return appInfo.GetAppPath(); }
  LPCSTR GetLogPath() override { return appInfo.GetLogPath(); }
  IAppInfo* GetAppInfo() override { return &appInfo; }
  ILocalCfg* GetSystemCfg() override { return nullptr; }
  ILocalCfg* GetZedivCfg() override { return zedivCfg; }
  ILocalCfg* GetMemCacheCfg() override;
  ILocalCfg* CreateLocalCfg(LPCSTR lpszName, int nKind, LPCSTR lpszBaseDir, bool bNoSave) override;
  void ReleaseLocalCfg(LPCSTR lpszName, LPCSTR lpszBaseDir) override;
  LPCSTR GetAppTitle() override { return ""; }
  LPCSTR GetAppName() override { return ""; }
  LPCSTR GetDeviceName() override { return ""; }
  int GetQSID() override { return 0; }
  void AddEventHook(IEventHook* pIHook) override { sessionManager.AddEventHook(pIHook); }
  void RemoveEventHook(IEventHook* pIHook) override { sessionManager.RemoveEventHook(pIHook); }
  void AddClientEventHook(IEventHook* pIHook, IMBClient* pIClient) override;
  void RemoveClientEventHook(IEventHook* pIHook, IMBClient* pIClient) override;
  void AddCfgHook(ICfgHook* pIHook) override;
  void RemoveCfgHook(ICfgHook* pIHook) override;
  IDataService* GetDataService(IMBClient* pIOwner, LPCSTR lpszName) override;
  IDataService* GetSessionDataService(ISession* pISession, LPCSTR lpszName) override;
  IMBClient* CreateMBClient(int nClientType, LPCSTR lpszSessionName) override;
  void RemoveMBClient(LPCSTR lpszSessionName) override;
  IMBClient* FindMBClientByName(LPCSTR lpszUserName) override;
  IMBClient* FindMBClientByQORID(LPCSTR lpszQORID) override;
  IMBClient* FindMBClientBySession(ISession* pISession) override;
  IMBClient* FindMBClientBySessionName(LPCSTR lpszSessionName) override;
  int GetMBClients(IMBClient** ppClients, int nCapacity) override;
  void SetQORID(LPCSTR lpszQORID) override { qorid_ = lpszQORID ? lpszQORID : ""; }
  LPCSTR GetQORID() override { return qorid_.c_str(); }
  IMBClient* GetCurMBClient() override;
  int SetTimer(int, IMBTimer*, bool) override { return 0; }
  void KillTimer(int) override {}
  ISessionManager* GetSessionManager() override { return &sessionManager; }
  IDataModel* GetDataModel() override { return model_.get(); }
  void SetNetworkStatus(int nNetType) override { netType_ = nNetType; }
  int GetNetworkStatus() override { return netType_; }
  int ExecCmd(int nCmd, INT_PTR, INT_PTR, INT_PTR, INT_PTR) override;
  void RunMainThreadTimers() override {}
  int DispatchCfgData(IMBClient*, LPCSTR, LPCSTR, int, INT_PTR, INT_PTR, INT64) override { return 0; }
  void SetDefHost(LPCSTR, LPCSTR, bool) override {}
  bool GetDefHost(LPCSTR, LPSTR, int, bool*) override { return false; }
  void ClearCache() override {}
  ISysRSManager6* GetRSManager() override { return nullptr; }

  FakeAppInfo appInfo;
  FakeSessionManager sessionManager;
  // The engine configuration a test hands over (not owned); none by default.
  ILocalCfg* zedivCfg = nullptr;

 private:
  std::string userPath_;
  std::string qorid_;
  int netType_ = 0;
  int seq_ = 0;
  std::vector<IMBClient*> clients_;
  // Unlike the real core, the double holds each client until Uninit, so tests leak nothing.
  std::vector<IMBClient*> held_;
  std::unique_ptr<CDataModel> model_;
};

}  // namespace qor::mobile::test
