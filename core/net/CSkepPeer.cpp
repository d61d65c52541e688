/*
 * Takes the transactions of one connection from sending to the hand-over to their callers.
 * SendTransaction puts a request in the send queue; sent ones wait in the in-flight list, and
 * whatever fails, is cancelled or times out goes to the done list. Signal then asks the model for
 * a dispatch, and DispatchDoneList calls each caller with the mutex released. Every place in a
 * list owns one reference to its record, so moving a record passes that reference on. The
 * recursive peer mutex guards the lists, and some helpers rely on their caller to hold it.
 */
#include "net/CSkepPeer.h"

#include "clib/ClibCopyCut.h"
#include "net/CSkepCliModel.h"
#include "net/CSkepClient.h"
#include "net/IocpApi.h"
#include "net/NetAddress.h"
#include "net/NetErrors.h"
#include "net/NetTexts.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <utility>

using clib::detail::CopyCut;

namespace {

// The count is a plain LONG in the record, so an atomic_ref is needed to raise it while other
// threads may change it.
LONG AddRecordRef(SKEP_TRANSACTION* pTrans) { return std::atomic_ref<LONG>(pTrans->m_nRefCount).fetch_add(1) + 1; }

// Allocated with malloc because SetResult releases the text with free; null stands for no text or
// no memory.
char* CopyText(LPCSTR lpszText) {
  if (lpszText == nullptr) return nullptr;
  const std::size_t nLength = std::strlen(lpszText);
  auto* pCopy = static_cast<char*>(std::malloc(nLength + 1));
  if (pCopy != nullptr) std::memcpy(pCopy, lpszText, nLength + 1);
  return pCopy;
}

}  // namespace

CSkepPeer::CSkepPeer(CSkepCliModel* pModel) : m_pCliModel(pModel) {
  if (m_pCliModel != nullptr) {
    // This reference is given back in DelRefCaller after the peer is destroyed, not in the
    // destructor.
    m_pCliModel->AddRef();
    m_PeerOpt = m_pCliModel->m_PeerOpt;
  }
}

CSkepPeer::~CSkepPeer() {
  if (m_pClient != nullptr) m_pClient->DelRef(__FILE__, __LINE__);
  if (m_hSocket != -1) IocpCloseSocket(m_hSocket);
  if (m_hListen != -1) IocpCloseSocket(m_hListen);
  if (m_pAccepter != nullptr) IocpFreeAccepter(m_pAccepter, FALSE);
  if (m_pCliModel == nullptr) return;
  // Each list still owns a reference to its records, which must go back to the model here.
  for (auto* pList : {&m_lstSendQueue, &m_lstInFlight}) {
    for (SKEP_TRANSACTION* pTrans : *pList) m_pCliModel->ReleaseTransaction(pTrans);
    pList->clear();
  }
  for (const DoneEntry& entry : m_lstDone) m_pCliModel->ReleaseTransaction(entry.pTrans);
  m_lstDone.clear();
  m_pCliModel->ReleaseTransaction(m_pConnRec);
  m_pCliModel->ReleaseTransaction(m_pSessionRec);
  m_pCliModel->ReleaseTransaction(m_pSending);
  m_pCliModel->ReleaseTransaction(m_pRecvBuf);
}

LONG CSkepPeer::DelRefCaller() {
  const LONG nLeft = m_nRefCount.fetch_sub(1) - 1;
  if (nLeft == 0) {
    // The pointer is saved because the member is gone after Destroy. The model is released last,
    // since the destructor still returns records to it.
    CSkepCliModel* pModel = m_pCliModel;
    Destroy();
    if (pModel != nullptr) pModel->Release();
  }
  return nLeft;
}

void CSkepPeer::SetProxy(LONG nType, LPCSTR lpszServer, WORD wPort, BYTE bAuth, LPCSTR lpszUser, LPCSTR lpszPassword) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Changes entry 0 of this peer's own options only; the model's options, copied at construction,
  // stay as they are.
  m_PeerOpt.m_naProxyType[0] = nType;
  CopyCut(lpszServer, m_PeerOpt.m_szProxyServer[0], sizeof(m_PeerOpt.m_szProxyServer[0]));
  m_PeerOpt.m_wProxyPort[0] = wPort;
  m_PeerOpt.m_bProxyAuth[0] = bAuth;
  CopyCut(lpszUser, m_PeerOpt.m_szProxyUser[0], sizeof(m_PeerOpt.m_szProxyUser[0]));
  CopyCut(lpszPassword, m_PeerOpt.m_szProxyPassword[0], sizeof(m_PeerOpt.m_szProxyPassword[0]));
}

