#pragma once
// A session: one engine client bound to one cluster, driven through connection, login,
// reconnection, dormancy and exit by the shared transition table, turning the engine's job
// completions into delivered events.
//
// Threads: the ISession operations and options run on their callers' threads, completions
// on engine threads (OnJobNotify), each event's handler on the thread that posts it. Three
// recursive locks: the session lock (members, hooks, event queue, options), the machine lock
// of the base (state, run counts, row queues) and the notify lock (the notification target).
// The session lock may be held while the machine lock is taken, never the other way round,
// and no lock is held while a handler, a hook, a job or another session is called. The status
// flags the getters answer (connected, link open, logged in, logged in once, exit pending)
// are atomic: the handlers set them under the session lock, any thread reads them without.
//
// Jobs: CreateJob hands its caller one reference; a queued delivery holds one reference that
// PopEvent passes on. Time comes from an injectable clock (seconds since 1970).

#include "appcore/CSStateMachine.h"
#include "appcore/IAppCore.h"
#include "appcore/IEventHook.h"
#include "appcore/ISession.h"
#include "appcore/ISessionManager.h"
#include "session/IManagedSession.h"
#include "session/ISessionHostMemory.h"
#include "session/ISessionNetwork.h"
#include "session/SessionStateTable.h"
#include "zediv/IEngine.h"

#include <atomic>
#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor::mobile {

// Connection options of Init.
enum : int { CO_LAZYCON = 0x40, CO_BACKGROUND = 0x80 };

struct CLIENTIDENTITY {
  char Device[32];
  char BuildName[32];
  int ClientType;
  char ClientVer[32];
  int EntryPointID;
  int PersistentFlag;
  int EncryptLv;
  int WeakAlgoRirm;
  int IdealPKIType;
  char OEMName[128];
  char LoginID[32];
  char LoginPass[32];
};

class CQORSession : public CSStateMachine, public IManagedSession {
 public:
  using Clock = std::function<INT64()>;

  // Without a clock the system's wall clock serves.
  CQORSession(ISessionManager* pManager, LPCSTR lpszName, IAppCore* pAppCore, Clock clock = {});
  ~CQORSession() override;
  CQORSession(const CQORSession&) = delete;
  CQORSession& operator=(const CQORSession&) = delete;

  // What the session manager is given to make sessions of this class.
  static SessionMaker Maker();

  int CallHandler(LPCVOID pHandler, int nEvent, int nState, LPVOID pPayload) override;

