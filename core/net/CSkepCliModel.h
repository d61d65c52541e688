#pragma once
// The engine room of the Skep framework: IO workers waiting on completion ports, the timer
// that drives heartbeats and time-outs, the per-port lists through which jobs are timed,
// completed and given their events, the records that travel through the ports and the
// formatting of error texts.
//
// Owners derive from it (it is abstract in the SSL provider's core operations), set the
// public configuration fields before Startup and override the hooks. Callers (jobs, clients)
// are called on the IO workers, never under the model mutex; job time-outs are also checked
// on the timer thread when all workers share one port. Times come from the model's clock
// (wall-clock ms, replaceable for tests). Lock order: a peer's mutex before the model mutex.

#include "net/CIocpInst.h"
#include "net/CSSLProviderAPI.h"
#include "net/CSkepKeyStore.h"
#include "net/SSLProviderInterfaces.h"
#include "net/SkepPeerOptions.h"
#include "net/SkepRecords.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CSkepCaller;
class CSkepClient;
class CSkepJob;
class CSkepJobQueue;
class CSkepPeer;
class ISysRSManager6;
class IThdCtx;

// Formats a code of a registered range; nCode is relative to the range's first code.
using SKEP_ERRTEXT_FORMATTER = BOOL (*)(int nCode, LPSTR lpszBuffer, int nSize);

class CSkepCliModel : public ISSLProviderSPI, public ISSLProviderCore {
 public:
  using JobList = std::list<CSkepJob*>;
  using Clock = std::function<INT64()>;

  static constexpr int kTimerTickMs = 100;
  static constexpr int kLanguageTextBase = 20190;

  CSkepCliModel(ISysRSManager6* pRSManager, UINT64 u64Owner, int nWorkers);
  virtual ~CSkepCliModel();
  CSkepCliModel(const CSkepCliModel&) = delete;
  CSkepCliModel& operator=(const CSkepCliModel&) = delete;

  LONG AddRef();
  LONG Release();

  // ISSLProviderSPI: the six operations go to the SPI target unchanged, if one is set.
  INT_PTR ReservedSPIQuery() override { return 0; }
  INT_PTR SPIForward1(void* p1, void* p2, void* p3, void* p4) override;
  INT_PTR SPIForward2(void* p1, void* p2, void* p3, void* p4) override;
  INT_PTR SPIForward3(void* p1, void* p2, void* p3, void* p4) override;
  INT_PTR SPIForward4(void* p1, void* p2, void* p3, void* p4) override;
  INT_PTR SPIForward5(void* p1, void* p2, void* p3, void* p4) override;
  INT_PTR SPIForward6(void* p1, void* p2, void* p3, void* p4) override;

  virtual BOOL Startup(LPSTR lpszError, int nSize);
  virtual void Shutdown(int nSeconds);
  virtual void Cleanup();
  // The base builds no SSL context: the flag is cleared and the text is "ssl not support".
  virtual void* CreateSSLContext(LPCSTR lpszConnect, LPCSTR lpszHost, WORD wPort, int nMode, void* pTunnel1,
                                 void* pTunnel2, void* pTunnel3, BYTE* pbSysError, LPSTR lpszText, int nSize);
  virtual void ReleaseSSLContext(void* pContext);
  virtual void OnIoWaitError(int /*nError*/) {}
  // Called when Shutdown waits longer than it was asked to.
  virtual void OnStopWaiting() {}
  virtual void OnHeartBeatTimer(IThdCtx* pCtx);
  virtual void OnTimerTick(IThdCtx* /*pCtx*/) {}
  // Once a second: the transaction time-outs of every active peer (with m_bCheckTransTimeouts)
  // and the frames that stalled part-way.
  virtual void CheckPeerTransactions();
  virtual void CheckJobTimeouts(JobList* pList);
  // How long a pending job may run, in ms; the model's job time-out unless an owner knows better.
  virtual INT64 JobTimeLimit(CSkepJob* /*pJob*/) { return m_nJobTimeout; }
  virtual void OnSyncJobCompleted(CSkepJob* pJob);
  virtual void OnAsyncJobCompleted(CSkepJob* /*pJob*/) {}
  virtual INT_PTR ReservedModelQuery() { return 0; }