DWORD CSkepPeer::GetStatusFlags() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_dwStatusFlags;
}

DWORD CSkepPeer::ModifyStatusFlags(DWORD dwSet, DWORD dwClear) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A bit in both arguments ends up set: flags 6 with set 1 and clear 3 give 1 | 4 = 5.
  m_dwStatusFlags = dwSet | (m_dwStatusFlags & ~dwClear);
  return m_dwStatusFlags;
}

void CSkepPeer::SetInetAddr(const CLIB_IP& address, WORD wPort) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_inetIp = address;
  m_wInetPort = wPort;
  m_bInetSet = true;
}

bool CSkepPeer::GetInetAddr(CLIB_IP* pAddress, WORD* pwPort) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Until SetInetAddr has been called, the caller's variables are left untouched.
  if (!m_bInetSet) return false;
  if (pAddress != nullptr) *pAddress = m_inetIp;
  if (pwPort != nullptr) *pwPort = m_wInetPort;
  return true;
}

int CSkepPeer::GetQueuedCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return static_cast<int>(m_lstSendQueue.size());
}

INT64 CSkepPeer::GetLastSendTime() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_nLastSend;
}

INT64 CSkepPeer::GetLastRecvTime() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_nLastRecv;
}

int CSkepPeer::GetInFlightCount() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return static_cast<int>(m_lstInFlight.size());
}

// ---- results and the done list ----

void CSkepPeer::SetResult(SKEP_TRANSACTION* pTrans, DWORD dwStatus, DWORD dwType, DWORD dwCode, LPCSTR lpszText) {
  pTrans->m_dwStatus = dwStatus;
  pTrans->m_dwErrType = dwType;
  pTrans->m_dwErrCode = dwCode;
  // The record owns its text, and the old one is freed before the new one is copied, so lpszText
  // must not point to the record's own text.
  std::free(pTrans->m_lpszErrText);
  pTrans->m_lpszErrText = CopyText(lpszText);
}

// The done list takes over the reference the caller hands in.
void CSkepPeer::PushDone(SKEP_TRANSACTION* pTrans) {
  // With no result in the entry, the record's own status and error fields stand at dispatch.
  m_lstDone.push_back(DoneEntry{pTrans, false, 0, 0, 0, std::nullopt});
}

// Takes over the reference as PushDone does.
void CSkepPeer::PushDoneWithResult(SKEP_TRANSACTION* pTrans, DWORD dwStatus, DWORD dwType, DWORD dwCode,
                                   LPCSTR lpszText) {
  // The result waits in the entry and reaches the record only in DispatchDoneList. The text is
  // copied, so the caller's buffer need not last until then.
  DoneEntry entry{pTrans, true, dwStatus, dwType, dwCode, std::nullopt};
  if (lpszText != nullptr) entry.text = lpszText;
  m_lstDone.push_back(std::move(entry));
}

void CSkepPeer::Signal() { m_pCliModel->PostPeerSignal(this); }

