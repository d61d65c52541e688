#include "net/CIocpInst.h"

#include "clib/ClibVerify.h"
#include "net/CSockCntxsMapper.h"
#include "net/NetErrors.h"

#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr UINT64 kWakeTag = ~UINT64{0};

UINT64 EpollTag(const SOCK_CNTX* pCntx) {
  return (static_cast<UINT64>(pCntx->dwSerial) << 32) | static_cast<DWORD>(pCntx->m_hSocket);
}

void Finish(IOCP_OVERLAPPED* pOv, BOOL bSuccess, int nBytes, int nError) {
  pOv->bDone = 1;
  pOv->bSuccess = static_cast<BYTE>(bSuccess ? 1 : 0);
  pOv->nBytes = nBytes;
  pOv->nError = nError;
}

// Whether a record could make progress with these ready flags; what is not known here runs.
bool CanRunNow(DWORD dwReady, int nOperation) {
  switch (nOperation) {
  case IOCP_OP_RECV: return (dwReady & (IOCP_READY_READ | IOCP_READY_EOF)) != 0;
  case IOCP_OP_SEND: return (dwReady & IOCP_READY_WRITE) != 0;
  default: return true;
  }
}

}  // namespace

// The owner and the size hint of the creating call are not needed on epoll.
CIocpInst::CIocpInst(void* /*pOwner*/, int /*nSizeHint*/, int nThreads, BYTE bKqueue)
    : m_nThreads(nThreads), m_bKqueue(bKqueue) {
  if (!m_bKqueue) return;
  m_hEpoll = epoll_create1(EPOLL_CLOEXEC);
  m_hWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_hEpoll < 0 || m_hWake < 0) {
    if (m_hEpoll >= 0) close(m_hEpoll);
    if (m_hWake >= 0) close(m_hWake);
    m_hEpoll = m_hWake = -1;
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeTag;
  epoll_ctl(m_hEpoll, EPOLL_CTL_ADD, m_hWake, &ev);
  if (m_nThreads < 1) m_nThreads = 1;
  if (m_nThreads > kMaxThreads) m_nThreads = kMaxThreads;
  try {
    for (int i = 0; i < m_nThreads; ++i) m_aThreads[i] = std::thread([this] { CommThread(); });
  } catch (const std::system_error&) {
    m_bStop = true;
    const UINT64 one = 1;
    (void)!write(m_hWake, &one, sizeof(one));
    for (auto& t : m_aThreads)
      if (t.joinable()) t.join();
    close(m_hEpoll);
    close(m_hWake);
    m_hEpoll = m_hWake = -1;
  }
}

CIocpInst::~CIocpInst() {
  m_bStop = true;
  if (m_hWake >= 0) {
    const UINT64 one = 1;
    (void)!write(m_hWake, &one, sizeof(one));
  }
  for (auto& t : m_aThreads)
    if (t.joinable()) t.join();
  // Waits for closes still reaching this instance; afterwards none can.
  const std::vector<SOCK_CNTX*> detached = CSockCntxsMapper::Instance().DetachInstance(this);
  {
    // Every record the instance still holds keeps a context reference: records that will
    // never run, finished ones nobody collected and queued contexts. The records are their
    // callers'; only the references go.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SOCK_CNTX* pCntx : detached) {
      for (IOCP_OVERLAPPED* pOv = std::exchange(pCntx->pPendingHead, nullptr); pOv != nullptr;) {
        pOv = std::exchange(pOv->pNext, nullptr);
        CSockCntxsMapper::ReleaseContext(pCntx);
      }
    }
    while (PopCompletionLocked() != nullptr) {}
    for (SOCK_CNTX* pCntx : m_lstReady) {
      pCntx->bQueued = 0;
      CSockCntxsMapper::ReleaseContext(pCntx);
    }
    m_lstReady.clear();
  }
  for (SOCK_CNTX* pCntx : detached) CSockCntxsMapper::ReleaseContext(pCntx);
  if (m_hEpoll >= 0) close(m_hEpoll);
  if (m_hWake >= 0) close(m_hWake);
}

