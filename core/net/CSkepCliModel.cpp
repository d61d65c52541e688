/*
 * Runs the completion ports, worker threads and timer that carry records between peers, jobs and
 * their callers. A record enters a port through BeginIo, which takes a reference on it and its
 * peer; IoThread detaches it, passes it to the peer or drains the port's job and event queues, and
 * drops those references. Queues, pending records and registries are guarded by m_mutex, which the
 * dispatch loops let go before they call out. Startup builds the ports before the threads that use
 * them, and Cleanup goes the other way: threads, peers, queued work, ports, clients.
 */
#include "net/CSkepCliModel.h"

#include "clib/ClibCompat.h"
#include "net/CSkepClient.h"
#include "net/CSkepJob.h"
#include "net/CSkepJobQueue.h"
#include "net/CSkepPeer.h"
#include "net/IocpApi.h"
#include "net/NetErrors.h"
#include "net/NetFileUtil.h"
#include "net/NetTexts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace {

constexpr int kSharedPortSizeHint = 10240;
constexpr int kOwnPortSizeHint = 512;
// A worker with its own port also checks job timeouts, so it must wake about once a second; on a
// shared port the timer thread does that and the wait can be longer.
constexpr DWORD kOwnPortWaitMs = 1000;
constexpr DWORD kSharedPortWaitMs = 3000;
constexpr INT64 kJobCheckEveryMs = 1000;
constexpr int kStopPollMs = 200;
constexpr DWORD kSmallestBuffer = 256;

// Receives the offset within the registered range, not the full code: 1005 in the range from 1000
// arrives as 5 and gives "SSLError=5".
BOOL FormatSSLError(int nCode, LPSTR lpszBuffer, int nSize) {
  std::snprintf(lpszBuffer, static_cast<std::size_t>(nSize), "SSLError=%d", nCode);
  return TRUE;
}

BOOL FormatSSLNotSupported(int /*nCode*/, LPSTR lpszBuffer, int nSize) {
  SSLWriteNotSupported(lpszBuffer, nSize);
  return TRUE;
}

// Language text of a framework index; 20288 is skipped and 23/24 are swapped in the pack.
WORD FrameworkTextId(DWORD dwCode) {
  // Codes up to 22 map straight on, so 10 gives 20271. From 23 the ids no longer follow the codes,
  // and anything above 28 shares one text.
  if (dwCode <= 22) return static_cast<WORD>(20261 + dwCode);
  switch (dwCode) {
  case 23: return 20285;
  case 24: return 20284;
  case 25: return 20286;
  case 26: return 20287;
  case 27: return 20289;
  case 28: return 20290;
  default: return 20291;
  }
}

// Returns the new value, as fetch_add gives the old one. The counters are plain LONG fields, so
// changes made from several threads have to go through here.
LONG AtomicAdd(LONG& nValue, LONG nDelta) { return std::atomic_ref<LONG>(nValue).fetch_add(nDelta) + nDelta; }

}  // namespace

// Registers two adjoining error ranges, 1000 to 1999 and 2000 to 2999, whose formatters
// FormatSystemError tries before the language texts.
CSkepCliModel::CSkepCliModel(ISysRSManager6* pRSManager, UINT64 u64Owner, int nWorkers)
    : m_nWorkers(nWorkers), m_pRSManager(pRSManager), m_u64Owner(u64Owner),
      m_clock([] { return clibGetCurrentTimeMs(); }), m_pSSLApi(std::make_unique<CSSLProviderAPI>()) {
  m_pSSLApi->Prepare();
  m_pSSLApi->Reset();
  RegisterErrorTextRange(1000, 2000, FormatSSLError);
  RegisterErrorTextRange(2000, 3000, FormatSSLNotSupported);
}

// The subclass part is already destroyed here, so its overrides are not reached from this Cleanup.
// A subclass that needs its hooks must clean up before its own destructor ends.
CSkepCliModel::~CSkepCliModel() {
  CSkepCliModel::Cleanup();
  m_pSSLApi->Reset();
}

LONG CSkepCliModel::AddRef() { return m_nRefCount.fetch_add(1) + 1; }

// The last release deletes the model, so the caller must not touch it after a return of 0.
LONG CSkepCliModel::Release() {
  const LONG nLeft = m_nRefCount.fetch_sub(1) - 1;
  if (nLeft == 0) delete this;
  return nLeft;
}

// Each forwarder passes its four pointers on unchanged and answers 0 when no target is set.
#define SKEP_FORWARD(N)                                                                                                \
  INT_PTR CSkepCliModel::SPIForward##N(void* p1, void* p2, void* p3, void* p4) {                                       \
    return m_pSPITarget != nullptr ? m_pSPITarget->SPIForward##N(p1, p2, p3, p4) : 0;                                  \
  }
SKEP_FORWARD(1)
SKEP_FORWARD(2)
SKEP_FORWARD(3)
SKEP_FORWARD(4)
SKEP_FORWARD(5)
SKEP_FORWARD(6)
#undef SKEP_FORWARD

DWORD CSkepCliModel::NextNonZero(std::atomic<DWORD>& counter) {
  // The counter wraps from 0xFFFFFFFF to 0, and the loop then draws again, so 0 stays free to mean
  // "no id".
  DWORD dwValue = counter.fetch_add(1) + 1;
  while (dwValue == 0) dwValue = counter.fetch_add(1) + 1;
  return dwValue;
}

int CSkepCliModel::GetPortCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return static_cast<int>(m_ports.size());
}

// The same routing index gives the same port while the port count stands: index 10 with 4 ports
// gives 2. Returns -1 when there are no ports.
int CSkepCliModel::PortOfRouting(DWORD dwRouting) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_ports.empty()) return -1;
  return static_cast<int>(dwRouting % m_ports.size());
}