// Finds the record by pointer and drops no reference: on true, the list's reference belongs to the
// caller.
bool CSkepPeer::TakeFromList(std::deque<SKEP_TRANSACTION*>& list, SKEP_TRANSACTION* pTrans) {
  auto it = std::find(list.begin(), list.end(), pTrans);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

void CSkepPeer::DispatchDoneList(IThdCtx* pCtx, BYTE bCleanup) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  // With serial dispatch a second thread, or a nested call from a callback, leaves at once. The
  // dispatch already running loops until the list is empty and so picks up the entries left
  // behind.
  if (m_bSerialDispatch && m_nDispatching > 0) return;
  ++m_nDispatching;
  while (!m_lstDone.empty()) {
    // The entry is moved out and removed before the mutex is released, since other threads may
    // push to the list during the callback.
    const DoneEntry entry = std::move(m_lstDone.front());
    m_lstDone.pop_front();
    SKEP_TRANSACTION* pTrans = entry.pTrans;
    if (entry.bResult)
      SetResult(pTrans, entry.dwStatus, entry.dwType, entry.dwCode, entry.text ? entry.text->c_str() : nullptr);
    pTrans->m_nDispatchTime = m_pCliModel->Now();
    const bool bSilenced = pTrans->m_bSilenced != 0;
    // A record still new has no result yet: it is handed over normally, but during clean-up it is
    // ended so that its caller does not go on with it.
    if (!bSilenced && pTrans->m_dwStatus == SKEP_TS_NEW) {
      if (bCleanup) {
        SetResult(pTrans, SKEP_TS_ENDED, SKEP_ERRT_FRAMEWORK, SKEP_E_CLEANUP, nullptr);
      } else {
        pTrans->m_dwStatus = SKEP_TS_HANDED;
      }
    }
    // A transaction without a caller of its own is reported to the peer itself. The reference
    // taken next keeps the receiver alive while the mutex is released and after the record is
    // unbound.
    CSkepCaller* pCaller = pTrans->m_pCaller != nullptr ? pTrans->m_pCaller : this;
    pCaller->AddRefCaller();
    lock.unlock();
    if (bSilenced) {
      pCaller->OnSilenced(this, pTrans);
    } else {
      pCaller->OnTransaction(pCtx, this, pTrans);
    }
    lock.lock();
    m_pCliModel->UnbindTransaction(pTrans);
    m_pCliModel->ReleaseTransaction(pTrans);
    // The caller's last reference may go here, and its destructor takes locks of its own (a
    // job's lock, then its peers'): it goes with the peer mutex let go.
    lock.unlock();
    pCaller->DelRefCaller();
    lock.lock();
  }
  --m_nDispatching;
}

// ---- transactions ----

SKEP_TRANSACTION* CSkepPeer::NewTransaction(DWORD dwTag) {
  return m_pCliModel->AllocTransaction(m_dwConnId, SKEP_KIND_TRANSACTION, dwTag);
}

// Ends a transaction directly, with no done entry and no callback, and uses up the reference
// passed in. The release comes after the mutex is let go.
void CSkepPeer::SetTransactionResult(SKEP_TRANSACTION* pTrans, DWORD dwType, DWORD dwCode, LPCSTR lpszText) {
  if (pTrans == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SetResult(pTrans, SKEP_TS_ENDED, dwType, dwCode, lpszText);
  }
  m_pCliModel->ReleaseTransaction(pTrans);
}

void CSkepPeer::FailTransaction(SKEP_TRANSACTION* pTrans, DWORD dwType, DWORD dwCode, LPCSTR lpszText,
                                CSkepCaller* pCaller) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Binding comes first so that the failure is delivered to pCaller. The done list gets a
  // reference of its own, and the one held by the calling code remains.
  m_pCliModel->BindTransaction(pTrans, this, pCaller);
  SetResult(pTrans, SKEP_TS_FAILED, dwType, dwCode, lpszText);
  AddRecordRef(pTrans);
  PushDone(pTrans);
  Signal();
}

// Tells whether the front request may go out now. A window of 0 or less sets no limit; with a
// window of 4 and 4 in flight, an ordinary request waits but an urgent one passes. The peer mutex
// must be held.
bool CSkepPeer::WindowAllows() {
  const LONG nWindow = m_pCliModel->m_nSendWindow;
  if (m_lstSendQueue.empty()) return false;
  if (nWindow <= 0) return true;
  return (m_lstSendQueue.front()->m_wFlags & SKEP_TF_URGENT) != 0 || static_cast<LONG>(m_lstInFlight.size()) < nWindow;
}

