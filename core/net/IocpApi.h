#pragma once
// Socket calls of the network framework. Every socket is registered in the process-wide
// context map; failures come back through *pnError (set to 0 first) as the framework's
// numbers (17002 bad handle, 17004 would block, 17005 closed by the peer) or the system's
// errno. Sends never raise SIGPIPE. The family AF_INET6 and the runtime's own IPv6 family
// code are both accepted and reach the kernel as AF_INET6.

#include "net/CIocpInst.h"

#include <sys/socket.h>

// The runtime's IPv6 family code as its callers pass it.
constexpr int IOCP_RUNTIME_AF_INET6 = 30;

BOOL IocpStartup();
BOOL IocpCleanup();
int IocpLastError();
int IocpTranslateError(int nErrno);

int IocpSocket(int nFamily, BOOL bStream, int* pnError);
int IocpSocketV4(BOOL bStream, int* pnError);
void IocpCloseSocket(int hSocket);
BOOL IocpAssociate(int hSocket, CIocpInst* pIocpInst, void* pKey, int* pnError);
BOOL IocpSetSockOpt(int hSocket, int nLevel, int nOption, const void* pValue, socklen_t nLength, int* pnError);
BOOL IocpBind(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError);
BOOL IocpListen(int hSocket, int* pnError);
BOOL IocpSetNonBlocking(int hSocket, BOOL bOn, int* pnError);
BOOL IocpConnect(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError);
int IocpAccept(int hSocket, sockaddr* pAddr, socklen_t* pnLength, int* pnError);
int IocpShutdown(int hSocket, int nHow);
int IocpSend(int hSocket, const void* pData, int nLength, int* pnError);
int IocpSendTo(int hSocket, const void* pData, int nLength, const sockaddr* pAddr, socklen_t nAddrLength, int* pnError);
int IocpRecv(int hSocket, void* pBuffer, int nSize, int* pnError);
int IocpRecvFrom(int hSocket, void* pBuffer, int nSize, sockaddr* pAddr, socklen_t* pnAddrLength, int* pnError);
int IocpNotSupported(int* pnError);
int IocpNoOp();
void IocpUpdateConnectContext(int hSocket);

CIocpInst* CreateIocpInst(void* pOwner, int nConcurrency, int nSizeHint, BYTE bKqueue, int* pnError);
void DestroyIocpInst(CIocpInst* pIocpInst);
BOOL IocpGetQueuedStatus(CIocpInst* pIocpInst, DWORD* pdwBytes, void** ppKey, IOCP_OVERLAPPED** ppOv,
                         DWORD dwMilliseconds, int* pnError);
BOOL IocpPostQueuedStatus(CIocpInst* pIocpInst, DWORD dwBytes, void* pKey, IOCP_OVERLAPPED* pOv, int* pnError);
BOOL IocpConnectEx(int hSocket, const sockaddr* pAddr, socklen_t nLength, IOCP_OVERLAPPED* pOv, int* pnError);
BOOL IocpAcceptEx(int hListen, IOCP_ACCEPTER* pAccepter, IOCP_OVERLAPPED* pOv, int* pnError);
BOOL IocpSendEx(int hSocket, const IOCP_BUF* pBuf, IOCP_OVERLAPPED* pOv, int* pnError);
BOOL IocpRecvEx(int hSocket, const IOCP_BUF* pBuf, IOCP_OVERLAPPED* pOv, int* pnError);

IOCP_ACCEPTER* IocpNewAccepter(CIocpInst* pIocpInst, void* pKey, int nValue, int* pnError);
int IocpTakeAccepted(IOCP_ACCEPTER* pAccepter, int* pnError);
void IocpFreeAccepter(IOCP_ACCEPTER* pAccepter, BOOL bKeep);
// Addresses go into zeroed 32-byte buffers; a null out pointer is skipped.
void IocpGetAccepterAddrs(const IOCP_ACCEPTER* pAccepter, sockaddr* pLocal, sockaddr* pPeer);
void IocpGetSocketAddrs(int hSocket, sockaddr* pLocal, sockaddr* pPeer);