int CSkepCliModel::GetPendingJobCount(int nPort) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (nPort < 0 || nPort >= static_cast<int>(m_ports.size())) return 0;
  return static_cast<int>(m_ports[static_cast<std::size_t>(nPort)]->pending.size());
}

// Writes the text, with the error number if there is one, and then undoes the partial start.
// Startup may still hold m_mutex here, which works because the mutex is recursive.
void CSkepCliModel::FailStartup(WORD wTextId, int nError, LPSTR lpszError, int nSize) {
  if (lpszError != nullptr && nSize > 0) {
    char szText[256];
    LoadNetText(wTextId, szText, sizeof(szText));
    if (nError != 0) {
      std::snprintf(lpszError, static_cast<std::size_t>(nSize), "%s(%d)", szText, nError);
    } else {
      std::snprintf(lpszError, static_cast<std::size_t>(nSize), "%s", szText);
    }
  }
  Cleanup();
}

BOOL CSkepCliModel::Startup(LPSTR lpszError, int nSize) {
  if (lpszError != nullptr && nSize > 0) lpszError[0] = 0;
  if (m_nWorkers < 1) m_nWorkers = 1;
  // Either each worker has a port and job queues of its own, or all workers share port 0.
  const int nPorts = m_bPerWorkerPorts ? m_nWorkers : 1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < nPorts; ++i) {
      int nError = 0;
      CIocpInst* pIocp = CreateIocpInst(this, m_bPerWorkerPorts ? 1 : m_nWorkers,
                                        m_bPerWorkerPorts ? kOwnPortSizeHint : kSharedPortSizeHint, 1, &nError);
      if (pIocp == nullptr) {
        FailStartup(NETTEXT_SKEP_PORT, nError, lpszError, nSize);
        return FALSE;
      }
      auto pPort = std::make_unique<Port>();
      pPort->pIocp = pIocp;
      m_ports.push_back(std::move(pPort));
    }
    m_pendingIo.clear();
  }
  // Set before any worker starts, since each one lowers the count as it leaves; a later assignment
  // could overwrite such a decrement.
  m_nRunning = m_nWorkers;
  for (int i = 0; i < m_nWorkers; ++i) m_workers.emplace_back([this, i] { IoThread(i); });
  if (m_bTimerThread) {
    {
      std::lock_guard<std::mutex> lock(m_mtxTimer);
      m_bTimerStop = false;
    }
    // Starting at -1 makes the first tick count as 0, so the heartbeat and the peer checks run on
    // it instead of a full period later.
    m_nTick = -1;
    m_nTenth = -1;
    m_nLastJobCheck = Now();
    // std::thread reports a failed start by throwing; it becomes an ordinary startup error, and
    // the workers already running are stopped by the clean-up.
    try {
      m_timer = std::thread([this] { TimerThread(); });
    } catch (const std::system_error&) {
      FailStartup(NETTEXT_SKEP_TIMER, 0, lpszError, nSize);
      return FALSE;
    }
  }
  return TRUE;
}

void CSkepCliModel::IoThread(int nWorker) {
  pthread_setname_np(pthread_self(), "SkepSvc.IO");
  int nPort = 0;
  CIocpInst* pIocp = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // With one port per worker this is the worker's own number; with a shared port the remainder
    // is 0 for all.
    nPort = nWorker % static_cast<int>(m_ports.size());
    pIocp = m_ports[static_cast<std::size_t>(nPort)]->pIocp;
  }
  const bool bOwnPort = m_bPerWorkerPorts != 0;
  const DWORD dwWait = bOwnPort ? kOwnPortWaitMs : kSharedPortWaitMs;
  INT64 nLastCheck = Now();
  for (;;) {
    DWORD dwBytes = 0;
    void* pKey = nullptr;
    IOCP_OVERLAPPED* pOv = nullptr;
    int nError = 0;
    const BOOL bOk = IocpGetQueuedStatus(pIocp, &dwBytes, &pKey, &pOv, dwWait, &nError);
    // A timeout also comes without a record, but with bOk false, so only a posted empty packet
    // ends the thread.
    if (bOk && pOv == nullptr) break;  // the stop packet
    // Checked after packets as well as timeouts, so a port that is never idle still expires its
    // jobs.
    if (bOwnPort && Now() - nLastCheck > kJobCheckEveryMs) {
      nLastCheck = Now();
      CheckJobTimeouts(&m_ports[static_cast<std::size_t>(nPort)]->pending);
    }
    if (pOv == nullptr) {
      if (nError != NETERR_WAIT_TIMEOUT) OnIoWaitError(nError);
      continue;
    }
    // The cast works only while m_ov is the first member of SKEP_TRANSACTION, as the port returns
    // the address of m_ov.
    auto* pTrans = reinterpret_cast<SKEP_TRANSACTION*>(pOv);
    // Taken off the pending list first: the handling may start the record's next operation.
    bool bPending = false;
    CSkepPeer* pPeer = DetachPendingIo(pTrans, &bPending);
    if (pPeer != nullptr && pTrans->m_eOvlEvt == SKEP_EVT_PEER_SIGNAL) {
      pPeer->DispatchDoneList(nullptr, 0);  // it lets go of the peer mutex around the callers
    } else if (pPeer != nullptr) {
      std::lock_guard<std::recursive_mutex> lock(pPeer->GetMutex());
      // The closing mark is read under the peer mutex, so a completion for a record marked as
      // closing is dropped instead of reaching the peer.
      if (!pTrans->m_bClosing) pPeer->OnIoCompleted(pTrans, bOk, dwBytes, nError);
    } else if (!pTrans->m_bClosing) {
      DispatchRecord(nPort, pTrans);
    }
    // These are the two references BeginIo took. They are held until now so that neither the
    // record nor the peer can vanish during the handling.
    if (bPending) ReleaseTransaction(pTrans);
    if (pPeer != nullptr) pPeer->DelRefCaller();
  }
  // The count changes under the mutex Shutdown waits with, so the wake-up cannot slip in between
  // its test and its sleep.
  std::lock_guard<std::mutex> lock(m_mtxStop);
  --m_nRunning;
  m_cvStop.notify_all();
}