void CSkepPeer::SendTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller, BOOL bBound) {
  if (pTrans == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  pTrans->m_eOvlEvt = SKEP_EVT_SEND;
  // ResetTransaction has already bound the record and passes TRUE, which avoids a second binding.
  if (!bBound) m_pCliModel->BindTransaction(pTrans, this, pCaller);
  AddRecordRef(pTrans);  // for the queue, or the done list when it cannot be sent
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  // A request that cannot be sent is not refused to the calling code directly: its failure arrives
  // through the done list like any other result.
  if (pReq == nullptr || pReq->m_pBuf == nullptr || pReq->m_dwLength == 0 || pReq->m_dwLength > pReq->m_dwCapacity) {
    SetResult(pTrans, SKEP_TS_FAILED, SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER, nullptr);
    PushDone(pTrans);
    Signal();
    return;
  }
  if (m_nState.load() != SKEP_PEER_OPEN) {
    SetResult(pTrans, SKEP_TS_FAILED, SKEP_ERRT_FRAMEWORK, SKEP_E_NOT_OPEN, nullptr);
    PushDone(pTrans);
    Signal();
    return;
  }
  if (pTrans->m_wFlags & SKEP_TF_URGENT) {
    // An urgent request goes behind the urgent ones already waiting and ahead of the first
    // ordinary one: U1 N1 N2 with U2 added becomes U1 U2 N1 N2.
    auto it = std::find_if(m_lstSendQueue.begin(), m_lstSendQueue.end(),
                           [](SKEP_TRANSACTION* p) { return (p->m_wFlags & SKEP_TF_URGENT) == 0; });
    m_lstSendQueue.insert(it, pTrans);
  } else {
    m_lstSendQueue.push_back(pTrans);
  }
  // While another request is being sent, the new one just stays in the queue.
  if (m_pSending == nullptr && WindowAllows()) Pump(FALSE, FALSE);
}

// Prepares a record for sending, also a used one, by clearing its request's progress and building
// the header anew. TRUE means only that the header was built; a later failure, and the FALSE case
// too, still reaches pCaller through the done list.
BOOL CSkepPeer::ResetTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller) {
  SKEP_MSG* pReq = pTrans->m_pReqMsg;
  if (pReq != nullptr) {
    pReq->m_nStartTime = 0;
    pReq->m_dwDone = 0;
    pReq->m_bComplete = 0;
    pReq->m_nCompleteTime = 0;
  }
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  ++m_nOutstanding;
  m_pCliModel->BindTransaction(pTrans, this, pCaller);
  if (pReq != nullptr && BuildRequestHeader(pTrans, pReq)) {
    SendTransaction(pTrans, pCaller, TRUE);
    return TRUE;
  }
  SetResult(pTrans, SKEP_TS_FAILED, SKEP_ERRT_FRAMEWORK, SKEP_E_HEADER, nullptr);
  AddRecordRef(pTrans);
  PushDone(pTrans);
  Signal();
  return FALSE;
}

BOOL CSkepPeer::CancelTransaction(DWORD dwSeqId) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Cancelled and timed-out records already have their done entry, so skipping them avoids a
  // second report.
  auto live = [dwSeqId](SKEP_TRANSACTION* p) {
    return p->m_dwSeqId == dwSeqId && p->m_dwStatus != SKEP_TS_CANCELLED && p->m_dwStatus != SKEP_TS_TIMEDOUT;
  };
  auto it = std::find_if(m_lstSendQueue.begin(), m_lstSendQueue.end(), live);
  if (it != m_lstSendQueue.end()) {
    SKEP_TRANSACTION* pTrans = *it;
    m_lstSendQueue.erase(it);
    SetResult(pTrans, SKEP_TS_CANCELLED, SKEP_ERRT_FRAMEWORK, SKEP_E_CANCELLED, nullptr);
    // The record leaves the send queue, so the queue's reference simply passes to the done list.
    PushDone(pTrans);
    Signal();
    return TRUE;
  }
  it = std::find_if(m_lstInFlight.begin(), m_lstInFlight.end(), live);
  if (it == m_lstInFlight.end()) return FALSE;
  // A request already sent stays in flight, so that a late answer can still be matched to it; the
  // done list therefore needs a reference of its own.
  AddRecordRef(*it);
  SetResult(*it, SKEP_TS_CANCELLED, SKEP_ERRT_FRAMEWORK, SKEP_E_CANCELLED, nullptr);
  PushDone(*it);
  Signal();
  return TRUE;
}