  SKEP_TRANSACTION* AllocTransaction(DWORD dwConnId, DWORD dwKind, DWORD dwTag);
  void ReleaseTransaction(SKEP_TRANSACTION* pTrans);
  // nSize -1: a descriptor without buffer.
  SKEP_MSG* AllocMsg(int nSize);
  BOOL AllocMsgBuffer(SKEP_MSG* pMsg, DWORD dwSize);
  BOOL GrowMsgBuffer(SKEP_MSG* pMsg, DWORD dwSize, DWORD dwKeep);
  void FreeMsg(SKEP_MSG* pMsg);
  static void AppendMsgToChain(SKEP_MSG** ppChain, SKEP_MSG* pMsg);
  void FreeMsgChain(SKEP_MSG** ppChain);

  // Replaces the formatter of the same range, removes the range for a null formatter, else
  // appends it. The first range holding a code decides.
  void RegisterErrorTextRange(int nFirst, int nEnd, SKEP_ERRTEXT_FORMATTER pFormatter);
  LPSTR FormatSystemError(DWORD dwType, DWORD dwCode, LPCSTR lpszText, LPSTR lpszBuffer, int nSize);

  void SetProviderText(LPCSTR lpszText) { m_strProvider = lpszText != nullptr ? lpszText : ""; }
  LPCSTR GetProviderTextValue() const { return m_strProvider.c_str(); }
  ISSLProviderAPI* GetSSLProviderAPI() { return m_pSSLApi.get(); }
  void SetSPITarget(ISSLProviderSPI* pTarget) { m_pSPITarget = pTarget; }
  // The queue outlives the model's workers; the owner switches it while they run (an engine
  // going down takes it away before its workers stop).
  void SetSyncQueue(CSkepJobQueue* pQueue) { m_pSyncQueue.store(pQueue); }
  CSkepJobQueue* GetSyncQueue() const { return m_pSyncQueue.load(); }