// A signal carries no job or event; it only says that the port's queue has something in it.
void CSkepCliModel::DispatchRecord(int nPort, SKEP_TRANSACTION* pTrans) {
  switch (pTrans->m_eOvlEvt) {
  case SKEP_EVT_JOB_SIGNAL: DispatchCompletedJobs(nPort); break;
  case SKEP_EVT_EVENT_SIGNAL: DispatchJobEvents(nPort, 0); break;
  default: break;
  }
}

// Empties the queue rather than taking one job per signal, so a later signal may find nothing and
// return. Each job is popped under the mutex and completed outside it.
void CSkepCliModel::DispatchCompletedJobs(int nPort) {
  for (;;) {
    CSkepJob* pJob = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      auto& completed = m_ports[static_cast<std::size_t>(nPort)]->completed;
      if (completed.empty()) return;
      pJob = completed.front();
      completed.pop_front();
    }
    pJob->OnCompleted();
    // Drops the reference PostCompletedJob took for the queue.
    pJob->DelRef(__FILE__, __LINE__);
  }
}

void CSkepCliModel::DeliverJobEvent(SKEP_TRANSACTION* pMsg, BYTE bCleanup) {
  pMsg->m_nDispatchTime = Now();
  CSkepCaller* pCaller = pMsg->m_pCaller;
  if (pCaller != nullptr) {
    // This extra reference keeps the caller alive through its own callback. The one taken when the
    // event was posted is dropped separately, if the record holds it.
    pCaller->AddRefCaller();
    pCaller->OnJobEvent(bCleanup, pMsg->m_dwEvent, pMsg->m_u64Value1, pMsg->m_u64Value2);
    pCaller->DelRefCaller();
    if (pMsg->m_bHoldsCaller) pCaller->DelRefCaller();
  }
  ReleaseTransaction(pMsg);
}

void CSkepCliModel::DispatchJobEvents(int nPort, BYTE bCleanup) {
  for (;;) {
    SKEP_TRANSACTION* pMsg = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      // The ports may have been removed between two rounds, so the index is tested again each
      // time.
      if (nPort >= static_cast<int>(m_ports.size())) return;
      auto& events = m_ports[static_cast<std::size_t>(nPort)]->events;
      if (events.empty()) return;
      pMsg = events.front();
      events.pop_front();
    }
    DeliverJobEvent(pMsg, bCleanup);
  }
}

// Must run before the operation is started or posted: a completion that arrived earlier would find
// the record not pending and drop no references. A failed post has to be undone.
void CSkepCliModel::BeginIo(CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) {
  if (pPeer != nullptr) pPeer->AddRefCaller();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  pTrans->m_bClosing = 0;
  AtomicAdd(pTrans->m_nRefCount, 1);
  m_pendingIo.insert(pTrans);
  pTrans->m_bPendingIo = 1;
  pTrans->m_pIoPeer = pPeer;
}

// Only the first caller for a pending record gets bPending as true, and it takes over both
// references from BeginIo. This keeps them from being dropped twice when a completion and a
// clean-up meet.
CSkepPeer* CSkepCliModel::DetachPendingIo(SKEP_TRANSACTION* pTrans, bool* pbPending) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  *pbPending = pTrans->m_bPendingIo != 0;
  if (!*pbPending) return nullptr;
  m_pendingIo.erase(pTrans);
  pTrans->m_bPendingIo = 0;
  CSkepPeer* pPeer = pTrans->m_pIoPeer;
  pTrans->m_pIoPeer = nullptr;
  return pPeer;
}

// Ends a pending operation without telling anyone, for posts that failed and for records collected
// at clean-up. A record no longer pending is left alone.
void CSkepCliModel::CompletePendingIo(SKEP_TRANSACTION* pTrans) {
  bool bPending = false;
  CSkepPeer* pPeer = DetachPendingIo(pTrans, &bPending);
  if (!bPending) return;
  ReleaseTransaction(pTrans);
  if (pPeer != nullptr) pPeer->DelRefCaller();
}

CIocpInst* CSkepCliModel::GetPortOf(DWORD dwRouting) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_ports.empty()) return nullptr;
  return m_ports[dwRouting % m_ports.size()]->pIocp;
}

// The signal is pending against the peer, so IoThread recognises it and calls the peer's
// DispatchDoneList.
void CSkepCliModel::PostPeerSignal(CSkepPeer* pPeer) {
  std::lock_guard<std::recursive_mutex> peerLock(pPeer->GetMutex());
  SKEP_TRANSACTION* pSignal = AllocTransaction(0, SKEP_KIND_SIGNAL, 0);
  if (pSignal == nullptr) return;
  pSignal->m_eOvlEvt = SKEP_EVT_PEER_SIGNAL;
  BeginIo(pPeer, pSignal);
  CIocpInst* pIocp = GetPortOf(pPeer->GetRoutingIndex());
  int nError = 0;
  if (pIocp == nullptr || !IocpPostQueuedStatus(pIocp, 0, nullptr, &pSignal->m_ov, &nError)) AbortIo(pSignal);
  // Drops the reference from AllocTransaction; once posted, the record lives on the pending one.
  ReleaseTransaction(pSignal);
}

// Binds nest. Only the first takes references on the caller, the peer and the record; later ones
// raise the count and ignore the peer and caller passed in.
void CSkepCliModel::BindTransaction(SKEP_TRANSACTION* pTrans, CSkepPeer* pPeer, CSkepCaller* pCaller) {
  if (pTrans->m_nBindCount++ > 0) return;
  if (pCaller != nullptr) pCaller->AddRefCaller();
  pPeer->AddRefCaller();
  AtomicAdd(pTrans->m_nRefCount, 1);
  pTrans->m_pCaller = pCaller;
  pTrans->m_pPeer = pPeer;
  pTrans->m_nBindTime = Now();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A peer is in the active set while at least one record is bound to it: with three bound, the
  // third unbind removes it.
  ++pPeer->m_nBoundCount;
  m_activePeers.insert(pPeer);
}

