/*
 * Turns overlapped connects, sends and receives into blocking calls. The calling thread fills a
 * record, counts it as pending, queues it on the completion port and sleeps on the event. An IO
 * thread later enters OnCompletion, which either queues the rest of the transfer or stores the
 * result and signals the slot. The busy flags keep a record from being refilled while it is
 * queued, and the pending count lets Close wait for outstanding completions.
 */
#include "net/CPlexSock.h"

#include "net/IocpApi.h"
#include "net/NetAddress.h"
#include "net/NetErrors.h"

#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <thread>

namespace {

enum : int { kSlotShutdown = 0, kSlotConnect = 1, kSlotSend = 2, kSlotRecv = 3 };
enum : int { kKindConnect = 1, kKindSend = 2, kKindRecv = 3 };

// Enough counts that every waiter of a shut-down socket sees slot 0.
constexpr int kShutdownCount = 1 << 20;

}  // namespace

CPlexSock::CPlexSock(IPlexSockModel* pModel, int nValue, BYTE cFlag)
    : m_pModel(pModel), m_nValue(nValue), m_cFlag(cFlag) {
  m_pModel->AddSocket(this);
}

// Leaves the service's set first, so that a service shutting down can no longer reach this object
// while Close waits.
CPlexSock::~CPlexSock() {
  m_pModel->RemoveSocket(this);
  Close();
}

// Wakes the blocked callers but neither closes the descriptor nor waits for queued records; that
// is left to Close. The exchange lets the socket itself be shut down once per connection, since
// Connect clears the flag.
void CPlexSock::Shutdown() {
  if (m_pEvent) m_pEvent->SetEvent(kSlotShutdown, TRUE, kShutdownCount);
  if (!m_bShutdown.exchange(true) && m_hSocket != -1) IocpShutdown(m_hSocket, SHUT_RDWR);
}

// Must not be called from OnCompletion: the completion being handled is still counted there, so
// the wait would never see zero. The wait also ends when the service stops running, as no IO
// thread is then left to collect.
void CPlexSock::Close() {
  if (m_hSocket == -1) return;
  IocpCloseSocket(m_hSocket);
  // The pending records complete with 17008 on the IO threads; they must be collected
  // before the records can be used again.
  while (m_nPending.load() > 0 && m_pModel->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  m_hSocket = -1;
}

// Maps the wait to a return value: 5 seconds become 5000 ms, and a negative time-out waits without
// end. A time-out does not cancel the operation; its record stays queued and its busy flag stays
// set until the completion arrives.
int CPlexSock::WaitFor(int nSlot, int nTimeoutSeconds, const std::atomic<int>* pnResult) {
  const int aSlots[2] = {kSlotShutdown, nSlot};
  const int nTimeoutMs = nTimeoutSeconds < 0 ? -1 : nTimeoutSeconds * 1000;
  const int nSignalled = m_pEvent->WaitOneOf(aSlots, 2, nTimeoutMs);
  if (nSignalled == kSlotShutdown) return -NETERR_SHUTDOWN;
  if (nSignalled == nSlot) return pnResult->load();
  if (nSignalled == -1) return -NETERR_TIMEOUT;
  return -NETERR_QUEUE_CLOSED;
}

// The socket's own count goes down last, because Close may return as soon as it reads zero and the
// object may then be destroyed.
void CPlexSock::DropPending() {
  m_pModel->RemovePending();
  --m_nPending;
}

int CPlexSock::Connect(LPCSTR lpszHost, WORD nPort) {
  if (!m_pModel->IsRunning()) return -NETERR_NOT_RUNNING;
  Close();
  BOOL bIPv6 = FALSE;
  const CLIB_IP ip = ResolveHostAddr(lpszHost, TRUE, &bIPv6);
  if (IsUnresolvedIP(ip)) return -NETERR_UNRESOLVED;
  int nError = 0;
  m_hSocket = IocpSocket(bIPv6 ? AF_INET6 : AF_INET, TRUE, &nError);
  if (m_hSocket == -1) return -nError;
  m_bShutdown = false;
  m_pEvent = std::make_unique<CMultiEvent>(4);
  // Linger on with zero seconds makes closing abort the connection at once and discard unsent
  // data.
  const linger lg{1, 0};
  const int nOne = 1;
  const BYTE bOne = 1;
  if (!IocpSetSockOpt(m_hSocket, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg), &nError) ||
      !IocpSetSockOpt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne), &nError) ||
      !IocpSetSockOpt(m_hSocket, IPPROTO_TCP, TCP_NODELAY, &bOne, sizeof(bOne), &nError))
    return -nError;
  sockaddr_storage local{};
  socklen_t nLength = 0;
  CLIB_IP any{};
  clibIPToSockAddr(reinterpret_cast<sockaddr*>(&local), bIPv6 ? AF_INET6 : AF_INET, any, 0, &nLength);
  if (!IocpBind(m_hSocket, reinterpret_cast<sockaddr*>(&local), nLength, &nError)) return -nError;
  // The object's address is the completion key; HandleCompletion casts it back to find the socket.
  if (!IocpAssociate(m_hSocket, m_pModel->GetIocp(), this, &nError)) return -nError;
  sockaddr_storage remote{};
  clibIPToSockAddr(reinterpret_cast<sockaddr*>(&remote), bIPv6 ? AF_INET6 : AF_INET, ip, nPort, &nLength);
  // A connect borrows the send record, result and busy flag, which is why a connect and a send
  // cannot overlap.
  m_sendOv = PLEX_OVERLAPPED{};
  m_sendOv.nKind = kKindConnect;
  m_nSendResult = 0;
  m_bSendBusy = true;
  // Counted before queueing, since an IO thread may finish the operation before the call below
  // returns. A refused call yields no completion, so the count is taken back by hand.
  m_pModel->AddPending();
  ++m_nPending;
  if (!IocpConnectEx(m_hSocket, reinterpret_cast<sockaddr*>(&remote), nLength, &m_sendOv.ov, &nError)) {
    DropPending();
    m_bSendBusy = false;
    return -nError;
  }
  return WaitFor(kSlotConnect, m_nConnectTimeout, &m_nSendResult);
}

