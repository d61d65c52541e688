/*
 * Lets a test steer and watch a session through plain public fields. The test fills fields such as
 * bestHostResult or defHost, drives the session, then reads what was recorded in bestHostsAdded,
 * defHostClears or a hook's log. ManagerDouble hands itself, the core and the clock to each
 * session it makes, so requests for a further session or a best host come back to the same object.
 * The engine and the core are held as plain pointers and must outlive the manager, whose
 * destructor still releases sessions.
 */
#pragma once
// The surroundings of a session under test: a manager that makes real sessions over the
// engine double, keeps them by name, queues global events and plays the best-host memory; a
// core that serves the system configuration, default hosts and the network status; hooks
// that log what they are told; and a notification target that counts.

#include "appcore/IAppCore.h"
#include "appcore/ISessionManager.h"
#include "session/CQORSession.h"
#include "session/ISessionHostMemory.h"
#include "session/tests/EngineDouble.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A declaration is enough here because CoreDouble's constructor and destructor, which need the
// full type for the unique_ptr, are defined in the source file.
class CCfgJson;

namespace sessiontest {

// The methods that touch the map, the hooks or the records take the lock, but a test reads the
// public fields without it, so it must do so while no other thread drives a session.
class ManagerDouble : public qor::mobile::ISessionManager, public qor::mobile::ISessionHostMemory {
 public:
  ManagerDouble(qor::IObject* pEngine, qor::mobile::IAppCore* pCore, qor::mobile::CQORSession::Clock clock)
      : m_pEngine(pEngine), m_pCore(pCore), m_clock(std::move(clock)) {}
  ~ManagerDouble() override;

  int SetOpt(LPCSTR, ...) override { return 0; }
  int GetOpt(LPCSTR, ...) override { return 0; }
  int Init(LPCSTR) override { return 0; }
  void Uninit() override {}
  qor::mobile::ISession* CreateSession(LPCSTR lpszName, bool bAddHooks) override;
  void DestroySession(LPCSTR lpszName) override;
  void ReleaseSession(qor::mobile::ISession* pISession) override;
  qor::mobile::ISession* FindSession(LPCSTR lpszName) override;
  qor::mobile::ISession* FindSessionByClient(qor::IObject* pIClient) override;
  int PopJobMsg(qor::mobile::SESSIONEVENT* pEvent) override;
  void PushJobMsg(qor::mobile::SESSIONEVENT* pEvent) override;
  qor::IObject* GetDUZodava() override { return m_pEngine; }
  qor::IObject* GetTAClient() override { return nullptr; }
  qor::IObject* GetSyncObject() override { return nullptr; }
  int AddEventHook(qor::mobile::IEventHook* pIHook) override;
  int RemoveEventHook(qor::mobile::IEventHook*) override { return 0; }
  void SetExiting() override { exiting = true; }
  bool IsExiting() override { return exiting; }

  int GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast) override;
  void AddBestHost(int nClusterID, int nHostID) override;

  // Finds the session as FindSession does but gives the concrete type; null for an unknown name,
  // and no reference is added for the caller.
  qor::mobile::CQORSession* Session(const std::string& name);

  bool exiting = false;
  // What the memory answers: the category and, unless it is 0, the host.
  int bestHostResult = 0;
  int bestHost = 0;
  std::vector<bool> bestHostAsks;  // the prefer-the-last-host flag of every lookup
  std::vector<std::pair<int, int>> bestHostsAdded;
  // Each entry with a job owns a reference on it; a test that removes entries by hand must release
  // them.
  std::vector<qor::mobile::SESSIONEVENT> globalEvents;

 private:
  qor::IObject* m_pEngine;
  qor::mobile::IAppCore* m_pCore;
  qor::mobile::CQORSession::Clock m_clock;
  // Recursive because sessions are called while it is held, and one that calls back on the same
  // thread must not block.
  std::recursive_mutex m_lock;
  std::map<std::string, qor::mobile::CQORSession*> m_sessions;
  // Not owned and kept until the manager goes; a hook must live as long as sessions may still be
  // given it.
  std::vector<qor::mobile::IEventHook*> m_hooks;
};

// Only what a session asks of its core is served; the rest answers nothing.
class CoreDouble : public qor::mobile::IAppCore {
 public:
  CoreDouble();
  ~CoreDouble() override;

