#pragma once
// A blocking socket whose connect, send and receive run as overlapped operations of the
// plex socket service; the caller waits on the socket's 4-slot event (0 shut down,
// 1 connect, 2 send, 3 receive) until an IO thread reports, the time-out expires or the
// socket is shut down. Results: a count (0 for a connect) or a negated error number:
// -17014 service not running, -17006 shut down, -17010 time-out, -17003 the previous
// operation of that kind has not finished yet (after a time-out).
// One connect or send and one receive may run at a time, from different threads.

#include "clib/CMultiEvent.h"
#include "net/CPlexSockModel.h"

#include <atomic>
#include <memory>

struct PLEX_OVERLAPPED {
  IOCP_OVERLAPPED ov;
  int nKind;  // 1 connect, 2 send, 3 receive
};

class IPlexSock {
 public:
  virtual ~IPlexSock() = default;
  virtual BOOL IsOpen() = 0;
  virtual void SetConnectTimeout(int nSeconds) = 0;
  virtual void SetSendTimeout(int nSeconds) = 0;
  virtual void SetRecvTimeout(int nSeconds) = 0;
  virtual void Shutdown() = 0;
  virtual int Connect(LPCSTR lpszHost, WORD nPort) = 0;
  virtual int Send(const void* pData, int nLength) = 0;
  virtual int Recv(void* pBuffer, int nMinimum, int nSize) = 0;
  virtual void Close() = 0;
};

class CPlexSock : public IPlexSock {
 public:
  static constexpr int kDefaultTimeout = 5;

  CPlexSock(IPlexSockModel* pModel, int nValue = 0, BYTE cFlag = 0);
  ~CPlexSock() override;
  CPlexSock(const CPlexSock&) = delete;
  CPlexSock& operator=(const CPlexSock&) = delete;

  BOOL IsOpen() override { return m_hSocket != -1; }
  void SetConnectTimeout(int nSeconds) override { m_nConnectTimeout = nSeconds; }
  void SetSendTimeout(int nSeconds) override { m_nSendTimeout = nSeconds; }
  // -1 waits without end.
  void SetRecvTimeout(int nSeconds) override { m_nRecvTimeout = nSeconds; }
  void Shutdown() override;
  int Connect(LPCSTR lpszHost, WORD nPort) override;
  int Send(const void* pData, int nLength) override;
  int Recv(void* pBuffer, int nMinimum, int nSize) override;
  void Close() override;

  // Called by the service's IO threads for each completion of this socket.
  void OnCompletion(BOOL bOk, DWORD dwBytes, int nError, PLEX_OVERLAPPED* pOv);

 private:
  int WaitFor(int nSlot, int nTimeoutSeconds, const std::atomic<int>* pnResult);
  BOOL QueueSend(int* pnError);
  BOOL QueueRecv(int* pnError);
  void Finish(int nSlot, std::atomic<int>* pnResult, int nResult, std::atomic<bool>* pbBusy);
  void DropPending();

  IPlexSockModel* m_pModel;
  // The caller's value and flag, kept as given at creation; nothing here reads them yet.
  [[maybe_unused]] int m_nValue;
  int m_hSocket = -1;
  std::atomic<bool> m_bShutdown{false};
  std::unique_ptr<CMultiEvent> m_pEvent;
  int m_nConnectTimeout = kDefaultTimeout;
  int m_nSendTimeout = kDefaultTimeout;
  int m_nRecvTimeout = kDefaultTimeout;
  std::atomic<int> m_nPending{0};
  IOCP_BUF m_sendBuf{};
  PLEX_OVERLAPPED m_sendOv{};
  std::atomic<int> m_nSendResult{0};
  std::atomic<bool> m_bSendBusy{false};
  IOCP_BUF m_recvBuf{};
  PLEX_OVERLAPPED m_recvOv{};
  std::atomic<int> m_nRecvResult{0};
  std::atomic<bool> m_bRecvBusy{false};
  int m_nSendTotal = 0;
  int m_nRecvMinimum = 0;
  int m_nReceived = 0;
  [[maybe_unused]] BYTE m_cFlag;
};