// The outermost unbind clears the links before it drops the references, so a record that outlives
// it no longer points at a peer or caller that may be gone.
void CSkepCliModel::UnbindTransaction(SKEP_TRANSACTION* pTrans) {
  if (pTrans->m_nBindCount <= 0 || --pTrans->m_nBindCount > 0) return;
  CSkepCaller* pCaller = pTrans->m_pCaller;
  CSkepPeer* pPeer = pTrans->m_pPeer;
  pTrans->m_pCaller = nullptr;
  pTrans->m_pPeer = nullptr;
  if (pPeer != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_activePeers.count(pPeer) != 0 && --pPeer->m_nBoundCount <= 0) m_activePeers.erase(pPeer);
  }
  ReleaseTransaction(pTrans);
  if (pPeer != nullptr) pPeer->DelRefCaller();
  if (pCaller != nullptr) pCaller->DelRefCaller();
}

// Adds a reference for each peer it appends, which the receiver must drop with DelRefCaller.
// Working on this copy lets the peers be called without m_mutex.
void CSkepCliModel::CollectPeers(std::vector<CSkepPeer*>* pPeers, BOOL bOpenOnly) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (CSkepPeer* pPeer : m_activePeers) {
    if (bOpenOnly && pPeer->GetState() != SKEP_PEER_OPEN) continue;
    pPeer->AddRefCaller();
    pPeers->push_back(pPeer);
  }
}

// A change of 0 removes the client whatever its count; any other change is added to it. After +1,
// +1 and -1 the count is 1, and a further -1 removes the entry. The registry holds a single
// reference however high the count is.
void CSkepCliModel::UpdateClientRegistry(CSkepClient* pClient, LONG nChange) {
  bool bDrop = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_clients.find(pClient);
    const LONG nCount = nChange == 0 ? 0 : (it != m_clients.end() ? it->second : 0) + nChange;
    if (nCount < 1) {
      if (it != m_clients.end()) {
        m_clients.erase(it);
        bDrop = true;
      }
    } else if (it != m_clients.end()) {
      it->second = nCount;
    } else {
      pClient->AddRef(__FILE__, __LINE__);
      m_clients.emplace(pClient, nCount);
    }
  }
  // Dropped outside the lock because it may be the last reference and end the client.
  if (bDrop) pClient->DelRef(__FILE__, __LINE__);
}

// The pointer is only looked up, not followed, so the question can be asked about a client that
// may be gone.
BOOL CSkepCliModel::IsRegisteredClient(CSkepClient* pClient) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_clients.count(pClient) != 0;
}

BOOL CSkepCliModel::IsActivePeer(CSkepPeer* pPeer) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_activePeers.count(pPeer) != 0;
}

// Returns FALSE when the port does not exist or the post fails; the pending entry is then taken
// back, so the record is freed by the release below.
BOOL CSkepCliModel::PostSignal(int nPort, int eEvt) {
  SKEP_TRANSACTION* pSignal = AllocTransaction(0, SKEP_KIND_SIGNAL, 0);
  if (pSignal == nullptr) return FALSE;
  pSignal->m_eOvlEvt = eEvt;
  BeginIo(nullptr, pSignal);
  CIocpInst* pIocp = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (nPort >= 0 && nPort < static_cast<int>(m_ports.size())) pIocp = m_ports[static_cast<std::size_t>(nPort)]->pIocp;
  }
  int nError = 0;
  const BOOL bPosted = pIocp != nullptr && IocpPostQueuedStatus(pIocp, 0, nullptr, &pSignal->m_ov, &nError);
  if (!bPosted) CompletePendingIo(pSignal);
  ReleaseTransaction(pSignal);
  return bPosted;
}

void CSkepCliModel::PostJobEvent(CSkepCaller* pCaller, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) {
  if (pCaller == nullptr) return;
  SKEP_TRANSACTION* pMsg = AllocTransaction(0, SKEP_KIND_JOBEVENT, 0);
  if (pMsg == nullptr) return;
  pMsg->m_dwEvent = dwEvent;
  pMsg->m_u64Value1 = u64Value1;
  pMsg->m_u64Value2 = u64Value2;
  pMsg->m_bHoldsCaller = 1;
  pMsg->m_pCaller = pCaller;
  // The queued event needs its own hold on the caller, taken before the push, since a worker may
  // deliver it as soon as the mutex is free.
  pCaller->AddRefCaller();
  pMsg->m_nPostTime = Now();
  int nPort = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_ports.empty()) {
      nPort = static_cast<int>(pCaller->GetRoutingIndex() % m_ports.size());
      m_ports[static_cast<std::size_t>(nPort)]->events.push_back(pMsg);
    }
  }
  // Without ports the model is not running: the event is delivered as at clean-up.
  if (nPort < 0) {
    DeliverJobEvent(pMsg, 1);
    return;
  }
  // Posted after the event is in the queue, so the worker it wakes finds something to deliver.
  PostSignal(nPort, SKEP_EVT_EVENT_SIGNAL);
}

// Puts a job on the pending list of its port and starts its time limit. A job already pending
// keeps its first start time, and without ports nothing happens.
void CSkepCliModel::EnterPendingJob(CSkepJob* pJob) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (pJob->m_bPending || m_ports.empty()) return;
  const int nPort = static_cast<int>(pJob->GetRoutingIndex() % m_ports.size());
  pJob->m_nPendingStart = Now();
  auto& pending = m_ports[static_cast<std::size_t>(nPort)]->pending;
  // The position is kept so that completion can erase the job without a search, which requires a
  // container whose iterators survive changes elsewhere.
  pJob->m_itPending = pending.insert(pending.end(), pJob);
  pJob->m_nPendingPort = nPort;
  pJob->m_bPending = 1;
  pJob->AddRef(__FILE__, __LINE__);
}