// Takes no lock, so the caller must hold the peer mutex. A record found comes with a reference the
// caller has to release, whether or not it was removed.
SKEP_TRANSACTION* CSkepPeer::FindTransaction(DWORD dwSeqId, BOOL bRemove) {
  if (m_pSending != nullptr && m_pSending->m_dwSeqId == dwSeqId) {
    // The request being sent cannot be taken out here, so removal only marks it as abandoned.
    if (bRemove) m_pSending->m_bAbandoned = 1;
    AddRecordRef(m_pSending);
    return m_pSending;
  }
  auto it = std::find_if(m_lstInFlight.begin(), m_lstInFlight.end(),
                         [dwSeqId](SKEP_TRANSACTION* p) { return p->m_dwSeqId == dwSeqId; });
  if (it == m_lstInFlight.end()) return nullptr;
  SKEP_TRANSACTION* pTrans = *it;
  if (bRemove) {
    m_lstInFlight.erase(it);  // the list's reference passes to the caller
  } else {
    AddRecordRef(pTrans);
  }
  return pTrans;
}

SKEP_TRANSACTION* CSkepPeer::FindOldestTransaction(BOOL bRemove) {
  // Requests enter the in-flight list in the order they were sent; the one still being sent
  // is younger than all of them.
  if (!m_lstInFlight.empty()) return FindTransaction(m_lstInFlight.front()->m_dwSeqId, bRemove);
  if (m_pSending != nullptr) return FindTransaction(m_pSending->m_dwSeqId, bRemove);
  return nullptr;
}

// Cuts off the leading run of complete messages: from complete, complete, incomplete it returns
// the first two and leaves the third as the new head. An incomplete head gives null even if later
// messages are complete, which keeps their order.
SKEP_MSG* CSkepPeer::TakeReadyMessages(SKEP_TRANSACTION* pTrans, BOOL bRequest) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  SKEP_MSG** ppChain = bRequest ? &pTrans->m_pReqMsg : &pTrans->m_pAnsMsg;
  SKEP_MSG* pHead = *ppChain;
  if (pHead == nullptr || !pHead->m_bComplete) return nullptr;
  SKEP_MSG* pLast = pHead;
  while (pLast->m_pNext != nullptr && pLast->m_pNext->m_bComplete) pLast = pLast->m_pNext;
  *ppChain = pLast->m_pNext;
  pLast->m_pNext = nullptr;
  return pHead;
}

void CSkepPeer::CheckTransactionTimeouts(INT64 nNow) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const LONG nPeerTimeout = m_PeerOpt.m_nTransTimeout;
  // A peer limit of 0 turns the check off, even for transactions with a limit of their own.
  if (nPeerTimeout == 0) return;
  auto expired = [&](SKEP_TRANSACTION* p) {
    if (p->m_dwStatus == SKEP_TS_CANCELLED || p->m_dwStatus == SKEP_TS_TIMEDOUT) return false;
    const LONG nLimit = p->m_nTimeout != 0 ? p->m_nTimeout : nPeerTimeout;
    // The limit itself still counts as in time: with 5000, a record bound at 1000 expires at 6001,
    // not at 6000.
    return static_cast<LONG>(static_cast<DWORD>(nNow - p->m_nBindTime)) > nLimit;
  };
  bool bAny = false;
  for (auto it = m_lstSendQueue.begin(); it != m_lstSendQueue.end();) {
    if (!expired(*it)) {
      ++it;
      continue;
    }
    SetResult(*it, SKEP_TS_TIMEDOUT, SKEP_ERRT_FRAMEWORK, SKEP_E_TIMEOUT, nullptr);
    // The queue's reference moves to the done list, and the erase below must not release it.
    PushDone(*it);
    it = m_lstSendQueue.erase(it);
    bAny = true;
  }
  for (SKEP_TRANSACTION* pTrans : m_lstInFlight) {
    if (!expired(pTrans)) continue;
    // As with a cancel, the record stays in flight and the done list gets an extra reference.
    AddRecordRef(pTrans);
    SetResult(pTrans, SKEP_TS_TIMEDOUT, SKEP_ERRT_FRAMEWORK, SKEP_E_TIMEOUT, nullptr);
    PushDone(pTrans);
    bAny = true;
  }
  if (bAny) Signal();
}

