/*
 * Keeps one reference-counted context per registered socket and leads it through binding,
 * accepting, queuing of operations and close. AddSocket registers a descriptor and BindSocket ties
 * it to an instance; a listener needs StartAcceptThread before BindSocket, because the binding
 * recognises it by its queue of accepted sockets. The accept thread registers each new connection,
 * queues it on the listener and signals the instance, and PopAcceptedSocket hands it out. One
 * mutex guards the map, the accept queues and the use counts. Code that calls an instance after
 * unlocking first takes a use of it, which DetachInstance waits out.
 */
#include "net/CSockCntxsMapper.h"

#include "clib/ClibVerify.h"
#include "net/CIocpInst.h"
#include "net/NetErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <system_error>

CSockCntxsMapper& CSockCntxsMapper::Instance() {
  static CSockCntxsMapper* s_pMapper = new CSockCntxsMapper();
  return *s_pMapper;
}

BOOL CSockCntxsMapper::AddSocket(int hSocket, int* pnError) {
  if (pnError) *pnError = 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (hSocket < 0 || m_map.count(hSocket) != 0) {
    if (pnError) *pnError = NETERR_INVALID_HANDLE;
    return FALSE;
  }
  // There is no AddRef here: the count a new context starts with stands for the map's reference,
  // which CloseSocket drops at its end.
  auto* pCntx = new SOCK_CNTX();
  pCntx->pOwner = this;
  pCntx->m_hSocket = hSocket;
  pCntx->dwSerial = m_dwNextSerial++;
  m_map.emplace(hSocket, pCntx);
  return TRUE;
}

BOOL CSockCntxsMapper::BindSocket(int hSocket, CIocpInst* pIocpInst, void* pKey, int* pnError) {
  if (pnError) *pnError = 0;
  if (pIocpInst == nullptr || !pIocpInst->HasKqueue()) {
    if (pnError) *pnError = NETERR_INVALID_HANDLE;
    return FALSE;
  }
  // This reference keeps the context alive through the kqueue calls below, which run without the
  // mutex while another thread may close the socket.
  SOCK_CNTX* pCntx = FindContext(hSocket);
  if (pCntx == nullptr) {
    if (pnError) *pnError = NETERR_INVALID_HANDLE;
    return FALSE;
  }
  bool bListening;
  {
    // The bound flag and the instance change together under the mutex, so UseInstanceLocked cannot
    // see one without the other.
    std::lock_guard<std::mutex> lock(m_mutex);
    pCntx->bBound = 1;
    pCntx->pIocpInst = pIocpInst;
    pCntx->pKey = pKey;
    bListening = pCntx->m_pSockets != nullptr;
  }
  // A listening socket gets its readiness from its accept thread.
  if (!bListening) {
    if (!pIocpInst->BindToKqueue(pCntx, IOCP_READY_READ))
      clibVerifyFailed(__FILE__, __LINE__, "pIocpInst->BindToKqueue(pCntx->m_hSocket,EVFILT_READ)");
    if (!pIocpInst->BindToKqueue(pCntx, IOCP_READY_WRITE))
      clibVerifyFailed(__FILE__, __LINE__, "pIocpInst->BindToKqueue(pCntx->m_hSocket,EVFILT_WRITE)");
    // getpeername succeeds only on a connected socket, which is armed at once. One not yet
    // connected is armed by QueueOverlappedOp with its first operation other than an accept.
    sockaddr_storage peer{};
    socklen_t nLength = sizeof(peer);
    if (getpeername(hSocket, reinterpret_cast<sockaddr*>(&peer), &nLength) == 0) pIocpInst->Arm(pCntx);
  }
  ReleaseContext(pCntx);
  return TRUE;
}