// Moves a job from pending to completed under one lock, so a timeout check cannot take it in
// between.
void CSkepCliModel::PostCompletedJob(CSkepJob* pJob) {
  int nPort = -1;
  bool bDropPending = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_ports.empty()) {
      nPort = static_cast<int>(pJob->GetRoutingIndex() % m_ports.size());
      // The completed queue gets its own reference before the pending one is dropped, so the job
      // stays alive during the move.
      pJob->AddRef(__FILE__, __LINE__);
      m_ports[static_cast<std::size_t>(nPort)]->completed.push_back(pJob);
    }
    // A job that CheckJobTimeouts took off the list has m_bPending at 0, so its pending reference
    // is not dropped a second time.
    if (pJob->m_bPending && pJob->m_nPendingPort < static_cast<int>(m_ports.size())) {
      m_ports[static_cast<std::size_t>(pJob->m_nPendingPort)]->pending.erase(pJob->m_itPending);
      pJob->m_bPending = 0;
      bDropPending = true;
    }
  }
  if (bDropPending) pJob->DelRef(__FILE__, __LINE__);
  // Without ports the model is not running: nothing would ever deliver it, so do it here.
  if (nPort < 0) {
    pJob->OnCompleted();
    return;
  }
  PostSignal(nPort, SKEP_EVT_JOB_SIGNAL);
}

// Expired jobs are collected under the mutex and told outside it, because OnTimeout may come back
// into the model.
void CSkepCliModel::CheckJobTimeouts(JobList* pList) {
  if (pList == nullptr) return;
  std::vector<CSkepJob*> expired;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const INT64 nNow = Now();
    for (auto it = pList->begin(); it != pList->end();) {
      CSkepJob* pJob = *it;
      // The limit must be exceeded: with a limit of 5000 ms a job waiting exactly 5000 stays for
      // the next check.
      if (nNow - pJob->m_nPendingStart > JobTimeLimit(pJob)) {
        it = pList->erase(it);
        pJob->m_bPending = 0;
        // The pending list's reference passes to this vector and is dropped after OnTimeout.
        expired.push_back(pJob);
      } else {
        ++it;
      }
    }
  }
  for (CSkepJob* pJob : expired) {
    pJob->OnTimeout();
    pJob->DelRef(__FILE__, __LINE__);
  }
}

void CSkepCliModel::OnSyncJobCompleted(CSkepJob* pJob) {
  if (CSkepJobQueue* pQueue = GetSyncQueue()) pQueue->PostQueuedCompletionJob(pJob);
}

void CSkepCliModel::OnHeartBeatTimer(IThdCtx* pCtx) {
  std::vector<CSkepPeer*> peers;
  CollectPeers(&peers, TRUE);
  // Called on a referenced copy of the open peers, so a peer that leaves the active set meanwhile
  // stays valid until the second loop.
  for (CSkepPeer* pPeer : peers) pPeer->OnHeartBeatTimer(pCtx);
  for (CSkepPeer* pPeer : peers) pPeer->DelRefCaller();
}

void CSkepCliModel::CheckPeerTransactions() {
  std::vector<CSkepPeer*> peers;
  CollectPeers(&peers, TRUE);
  const INT64 nNow = Now();
  if (m_bCheckTransTimeouts) {
    for (CSkepPeer* pPeer : peers) pPeer->CheckTransactionTimeouts(nNow);
  }
  // A frame can stall on a link no request is bound to any more (the calls it was to answer
  // timed out and left the active set), so the clients' open links are looked at as well.
  CollectClientPeers(&peers);
  for (CSkepPeer* pPeer : peers) pPeer->CheckStalledFrame(nNow);
  for (CSkepPeer* pPeer : peers) pPeer->DelRefCaller();
}

// Appends the open peers of registered clients that are not in the list yet. The receiver drops
// one reference per entry, so a peer that is closed or already listed gives its reference back
// here.
void CSkepCliModel::CollectClientPeers(std::vector<CSkepPeer*>* pPeers) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& entry : m_clients) {
    CSkepPeer* pPeer = entry.first->GetPeer(&m_mutex);
    if (pPeer == nullptr) continue;
    if (pPeer->GetState() != SKEP_PEER_OPEN || std::find(pPeers->begin(), pPeers->end(), pPeer) != pPeers->end()) {
      pPeer->DelRefCaller();
      continue;
    }
    pPeers->push_back(pPeer);
  }
}

void CSkepCliModel::RunTimerTick(IThdCtx* pCtx) {
  // The heartbeat setting counts for ten ticks per unit: 30 gives a period of 300 ticks. The lower
  // bound of 1 keeps the remainder below from dividing by zero.
  const LONG nPeriod = std::max<LONG>(1, m_nHeartBeat * 10);
  m_nTick = (m_nTick + 1) % nPeriod;
  if (m_nTick == 0) OnHeartBeatTimer(pCtx);
  // With a port per worker, each worker checks its own jobs, so the timer looks only at the shared
  // port.
  if (!m_bPerWorkerPorts) {
    const INT64 nNow = Now();
    if (nNow - m_nLastJobCheck > kJobCheckEveryMs) {
      m_nLastJobCheck = nNow;
      JobList* pList = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The list is used after the lock is released; that holds because Cleanup joins the timer
        // before it destroys the ports.
        if (!m_ports.empty()) pList = &m_ports.front()->pending;
      }
      CheckJobTimeouts(pList);
    }
  }
  OnTimerTick(pCtx);
  m_nTenth = (m_nTenth + 1) % 10;
  // The peer checks run on every tenth tick, beginning with the first.
  if (m_nTenth == 0) CheckPeerTransactions();
}