  void PostJobEvent(CSkepCaller* pCaller, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2);
  // Asks an IO worker of the peer's port to hand the peer's done list to the callers.
  void PostPeerSignal(CSkepPeer* pPeer);
  // Only the first bind counts: it takes the caller, a peer reference and a record reference
  // and puts the peer into the active set; later binds only count. The last unbind undoes it.
  void BindTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, CSkepCaller* pCaller);
  void UnbindTransaction(SKEP_TRANSACTION* pTrans);
  // Keeps a record reference and a peer reference while an operation is outstanding.
  void BeginIo(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans);
  void AbortIo(SKEP_TRANSACTION* pTrans) { CompletePendingIo(pTrans); }
  // Peers of the active set (only open ones when asked), each with a reference to drop.
  void CollectPeers(std::vector<CSkepPeer*>* pPeers, BOOL bOpenOnly);
  // Adds the open peers of the registered clients that are not in pPeers yet, each with a
  // reference to drop.
  void CollectClientPeers(std::vector<CSkepPeer*>* pPeers);
  // The port that serves a routing index, or null when the model has no ports.
  CIocpInst* GetPortOf(DWORD dwRouting);
  BOOL IsActivePeer(CSkepPeer* pPeer);
  // The client's count of attached peers moves by nChange; a change of 0 or a count below 1
  // takes the client out of the registry (dropping the registry's reference).
  void UpdateClientRegistry(CSkepClient* pClient, LONG nChange);
  BOOL IsRegisteredClient(CSkepClient* pClient);
  void EnterPendingJob(CSkepJob* pJob);
  void PostCompletedJob(CSkepJob* pJob);

  // One pass of the timer thread; the thread calls it every kTimerTickMs.
  void RunTimerTick(IThdCtx* pCtx);

  // Key pairs, root certificates and external data; see CSkepKeyStore.
  CSkepKeyStore& KeyStore() { return m_keyStore; }
  // The whole file "<resource directory><name>.bin".
  BOOL LoadBinFile(LPCSTR lpszName, std::vector<BYTE>* pData);

  void SetClock(Clock clock) { m_clock = std::move(clock); }
  INT64 Now() const { return m_clock(); }
  UINT64 GetOwnerValue() const { return m_u64Owner; }
  ISysRSManager6* GetRSManager() const { return m_pRSManager; }
  int GetPortCount();
  int GetRunningWorkers() const { return m_nRunning.load(); }
  // The port that serves a routing index, or -1 when the model has no ports.
  int PortOfRouting(DWORD dwRouting);
  int GetPendingJobCount(int nPort);
  DWORD NextConnId() { return NextNonZero(m_dwConnIdCounter); }
  DWORD NextSeqId() { return NextNonZero(m_dwSeqCounter); }
  std::recursive_mutex& GetModelMutex() { return m_mutex; }

  // Configuration, set by the owner before Startup.
  int m_nWorkers;
  BYTE m_bPerWorkerPorts = 0;
  // Job and transaction time-outs are checked once a second: one fires up to a second late.
  LONG m_nJobTimeout = 15000;
  BYTE m_bTimerThread = 0;
  // Seconds between heartbeats; read by the timer thread on every tick, so an owner may change
  // it while the model runs.
  std::atomic<LONG> m_nHeartBeat{10};
  // Transactions end with (2, 20) after their own time-out, else the peer's
  // (SKEP_PEER_OPT::m_nTransTimeout); a late answer is read and dropped.
  BYTE m_bCheckTransTimeouts = 0;
  LONG m_nSendWindow = -1;
  std::string m_strResourceDir;
  SKEP_PEER_OPT m_PeerOpt;
  // Keys the Blowfish context that guards the key exchange until a session key is in force.
  // A setting: its default is the text peers of earlier builds expect.
  static constexpr const char* kDefaultExchangeKeyText = "wuqa916^482=*";
  std::string m_strExchangeKeyText = kDefaultExchangeKeyText;

  std::atomic<DWORD> m_dwBytesSent{0};
  std::atomic<DWORD> m_dwBytesReceived{0};

 private:
  struct ErrorTextRange {
    int nFirst;
    int nEnd;
    SKEP_ERRTEXT_FORMATTER pFormatter;
  };
  struct Port {
    CIocpInst* pIocp = nullptr;
    JobList pending;
    std::deque<CSkepJob*> completed;
    std::deque<SKEP_TRANSACTION*> events;
  };

  static DWORD NextNonZero(std::atomic<DWORD>& counter);
  void IoThread(int nWorker);
  void TimerThread();
  void DispatchRecord(int nPort, SKEP_TRANSACTION* pTrans);
  void DispatchCompletedJobs(int nPort);
  void DispatchJobEvents(int nPort, BYTE bCleanup);
  void DeliverJobEvent(SKEP_TRANSACTION* pMsg, BYTE bCleanup);
  BOOL PostSignal(int nPort, int eEvt);
  void CompletePendingIo(SKEP_TRANSACTION* pTrans);
  // Takes a record off the pending list; its IO peer comes back with the reference it held.
  CSkepPeer* DetachPendingIo(SKEP_TRANSACTION* pTrans, bool* pbPending);
  // Completes jobs taken from a pending list (bPending) or a completed one, dropping the list's
  // reference.
  void DrainJobs(std::deque<CSkepJob*>& jobs, bool bPending);
  // One clean-up pass over every port's pending, completed and event lists; true when any of
  // them held something.
  bool DrainPorts();
  void DestroyPorts();
  void FailStartup(WORD wTextId, int nError, LPSTR lpszError, int nSize);

  ISysRSManager6* m_pRSManager;
  UINT64 m_u64Owner;
  std::atomic<LONG> m_nRefCount{1};
  Clock m_clock;
  std::vector<ErrorTextRange> m_ranges;
  std::recursive_mutex m_mutex;
  std::vector<std::unique_ptr<Port>> m_ports;
  std::vector<std::thread> m_workers;
  std::atomic<int> m_nRunning{0};
  std::mutex m_mtxStop;
  std::condition_variable m_cvStop;
  std::set<SKEP_TRANSACTION*> m_pendingIo;
  std::set<CSkepPeer*> m_activePeers;
  std::map<CSkepClient*, LONG> m_clients;
  std::atomic<DWORD> m_dwConnIdCounter{0};
  std::atomic<DWORD> m_dwSeqCounter{0};
  std::atomic<CSkepJobQueue*> m_pSyncQueue{nullptr};
  std::string m_strProvider;
  CSkepKeyStore m_keyStore;
  std::unique_ptr<CSSLProviderAPI> m_pSSLApi;
  ISSLProviderSPI* m_pSPITarget = nullptr;

  // Timer thread and its schedule.
  std::thread m_timer;
  std::mutex m_mtxTimer;
  std::condition_variable m_cvTimer;
  bool m_bTimerStop = false;
  LONG m_nTick = -1;
  LONG m_nTenth = -1;
  INT64 m_nLastJobCheck = 0;
};
