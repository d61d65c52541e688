/*
 * Offers socket calls and completion-queue operations in the style of Windows I/O completion ports
 * on top of POSIX sockets. Plain calls go straight to the system and report errors through
 * pnError. Sockets are registered with CSockCntxsMapper, and the Ex calls look up that
 * registration and queue an operation there instead of waiting. Results are fetched from a
 * CIocpInst with IocpGetQueuedStatus. The usual order is to create the instance and the socket,
 * associate the two, and then start Ex calls.
 */
#include "net/IocpApi.h"

#include "net/CSockCntxsMapper.h"
#include "net/NetErrors.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Callers may pass null when they don't need the error number.
void SetError(int* pnError, int nError) {
  if (pnError) *pnError = nError;
}

// Runs a call on a registered socket's context; 17002 when the socket is not registered.
template <typename F>
BOOL WithContext(int hSocket, int* pnError, F f) {
  SOCK_CNTX* pCntx = CSockCntxsMapper::Instance().FindContext(hSocket);
  if (pCntx == nullptr) {
    SetError(pnError, NETERR_INVALID_HANDLE);
    return FALSE;
  }
  // The context is released here exactly once, so f must neither release it itself nor leave by an
  // exception.
  const BOOL bOk = f(pCntx);
  CSockCntxsMapper::ReleaseContext(pCntx);
  return bOk;
}

void CopyAddr(int hSocket, sockaddr* pOut, bool bPeer) {
  if (pOut == nullptr) return;
  // The caller's buffer must have room for 32 bytes, whatever the address family. If the system
  // call fails, the result is not checked and the address stays all zeros.
  std::memset(pOut, 0, 32);
  socklen_t nLength = 28;
  if (bPeer)
    getpeername(hSocket, pOut, &nLength);
  else
    getsockname(hSocket, pOut, &nLength);
}

}  // namespace

// Nothing has to be set up or torn down, so both succeed at any time and in any order.
BOOL IocpStartup() { return TRUE; }
BOOL IocpCleanup() { return TRUE; }

// Puts the "not now" cases under one number, so that callers test a single value. EINTR is among
// them, so an interrupted call looks like one to repeat. Other errno values pass through
// unchanged.
int IocpTranslateError(int nErrno) {
  if (nErrno == EAGAIN || nErrno == EWOULDBLOCK || nErrno == EINPROGRESS || nErrno == EINTR) return NETERR_WOULD_BLOCK;
  return nErrno;
}

// Has to be called directly after the failed call, before another one changes errno.
int IocpLastError() { return IocpTranslateError(errno); }