// ---- epoll interest ---------------------------------------------------------------------

// Entries are one-shot: an event switches its entry off in the kernel, so the event thread
// needs no call to stop a direction that fired, and a fired entry reports nothing more (not
// even a hang-up) until it is armed again.
void CIocpInst::SyncEpollLocked(SOCK_CNTX* pCntx) {
  if (!pCntx->bArmed.load()) return;
  DWORD dwEvents = 0;
  if (pCntx->dwEpollMask & IOCP_READY_READ) dwEvents |= EPOLLIN | EPOLLRDHUP;
  if (pCntx->dwEpollMask & IOCP_READY_WRITE) dwEvents |= EPOLLOUT;
  epoll_event ev{};
  ev.events = dwEvents | EPOLLONESHOT;
  ev.data.u64 = EpollTag(pCntx);
  if (dwEvents == 0) {
    // An armed entry reports hang-ups whatever the mask says: a silent socket leaves the set.
    if (pCntx->bInEpoll) epoll_ctl(m_hEpoll, EPOLL_CTL_DEL, pCntx->m_hSocket, &ev);
    pCntx->bInEpoll = 0;
    pCntx->dwEpollArmed = 0;
    return;
  }
  if (pCntx->bInEpoll) {
    if (pCntx->dwEpollArmed == dwEvents) return;
    if (epoll_ctl(m_hEpoll, EPOLL_CTL_MOD, pCntx->m_hSocket, &ev) == 0) pCntx->dwEpollArmed = dwEvents;
  } else if (epoll_ctl(m_hEpoll, EPOLL_CTL_ADD, pCntx->m_hSocket, &ev) == 0) {
    pCntx->bInEpoll = 1;
    pCntx->dwEpollArmed = dwEvents;
  }
}

BOOL CIocpInst::BindToKqueue(SOCK_CNTX* pCntx, DWORD dwFilter) { return EnableFilter(pCntx, dwFilter, TRUE); }

BOOL CIocpInst::UnbindFromKqueue(SOCK_CNTX* pCntx, DWORD dwFilter) { return EnableFilter(pCntx, dwFilter, FALSE); }

BOOL CIocpInst::EnableFilter(SOCK_CNTX* pCntx, DWORD dwFilter, BOOL bEnable) {
  if (m_hEpoll < 0) return FALSE;
  std::lock_guard<std::mutex> lock(m_mtxEpoll);
  if (bEnable)
    pCntx->dwEpollMask |= dwFilter;
  else
    pCntx->dwEpollMask &= ~dwFilter;
  SyncEpollLocked(pCntx);
  return TRUE;
}

void CIocpInst::Arm(SOCK_CNTX* pCntx) {
  if (m_hEpoll < 0) return;
  std::lock_guard<std::mutex> lock(m_mtxEpoll);
  pCntx->bArmed = true;
  SyncEpollLocked(pCntx);
}

// ---- event thread -----------------------------------------------------------------------

void CIocpInst::CommThread() {
  std::unique_ptr<epoll_event[]> events(new epoll_event[kMaxEvents]);
  while (!m_bStop.load()) {
    const int n = epoll_wait(m_hEpoll, events.get(), kMaxEvents, kEventWaitMs);
    for (int i = 0; i < n && !m_bStop.load(); ++i) HandleEvent(events[i].events, events[i].data.u64);
  }
}