void CSkepCliModel::TimerThread() {
  pthread_setname_np(pthread_self(), "SkepSvc.Timer");
  std::unique_lock<std::mutex> lock(m_mtxTimer);
  for (;;) {
    if (m_cvTimer.wait_for(lock, std::chrono::milliseconds(kTimerTickMs), [this] { return m_bTimerStop; })) break;
    // Unlocked during the tick so that Shutdown can set the stop flag meanwhile; the next wait
    // tests the flag before it sleeps.
    lock.unlock();
    RunTimerTick(nullptr);
    lock.lock();
  }
}

// Stops the workers first and then the timer. nSeconds does not bound the wait, which lasts until
// every worker has left; it only sets when OnStopWaiting is called, once, and with 0 it is not
// called at all.
void CSkepCliModel::Shutdown(int nSeconds) {
  if (m_nRunning.load() > 0) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One stop packet per worker, spread by the same remainder IoThread uses to pick its port, so
    // each port gets as many packets as it has workers.
    for (std::size_t i = 0; i < m_workers.size() && !m_ports.empty(); ++i) {
      int nError = 0;
      IocpPostQueuedStatus(m_ports[i % m_ports.size()]->pIocp, 0, nullptr, nullptr, &nError);
    }
  }
  const INT64 nDeadline = Now() + static_cast<INT64>(nSeconds) * 1000;
  bool bTold = false;
  while (m_nRunning.load() > 0) {
    if (!bTold && Now() > nDeadline) {
      bTold = true;
      if (nSeconds > 0) OnStopWaiting();
    }
    // A worker that leaves wakes the poll early.
    std::unique_lock<std::mutex> lock(m_mtxStop);
    m_cvStop.wait_for(lock, std::chrono::milliseconds(kStopPollMs), [this] { return m_nRunning.load() <= 0; });
  }
  m_nRunning = 0;
  // A worker lowers the count just before it returns, so the threads still have to be joined.
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
  m_workers.clear();
  if (m_timer.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mtxTimer);
      // Set under the timer's mutex so that the notification cannot fall between the thread's test
      // and its sleep.
      m_bTimerStop = true;
    }
    m_cvTimer.notify_all();
    m_timer.join();
  }
}

// Jobs still pending are completed as cut short by the clean-up, while completed ones get their
// normal callback. Either way the queue's reference is dropped.
void CSkepCliModel::DrainJobs(std::deque<CSkepJob*>& jobs, bool bPending) {
  for (CSkepJob* pJob : jobs) {
    if (bPending) {
      pJob->CompleteAtCleanup();
    } else {
      pJob->ReservedJobHook();
      pJob->OnCompleted();
    }
    pJob->DelRef(__FILE__, __LINE__);
  }
  jobs.clear();
}

// Returns true if any port had something queued when it was looked at, which tells Cleanup to go
// round again. The queues are moved into local ones first, so callbacks run without the mutex and
// may post more.
bool CSkepCliModel::DrainPorts() {
  bool bFound = false;
  std::size_t nPorts = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    nPorts = m_ports.size();
  }
  for (std::size_t i = 0; i < nPorts; ++i) {
    std::deque<CSkepJob*> pending;
    std::deque<CSkepJob*> completed;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      Port& port = *m_ports[i];
      for (CSkepJob* pJob : port.pending) {
        // Cleared under the lock, so a completion that comes now does not try to erase the job
        // from a list it has left.
        pJob->m_bPending = 0;
        pending.push_back(pJob);
      }
      port.pending.clear();
      completed.swap(port.completed);
      bFound = bFound || !pending.empty() || !completed.empty() || !port.events.empty();
    }
    DrainJobs(pending, true);
    DrainJobs(completed, false);
    DispatchJobEvents(static_cast<int>(i), 1);
  }
  return bFound;
}

void CSkepCliModel::DestroyPorts() {
  // Signals still queued on the ports hold records: collect them before the ports go.
  for (bool bFound = true; bFound;) {
    bFound = false;
    std::vector<CIocpInst*> ports;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      if (m_pendingIo.empty()) break;
      for (auto& pPort : m_ports) ports.push_back(pPort->pIocp);
    }
    for (CIocpInst* pIocp : ports) {
      DWORD dwBytes = 0;
      void* pKey = nullptr;
      IOCP_OVERLAPPED* pOv = nullptr;
      int nError = 0;
      // Waits at most 10 ms per port. The rounds go on while any port still yields a record and
      // end when none does.
      IocpGetQueuedStatus(pIocp, &dwBytes, &pKey, &pOv, 10, &nError);
      if (pOv == nullptr) continue;
      bFound = true;
      CompletePendingIo(reinterpret_cast<SKEP_TRANSACTION*>(pOv));
    }
  }
  std::vector<std::unique_ptr<Port>> ports;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // From here GetPortOf and the posting methods see no ports, so none of them can pick up a port
    // about to be destroyed.
    ports.swap(m_ports);
  }
  for (auto& pPort : ports) DestroyIocpInst(pPort->pIocp);
  // Whatever another thread posted after the last drain is handed out here; from now on
  // posts find no ports and are delivered at once.
  for (auto& pPort : ports) {
    std::deque<CSkepJob*> pending;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      for (CSkepJob* pJob : pPort->pending) {
        pJob->m_bPending = 0;
        pending.push_back(pJob);
      }
      pPort->pending.clear();
    }
    DrainJobs(pending, true);
    DrainJobs(pPort->completed, false);
    for (SKEP_TRANSACTION* pMsg : pPort->events) DeliverJobEvent(pMsg, 1);
    pPort->events.clear();
  }
  std::set<SKEP_TRANSACTION*> left;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Copied because CompletePendingIo erases from m_pendingIo, which would upset a loop over the
    // set itself.
    left = m_pendingIo;
  }
  for (SKEP_TRANSACTION* pTrans : left) CompletePendingIo(pTrans);
}