int IocpSocket(int nFamily, BOOL bStream, int* pnError) {
  SetError(pnError, 0);
  int nSysFamily = AF_INET;
  // Both the system's IPv6 number and the runtime's own one are accepted; any other family gives
  // an IPv4 socket.
  if (nFamily == AF_INET6 || nFamily == IOCP_RUNTIME_AF_INET6) nSysFamily = AF_INET6;
  const int hSocket =
      socket(nSysFamily, (bStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, bStream ? IPPROTO_TCP : IPPROTO_UDP);
  if (hSocket < 0) {
    SetError(pnError, IocpLastError());
    return -1;
  }
  if (!CSockCntxsMapper::Instance().AddSocket(hSocket, pnError)) {
    // The socket did not get into the mapper, so it is closed directly and not through
    // IocpCloseSocket. AddSocket has been given pnError to report the reason.
    close(hSocket);
    return -1;
  }
  return hSocket;
}

int IocpSocketV4(BOOL bStream, int* pnError) { return IocpSocket(AF_INET, bStream, pnError); }

// Sockets from IocpSocket are registered with the mapper, so they are closed through it and not
// with a bare close().
void IocpCloseSocket(int hSocket) { CSockCntxsMapper::Instance().CloseSocket(hSocket); }

BOOL IocpAssociate(int hSocket, CIocpInst* pIocpInst, void* pKey, int* pnError) {
  SetError(pnError, 0);
  if (hSocket == -1) {
    SetError(pnError, NETERR_INVALID_HANDLE);
    return FALSE;
  }
  return CSockCntxsMapper::Instance().BindSocket(hSocket, pIocpInst, pKey, pnError);
}

// The options skipped below report success with error 0, so TRUE does not prove that the system
// has applied an option.
BOOL IocpSetSockOpt(int hSocket, int nLevel, int nOption, const void* pValue, socklen_t nLength, int* pnError) {
  SetError(pnError, 0);
  // Buffer sizes stay the system's, and Nagle stays on: measured on loopback, TCP_NODELAY
  // gave no gain for the request/answer traffic of the callers (docs/platform.md).
  if (nOption == SO_SNDBUF || nOption == SO_RCVBUF || nOption == 1 || nOption == -1) return TRUE;
  if (setsockopt(hSocket, nLevel, nOption, pValue, nLength) != 0) {
    SetError(pnError, IocpLastError());
    return FALSE;
  }
  return TRUE;
}

BOOL IocpBind(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError) {
  SetError(pnError, 0);
  if (bind(hSocket, pAddr, nLength) != 0) {
    SetError(pnError, IocpLastError());
    return FALSE;
  }
  return TRUE;
}

BOOL IocpListen(int hSocket, int* pnError) {
  SetError(pnError, 0);
  if (listen(hSocket, 128) != 0) {
    SetError(pnError, IocpLastError());
    return FALSE;
  }
  // The accept thread starts only once the socket is listening. If starting it fails, the result
  // is FALSE but the socket is still open and listening, and closing it is up to the caller.
  return CSockCntxsMapper::Instance().StartAcceptThread(hSocket, pnError);
}

BOOL IocpSetNonBlocking(int hSocket, BOOL bOn, int* pnError) {
  SetError(pnError, 0);
  int nOn = bOn ? 1 : 0;
  if (ioctl(hSocket, FIONBIO, &nOn) != 0) {
    SetError(pnError, IocpLastError());
    return FALSE;
  }
  return TRUE;
}

BOOL IocpConnect(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError) {
  SetError(pnError, 0);
  // On a non-blocking socket a connect that has only begun also returns FALSE, with
  // NETERR_WOULD_BLOCK. Callers must tell this from a real failure.
  if (connect(hSocket, pAddr, nLength) != 0) {
    SetError(pnError, IocpLastError());
    return FALSE;
  }
  return TRUE;
}

int IocpAccept(int hSocket, sockaddr* pAddr, socklen_t* pnLength, int* pnError) {
  SetError(pnError, 0);
  // Unlike in IocpSocket, the new socket is not added to the mapper here.
  const int hAccepted = accept(hSocket, pAddr, pnLength);
  if (hAccepted < 0) SetError(pnError, IocpLastError());
  return hAccepted;
}

// Returns the system's result as it is; the reason for a -1 is available from IocpLastError if
// asked for at once.
int IocpShutdown(int hSocket, int nHow) { return shutdown(hSocket, nHow); }

int IocpSend(int hSocket, const void* pData, int nLength, int* pnError) {
  return IocpSendTo(hSocket, pData, nLength, nullptr, 0, pnError);
}

int IocpSendTo(int hSocket, const void* pData, int nLength, const sockaddr* pAddr, socklen_t nAddrLength,
               int* pnError) {
  SetError(pnError, 0);
  // MSG_NOSIGNAL makes a send on a broken connection return an error instead of raising SIGPIPE,
  // which would end the process by default. A negative length is taken as 0, because the cast
  // would turn it into a huge size. The result may be less than nLength.
  const ssize_t n = sendto(hSocket, pData, nLength > 0 ? static_cast<size_t>(nLength) : 0, MSG_NOSIGNAL, pAddr,
                           pAddr ? nAddrLength : 0);
  if (n < 0) {
    SetError(pnError, IocpLastError());
    return -1;
  }
  return static_cast<int>(n);
}

int IocpRecv(int hSocket, void* pBuffer, int nSize, int* pnError) {
  return IocpRecvFrom(hSocket, pBuffer, nSize, nullptr, nullptr, pnError);
}

int IocpRecvFrom(int hSocket, void* pBuffer, int nSize, sockaddr* pAddr, socklen_t* pnAddrLength, int* pnError) {
  SetError(pnError, 0);
  const ssize_t n = recvfrom(hSocket, pBuffer, nSize > 0 ? static_cast<size_t>(nSize) : 0, 0, pAddr, pnAddrLength);
  if (n < 0) {
    SetError(pnError, IocpLastError());
    return -1;
  }
  // An orderly close returns 0 with NETERR_PEER_CLOSED, which keeps it apart from a failure, which
  // returns -1.
  if (n == 0) SetError(pnError, NETERR_PEER_CLOSED);
  return static_cast<int>(n);
}

// The returned 0 does not show the failure to a caller that expects a count; the error number
// does.
int IocpNotSupported(int* pnError) {
  SetError(pnError, NETERR_NOT_SUPPORTED);
  return 0;
}

int IocpNoOp() { return 0; }

void IocpUpdateConnectContext(int /*hSocket*/) {}

CIocpInst* CreateIocpInst(void* pOwner, int /*nConcurrency*/, int nSizeHint, BYTE bKqueue, int* pnError) {
  SetError(pnError, 0);
  auto* pInst = new CIocpInst(pOwner, nSizeHint, 1, bKqueue);
  // When a kqueue was asked for but could not be had, the half-built instance is deleted and null
  // returned. Otherwise the caller owns the instance and gives it back through DestroyIocpInst.
  if (bKqueue && !pInst->HasKqueue()) {
    delete pInst;
    SetError(pnError, NETERR_IOCP_CREATE);
    return nullptr;
  }
  return pInst;
}

// Null is allowed. No thread may still be using the instance, for example waiting in
// IocpGetQueuedStatus.
void DestroyIocpInst(CIocpInst* pIocpInst) { delete pIocpInst; }

BOOL IocpGetQueuedStatus(CIocpInst* pIocpInst, DWORD* pdwBytes, void** ppKey, IOCP_OVERLAPPED** ppOv,
                         DWORD dwMilliseconds, int* pnError) {
  // The three outputs are cleared here so that the caller doesn't act on old values. They must not
  // be null, unlike pnError.
  if (pIocpInst == nullptr) {
    *pdwBytes = 0;
    *ppKey = nullptr;
    *ppOv = nullptr;
    SetError(pnError, NETERR_INVALID_HANDLE);
    return FALSE;
  }
  // A local takes the error, so the instance gets a valid pointer even when the caller passed
  // null.
  int nError = 0;
  const BOOL bOk = pIocpInst->GetQueuedStatus(pdwBytes, ppKey, ppOv, dwMilliseconds, &nError);
  SetError(pnError, nError);
  return bOk;
}

BOOL IocpPostQueuedStatus(CIocpInst* pIocpInst, DWORD dwBytes, void* pKey, IOCP_OVERLAPPED* pOv, int* pnError) {
  SetError(pnError, 0);
  if (pIocpInst == nullptr) {
    SetError(pnError, NETERR_INVALID_HANDLE);
    return FALSE;
  }
  // Without an overlapped block only the byte count and key are posted. With one, the whole block
  // is overwritten below, so it must not belong to an operation that is still pending.
  if (pOv == nullptr) {
    pIocpInst->PostPacket(dwBytes, pKey);
    return TRUE;
  }
  *pOv =
      IOCP_OVERLAPPED{nullptr, nullptr, IOCP_OP_POSTED, nullptr, 0, nullptr, 1, pKey, 1, static_cast<int>(dwBytes), 0};
  pIocpInst->PostCompletion(pOv);
  return TRUE;
}

BOOL IocpConnectEx(int hSocket, const sockaddr* pAddr, socklen_t nLength, IOCP_OVERLAPPED* pOv, int* pnError) {
  SetError(pnError, 0);
  return WithContext(hSocket, pnError, [&](SOCK_CNTX* pCntx) -> BOOL {
    // The socket must be non-blocking before connect, which would otherwise wait for the peer. It
    // stays so afterwards.
    if (!IocpSetNonBlocking(hSocket, TRUE, pnError)) return FALSE;
    // EINPROGRESS is the normal case and not an error. A connect that succeeds at once is queued
    // as well, so the caller handles both in the same way.
    if (connect(hSocket, pAddr, nLength) != 0 && errno != EINPROGRESS) {
      SetError(pnError, IocpLastError());
      return FALSE;
    }
    return CSockCntxsMapper::Instance().QueueOverlappedOp(pCntx, pOv, IOCP_OP_CONNECT, nullptr, nullptr);
  });
}

BOOL IocpAcceptEx(int hListen, IOCP_ACCEPTER* pAccepter, IOCP_OVERLAPPED* pOv, int* pnError) {
  SetError(pnError, 0);
  return WithContext(hListen, pnError, [&](SOCK_CNTX* pCntx) {
    // The accepter goes along with the operation, so it must not be freed while the accept is
    // pending.
    return CSockCntxsMapper::Instance().QueueOverlappedOp(pCntx, pOv, IOCP_OP_ACCEPT, nullptr, pAccepter);
  });
}

BOOL IocpSendEx(int hSocket, const IOCP_BUF* pBuf, IOCP_OVERLAPPED* pOv, int* pnError) {
  SetError(pnError, 0);
  return WithContext(hSocket, pnError, [&](SOCK_CNTX* pCntx) {
    return CSockCntxsMapper::Instance().QueueOverlappedOp(pCntx, pOv, IOCP_OP_SEND, pBuf, nullptr);
  });
}

BOOL IocpRecvEx(int hSocket, const IOCP_BUF* pBuf, IOCP_OVERLAPPED* pOv, int* pnError) {
  SetError(pnError, 0);
  return WithContext(hSocket, pnError, [&](SOCK_CNTX* pCntx) {
    return CSockCntxsMapper::Instance().QueueOverlappedOp(pCntx, pOv, IOCP_OP_RECV, pBuf, nullptr);
  });
}

IOCP_ACCEPTER* IocpNewAccepter(CIocpInst* pIocpInst, void* pKey, int nValue, int* pnError) {
  SetError(pnError, 0);
  // The -1 means that no accepted socket is held yet. The instance and key are kept for
  // IocpTakeAccepted, which binds the socket to them.
  return new IOCP_ACCEPTER{pIocpInst, pKey, nValue, -1};
}

int IocpTakeAccepted(IOCP_ACCEPTER* pAccepter, int* pnError) {
  SetError(pnError, 0);
  if (pAccepter == nullptr || pAccepter->pIocpInst == nullptr || pAccepter->hSocket == -1) {
    SetError(pnError, NETERR_INVALID_HANDLE);
    return -1;
  }
  const int hSocket = pAccepter->hSocket;
  // The socket is taken out before binding, so it has one owner: a second call fails with
  // NETERR_INVALID_HANDLE, and IocpFreeAccepter won't close it. If binding fails, it is closed
  // here.
  pAccepter->hSocket = -1;
  if (!CSockCntxsMapper::Instance().BindSocket(hSocket, pAccepter->pIocpInst, pAccepter->pKey, pnError)) {
    IocpCloseSocket(hSocket);
    return -1;
  }
  return hSocket;
}

// bKeep spares only a socket that was not taken; the accepter itself is deleted either way.
void IocpFreeAccepter(IOCP_ACCEPTER* pAccepter, BOOL bKeep) {
  if (pAccepter == nullptr) return;
  if (!bKeep && pAccepter->hSocket != -1) IocpCloseSocket(pAccepter->hSocket);
  delete pAccepter;
}

// Has to be called before IocpTakeAccepted, which resets the handle to -1; after that both
// addresses come out as zeros.
void IocpGetAccepterAddrs(const IOCP_ACCEPTER* pAccepter, sockaddr* pLocal, sockaddr* pPeer) {
  if (pAccepter == nullptr) return;
  CopyAddr(pAccepter->hSocket, pLocal, false);
  CopyAddr(pAccepter->hSocket, pPeer, true);
}

// Either output may be null if only one address is wanted.
void IocpGetSocketAddrs(int hSocket, sockaddr* pLocal, sockaddr* pPeer) {
  CopyAddr(hSocket, pLocal, false);
  CopyAddr(hSocket, pPeer, true);
}