  qor::mobile::ILocalCfg* GetSystemCfg() override;
  void SetDefHost(LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance) override;
  bool GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) override;
  void SetNetworkStatus(int nNetType) override { netStatus = nNetType; }
  int GetNetworkStatus() override { return netStatus; }
  // Writes to the Public section that sessions read through GetSystemCfg; SetHostFailStopBalance
  // at 1, for instance, ends a series after its first failed attempt on a fixed host.
  void SetSystemValue(LPCSTR lpszKey, int nValue);

  int SetOpt(LPCSTR, ...) override { return 0; }
  int GetOpt(LPCSTR, ...) override { return 0; }
  int Init(qor::mobile::IAppInfo*) override { return 0; }
  void Uninit() override {}
  LPCSTR GetHomePath() override { return ""; }
  LPCSTR GetUserPath() override { return ""; }
  LPCSTR GetHQCfgPath() override { return ""; }
  LPCSTR GetSystemFilePath() override { return ""; }
  LPCSTR GetTmpPath() override { return ""; }
  LPCSTR GetAppPath() override { return ""; }
  LPCSTR GetLogPath() override { return ""; }
  qor::mobile::IAppInfo* GetAppInfo() override { return nullptr; }
  qor::mobile::ILocalCfg* GetZedivCfg() override { return nullptr; }
  qor::mobile::ILocalCfg* GetMemCacheCfg() override { return nullptr; }
  qor::mobile::ILocalCfg* CreateLocalCfg(LPCSTR, int, LPCSTR, bool) override { return nullptr; }
  void ReleaseLocalCfg(LPCSTR, LPCSTR) override {}
  LPCSTR GetAppTitle() override { return ""; }
  LPCSTR GetAppName() override { return ""; }
  LPCSTR GetDeviceName() override { return ""; }
  int GetQSID() override { return 0; }
  void AddEventHook(qor::mobile::IEventHook*) override {}
  void RemoveEventHook(qor::mobile::IEventHook*) override {}
  void AddClientEventHook(qor::mobile::IEventHook*, qor::mobile::IMBClient*) override {}
  void RemoveClientEventHook(qor::mobile::IEventHook*, qor::mobile::IMBClient*) override {}
  void AddCfgHook(qor::mobile::ICfgHook*) override {}
  void RemoveCfgHook(qor::mobile::ICfgHook*) override {}
  qor::mobile::IDataService* GetDataService(qor::mobile::IMBClient*, LPCSTR) override { return nullptr; }
  qor::mobile::IDataService* GetSessionDataService(qor::mobile::ISession*, LPCSTR) override { return nullptr; }
  qor::mobile::IMBClient* CreateMBClient(int, LPCSTR) override { return nullptr; }
  void RemoveMBClient(LPCSTR) override {}
  qor::mobile::IMBClient* FindMBClientByName(LPCSTR) override { return nullptr; }
  qor::mobile::IMBClient* FindMBClientByQORID(LPCSTR) override { return nullptr; }
  qor::mobile::IMBClient* FindMBClientBySession(qor::mobile::ISession*) override { return nullptr; }
  qor::mobile::IMBClient* FindMBClientBySessionName(LPCSTR) override { return nullptr; }
  int GetMBClients(qor::mobile::IMBClient**, int) override { return 0; }
  void SetQORID(LPCSTR) override {}
  LPCSTR GetQORID() override { return ""; }
  qor::mobile::IMBClient* GetCurMBClient() override { return nullptr; }
  int SetTimer(int, qor::mobile::IMBTimer*, bool) override { return 0; }
  void KillTimer(int) override {}
  qor::mobile::ISessionManager* GetSessionManager() override { return nullptr; }
  qor::mobile::IDataModel* GetDataModel() override { return nullptr; }
  int ExecCmd(int, INT_PTR, INT_PTR, INT_PTR, INT_PTR) override { return 0; }
  void RunMainThreadTimers() override {}
  int DispatchCfgData(qor::mobile::IMBClient*, LPCSTR, LPCSTR, int, INT_PTR, INT_PTR, INT64) override { return 0; }
  void ClearCache() override {}
  ISysRSManager6* GetRSManager() override { return nullptr; }

  int netStatus = 1;
  // The default host the core holds for any cluster: none when the host is empty.
  std::string defHost;
  // Counts only while defHost is set: host 5 with false makes the first open job ask for host 5
  // with UseBalance 0.
  bool defHostBalance = false;
  std::vector<std::string> defHostClears;  // clusters whose default host was cleared

 private:
  std::unique_ptr<CCfgJson> m_pSystemCfg;
};

// Records every call into a shared log as "<name>:<call>"; answers as scripted.
class HookDouble : public qor::mobile::IEventHook {
 public:
  HookDouble(std::string hookName, int nHookType, std::vector<std::string>* pLog)
      : name(std::move(hookName)), nType(nHookType), m_pLog(pLog) {}
  LPCSTR GetHookName() override { return name.c_str(); }
  int GetHookType() override { return nType; }
  int OnSessionLoginSuccess(qor::mobile::ISession*) override { return Log("login"); }
  // Left out of the log, so timer ticks do not disturb the entries a test compares.
  int OnSessionTime(qor::mobile::ISession*) override { return 0; }
  int OnSessionExit(qor::mobile::ISession*) override { return Log("exit"); }
  int OnSendBefore(qor::mobile::ISession*, qor::mobile::SESSIONEVENT*) override {
    Log("send");
    return takeSend ? 1 : 0;
  }
  int OnRecvAfter(qor::mobile::ISession*, qor::mobile::SESSIONEVENT* pEvent) override {
    // The event number is part of the entry: event 18 on a hook named h gives h:recv18.
    Log("recv" + std::to_string(pEvent->nEvent));
    return takeRecv ? 1 : 0;
  }

  // GetHookName returns a pointer into this string, which stays valid and unchanged as long as the
  // hook lives.
  const std::string name;
  const int nType;
  bool takeSend = false;
  bool takeRecv = false;

 private:
  // Returns 0 so that login and exit can log and answer in one step; without a log it records
  // nothing.
  int Log(const std::string& call) {
    if (m_pLog) m_pLog->push_back(name + ":" + call);
    return 0;
  }
  // Several hooks may share one log, which then shows the order between them; it must outlive the
  // hooks.
  std::vector<std::string>* m_pLog;
};

class NotifyCounter : public qor::mobile::IMsgNotify {
 public:
  void Notify() override { ++count; }
  // Atomic so that Notify may run on another thread while the test reads it.
  std::atomic<int> count{0};
};

}  // namespace sessiontest