BOOL CPlexSock::QueueSend(int* pnError) {
  m_pModel->AddPending();
  ++m_nPending;
  if (IocpSendEx(m_hSocket, &m_sendBuf, &m_sendOv.ov, pnError)) return TRUE;
  DropPending();
  return FALSE;
}

BOOL CPlexSock::QueueRecv(int* pnError) {
  m_pModel->AddPending();
  ++m_nPending;
  if (IocpRecvEx(m_hSocket, &m_recvBuf, &m_recvOv.ov, pnError)) return TRUE;
  DropPending();
  return FALSE;
}

int CPlexSock::Send(const void* pData, int nLength) {
  if (!m_pModel->IsRunning()) return -NETERR_NOT_RUNNING;
  if (m_pEvent == nullptr || m_hSocket == -1) return -NETERR_INVALID_HANDLE;
  // A send that timed out still owns the record and buffer, so a new one is refused until its
  // completion clears the flag. That late completion also leaves a count on the slot, which is
  // drained here lest it end the next wait at once.
  if (m_bSendBusy.load()) return -NETERR_PENDING;
  while (m_pEvent->GetCount(kSlotSend) > 0) m_pEvent->ConsumeEvent(kSlotSend);
  m_sendOv = PLEX_OVERLAPPED{};
  m_sendOv.nKind = kKindSend;
  // Only the pointer is kept, so the caller's data must stay valid until the completion, even past
  // a time-out.
  m_sendBuf = IOCP_BUF{static_cast<ULONG>(std::max(nLength, 0)), static_cast<char*>(const_cast<void*>(pData))};
  m_nSendTotal = nLength;
  m_nSendResult = 0;
  m_bSendBusy = true;
  int nError = 0;
  if (!QueueSend(&nError)) {
    m_bSendBusy = false;
    return -nError;
  }
  return WaitFor(kSlotSend, m_nSendTimeout, &m_nSendResult);
}