void CSkepPeer::CheckStalledFrame(INT64 nNow) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const LONG nTimeout = m_PeerOpt.m_nTransTimeout;
  if (nTimeout <= 0 || m_nState != SKEP_PEER_OPEN || m_pRecvBuf == nullptr || m_pRecvBuf->m_pAnsMsg == nullptr) return;
  // Only a frame that has begun to arrive counts as stalled; an idle connection with no bytes
  // ready is left open.
  if (m_pRecvBuf->m_pAnsMsg->m_dwReady == 0 || nNow - m_nLastRecv <= nTimeout) return;
  m_nState = SKEP_PEER_ENDED;
  AbortConnection(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAMING, nullptr);
  Signal();
}

void CSkepPeer::OnHeartBeatTimer(IThdCtx* pCtx) {
  // GetClient returns a counted reference, so the timer can run without the peer mutex and the
  // client cannot vanish meanwhile.
  CSkepClient* pClient = GetClient();
  if (pClient == nullptr) return;
  pClient->OnClientTimer(pCtx);
  pClient->DelRef(__FILE__, __LINE__);
}

CSkepClient* CSkepPeer::GetClient() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_pClient != nullptr) m_pClient->AddRef(__FILE__, __LINE__);
  return m_pClient;
}

void CSkepPeer::SetClient(CSkepClient* pClient) {
  // The old client is released after the mutex, because its last reference may go and run its
  // destructor. A null client leaves the routing value as it was.
  CSkepClient* pOld = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (pClient != nullptr) {
      pClient->AddRef(__FILE__, __LINE__);
      m_u64Routing = pClient->GetRoutingIndex();
    }
    pOld = m_pClient;
    m_pClient = pClient;
  }
  if (pOld != nullptr) pOld->DelRef(__FILE__, __LINE__);
}

// ---- ending a connection ----

void CSkepPeer::AbortConnection(DWORD dwType, DWORD dwCode, LPCSTR lpszText) {
  // Expects the peer mutex held, and leaves the state and the signal to its callers. The handles
  // are reset to -1 so that the destructor does not close them again.
  if (m_hSocket != -1) {
    IocpCloseSocket(m_hSocket);
    m_hSocket = -1;
  }
  if (m_hListen != -1) {
    IocpCloseSocket(m_hListen);
    m_hListen = -1;
  }
  // The records are written at their hand-off: a caller may be reading an earlier one now.
  for (DoneEntry& entry : m_lstDone) {
    // Only entries that were already handed over once and carry no newer result are changed; other
    // outcomes stay as first recorded.
    if (entry.bResult || entry.pTrans->m_dwStatus != SKEP_TS_HANDED) continue;
    entry.bResult = true;
    entry.dwStatus = SKEP_TS_HANDED_ENDED;
    entry.dwType = dwType;
    entry.dwCode = dwCode;
    if (lpszText != nullptr) entry.text = lpszText;
  }
  std::deque<SKEP_TRANSACTION*> inFlight;
  inFlight.swap(m_lstInFlight);
  for (SKEP_TRANSACTION* pTrans : inFlight) {
    // These already have a done entry with its own reference, so only the in-flight one is
    // released.
    if (pTrans->m_dwStatus == SKEP_TS_CANCELLED || pTrans->m_dwStatus == SKEP_TS_TIMEDOUT) {
      m_pCliModel->ReleaseTransaction(pTrans);
      continue;
    }
    PushDoneWithResult(pTrans, SKEP_TS_ENDED, dwType, dwCode, lpszText);
  }
  if (m_pSending != nullptr) {
    m_pSending->m_bClosing = 1;
    // The sending reference passes to the done entry, so the pointer is cleared without a release.
    PushDoneWithResult(m_pSending, SKEP_TS_FAILED, dwType, dwCode, lpszText);
    m_pSending = nullptr;
  }
  // Requests still queued or being sent end as FAILED, while those in flight end as ENDED, which
  // lets a caller tell the two apart.
  for (SKEP_TRANSACTION* pTrans : m_lstSendQueue) PushDoneWithResult(pTrans, SKEP_TS_FAILED, dwType, dwCode, lpszText);
  m_lstSendQueue.clear();
  if (m_pRecvBuf != nullptr) {
    m_pRecvBuf->m_bClosing = 1;
    // The receive record is reported to no caller, so it is simply released.
    m_pCliModel->ReleaseTransaction(m_pRecvBuf);
    m_pRecvBuf = nullptr;
  }
  for (SKEP_TRANSACTION** ppRecord : {&m_pConnRec, &m_pSessionRec}) {
    if (*ppRecord == nullptr) continue;
    (*ppRecord)->m_bClosing = 1;
    PushDoneWithResult(*ppRecord, SKEP_TS_FAILED, dwType, dwCode, lpszText);
    *ppRecord = nullptr;
  }
}