void CIocpInst::HandleEvent(DWORD dwEvents, UINT64 u64Data) {
  if (u64Data == kWakeTag) return;
  const int hSocket = static_cast<int>(u64Data & 0xFFFFFFFFu);
  const auto dwSerial = static_cast<DWORD>(u64Data >> 32);
  CSockCntxsMapper& mapper = CSockCntxsMapper::Instance();
  // A socket no longer registered was taken out of the set before its close; its number may
  // belong to a new socket already, whose entry must stay.
  SOCK_CNTX* pCntx = mapper.FindContext(hSocket);
  if (pCntx == nullptr) return;
  if (pCntx->dwSerial != dwSerial || pCntx->pIocpInst != this) {
    // A late event of a closed socket whose number was handed out again.
    CSockCntxsMapper::ReleaseContext(pCntx);
    return;
  }
  DWORD dwFlags = 0;
  if (dwEvents & EPOLLIN) dwFlags |= IOCP_READY_READ;
  if (dwEvents & EPOLLOUT) dwFlags |= IOCP_READY_WRITE;
  if (dwEvents & (EPOLLRDHUP | EPOLLHUP)) dwFlags |= IOCP_READY_EOF | IOCP_READY_READ;
  if (dwEvents & EPOLLERR) dwFlags |= IOCP_READY_READ | IOCP_READY_WRITE;
  {
    // What fired stays off until an operation on it would block; the kernel switched the
    // entry off, so only a direction still asked for is armed again.
    std::lock_guard<std::mutex> lock(m_mtxEpoll);
    pCntx->dwEpollArmed = 0;
    if (dwFlags & IOCP_READY_READ) pCntx->dwEpollMask &= ~IOCP_READY_READ;
    if (dwFlags & IOCP_READY_WRITE) pCntx->dwEpollMask &= ~IOCP_READY_WRITE;
    if (pCntx->dwEpollMask != 0) SyncEpollLocked(pCntx);
  }
  SignalContext(pCntx, dwFlags);
  CSockCntxsMapper::ReleaseContext(pCntx);
}

// ---- queues -----------------------------------------------------------------------------

// Waiters are woken once the mutex is let go: a worker woken under it would only block
// on it again, one more sleep and wake-up per hand-off.
bool CIocpInst::EnqueueContextLocked(SOCK_CNTX* pCntx) {
  ++pCntx->nEventCount;
  if (pCntx->bQueued) return false;
  pCntx->bQueued = 1;
  CSockCntxsMapper::AddRef(pCntx);
  m_lstReady.push_back(pCntx);
  return true;
}

void CIocpInst::SignalContext(SOCK_CNTX* pCntx, DWORD dwFlags) {
  std::unique_lock<std::mutex> lock(m_mutex);
  pCntx->dwReady |= dwFlags;
  if (!EnqueueContextLocked(pCntx)) return;
  Waiter* pWaiter = PopWaiterLocked();
  lock.unlock();
  Wake(pWaiter);
}

void CIocpInst::QueueOp(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv) {
  std::unique_lock<std::mutex> lock(m_mutex);
  CSockCntxsMapper::AddRef(pCntx);
  if (pCntx->bClosed) {
    Finish(pOv, FALSE, 0, NETERR_ABORTED);
    AppendCompletedLocked(pOv);
  } else {
    IOCP_OVERLAPPED** ppTail = &pCntx->pPendingHead;
    while (*ppTail != nullptr) ppTail = &(*ppTail)->pNext;
    *ppTail = pOv;
    // A context no worker holds, whose direction is not ready, has that direction armed in
    // epoll: the record waits for the event rather than waking a worker to find it blocked.
    if (!pCntx->bQueued && !CanRunNow(pCntx->dwReady, pOv->nOperation)) return;
    if (!EnqueueContextLocked(pCntx)) return;
  }
  Waiter* pWaiter = PopWaiterLocked();
  lock.unlock();
  Wake(pWaiter);
}

void CIocpInst::AppendCompletedLocked(IOCP_OVERLAPPED* pOv) {
  pOv->pNext = nullptr;
  if (m_pCompletedTail != nullptr)
    m_pCompletedTail->pNext = pOv;
  else
    m_pCompletedHead = pOv;
  m_pCompletedTail = pOv;
}

IOCP_OVERLAPPED* CIocpInst::PopCompletionLocked() {
  IOCP_OVERLAPPED* pOv = m_pCompletedHead;
  if (pOv == nullptr) return nullptr;
  m_pCompletedHead = pOv->pNext;
  if (m_pCompletedHead == nullptr) m_pCompletedTail = nullptr;
  pOv->pNext = nullptr;
  if (pOv->pCntx != nullptr) CSockCntxsMapper::ReleaseContext(pOv->pCntx);
  return pOv;
}