int CPlexSock::Recv(void* pBuffer, int nMinimum, int nSize) {
  if (!m_pModel->IsRunning()) return -NETERR_NOT_RUNNING;
  if (m_pEvent == nullptr || m_hSocket == -1) return -NETERR_INVALID_HANDLE;
  if (m_bRecvBusy.load()) return -NETERR_PENDING;
  while (m_pEvent->GetCount(kSlotRecv) > 0) m_pEvent->ConsumeEvent(kSlotRecv);
  m_recvOv = PLEX_OVERLAPPED{};
  m_recvOv.nKind = kKindRecv;
  m_recvBuf = IOCP_BUF{static_cast<ULONG>(std::max(nSize, 0)), static_cast<char*>(pBuffer)};
  // A minimum above the buffer size could never be reached, so it is cut to the size.
  m_nRecvMinimum = std::min(nMinimum, nSize);
  m_nReceived = 0;
  m_nRecvResult = 0;
  m_bRecvBusy = true;
  int nError = 0;
  if (!QueueRecv(&nError)) {
    m_bRecvBusy = false;
    return -nError;
  }
  return WaitFor(kSlotRecv, m_nRecvTimeout, &m_nRecvResult);
}

// The result is stored before the event so the woken caller reads the new value, and the busy flag
// is cleared before it so that caller can start its next operation immediately.
void CPlexSock::Finish(int nSlot, std::atomic<int>* pnResult, int nResult, std::atomic<bool>* pbBusy) {
  *pnResult = nResult;
  *pbBusy = false;
  m_pEvent->SetEvent(nSlot, TRUE);
}

void CPlexSock::OnCompletion(BOOL bOk, DWORD dwBytes, int nError, PLEX_OVERLAPPED* pOv) {
  const int nBytes = static_cast<int>(dwBytes);
  switch (pOv->nKind) {
  case kKindConnect:
    if (bOk) IocpUpdateConnectContext(m_hSocket);
    Finish(kSlotConnect, &m_nSendResult, bOk ? 0 : -nError, &m_bSendBusy);
    break;
  case kKindSend:
    if (!bOk || nBytes == 0) {
      Finish(kSlotSend, &m_nSendResult, bOk ? 0 : -nError, &m_bSendBusy);
    } else if (static_cast<ULONG>(nBytes) >= m_sendBuf.len) {
      Finish(kSlotSend, &m_nSendResult, m_nSendTotal, &m_bSendBusy);
    } else {
      // A partial send goes on where it stopped: of 1000 bytes with 600 sent, 400 are queued
      // again, and their completion reports the full 1000.
      m_sendBuf.buf += nBytes;
      m_sendBuf.len -= static_cast<ULONG>(nBytes);
      int nQueueError = 0;
      if (!QueueSend(&nQueueError)) Finish(kSlotSend, &m_nSendResult, -nQueueError, &m_bSendBusy);
    }
    break;
  case kKindRecv:
    if (!bOk) {
      Finish(kSlotRecv, &m_nRecvResult, -nError, &m_bRecvBusy);
    } else if (nBytes == 0) {
      Finish(kSlotRecv, &m_nRecvResult, m_nReceived, &m_bRecvBusy);
    } else {
      m_nReceived += nBytes;
      // With a minimum of 10, receiving 4 bytes queues another receive behind them; 7 more give 11
      // and end the call. Had the peer closed instead, the zero-byte completion would return the
      // 4.
      if (m_nReceived >= m_nRecvMinimum) {
        Finish(kSlotRecv, &m_nRecvResult, m_nReceived, &m_bRecvBusy);
      } else {
        m_recvBuf.buf += nBytes;
        m_recvBuf.len -= static_cast<ULONG>(nBytes);
        int nQueueError = 0;
        if (!QueueRecv(&nQueueError)) Finish(kSlotRecv, &m_nRecvResult, -nQueueError, &m_bRecvBusy);
      }
    }
    break;
  default: break;
  }
  // Dropped only after a follow-up has been counted, so the pending count cannot touch zero
  // between two parts of one transfer.
  DropPending();
}