// Ends a connection attempt. It takes no lock itself, so the caller must hold the peer mutex.
void CSkepPeer::EndSetup(DWORD dwType, DWORD dwCode, LPCSTR lpszText) {
  m_nState = SKEP_PEER_FAILED;
  AbortConnection(dwType, dwCode, lpszText);
  Signal();
}

void CSkepPeer::Close(DWORD dwType, DWORD dwCode, LPCSTR lpszText, BOOL bSilence) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // An open connection becomes ENDED and one still being set up becomes FAILED. In other states
  // nothing is aborted, so a second Close adds no results.
  if (m_nState.load() == SKEP_PEER_OPEN) {
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(dwType, dwCode, lpszText);
    Signal();
  } else if (m_pConnRec != nullptr) {
    m_nState = SKEP_PEER_FAILED;
    AbortConnection(dwType, dwCode, lpszText);
    Signal();
  }
  if (bSilence) {
    // Runs after the abort so that the entries just added are covered too; their callers then get
    // OnSilenced in place of OnTransaction.
    for (const DoneEntry& entry : m_lstDone) entry.pTrans->m_bSilenced = 1;
  }
}

// ---- texts ----

DWORD CSkepPeer::PrepareFrame(SKEP_MSG* pMsg) {
  const DWORD dwLength = GetPacketLength(pMsg->m_dwCapacity, pMsg->m_pBuf, pMsg->m_dwReady);
  // A frame that exactly fills the buffer also makes it grow, and the bytes already received are
  // passed along as the part to keep. 0xFFFFFFFF reports that growing failed.
  if (dwLength >= pMsg->m_dwCapacity && !m_pCliModel->GrowMsgBuffer(pMsg, dwLength, pMsg->m_dwReady)) return 0xFFFFFFFF;
  return dwLength;
}

void CSkepPeer::GetErrorText(DWORD dwIndex, LPSTR lpszBuffer, int nSize) {
  if (lpszBuffer == nullptr || nSize <= 0) return;
  // Indexes 0 to 63 are offsets from the language's text base; larger ones share one fallback
  // text.
  LoadNetText(static_cast<WORD>(dwIndex < 64 ? CSkepCliModel::kLanguageTextBase + dwIndex : 20254), lpszBuffer, nSize);
}

void CSkepPeer::GetStateText(LONG nState, LPSTR lpszBuffer, int nSize) {
  // States 0 to 3 map to consecutive texts, so state 2 gives 20257; other values give 20259.
  LoadNetText(static_cast<WORD>(nState >= 0 && nState <= 3 ? 20255 + nState : 20259), lpszBuffer, nSize);
}

LPSTR CSkepPeer::FormatSystemError(DWORD dwType, DWORD dwCode, LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  return m_pCliModel->FormatSystemError(dwType, dwCode, lpszText, lpszBuffer, nSize);
}

// ---- packing ----

BOOL CSkepPeer::PackBody(BYTE* pBody, int nLength, int nCapacity, WORD wFlags, BYTE* pcCompress, BYTE* pcCipher,
                         int* pnOutLength) {
  // Packing follows this peer's own compression options and reports the codes it used; UnpackBody
  // relies on the codes passed to it.
  return m_security.PackBody(pBody, nLength, nCapacity, wFlags, m_PeerOpt.m_nCompressMode,
                             m_PeerOpt.m_nCompressThreshold, pcCompress, pcCipher, pnOutLength);
}

BOOL CSkepPeer::UnpackBody(BYTE* pBody, int nLength, int nCapacity, BYTE cCompress, BYTE cCipher, int* pnOutLength) {
  return m_security.UnpackBody(pBody, nLength, nCapacity, cCompress, cCipher, pnOutLength);
}

// The text comes from the model, so its peers share one setting.
void CSkepPeer::UseExchangeKeyText() { m_security.SetCipherKeyText(m_pCliModel->m_strExchangeKeyText.c_str()); }
