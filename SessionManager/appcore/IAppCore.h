/*
 * Declares the abstract interface that ties together the host's information object, configuration
 * objects, data services, clients, hooks and timers. The host hands itself in through Init, and
 * the other calls then reach clients and services by name, by session or by owner. Configurations
 * and clients are created and given back by name, while hooks are removed by the same pointer that
 * was added. It contains no code or state of its own.
 */
#pragma once
// The application core: the one object through which the host reaches the data services,
// the client objects, the configuration objects and the session manager.

#include "appcore/IAppInfo.h"
#include "appcore/IDataModel.h"
#include "appcore/IEventHook.h"
#include "appcore/IMBClient.h"
#include "appcore/ISessionManager.h"

// Declared outside the namespace on purpose: a declaration inside it would name a different type,
// and GetRSManager would no longer return the global class.
class ISysRSManager6;

namespace qor::mobile {

// All methods are pure virtual and callers reach them by their position, so adding, removing or
// reordering one means rebuilding everything compiled against this header. It derives from IObject
// and not IReferObject, so holding a pointer to it does not keep the core alive.
class IAppCore : public IObject {
 public:
  virtual int Init(IAppInfo* pIAppInfo) = 0;
  virtual void Uninit() = 0;
  virtual LPCSTR GetHomePath() = 0;
  virtual LPCSTR GetUserPath() = 0;
  virtual LPCSTR GetHQCfgPath() = 0;
  virtual LPCSTR GetSystemFilePath() = 0;
  virtual LPCSTR GetTmpPath() = 0;
  virtual LPCSTR GetAppPath() = 0;
  virtual LPCSTR GetLogPath() = 0;
  virtual IAppInfo* GetAppInfo() = 0;
  virtual ILocalCfg* GetSystemCfg() = 0;
  virtual ILocalCfg* GetZedivCfg() = 0;
  virtual ILocalCfg* GetMemCacheCfg() = 0;
  // nKind takes the CfgType values of ILocalCfg.h. The matching release has no kind, only the name
  // and base folder, so pass it the same pair as here.
  virtual ILocalCfg* CreateLocalCfg(LPCSTR lpszName, int nKind, LPCSTR lpszBaseDir, bool bNoSave) = 0;
  virtual void ReleaseLocalCfg(LPCSTR lpszName, LPCSTR lpszBaseDir) = 0;
  virtual LPCSTR GetAppTitle() = 0;
  virtual LPCSTR GetAppName() = 0;
  virtual LPCSTR GetDeviceName() = 0;
  virtual int GetQSID() = 0;
  // A hook is not owned by what it is added to, so its owner must remove it before destroying it.
  virtual void AddEventHook(IEventHook* pIHook) = 0;
  virtual void RemoveEventHook(IEventHook* pIHook) = 0;
  // Limits the hook to one client; removal needs the same hook and client pair.
  virtual void AddClientEventHook(IEventHook* pIHook, IMBClient* pIClient) = 0;
  virtual void RemoveClientEventHook(IEventHook* pIHook, IMBClient* pIClient) = 0;
  virtual void AddCfgHook(ICfgHook* pIHook) = 0;
  virtual void RemoveCfgHook(ICfgHook* pIHook) = 0;
  virtual IDataService* GetDataService(IMBClient* pIOwner, LPCSTR lpszName) = 0;
  virtual IDataService* GetSessionDataService(ISession* pISession, LPCSTR lpszName) = 0;
  virtual IMBClient* CreateMBClient(int nClientType, LPCSTR lpszSessionName) = 0;
  virtual void RemoveMBClient(LPCSTR lpszSessionName) = 0;
  virtual IMBClient* FindMBClientByName(LPCSTR lpszUserName) = 0;
  virtual IMBClient* FindMBClientByQORID(LPCSTR lpszQORID) = 0;
  virtual IMBClient* FindMBClientBySession(ISession* pISession) = 0;
  virtual IMBClient* FindMBClientBySessionName(LPCSTR lpszSessionName) = 0;
  virtual int GetMBClients(IMBClient** ppClients, int nCapacity) = 0;
  virtual void SetQORID(LPCSTR lpszQORID) = 0;
  virtual LPCSTR GetQORID() = 0;
  virtual IMBClient* GetCurMBClient() = 0;
  // KillTimer and IMBTimer::OnTimer both identify a timer by its int id, so one IMBTimer object
  // can tell several timers apart.
  virtual int SetTimer(int nSeconds, IMBTimer* pITimer, bool bMainThread) = 0;
  virtual void KillTimer(int nTimerID) = 0;
  virtual ISessionManager* GetSessionManager() = 0;
  virtual IDataModel* GetDataModel() = 0;
  virtual void SetNetworkStatus(int nNetType) = 0;
  virtual int GetNetworkStatus() = 0;
  // Command 2: the next value of the process-wide sequence counter.
  virtual int ExecCmd(int nCmd, INT_PTR nArg1, INT_PTR nArg2, INT_PTR nArg3, INT_PTR nArg4) = 0;
  virtual void RunMainThreadTimers() = 0;
  virtual int DispatchCfgData(IMBClient* pIOwner, LPCSTR lpszService, LPCSTR lpData, int nLength, INT_PTR nExtra,
                              INT_PTR nReserved, INT64 nJobData) = 0;
  virtual void SetDefHost(LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) = 0;
  // The host text goes into the caller's buffer of nSize characters and the balance flag through
  // the pointer, the counterparts of SetDefHost's last two arguments.
  virtual bool GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) = 0;
  virtual void ClearCache() = 0;
  virtual ISysRSManager6* GetRSManager() = 0;
};

}  // namespace qor::mobile
