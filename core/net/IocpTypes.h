#pragma once
// Records of the completion ports: the caller's buffer descriptor, the operation record (it
// must stay alive until its completion has been collected), the accepter of an overlapped
// accept and the per-socket context shared by reference count.

#include "clib/ClibTypes.h"

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

class CIocpInst;
class CSockCntxsMapper;
struct SOCK_CNTX;

enum : int {
  IOCP_OP_ACCEPT = 2,
  IOCP_OP_CONNECT = 4,
  IOCP_OP_SEND = 8,
  IOCP_OP_RECV = 16,
  IOCP_OP_POSTED = 64,
};

// Ready flags of a socket context.
enum : DWORD {
  IOCP_READY_ACCEPT = 0x02,
  IOCP_READY_WRITE = 0x08,
  IOCP_READY_READ = 0x10,
  IOCP_READY_EOF = 0x20,
};

struct IOCP_BUF {
  ULONG len;
  char* buf;
};

struct IOCP_ACCEPTER {
  CIocpInst* pIocpInst;
  void* pKey;
  int nValue;
  int hSocket;
};

struct IOCP_OVERLAPPED {
  SOCK_CNTX* pCntx;
  IOCP_OVERLAPPED* pNext;
  int nOperation;
  char* pBuffer;
  int nBufLen;
  IOCP_ACCEPTER* pAccepter;
  BYTE bDone;
  void* pKey;
  BYTE bSuccess;
  int nBytes;
  int nError;
};

struct SOCK_CNTX {
  CSockCntxsMapper* pOwner = nullptr;
  int m_hSocket = -1;
  DWORD dwSerial = 0;  // tells a reused descriptor number from the one epoll reported
  std::atomic<int> nRefCount{1};
  BYTE bBound = 0;
  CIocpInst* pIocpInst = nullptr;
  void* pKey = nullptr;
  // Guarded by the instance mutex.
  int nEventCount = 0;
  IOCP_OVERLAPPED* pPendingHead = nullptr;
  DWORD dwReady = 0;
  BYTE bQueued = 0;
  int nProcessed = 0;
  // Workers running the context's records with the instance mutex let go, and whether the
  // socket is closing: a closed context runs nothing more, its records fail.
  int nRunning = 0;
  BYTE bClosed = 0;
  // Guarded by the instance's epoll lock: the events asked for, whether the descriptor is
  // in the epoll set at all (a descriptor with nothing asked for is taken out, since epoll
  // reports a hang-up whatever the mask says) and the epoll events its entry waits for
  // (none once its one-shot event fired).
  DWORD dwEpollMask = 0;
  BYTE bInEpoll = 0;
  DWORD dwEpollArmed = 0;
  // Set once the socket is connected (or asked to connect): before that, epoll would report
  // the fresh socket as hung up.
  std::atomic<bool> bArmed{false};
  // Listening sockets only; guarded by the map mutex.
  std::unique_ptr<std::deque<int>> m_pSockets;
  std::thread m_tAccept;
};