// Ends everything in dependency order and can be called again, as a repeat finds the threads
// joined and the queues empty. Startup's failure path and the destructor both rely on that.
void CSkepCliModel::Cleanup() {
  Shutdown(0);
  std::vector<CSkepPeer*> peers;
  CollectPeers(&peers, FALSE);
  {
    // An open peer with nothing bound still has its receive outstanding: close it too, or
    // its socket would outlive the ports.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (SKEP_TRANSACTION* pTrans : m_pendingIo) {
      CSkepPeer* pPeer = pTrans->m_pIoPeer;
      if (pPeer == nullptr || std::find(peers.begin(), peers.end(), pPeer) != peers.end()) continue;
      pPeer->AddRefCaller();
      peers.push_back(pPeer);
    }
  }
  // All peers are closed before any results are handed out, so a callback does not meet a peer of
  // this list that is still open.
  for (CSkepPeer* pPeer : peers) pPeer->Close(SKEP_ERRT_FRAMEWORK, SKEP_E_CLEANUP, nullptr, FALSE);
  for (CSkepPeer* pPeer : peers) pPeer->DispatchDoneList(nullptr, 1);
  // Handing out what is left can leave more: a job completed by its clean-up event, or one
  // that completes another on a port already drained. Go again until every port is empty.
  while (DrainPorts()) {}
  DestroyPorts();
  std::vector<CSkepClient*> clients;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_clients) {
      // The clients are copied with references because detaching a peer may change the registry or
      // drop the registry's hold on the client.
      entry.first->AddRef(__FILE__, __LINE__);
      clients.push_back(entry.first);
    }
  }
  for (CSkepClient* pClient : clients) {
    pClient->DetachPeer();
    pClient->DelRef(__FILE__, __LINE__);
  }
  if (CSkepJobQueue* pQueue = GetSyncQueue()) pQueue->Clear();
  // The peers are let go last, as the steps above may still reach them through records and
  // clients.
  for (CSkepPeer* pPeer : peers) pPeer->DelRefCaller();
}

// The kind decides which messages the record gets: connect and listen get both with buffers, a
// transaction gets both without, and a receive buffer gets only an answer with one. The caller
// owns the single starting reference; null means a message could not be allocated.
SKEP_TRANSACTION* CSkepCliModel::AllocTransaction(DWORD dwConnId, DWORD dwKind, DWORD dwTag) {
  auto* pTrans = new SKEP_TRANSACTION{};
  pTrans->m_dwKind = dwKind;
  pTrans->m_dwTag = dwTag;
  pTrans->m_nCreateTime = Now();
  pTrans->m_nRefCount = 1;
  const bool bReqBuf = dwKind == SKEP_KIND_CONNECT || dwKind == SKEP_KIND_LISTEN;
  const bool bReq = bReqBuf || dwKind == SKEP_KIND_TRANSACTION || dwKind == SKEP_KIND_RAWSEND;
  const bool bAnsBuf = bReqBuf || dwKind == SKEP_KIND_RECVBUF;
  const bool bAns = bAnsBuf || dwKind == SKEP_KIND_TRANSACTION || dwKind == SKEP_KIND_UNSOLICITED;
  if (bReq) pTrans->m_pReqMsg = AllocMsg(bReqBuf ? 0 : -1);
  if (bAns) pTrans->m_pAnsMsg = AllocMsg(bAnsBuf ? 0 : -1);
  if ((bReq && pTrans->m_pReqMsg == nullptr) || (bAns && pTrans->m_pAnsMsg == nullptr)) {
    ReleaseTransaction(pTrans);
    return nullptr;
  }
  pTrans->m_dwConnId = dwConnId;
  // Kind 0 and receive buffers go without a sequence number and so use none up.
  if (dwKind != 0 && dwKind != SKEP_KIND_RECVBUF) pTrans->m_dwSeqId = NextSeqId();
  return pTrans;
}

// Frees the messages and the error text with the last reference. References to a caller or peer
// are not dropped here; they must have been given back by unbinding or by ending the pending
// operation.
void CSkepCliModel::ReleaseTransaction(SKEP_TRANSACTION* pTrans) {
  if (pTrans == nullptr) return;
  if (AtomicAdd(pTrans->m_nRefCount, -1) != 0) return;
  FreeMsgChain(&pTrans->m_pReqMsg);
  FreeMsgChain(&pTrans->m_pAnsMsg);
  // The text is released with free, so whoever sets it must allocate it with malloc or a relative.
  std::free(pTrans->m_lpszErrText);
  delete pTrans;
}

// A negative size makes a message without a buffer, while 0 still allocates the smallest one.
SKEP_MSG* CSkepCliModel::AllocMsg(int nSize) {
  auto* pMsg = new SKEP_MSG{};
  pMsg->m_nBufTier = -1;
  pMsg->m_dwProgress = 100;
  if (nSize >= 0 && !AllocMsgBuffer(pMsg, static_cast<DWORD>(nSize))) {
    delete pMsg;
    return nullptr;
  }
  return pMsg;
}

BOOL CSkepCliModel::AllocMsgBuffer(SKEP_MSG* pMsg, DWORD dwSize) { return GrowMsgBuffer(pMsg, dwSize, 0); }

