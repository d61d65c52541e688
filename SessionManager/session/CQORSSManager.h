#pragma once
// The session manager: owns the transaction engine, its default job queue (whose
// "JobNotify" callback receives every finished job) and the queue "Sync"; keeps the sessions
// by name, the event hooks every session receives, a global event queue and the best-host
// memory (persisted in "datacache.json" under "BestHost").
//
// Threads: any thread may call; one recursive lock guards the registries, the queue, the
// hooks and the best hosts, and sessions may call back into the manager while it is held.
// A finished job is handed to its session without the lock held. The engine and the
// sessions are made through makers, so tests run the manager over a scripted engine and
// session doubles; the session class supplies its own maker.

#include "session/BestHost.h"
#include "session/IManagedSession.h"
#include "session/TClibArrayEx.h"
#include "session/TClibListEx.h"
#include "session/TClibMapEx.h"
#include "appcore/TReferPtr.h"
#include "appcore/CAppCore.h"
#include "appcore/IEventHook.h"
#include "appcore/ISessionManager.h"
#include "docs/CMLangMngr.h"
#include "zediv/IEngine.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CQORSSManager : public qor::mobile::ISessionManager {
 public:
  // The engine built from the configuration text (the facade, with one reference), or null
  // when the text is refused.
  using EngineMaker = std::function<qor::zediv::IEngine*(LPCSTR lpszCfg, int nLength, LPCSTR lpszHomeDir)>;
  // Seconds since 1970.
  using Clock = std::function<INT64()>;

  CQORSSManager(qor::mobile::IAppCore* pIAppCore, SessionMaker makeSession, EngineMaker makeEngine = {},
                Clock clock = {});
  ~CQORSSManager() override;
  CQORSSManager(const CQORSSManager&) = delete;
  CQORSSManager& operator=(const CQORSSManager&) = delete;

  // The real engine (CDUZodava).
  static EngineMaker DefaultEngineMaker();
  // What CAppCore is given to make this manager.
  static CAppCore::SessionManagerMaker Maker(SessionMaker makeSession, EngineMaker makeEngine = {}, Clock clock = {});

  // "SetLogLevel" (int): the engine's log level.
  int SetOpt(LPCSTR lpszKey, ...) override;
  // "RSManager" (void**): the engine's resource manager; "GetBestHost" (int cluster, int*
  // host): the host id, 0 when no row is known.
  int GetOpt(LPCSTR lpszKey, ...) override;
  // 0; 10 when the engine refuses the configuration; 11 when it does not start or its queues
  // cannot be had.
  int Init(LPCSTR lpszEngineCfg) override;
  void Uninit() override;
  // The session of that name, made when missing; the registry keeps it (no reference for the
  // caller). With bAddHooks the manager's hooks are offered to it (again).
  qor::mobile::ISession* CreateSession(LPCSTR lpszName, bool bAddHooks) override;
  void DestroySession(LPCSTR lpszName) override;
  void ReleaseSession(qor::mobile::ISession* pISession) override;
  qor::mobile::ISession* FindSession(LPCSTR lpszName) override;
  qor::mobile::ISession* FindSessionByClient(qor::IObject* pIClient) override;
  // Non-zero when the oldest event's session is still registered; the record is filled and
  // its job reference passes to the caller whenever the queue was not empty.
  int PopJobMsg(qor::mobile::SESSIONEVENT* pEvent) override;
  void PushJobMsg(qor::mobile::SESSIONEVENT* pEvent) override;
  qor::IObject* GetDUZodava() override { return m_pIEngine; }
  qor::IObject* GetTAClient() override { return m_pIJobQueue.load(); }
  qor::IObject* GetSyncObject() override { return m_pISyncQueue; }
  int AddEventHook(qor::mobile::IEventHook* pIHook) override;
  int RemoveEventHook(qor::mobile::IEventHook* pIHook) override;
  void SetExiting() override { m_bExiting = true; }
  bool IsExiting() override { return m_bExiting; }

  // The host remembered for the cluster on the current network; see BestHost.h for the
  // answer. *pnHostID is written only when a row is chosen.
  int GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast);
  void AddBestHost(int nClusterID, int nHostID);

  // The engine's job-notification callback (user data: the manager).
  static void JobNotify(void* pUser);

  int GetLastError() const { return m_nLastError; }
  qor::zediv::IEngine* GetEngine() const { return m_pIEngine; }
  qor::mobile::IAppCore* GetAppCore() const { return m_pIAppCore; }
  int GetSessionCount();
  // A copy of the best-host rows, for tests and diagnostics.
  std::vector<BESTHOST> BestHostRows();

 private:
  void OnJobNotify();
  // The session whose client it is, with a reference for the caller; empty for none.
  TReferPtr<IManagedSession> FindManagedByClient(qor::IObject* pIClient);
  IManagedSession* AsManaged(qor::mobile::ISession* pISession);
  void ForgetClientsOf(IManagedSession* pSession);
  // Empties the registry and the queue; the sessions go after the lock is left.
  void ClearRegistry();
  void ShutdownEngine();
  void LeaveLanguageTable();
  void LoadBestHosts();
  qor::mobile::ILocalCfg* DataCacheCfg();
  void ReadNetworkStatus(int* pnType, char* lpszName, int nSize);
  INT64 Now() const;

  qor::zediv::IEngine* m_pIEngine = nullptr;
  // Read by the engine's threads in the job callback.
  std::atomic<qor::zediv::IJobQueue*> m_pIJobQueue{nullptr};
  qor::zediv::IJobQueue* m_pISyncQueue = nullptr;
  int m_nLastError = 0;
  std::atomic<bool> m_bExiting{false};
  TClibMapEx<TClibStr, TReferPtr<IManagedSession>> m_mapName2Session{1};
  TClibMapEx<TReferPtr<IManagedSession>, TClibStr> m_mapSession2Name{1};
  TClibMapEx<void*, TClibStr> m_mapPtr2Name{1};
  // The session last found for a client, so a finished job is routed without walking every
  // session; a hit counts only while that session still reports the client as its own, and
  // a session's entries go when it leaves the registry.
  TClibMapEx<void*, IManagedSession*> m_mapClient2Session{1};
  TClibListEx<qor::mobile::SESSIONEVENT> m_lstJobMsg{10};
  std::recursive_mutex m_csLock;
  CMLangMngr m_LangMngr;
  TClibArrayEx<qor::mobile::IEventHook*> m_arrEventHook;
  qor::mobile::IAppCore* m_pIAppCore;
  TClibArrayEx<BESTHOST> m_arrBestHost;
  SessionMaker m_makeSession;
  EngineMaker m_makeEngine;
  Clock m_clock;
};