void CIocpInst::PostPacket(DWORD dwBytes, void* pKey) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_lstPosted.emplace_back(dwBytes, pKey);
  Waiter* pWaiter = PopWaiterLocked();
  lock.unlock();
  Wake(pWaiter);
}

void CIocpInst::PostCompletion(IOCP_OVERLAPPED* pOv) {
  std::unique_lock<std::mutex> lock(m_mutex);
  AppendCompletedLocked(pOv);
  Waiter* pWaiter = PopWaiterLocked();
  lock.unlock();
  Wake(pWaiter);
}

// ---- waiting workers --------------------------------------------------------------------

// A worker waits on a semaphore of its own, not on a condition variable with the instance
// mutex: a condition variable takes the mutex back marked as contended, so the next unlock
// makes a wake-up call for nobody, and one shared by several workers makes a notifier wait
// for waiters that are leaving. Waking the latest waiter keeps the worker that is warm.
struct CIocpInst::Waiter {
  Waiter() { sem_init(&sem, 0, 0); }
  ~Waiter() { sem_destroy(&sem); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  sem_t sem{};
  Waiter* pNext = nullptr;
  bool bWoken = false;  // taken off the list by a notifier, whose post is due
};

CIocpInst::Waiter* CIocpInst::PopWaiterLocked() {
  Waiter* pWaiter = m_pWaiters;
  if (pWaiter == nullptr) return nullptr;
  m_pWaiters = pWaiter->pNext;
  pWaiter->bWoken = true;
  return pWaiter;
}

void CIocpInst::PopWaitersLocked(int nCount, WakeList* pWake) {
  while (pWake->nCount < std::min(nCount, kMaxWakeBatch)) {
    Waiter* pWaiter = PopWaiterLocked();
    if (pWaiter == nullptr) return;
    pWake->apWaiters[pWake->nCount++] = pWaiter;
  }
}

void CIocpInst::WakeList::WakeAll() {
  for (int i = 0; i < nCount; ++i) Wake(apWaiters[i]);
}

void CIocpInst::Wake(Waiter* pWaiter) {
  // The waiter may leave and destroy its semaphore as soon as the post lands; a post is
  // made for that, and nothing of the waiter is touched after it.
  if (pWaiter != nullptr) sem_post(&pWaiter->sem);
}

// True when posted, false when the deadline passed first.
bool CIocpInst::WaitPosted(Waiter& waiter, bool bForever, std::chrono::steady_clock::time_point deadline) {
  if (bForever) {
    while (sem_wait(&waiter.sem) != 0) {}
    return true;
  }
  // steady_clock counts CLOCK_MONOTONIC.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  timespec at{};
  at.tv_sec = static_cast<time_t>(ns / 1000000000);
  at.tv_nsec = static_cast<long>(ns % 1000000000);
  for (;;) {
    if (sem_clockwait(&waiter.sem, CLOCK_MONOTONIC, &at) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void CIocpInst::RemoveWaiterLocked(Waiter* pWaiter) {
  for (Waiter** ppLink = &m_pWaiters; *ppLink != nullptr; ppLink = &(*ppLink)->pNext) {
    if (*ppLink == pWaiter) {
      *ppLink = pWaiter->pNext;
      return;
    }
  }
}

void CIocpInst::FailPendingOps(SOCK_CNTX* pCntx) {
  std::unique_lock<std::mutex> lock(m_mutex);
  pCntx->bClosed = 1;
  m_cvIdle.wait(lock, [pCntx] { return pCntx->nRunning == 0; });
  IOCP_OVERLAPPED* pOv = pCntx->pPendingHead;
  pCntx->pPendingHead = nullptr;
  int nFailed = 0;
  while (pOv != nullptr) {
    IOCP_OVERLAPPED* pNext = pOv->pNext;
    pOv->pKey = (pOv->nOperation == IOCP_OP_ACCEPT && pOv->pAccepter) ? pOv->pAccepter->pKey : pCntx->pKey;
    Finish(pOv, FALSE, 0, NETERR_ABORTED);
    AppendCompletedLocked(pOv);
    pOv = pNext;
    ++nFailed;
  }
  WakeList wake;
  PopWaitersLocked(nFailed, &wake);
  lock.unlock();
  wake.WakeAll();
}

// ---- running operations -----------------------------------------------------------------

void CIocpInst::RunAccept(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags) {
  if (!(*pdwFlags & IOCP_READY_ACCEPT)) return;
  if (pOv->pAccepter == nullptr) {
    clibVerifyFailed(__FILE__, __LINE__, "pAccepter!=NULL");
    return;
  }
  const int hSocket = CSockCntxsMapper::Instance().PopAcceptedSocket(pCntx);
  pOv->pAccepter->hSocket = hSocket;
  if (hSocket == -1) {
    *pdwFlags &= ~IOCP_READY_ACCEPT;
    return;
  }
  pOv->pKey = pOv->pAccepter->pKey;
  Finish(pOv, TRUE, 0, 0);
}

void CIocpInst::RunSend(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags) {
  if (!(*pdwFlags & IOCP_READY_WRITE)) return;
  const ssize_t n = send(pCntx->m_hSocket, pOv->pBuffer, static_cast<size_t>(pOv->nBufLen), MSG_NOSIGNAL);
  if (n >= 0) {
    Finish(pOv, TRUE, static_cast<int>(n), 0);
  } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    *pdwFlags &= ~IOCP_READY_WRITE;
    EnableFilter(pCntx, IOCP_READY_WRITE, TRUE);
  } else {
    Finish(pOv, FALSE, 0, errno);
  }
}

void CIocpInst::RunRecv(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, DWORD* pdwFlags) {
  // After the peer's close the data it sent first are still read: the end is the recv
  // that returns 0.
  if (!(*pdwFlags & (IOCP_READY_READ | IOCP_READY_EOF))) return;
  const ssize_t n = recv(pCntx->m_hSocket, pOv->pBuffer, static_cast<size_t>(pOv->nBufLen), 0);
  if (n >= 0) {
    Finish(pOv, TRUE, static_cast<int>(n), 0);
    if (n > 0 && n < pOv->nBufLen && !(*pdwFlags & IOCP_READY_EOF)) {
      // A short read emptied the socket, so the next receive would block: it waits for the
      // event at once instead of learning that from one more call.
      *pdwFlags &= ~IOCP_READY_READ;
      EnableFilter(pCntx, IOCP_READY_READ, TRUE);
    }
  } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    *pdwFlags &= ~(IOCP_READY_READ | IOCP_READY_EOF);
    EnableFilter(pCntx, IOCP_READY_READ, TRUE);
  } else {
    Finish(pOv, FALSE, 0, errno);
  }
}

int CIocpInst::RunOverlappedOps(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pList, DWORD* pdwFlags) {
  int nFinished = 0;
  for (IOCP_OVERLAPPED* pOv = pList; pOv != nullptr; pOv = pOv->pNext) {
    if (pOv->bDone) continue;
    switch (pOv->nOperation) {
    case IOCP_OP_ACCEPT: RunAccept(pCntx, pOv, pdwFlags); break;
    case IOCP_OP_CONNECT:
      if (*pdwFlags & (IOCP_READY_WRITE | IOCP_READY_READ)) {
        int nError = 0;
        socklen_t nLength = sizeof(nError);
        if (getsockopt(pCntx->m_hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0) nError = errno;
        Finish(pOv, nError == 0, 0, nError);
      }
      break;
    case IOCP_OP_SEND: RunSend(pCntx, pOv, pdwFlags); break;
    case IOCP_OP_RECV: RunRecv(pCntx, pOv, pdwFlags); break;
    default: break;
    }
    if (pOv->bDone) ++nFinished;
  }
  return nFinished;
}

bool CIocpInst::ProcessReadyLocked(std::unique_lock<std::mutex>& lock, IOCP_OVERLAPPED** ppOv, int* pnMore) {
  while (!m_lstReady.empty()) {
    SOCK_CNTX* pCntx = m_lstReady.front();
    m_lstReady.pop_front();
    int nMoved = 0;
    while (pCntx->nEventCount != pCntx->nProcessed) {
      pCntx->nProcessed = pCntx->nEventCount;
      if (pCntx->pPendingHead == nullptr || pCntx->dwReady == 0 || pCntx->bClosed) break;
      IOCP_OVERLAPPED* pList = pCntx->pPendingHead;
      pCntx->pPendingHead = nullptr;
      DWORD dwFlags = pCntx->dwReady;
      const int nEventsBefore = pCntx->nEventCount;
      ++pCntx->nRunning;
      lock.unlock();
      const int nFinished = RunOverlappedOps(pCntx, pList, &dwFlags);
      lock.lock();
      // A close waiting for this run fails what is left once the records are back.
      if (--pCntx->nRunning == 0 && pCntx->bClosed) m_cvIdle.notify_all();
      // Records queued meanwhile go behind the ones that were run.
      IOCP_OVERLAPPED** ppTail = &pList;
      while (*ppTail != nullptr) ppTail = &(*ppTail)->pNext;
      *ppTail = pCntx->pPendingHead;
      pCntx->pPendingHead = pList;
      if (pCntx->nEventCount == nEventsBefore) pCntx->dwReady &= dwFlags;
      if (nFinished > 0) {
        IOCP_OVERLAPPED** ppLink = &pCntx->pPendingHead;
        while (*ppLink != nullptr) {
          IOCP_OVERLAPPED* pOv = *ppLink;
          if (pOv->bDone) {
            *ppLink = pOv->pNext;
            AppendCompletedLocked(pOv);
            ++nMoved;
          } else {
            ppLink = &pOv->pNext;
          }
        }
      }
    }
    pCntx->bQueued = 0;
    CSockCntxsMapper::ReleaseContext(pCntx);
    if (nMoved > 0) {
      *ppOv = PopCompletionLocked();
      *pnMore = nMoved - 1;
      return true;
    }
  }
  return false;
}

BOOL CIocpInst::GetQueuedStatus(DWORD* pdwBytes, void** ppKey, IOCP_OVERLAPPED** ppOv, DWORD dwMilliseconds,
                                int* pnError) {
  *pdwBytes = 0;
  *ppKey = nullptr;
  *ppOv = nullptr;
  *pnError = 0;
  const bool bForever = dwMilliseconds == kInfinite;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bForever ? 0 : dwMilliseconds);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_lstPosted.empty()) {
      *pdwBytes = m_lstPosted.front().first;
      *ppKey = m_lstPosted.front().second;
      m_lstPosted.pop_front();
      return TRUE;
    }
    IOCP_OVERLAPPED* pOv = PopCompletionLocked();
    int nMore = 0;
    if (pOv == nullptr && !ProcessReadyLocked(lock, &pOv, &nMore)) pOv = nullptr;
    if (pOv != nullptr) {
      *pdwBytes = static_cast<DWORD>(pOv->nBytes);
      *ppKey = pOv->pKey;
      *ppOv = pOv;
      *pnError = pOv->nError;
      const BOOL bSuccess = pOv->bSuccess ? TRUE : FALSE;
      // Other workers take the rest of what this pass finished.
      WakeList wake;
      PopWaitersLocked(nMore, &wake);
      lock.unlock();
      wake.WakeAll();
      return bSuccess;
    }
    if (!m_lstPosted.empty() || m_pCompletedHead != nullptr || !m_lstReady.empty()) continue;
    if (!bForever && std::chrono::steady_clock::now() >= deadline) {
      *pnError = NETERR_WAIT_TIMEOUT;
      return FALSE;
    }
    Waiter waiter;
    waiter.pNext = m_pWaiters;
    m_pWaiters = &waiter;
    lock.unlock();
    const bool bPosted = WaitPosted(waiter, bForever, deadline);
    lock.lock();
    if (!waiter.bWoken) {
      RemoveWaiterLocked(&waiter);
    } else if (!bPosted) {
      // Woken just as the wait ran out: the semaphore takes its post before it goes.
      lock.unlock();
      WaitPosted(waiter, true, deadline);
      lock.lock();
    }
  }
}
