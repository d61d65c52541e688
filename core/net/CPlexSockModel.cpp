/*
 * Runs the worker threads that take completions off the port and pass them to the socket named by
 * the completion key. Startup creates the port and then the workers; Shutdown stops the workers,
 * drains what the sockets still have queued and only then destroys the port. The running count
 * gates new socket operations, while the mutex guards the set of registered sockets.
 */
#include "net/CPlexSockModel.h"

#include "clib/ClibVerify.h"
#include "net/CPlexSock.h"
#include "net/IocpApi.h"
#include "net/NetErrors.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

// The thread count is forced into 1 to 32: 0 becomes 1 and 100 becomes 32.
CPlexSockModel::CPlexSockModel(int nThreads) : m_nThreads(std::clamp(nThreads, 1, kMaxThreads)) {}

CPlexSockModel::~CPlexSockModel() { Shutdown(); }

BOOL CPlexSockModel::Startup() {
  if (m_pIocp != nullptr) {
    clibVerifyFailed(__FILE__, __LINE__, "m_hSockIOCP == NULL");
    return TRUE;
  }
  int nError = 0;
  m_pIocp = CreateIocpInst(this, 0, 2048, 1, &nError);
  if (m_pIocp == nullptr) return FALSE;
  for (int i = 0; i < m_nThreads; ++i) {
    auto pWorker = std::make_unique<Worker>();
    try {
      // The thread keeps a raw pointer to its Worker; each one is a separate heap object, so
      // growing the vector does not move it. A thread that cannot be created is skipped, leaving a
      // smaller pool.
      pWorker->thread = std::thread([this, p = pWorker.get()] { IoThread(p); });
    } catch (const std::system_error&) {
      clibVerifyFailed(__FILE__, __LINE__, "bThreadCreateOK");
      continue;
    }
    m_workers.push_back(std::move(pWorker));
  }
  m_nRunning = static_cast<int>(m_workers.size());
  return TRUE;
}

void CPlexSockModel::Shutdown() {
  StopIoThreads();
  DestroyIocpInst(m_pIocp);
  m_pIocp = nullptr;
}

void CPlexSockModel::AddSocket(CPlexSock* pSock) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_sockets.insert(pSock);
}

void CPlexSockModel::RemoveSocket(CPlexSock* pSock) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_sockets.erase(pSock);
}

void CPlexSockModel::IoThread(Worker* pWorker) {
  pthread_setname_np(pthread_self(), "<PlexSvc.IO>");
  for (;;) {
    DWORD dwBytes = 0;
    void* pKey = nullptr;
    IOCP_OVERLAPPED* pOv = nullptr;
    int nError = 0;
    const BOOL bOk = IocpGetQueuedStatus(m_pIocp, &dwBytes, &pKey, &pOv, kIoWaitMs, &nError);
    // A time-out gives neither success nor a record and simply loops; a failed operation still
    // carries its record and must be handled so its caller wakes.
    if (bOk && pOv == nullptr) break;  // the stop request
    if (pOv != nullptr) {
      HandleCompletion(bOk, dwBytes, pKey, pOv, nError);
      if (pWorker->bStop.load()) break;
    }
  }
  --m_nRunning;
}

void CPlexSockModel::HandleCompletion(BOOL bOk, DWORD dwBytes, void* pKey, IOCP_OVERLAPPED* pOv, int nError) {
  auto* pSock = static_cast<CPlexSock*>(pKey);
  if (pSock == nullptr || pOv->nOperation == IOCP_OP_POSTED) return;
  // The operation record is the first member of the plex record.
  pSock->OnCompletion(bOk, dwBytes, nError, reinterpret_cast<PLEX_OVERLAPPED*>(pOv));
}

void CPlexSockModel::StopIoThreads() {
  if (!m_workers.empty()) {
    for (auto& pWorker : m_workers) pWorker->bStop = true;
    int nError = 0;
    // One packet per worker is enough, since a worker leaves on the first it takes. The stop flags
    // set beforehand let a busy worker leave after its current completion.
    for (std::size_t i = 0; i < m_workers.size(); ++i) IocpPostQueuedStatus(m_pIocp, 0, nullptr, nullptr, &nError);
    for (auto& pWorker : m_workers) pWorker->thread.join();
    m_workers.clear();
  }
  m_nRunning = 0;
  if (m_pIocp == nullptr) return;
  // Held through the whole drain, so no socket can unregister and be destroyed while its
  // completions run here.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (CPlexSock* pSock : m_sockets) pSock->Shutdown();
  // Shut-down sockets finish what they had queued; run those completions here so that no
  // record stays queued on the port. A stuck operation is given up after a few rounds.
  for (int nRound = 0; m_nPending.load() > 0 && nRound < 10; ++nRound) {
    DWORD dwBytes = 0;
    void* pKey = nullptr;
    IOCP_OVERLAPPED* pOv = nullptr;
    int nError = 0;
    const BOOL bOk = IocpGetQueuedStatus(m_pIocp, &dwBytes, &pKey, &pOv, 1000, &nError);
    if (pOv != nullptr) {
      HandleCompletion(bOk, dwBytes, pKey, pOv, nError);
      // The loop's increment makes this 1, so after a completion nine empty rounds of up to a
      // second each end the drain; with no completion at all it takes ten.
      nRound = 0;
    }
  }
}