// Taking the entry out of the map comes first: of two threads closing the same descriptor only one
// finds it, and AcceptLoop sees that its listener is gone. The use taken in the same locked step
// keeps the instance from finishing its detach until EndUse below.
void CSockCntxsMapper::CloseSocket(int hSocket) {
  SOCK_CNTX* pCntx = nullptr;
  CIocpInst* pInst = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_map.find(hSocket);
    if (it == m_map.end()) return;
    pCntx = it->second;
    m_map.erase(it);
    pInst = UseInstanceLocked(pCntx);
  }
  const bool bListening = pCntx->m_pSockets != nullptr;
  if (pInst != nullptr && !bListening) {
    pInst->UnbindFromKqueue(pCntx, IOCP_READY_READ);
    pInst->UnbindFromKqueue(pCntx, IOCP_READY_WRITE);
  }
  shutdown(hSocket, SHUT_RDWR);
  // shutdown wakes a blocking accept; joining before close keeps the thread from ever
  // calling accept on a descriptor number that has been handed out again.
  if (pCntx->m_tAccept.joinable()) pCntx->m_tAccept.join();
  // Before the close, for the same reason: a worker still sending or receiving on the
  // socket finishes first, and nothing runs on it afterwards.
  if (pInst != nullptr) pInst->FailPendingOps(pCntx);
  close(hSocket);
  if (bListening) {
    std::deque<int> accepted;
    {
      // The queue is emptied into a local one because CloseSocket locks the same non-recursive
      // mutex. These connections were registered by AcceptLoop but never popped, so nobody else
      // would close them.
      std::lock_guard<std::mutex> lock(m_mutex);
      accepted.swap(*pCntx->m_pSockets);
    }
    for (int hAccepted : accepted) CloseSocket(hAccepted);
  }
  // The instance may go away as soon as its last use ends, so it must not be touched after this
  // call.
  if (pInst != nullptr) EndUse(pInst);
  ReleaseContext(pCntx);
}

// The caller must hold the map mutex and pair each non-null result with one EndUse. Uses are
// counted per instance: two closes on sockets of one instance bring its count to 2, and
// DetachInstance goes on only after the second EndUse.
CIocpInst* CSockCntxsMapper::UseInstanceLocked(SOCK_CNTX* pCntx) {
  if (!pCntx->bBound || pCntx->pIocpInst == nullptr) return nullptr;
  ++m_uses[pCntx->pIocpInst];
  return pCntx->pIocpInst;
}

void CSockCntxsMapper::EndUse(CIocpInst* pIocpInst) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_uses.find(pIocpInst);
  if (it == m_uses.end()) return;
  // The entry is erased at zero because DetachInstance waits for it to be absent, not for a count
  // of 0.
  if (--it->second == 0) {
    m_uses.erase(it);
    m_cvUses.notify_all();
  }
}

SOCK_CNTX* CSockCntxsMapper::FindContext(int hSocket) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_map.find(hSocket);
  if (it == m_map.end()) return nullptr;
  // The reference is added while the mutex is still held; after unlocking, a close could drop the
  // map's reference and delete the context first.
  AddRef(it->second);
  return it->second;
}

void CSockCntxsMapper::AddRef(SOCK_CNTX* pCntx) { pCntx->nRefCount.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub gives the count before the subtraction, so 1 means this was the last reference. The
// acquire-release order makes what other threads wrote before their release visible to the delete.
void CSockCntxsMapper::ReleaseContext(SOCK_CNTX* pCntx) {
  if (pCntx != nullptr && pCntx->nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete pCntx;
}

int CSockCntxsMapper::GetCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_map.size());
}

std::vector<SOCK_CNTX*> CSockCntxsMapper::DetachInstance(CIocpInst* pIocpInst) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The wait lets go of the mutex while it sleeps, so EndUse can run. It holds the mutex again on
  // waking and keeps it through the loop, so no new use can start before the contexts are unbound.
  m_cvUses.wait(lock, [&] { return m_uses.count(pIocpInst) == 0; });
  std::vector<SOCK_CNTX*> detached;
  for (auto& entry : m_map) {
    SOCK_CNTX* pCntx = entry.second;
    if (pCntx->pIocpInst != pIocpInst) continue;
    pCntx->bBound = 0;
    pCntx->pIocpInst = nullptr;
    AddRef(pCntx);
    detached.push_back(pCntx);
  }
  return detached;
}

BOOL CSockCntxsMapper::StartAcceptThread(int hSocket, int* pnError) {
  if (pnError) *pnError = 0;
  SOCK_CNTX* pCntx = FindContext(hSocket);
  if (pCntx == nullptr) {
    if (pnError) *pnError = NETERR_INVALID_HANDLE;
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pCntx->m_pSockets != nullptr || pCntx->m_tAccept.joinable()) {
      clibVerifyFailed(__FILE__, __LINE__, "pCntx->m_pSockets==NULL");
      ReleaseContext(pCntx);
      return TRUE;
    }
    // The queue must exist before the thread starts, since PushAcceptedSocket refuses a context
    // without one. Its presence also marks the socket as listening for BindSocket and CloseSocket.
    pCntx->m_pSockets = std::make_unique<std::deque<int>>();
  }
  try {
    // The thread keeps the reference taken above.
    pCntx->m_tAccept = std::thread([this, pCntx] { AcceptLoop(pCntx); });
  } catch (const std::system_error& e) {
    if (pnError) *pnError = e.code().value();
    ReleaseContext(pCntx);
    return FALSE;
  }
  return TRUE;
}