  // ISession
  int SetOpt(LPCSTR lpszKey, ...) override;
  int GetOpt(LPCSTR lpszKey, ...) override;
  LONG AddRef() override;
  bool Release() override;
  int Init(IMsgNotify* pINotify, int nConnOption, LPCSTR lpszClusterID) override;
  void Exit(bool bRelease) override;
  void Connect() override;
  int ReConnect() override;
  void CommitLoginSuccess() override;
  void AbortLoginOperator() override;
  void ExitStart() override;
  void ExitComplete() override;
  int Execute(qor::zediv::IJob* pIJob) override;
  int GetState() override { return CSStateMachine::GetState(); }
  qor::zediv::IJob* CreateJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) override;
  qor::zediv::IJob* CreateSyncJob(LPCSTR lpszClassName, INT64 nJobData, int nJobType) override;
  ISessionManager* GetSessionManager() override { return m_pSSManager; }
  qor::IObject* GetDUZodava() override { return m_pIEngine; }
  qor::IObject* GetTAClient() override { return m_pTAClient.load(); }
  void AddSessionEventHook(IEventHook* pIHook) override;
  void RemoveSessionEventHook(IEventHook* pIHook) override;
  void RemoveAllSessionEventHooks() override;
  bool PopEvent(SESSIONEVENT* pEvent) override;
  void RecvJob(SESSIONEVENT* pEvent, int nFlag) override;
  TClibStr GetEthernetIp() override;
  TClibStr GetInternetIp() override;
  LPCSTR GetSessionName() override { return m_szSessionName; }
  bool IsLogined() override { return m_bLogined; }
  bool IsLoginOnce() override { return m_bLoginOnce; }
  bool IsConnected() override { return m_bConnected; }
  bool IsLinkOpen() override { return m_bLinkOpen; }
  bool IsExitPending() override { return m_bExitPending; }

  // The state machine's entry: the event with the job (may be null), then an exit that ran
  // leaves the session exit-pending for good.
  int PostEvent(int nEvent, qor::zediv::IJob* pIJob);
  // Entry of the manager's completion callback, which holds a reference on the session.
  void OnJobNotify(qor::zediv::IJob* pIJob) override;
  static int JobClassToEvent(LPCSTR lpszClassName, qor::zediv::IJob* pIJob);
  int GetLastRet();

  // Injection point of the network facts; set before the first connection.
  void SetNetwork(ISessionNetwork* pNetwork) { m_pNetwork = pNetwork ? pNetwork : ISessionNetwork::System(); }

 private:
  // Handlers (event, state at dispatch, job) -> result.
  int InInit(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int GeneralCL(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int DisConnect(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int InNotify(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int InExecute(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int RevcJob(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int InLoginSuccess(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int InExitStart(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int InExit(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int ConnectIn(int nEvent, int nState, qor::zediv::IJob* pIJob);
  int ConnCpl(int nEvent, int nState, qor::zediv::IJob* pIJob);

  // The choice of host of a session searching with its background twin; -1 when the
  // attempt may go on, else the handler's result.
  int PlanBackgroundAttempt(ISession* pTwin);
  int StartOpenJob(qor::zediv::IJob* pIJob);
  int OpenJobFailed(qor::zediv::IJob* pIJob);
  int ConnFailed(qor::zediv::IJob* pIJob);
  int ConnSucceeded(qor::zediv::IJob* pIJob);
  int TwinConnected(qor::zediv::IJob* pIJob, int nHostID);

  int SetOptV(LPCSTR lpszKey, va_list args);
  bool SetTextOption(const std::string& key, LPCSTR lpszText);
  void SetClientInfo(va_list args);

  int SetReturn(int nCode);
  int HandlerDone(int nResult);
  void OnTime(qor::zediv::IJob* pIJob);
  void NotifyDisCon(qor::zediv::IJob* pIJob);
  qor::zediv::IClient* CreateClient();
  void ApplyIdentity();
  void Deliver(int nEvent, qor::zediv::IJob* pIJob);
  qor::zediv::IJob* NewCompletionJob(LPCSTR lpszInfo);
  void ApplyOpenJobNetwork(qor::zediv::IJob* pIJob);
  int HoldJob(qor::zediv::IJob* pIJob, int nType, LPCSTR lpszClassName, int nState);
  int SystemCfgInt(LPCSTR lpszKey);
  // Takes a held job off the list; false when it was not held.
  bool ForgetHeldJob(qor::zediv::IJob* pIJob);
  std::vector<IEventHook*> CopyHooks();
  ISessionHostMemory* HostMemory();
  ISession* FindTwin();
  void SetClusterOption(LPCSTR lpszClusterID);
  void SetBackgroundBalance(int nValue);
  bool NotifyOne();
  INT64 Now() const { return m_clock(); }

  std::atomic<LONG> m_nRef{0};
  qor::zediv::IEngine* m_pIEngine = nullptr;
  qor::zediv::IClient* m_pIClient = nullptr;
  // The same client as the manager's look-up by client reads it: on the engine's threads,
  // for any session, while the main thread makes this one's client.
  std::atomic<qor::IObject*> m_pTAClient{nullptr};
  IMsgNotify* m_pIMsgNotify = nullptr;
  CRITICAL_SECTION m_csNotify;
  int m_nLastRet = 0;
  char m_szEthernetIp[128] = {};
  char m_szInternetIp[128] = {};
  CLIENTIDENTITY m_Identity{};
  char m_szSessionName[48] = {};
  ISessionManager* m_pSSManager = nullptr;
  // The status flags are written under the session lock by the handlers, which run on the
  // engine's notify thread, and read by any thread without it.
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bLinkOpen{false};
  std::atomic<bool> m_bLogined{false};
  std::atomic<bool> m_bLoginOnce{false};
  int m_nConnOption = 0;
  char m_szHostID[8] = {};
  int m_nLazyTimeOut = 600;
  std::map<std::string, std::string> m_mapOption;
  WORD m_wReConCount = 0;
  WORD m_wMaxReConTimes = 2;
  int m_nHostID = 0;
  bool m_bHostFixed = false;
  char m_szYYS[8] = {};
  INT64 m_tLastExec = 0;
  char m_szClusterID[32] = {};
  char m_szOpenJobName[32] = "CTAJob_OpenEx";
  char m_szClassName[32] = "CT_INET";
  char m_cSeparator = 0;
  bool m_bTimingReConn = true;
  int m_nTimingTime = 30;
  INT64 m_tLastDisCon = 0;
  int m_nTimeSpan = 3;
  bool m_bUseBalance = true;
  std::atomic<bool> m_bExitPending{true};
  bool m_bExitRequested = false;
  WORD m_wPushQueueTag = 0;
  bool m_bTimerStarted = false;
  bool m_bUseJobCache = false;
  WORD m_wTimeOutCount = 0;
  WORD m_wMaxTimeOutTimes = 8;
  int m_nJobTimeOut = -1;
  bool m_bUseIPV6 = false;
  bool m_bUseBGBalance = false;
  bool m_bBackground = false;
  bool m_bSetHostFailStopBalance = false;
  bool m_bLastConnectOK = true;
  bool m_bLoginStateNoChangeHost = false;
  std::vector<IEventHook*> m_arrHook;
  std::deque<SESSIONEVENT> m_listEvent;
  // Jobs waiting in the machine's queue for the next login, each with the queue's reference.
  std::vector<qor::zediv::IJob*> m_heldJobs;
  CRITICAL_SECTION m_csSession;
  IAppCore* m_pIAppCore = nullptr;
  int m_nServerNow = 0;
  int m_nServerTimeDiff = 0;
  int m_nRetryTimeLimit = 30;
  INT64 m_tFirstTry = 0;
  char m_szChangeClusterID[32] = {};
  bool m_bOpenPending = false;
  bool m_bShortLink = false;
  bool m_bClosePending = false;
  Clock m_clock;
  ISessionNetwork* m_pNetwork = nullptr;
  // The best-host memory of a manager that keeps it without offering the interface.
  class ManagerHostMemory final : public ISessionHostMemory {
   public:
    explicit ManagerHostMemory(CQORSSManager* pManager) : m_pManager(pManager) {}
    int GetBestHost(int nClusterID, int* pnHostID, bool bPreferLast) override;
    void AddBestHost(int nClusterID, int nHostID) override;

   private:
    CQORSSManager* m_pManager;
  };
  std::unique_ptr<ManagerHostMemory> m_pManagerHosts;
};

}  // namespace qor::mobile
