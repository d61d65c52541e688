#pragma once
// The application core: the root object through which the host reaches the data services,
// client objects, configuration objects and the session manager. Init reads the system
// configuration ("syscfg.json", else "syscfg/qscfg.ini"), opens the module log, prepares the
// engine configuration, starts the session manager, creates the process-wide services, loads
// the default hosts and, with [Public] "RunThreadTime" 1, starts the worker thread "Timer".
//
// The session manager comes from a maker the owner hands over (the engine's manager, or a
// double in tests). The destructor runs Uninit, so the worker thread never outlives the core
// and the configuration objects are flushed and destroyed with the data model. One core per
// process; every call but the timers' and the default hosts' runs on the main thread.
//
// Lock order: the data model's lock, then the core's, then the session manager's. Services
// are made and destroyed under the data model's lock and call back into the core (hooks,
// clients), so the core never holds its lock while it calls into the data model.

#include "appcore/CCoreTimers.h"
#include "appcore/CDefHostTable.h"
#include "appcore/IAppCore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataModel;

class CAppCore : public qor::mobile::IAppCore {
 public:
  using SessionManagerMaker = std::function<std::unique_ptr<qor::mobile::ISessionManager>(qor::mobile::IAppCore*)>;

  explicit CAppCore(SessionManagerMaker makeSessionManager, CCoreTimers::Clock clock = {});
  ~CAppCore() override;
  CAppCore(const CAppCore&) = delete;
  CAppCore& operator=(const CAppCore&) = delete;

  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  int Init(qor::mobile::IAppInfo* pIAppInfo) override;
  void Uninit() override;
  LPCSTR GetHomePath() override;
  LPCSTR GetUserPath() override;
  LPCSTR GetHQCfgPath() override;
  LPCSTR GetSystemFilePath() override;
  LPCSTR GetTmpPath() override;
  LPCSTR GetAppPath() override;
  LPCSTR GetLogPath() override;
  qor::mobile::IAppInfo* GetAppInfo() override { return m_pIAppInfo; }
  qor::mobile::ILocalCfg* GetSystemCfg() override;
  qor::mobile::ILocalCfg* GetZedivCfg() override;
  qor::mobile::ILocalCfg* GetMemCacheCfg() override;
  qor::mobile::ILocalCfg* CreateLocalCfg(LPCSTR lpszName, int nKind, LPCSTR lpszBaseDir, bool bNoSave) override;
  void ReleaseLocalCfg(LPCSTR lpszName, LPCSTR lpszBaseDir) override;
  LPCSTR GetAppTitle() override;
  LPCSTR GetAppName() override;
  LPCSTR GetDeviceName() override;
  int GetQSID() override;
  void AddEventHook(qor::mobile::IEventHook* pIHook) override;
  void RemoveEventHook(qor::mobile::IEventHook* pIHook) override;
  void AddClientEventHook(qor::mobile::IEventHook* pIHook, qor::mobile::IMBClient* pIClient) override;
  void RemoveClientEventHook(qor::mobile::IEventHook* pIHook, qor::mobile::IMBClient* pIClient) override;
  void AddCfgHook(qor::mobile::ICfgHook* pIHook) override;
  void RemoveCfgHook(qor::mobile::ICfgHook* pIHook) override;
  qor::mobile::IDataService* GetDataService(qor::mobile::IMBClient* pIOwner, LPCSTR lpszName) override;
  qor::mobile::IDataService* GetSessionDataService(qor::mobile::ISession* pISession, LPCSTR lpszName) override;
  qor::mobile::IMBClient* CreateMBClient(int nClientType, LPCSTR lpszSessionName) override;
  void RemoveMBClient(LPCSTR lpszSessionName) override;
  qor::mobile::IMBClient* FindMBClientByName(LPCSTR lpszUserName) override;
  qor::mobile::IMBClient* FindMBClientByQORID(LPCSTR lpszQORID) override;
  qor::mobile::IMBClient* FindMBClientBySession(qor::mobile::ISession* pISession) override;
  qor::mobile::IMBClient* FindMBClientBySessionName(LPCSTR lpszSessionName) override;
  int GetMBClients(qor::mobile::IMBClient** ppClients, int nCapacity) override;
  void SetQORID(LPCSTR lpszQORID) override;
  LPCSTR GetQORID() override { return m_szQORID; }
  qor::mobile::IMBClient* GetCurMBClient() override;
  int SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread) override;
  void KillTimer(int nTimerID) override;
  qor::mobile::ISessionManager* GetSessionManager() override;
  qor::mobile::IDataModel* GetDataModel() override;
  void SetNetworkStatus(int nNetType) override;
  int GetNetworkStatus() override { return m_nNetType; }
  int ExecCmd(int nCmd, INT_PTR nArg1, INT_PTR nArg2, INT_PTR nArg3, INT_PTR nArg4) override;
  void RunMainThreadTimers() override;
  int DispatchCfgData(qor::mobile::IMBClient* pIOwner, LPCSTR lpszService, LPCSTR lpData, int nLength, INT_PTR nExtra,
                      INT_PTR nReserved, INT64 nJobData) override;
  void SetDefHost(LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) override;
  bool GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) override;
  void ClearCache() override;
  ISysRSManager6* GetRSManager() override { return m_pRSManager; }

  int GetMachFlag() const { return m_nMachFlag; }
  bool IsInitialised() const { return m_bInitialised; }
  bool IsWorkerRunning() const { return m_timers.IsWorkerRunning(); }

 private:
  LPCSTR CachedPublic(std::string& cache, LPCSTR lpszKey, bool bAsPath);
  void CreateStartupService(LPCSTR lpszName);
  qor::IObject* EngineClientOf(LPCSTR lpszSessionName);
  std::vector<qor::mobile::IMBClient*> Clients();

  SessionManagerMaker m_makeSessionManager;
  qor::mobile::IAppInfo* m_pIAppInfo = nullptr;
  std::unique_ptr<CDataModel> m_pDataModel;
  std::unique_ptr<qor::mobile::ISessionManager> m_pSessionMag;
  qor::mobile::ILocalCfg* m_pSystemCfg = nullptr;
  qor::mobile::ILocalCfg* m_pZEDIVCfg = nullptr;
  std::vector<qor::mobile::IMBClient*> m_clients;
  std::recursive_mutex m_lock;
  char m_szQORID[32] = {};
  int m_nNetType = 1;
  std::string m_strNetName;
  bool m_bCfgEncrypt = false;
  CDefHostTable m_defHosts;
  bool m_bInitialised = false;
  bool m_bWorkerTimers = false;
  int m_nMachFlag = 3;
  ISysRSManager6* m_pRSManager = nullptr;
  CCoreTimers m_timers;
  int m_nSequence = 0;
  // Read once from the system configuration and kept, as callers keep the pointers.
  std::string m_strUserPath, m_strHQCfgPath, m_strSystemFilePath, m_strAppTitle, m_strAppName, m_strDeviceName;
  std::string m_strQSID;
  bool m_bHaveQSID = false;
};