// Runs on the listener's own thread until the map no longer holds this very context under the
// descriptor. The mutex is free during accept, which may block.
void CSockCntxsMapper::AcceptLoop(SOCK_CNTX* pCntx) {
  const int hListen = pCntx->m_hSocket;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_map.find(hListen);
      if (it == m_map.end() || it->second != pCntx) break;
    }
    const int hAccepted = accept(hListen, nullptr, nullptr);
    if (hAccepted < 0) {
      if (errno == EINVAL || errno == EBADF) {
        // A shut-down listener answers at once; go round to see whether it was closed.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(hListen);
        if (it == m_map.end() || it->second != pCntx) break;
      }
      continue;
    }
    // A socket that could not be registered is closed directly; once registered, as in the failure
    // below, it has to go through CloseSocket so that its map entry goes too.
    if (!AddSocket(hAccepted, nullptr)) {
      close(hAccepted);
      continue;
    }
    const int nFlags = fcntl(hAccepted, F_GETFL, 0);
    if (nFlags < 0 || fcntl(hAccepted, F_SETFL, nFlags | O_NONBLOCK) < 0) {
      CloseSocket(hAccepted);
      continue;
    }
    PushAcceptedSocket(pCntx, hAccepted);
  }
  ReleaseContext(pCntx);
}

void CSockCntxsMapper::PushAcceptedSocket(SOCK_CNTX* pCntx, int hAccepted) {
  CIocpInst* pInst = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pCntx->m_pSockets == nullptr) {
      clibVerifyFailed(__FILE__, __LINE__, "pCntx->m_pSockets!=NULL");
      return;
    }
    pCntx->m_pSockets->push_back(hAccepted);
    // The socket is queued before the signal, so whoever answers the signal finds it. With no
    // instance bound it stays queued until it is popped or the listener closes.
    pInst = UseInstanceLocked(pCntx);
  }
  if (pInst == nullptr) return;
  pInst->SignalContext(pCntx, IOCP_READY_ACCEPT);
  EndUse(pInst);
}

// Gives the oldest accepted socket, or -1 when none waits. The descriptor stays registered, so its
// new owner ends it with CloseSocket.
int CSockCntxsMapper::PopAcceptedSocket(SOCK_CNTX* pCntx) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (pCntx->m_pSockets == nullptr || pCntx->m_pSockets->empty()) return -1;
  const int hSocket = pCntx->m_pSockets->front();
  pCntx->m_pSockets->pop_front();
  return hSocket;
}

BOOL CSockCntxsMapper::QueueOverlappedOp(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, int nOperation, const IOCP_BUF* pBuf,
                                         IOCP_ACCEPTER* pAccepter) {
  // The instance is taken as a use, as a close does: one going away waits in DetachInstance
  // until the record is queued, and a socket already detached from it queues nothing.
  CIocpInst* pInst = nullptr;
  if (pCntx != nullptr && pOv != nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    pInst = UseInstanceLocked(pCntx);
  }
  if (pInst == nullptr) {
    clibVerifyFailed(__FILE__, __LINE__, "pCntx!=NULL");
    return FALSE;
  }
  // The record is filled in completely before QueueOp hands it to the instance.
  pOv->pCntx = pCntx;
  pOv->pNext = nullptr;
  pOv->nOperation = nOperation;
  pOv->pBuffer = pBuf ? pBuf->buf : nullptr;
  pOv->nBufLen = pBuf ? static_cast<int>(pBuf->len) : 0;
  pOv->pAccepter = pAccepter;
  pOv->bDone = 0;
  pOv->pKey = pCntx->pKey;
  pOv->bSuccess = 1;
  pOv->nBytes = 0;
  pOv->nError = 0;
  // Accepts need no arming, as their readiness comes from the accept thread's signal.
  if (nOperation != IOCP_OP_ACCEPT && !pCntx->bArmed.load()) pInst->Arm(pCntx);
  pInst->QueueOp(pCntx, pOv);
  EndUse(pInst);
  return TRUE;
}
