#pragma once
// The process-wide map from socket descriptor to socket context. Every socket of the network
// framework is registered here once; contexts are shared by reference count, and the map
// holds one reference from registration until the socket is closed.
//
// A close (or an accepted connection's signal) that reaches a context's instance after
// letting go of the map mutex holds a use of that instance; detaching an instance waits
// until no use is left, so a socket closed while its instance goes away either reaches the
// instance before the instance settles its records, or finds it detached.
//
// Lock order: an instance mutex may be held while the map mutex is taken, never the reverse.
// The map mutex is never held across a call that can block, except by the wait for uses.

#include "net/IocpTypes.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

class CSockCntxsMapper {
 public:
  CSockCntxsMapper() = default;
  virtual ~CSockCntxsMapper() = default;
  CSockCntxsMapper(const CSockCntxsMapper&) = delete;
  CSockCntxsMapper& operator=(const CSockCntxsMapper&) = delete;

  // The one mapper of the process (never destroyed, so that threads still running at exit
  // find it).
  static CSockCntxsMapper& Instance();

  // FALSE with 17002 when the descriptor is -1 or already registered.
  BOOL AddSocket(int hSocket, int* pnError);
  BOOL BindSocket(int hSocket, CIocpInst* pIocpInst, void* pKey, int* pnError);
  // Unregisters, shuts down and closes the socket; pending operations fail with 17008.
  // Nothing happens for a descriptor that is not registered.
  void CloseSocket(int hSocket);
  // The context with one more reference, or null.
  SOCK_CNTX* FindContext(int hSocket);
  static void AddRef(SOCK_CNTX* pCntx);
  static void ReleaseContext(SOCK_CNTX* pCntx);

  BOOL StartAcceptThread(int hSocket, int* pnError);
  int PopAcceptedSocket(SOCK_CNTX* pCntx);
  BOOL QueueOverlappedOp(SOCK_CNTX* pCntx, IOCP_OVERLAPPED* pOv, int nOperation, const IOCP_BUF* pBuf,
                         IOCP_ACCEPTER* pAccepter);
  int GetCount();
  // Unbinds every socket of an instance that is going away, once no close or signal is
  // still using it: closing such a socket later does not reach the instance. Gives the
  // contexts that were bound, each with a reference the caller drops.
  std::vector<SOCK_CNTX*> DetachInstance(CIocpInst* pIocpInst);

 private:
  void PushAcceptedSocket(SOCK_CNTX* pCntx, int hAccepted);
  void AcceptLoop(SOCK_CNTX* pCntx);
  // The context's instance with a use taken (under the map mutex), or null when unbound.
  CIocpInst* UseInstanceLocked(SOCK_CNTX* pCntx);
  void EndUse(CIocpInst* pIocpInst);

  std::mutex m_mutex;
  std::condition_variable m_cvUses;
  std::unordered_map<CIocpInst*, int> m_uses;
  std::unordered_map<int, SOCK_CNTX*> m_map;
  DWORD m_dwNextSerial = 1;
};