// Makes room for dwSize bytes and keeps the first dwKeep of the old content. If memory runs out,
// the old buffer stays as it was and FALSE is returned.
BOOL CSkepCliModel::GrowMsgBuffer(SKEP_MSG* pMsg, DWORD dwSize, DWORD dwKeep) {
  if (pMsg == nullptr) return FALSE;
  if (pMsg->m_pBuf != nullptr && pMsg->m_dwCapacity >= dwSize) return TRUE;
  // Small requests are rounded up and larger ones taken exactly: 100 gives 256 bytes, 300 gives
  // 300.
  DWORD dwCapacity = std::max(dwSize, kSmallestBuffer);
  auto* pBuf = static_cast<BYTE*>(std::calloc(dwCapacity, 1));
  if (pBuf == nullptr) return FALSE;
  if (pMsg->m_pBuf != nullptr) {
    // Bounded by the old capacity, which is below the new one here, so the copy stays inside both
    // buffers. The rest of the new buffer is zero from calloc.
    std::memcpy(pBuf, pMsg->m_pBuf, std::min(dwKeep, pMsg->m_dwCapacity));
    std::free(pMsg->m_pBuf);
  }
  pMsg->m_pBuf = pBuf;
  pMsg->m_dwCapacity = dwCapacity;
  pMsg->m_nBufTier = 0;
  return TRUE;
}

// Frees this message alone; whatever follows it in a chain is the business of FreeMsgChain.
void CSkepCliModel::FreeMsg(SKEP_MSG* pMsg) {
  if (pMsg == nullptr) return;
  std::free(pMsg->m_pBuf);
  delete pMsg;
}

// Walks the link fields themselves, so an empty chain needs no special case: the message simply
// becomes its head.
void CSkepCliModel::AppendMsgToChain(SKEP_MSG** ppChain, SKEP_MSG* pMsg) {
  while (*ppChain != nullptr) ppChain = &(*ppChain)->m_pNext;
  *ppChain = pMsg;
}

void CSkepCliModel::FreeMsgChain(SKEP_MSG** ppChain) {
  SKEP_MSG* pMsg = *ppChain;
  *ppChain = nullptr;
  while (pMsg != nullptr) {
    // The next link is read before the message holding it is freed.
    SKEP_MSG* pNext = pMsg->m_pNext;
    FreeMsg(pMsg);
    pMsg = pNext;
  }
}

// A range is recognised by its exact bounds: registering it again replaces the formatter, and a
// null formatter removes it. Overlapping ranges may coexist, and the one registered first is asked
// first.
void CSkepCliModel::RegisterErrorTextRange(int nFirst, int nEnd, SKEP_ERRTEXT_FORMATTER pFormatter) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = std::find_if(m_ranges.begin(), m_ranges.end(),
                         [&](const ErrorTextRange& r) { return r.nFirst == nFirst && r.nEnd == nEnd; });
  if (it != m_ranges.end()) {
    if (pFormatter == nullptr) {
      m_ranges.erase(it);
    } else {
      it->pFormatter = pFormatter;
    }
    return;
  }
  if (pFormatter != nullptr) m_ranges.push_back({nFirst, nEnd, pFormatter});
}

LPSTR CSkepCliModel::FormatSystemError(DWORD dwType, DWORD dwCode, LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  if (lpszBuffer == nullptr || nSize <= 0) return lpszBuffer;
  lpszBuffer[0] = 0;
  const auto nSizeT = static_cast<std::size_t>(nSize);
  // A given text wins over any lookup and is followed by type and code, so "abc" with 1 and 5
  // gives "abc(1,5)".
  if (lpszText != nullptr) {
    std::snprintf(lpszBuffer, nSizeT, "%s(%d,%d)", lpszText, static_cast<int>(dwType), static_cast<int>(dwCode));
    return lpszBuffer;
  }
  if (dwType == SKEP_ERRT_SYSTEM) {
    std::snprintf(lpszBuffer, nSizeT, "<SYS:%d>", static_cast<int>(dwCode));
    return lpszBuffer;
  }
  // Other types have no text of their own and leave the buffer empty.
  if (dwType != SKEP_ERRT_FRAMEWORK) return lpszBuffer;
  const int nCode = static_cast<int>(dwCode);
  std::vector<ErrorTextRange> ranges;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Copied so that the formatters run without the mutex held.
    ranges = m_ranges;
  }
  for (const ErrorTextRange& range : ranges) {
    // The upper bound is excluded, so 2000 belongs to the range that starts there and not to the
    // one that ends there.
    if (nCode < range.nFirst || nCode >= range.nEnd) continue;
    if (range.pFormatter(nCode - range.nFirst, lpszBuffer, nSize)) return lpszBuffer;
    // A formatter that returns FALSE ends the search, and the language text below is used instead.
    break;
  }
  LoadNetText(FrameworkTextId(dwCode), lpszBuffer, nSize);
  return lpszBuffer;
}

// This base version makes no context: it clears the system-error flag, writes the "not supported"
// text and returns null.
void* CSkepCliModel::CreateSSLContext(LPCSTR, LPCSTR, WORD, int, void*, void*, void*, BYTE* pbSysError, LPSTR lpszText,
                                      int nSize) {
  if (pbSysError != nullptr) *pbSysError = 0;
  SSLWriteNotSupported(lpszText, nSize);
  return nullptr;
}

// The base makes no contexts, so there is none of its own to release.
void CSkepCliModel::ReleaseSSLContext(void* /*pContext*/) {}

BOOL CSkepCliModel::LoadBinFile(LPCSTR lpszName, std::vector<BYTE>* pData) {
  if (lpszName == nullptr || pData == nullptr) return FALSE;
  pData->clear();
  // The directory and name are joined as they are, so the directory must end with its separator:
  // "res/" and "logo" give "res/logo.bin".
  const std::string strPath = m_strResourceDir + lpszName + ".bin";
  int nSize = 0;
  BYTE* pBytes = LoadFile(strPath.c_str(), &nSize);
  if (pBytes == nullptr) return FALSE;
  // The bytes are copied into the vector, so the loader's buffer can be freed at once. A failed
  // load leaves the vector empty.
  pData->assign(pBytes, pBytes + nSize);
  FreeFileBuffer(pBytes);
  return TRUE;
}
