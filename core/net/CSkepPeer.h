#pragma once
// One TCP connection of the Skep framework, from its connect or its accept of one incoming
// connection to its end, carrying transactions: records with one request and its answer
// frames, queued, sent, matched with their answers and handed back to their callers on the
// model's IO workers. Subclasses give the byte layout: the request header, the frame length,
// which transaction a frame answers, and the unpacking of an answer.
//
// Every operation that changes the queues or the state takes the peer mutex, which is taken
// before the model mutex; the IO worker holds it while it handles a record of the peer and
// lets it go around the callers' OnTransaction and around dropping a caller's reference (the
// last one runs the caller's destructor, which may take the caller's own lock and then other
// peers' mutexes, as a job's lock is taken before its peers'). Reference counted; each peer
// holds a model reference. A connect may pass through up to two proxy hops, negotiated one
// after the other on the same socket.
//
// A record's caller reads its result (status, error type, code and text) outside the peer
// mutex from its hand-off on. A record may be handed on while the peer still holds it (a
// progressive request stays in flight for its later frames; the connect record stays in its
// slot), so the end of a connection never writes a result into a record: the result travels
// with the record's done-list entry and the dispatcher writes it, under the mutex, just before
// that hand-off. Dispatch of one peer is serial where callers rely on this (m_bSerialDispatch).

#include "clib/ClibAddress.h"
#include "net/CSkepCaller.h"
#include "net/CSkepSecurity.h"
#include "net/SkepPeerOptions.h"
#include "net/SkepRecords.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

class CSkepCliModel;
class CSkepClient;

enum : DWORD {
  SKEP_TF_PROGRESSIVE = 0x01,
  SKEP_TF_NO_ANSWER = 0x02,
  SKEP_TF_COMPRESS = 0x04,
  SKEP_TF_PLAIN = 0x08,
  SKEP_TF_URGENT = 0x10,
};

enum : DWORD {
  SKEP_TS_NEW = 0,
  SKEP_TS_HANDED = 1,
  SKEP_TS_HANDED_ENDED = 2,
  SKEP_TS_ENDED = 3,
  SKEP_TS_FAILED = 4,
  SKEP_TS_CANCELLED = 5,
  SKEP_TS_TIMEDOUT = 6,
};

enum : LONG {
  SKEP_PEER_NEW = 0,
  SKEP_PEER_FAILED = 1,
  SKEP_PEER_OPEN = 2,
  SKEP_PEER_ENDED = 3,
};

// Framework error indexes (error type 2) the peer reports.
enum : DWORD {
  SKEP_E_FRAME_NOT_FINAL = 1,
  SKEP_E_BUSY = 2,
  SKEP_E_PROXY_TYPE = 3,
  SKEP_E_SOCKS5_AUTH = 4,
  SKEP_E_CLEANUP = 5,
  SKEP_E_PROXY_STEP = 8,
  SKEP_E_PROXY_REFUSED = 9,
  SKEP_E_SOCKS5_REFUSED = 10,
  SKEP_E_SOCKS5_METHOD = 11,
  SKEP_E_FRAMING = 12,
  SKEP_E_NOT_OPEN = 13,
  SKEP_E_HEADER = 14,
  SKEP_E_CANCELLED = 19,
  SKEP_E_TIMEOUT = 20,
  SKEP_E_NO_BUFFER = 22,
  SKEP_E_NO_SSL = 24,
};

class CSkepPeer : public CSkepCaller {
 public:
  explicit CSkepPeer(CSkepCliModel* pModel);
  ~CSkepPeer() override;
  CSkepPeer(const CSkepPeer&) = delete;
  CSkepPeer& operator=(const CSkepPeer&) = delete;

  LONG AddRefCaller() override { return m_nRefCount.fetch_add(1) + 1; }
  LONG DelRefCaller() override;
  DWORD GetRoutingIndex() const override { return static_cast<DWORD>(m_u64Routing); }
  virtual void Destroy() { delete this; }

  void SetRoutingIndex(UINT64 u64Routing) { m_u64Routing = u64Routing; }
  CSkepCliModel* GetModel() const { return m_pCliModel; }
  std::recursive_mutex& GetMutex() { return m_mutex; }
  SKEP_PEER_OPT& Options() { return m_PeerOpt; }

  // The client with a reference the caller drops, or null.
  CSkepClient* GetClient();
  // References the new client, drops the old one and takes the client's routing index.
  void SetClient(CSkepClient* pClient);

  virtual void SetProxy(LONG nType, LPCSTR lpszServer, WORD wPort, BYTE bAuth, LPCSTR lpszUser, LPCSTR lpszPassword);
  virtual void SetConnectTimeout(LONG nMs) { m_PeerOpt.m_nConnectTimeout = nMs; }
  virtual void SetPeerOption(LONG nValue) { m_PeerOpt.m_nPeerOption = nValue; }
  virtual void SetUserData(void* pData) { m_pUserData = pData; }
  virtual void* GetUserData() { return m_pUserData; }
  virtual DWORD GetStatusFlags();
  virtual DWORD ModifyStatusFlags(DWORD dwSet, DWORD dwClear);
  virtual LPCSTR GetAddrText() { return m_szAddrText; }
  // The address under which a relay hop sees this end (its reply's information block); false
  // while no relay reported one.
  virtual void SetInetAddr(const CLIB_IP& address, WORD wPort);
  bool GetInetAddr(CLIB_IP* pAddress, WORD* pwPort);

  virtual void Connect(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, DWORD dwTag, CSkepCaller* pCaller);
  virtual void ConnectEx(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, LONG nMode, void* pTunnel1, void* pTunnel2,
                         void* pTunnel3, DWORD dwTag, CSkepCaller* pCaller);
  // Accepts one connection on the given address (family AF_INET or AF_INET6); port 0 takes
  // a free port, see GetListenPort.
  virtual void Listen(LPCSTR lpszAddr, WORD wPort, int nFamily, DWORD dwTag, CSkepCaller* pCaller);
  WORD GetListenPort() const { return m_wListenPort; }

  virtual SKEP_TRANSACTION* NewTransaction(DWORD dwTag);
  // Ends the owner's hold on a transaction: status 3 with the result; drops one reference.
  virtual void SetTransactionResult(SKEP_TRANSACTION* pTrans, DWORD dwType, DWORD dwCode, LPCSTR lpszText);
  virtual void SendTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller, BOOL bBound);
  virtual BOOL ResetTransaction(SKEP_TRANSACTION* pTrans, CSkepCaller* pCaller);
  virtual void FailTransaction(SKEP_TRANSACTION* pTrans, DWORD dwType, DWORD dwCode, LPCSTR lpszText,
                               CSkepCaller* pCaller);
  virtual BOOL CancelTransaction(DWORD dwSeqId);
  // With a reference the caller drops (ReleaseTransaction); null when not found.
  virtual SKEP_TRANSACTION* FindTransaction(DWORD dwSeqId, BOOL bRemove);
  // The request sent longest ago that still waits for its answer, as FindTransaction gives it:
  // the one a server that answers in order answers next. Null when none waits.
  SKEP_TRANSACTION* FindOldestTransaction(BOOL bRemove);
  virtual SKEP_MSG* TakeReadyMessages(SKEP_TRANSACTION* pTrans, BOOL bRequest);
  virtual void Close(DWORD dwType, DWORD dwCode, LPCSTR lpszText, BOOL bSilence);

  virtual BOOL IsResultFinal(DWORD dwType, DWORD dwCode) { return !((dwCode == 5 || dwCode == 6) && dwType != 1); }
  virtual DWORD PrepareFrame(SKEP_MSG* pMsg);
  virtual void GetErrorText(DWORD dwIndex, LPSTR lpszBuffer, int nSize);
  virtual void GetStateText(LONG nState, LPSTR lpszBuffer, int nSize);
  virtual LPSTR FormatSystemError(DWORD dwType, DWORD dwCode, LPCSTR lpszText, LPSTR lpszBuffer, int nSize);

  // The byte layout, given by subclasses.
  virtual BOOL BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) = 0;
  virtual BOOL UnpackAnswer(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) = 0;
  virtual DWORD GetPacketLength(DWORD dwCapacity, const BYTE* pBuf, DWORD dwHeld) = 0;
  virtual BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                                DWORD* pdwProgress) = 0;

  // Packing of bodies with the peer's compression options and its security; see CSkepSecurity.
  CSkepSecurity& Security() { return m_security; }
  virtual BOOL PackBody(BYTE* pBody, int nLength, int nCapacity, WORD wFlags, BYTE* pcCompress, BYTE* pcCipher,
                        int* pnOutLength);
  virtual BOOL UnpackBody(BYTE* pBody, int nLength, int nCapacity, BYTE cCompress, BYTE cCipher, int* pnOutLength);
  // Keys the Blowfish context with the model's key-exchange text (a setting).
  void UseExchangeKeyText();

  virtual void SetTransactionOp(SKEP_TRANSACTION* pTrans, int nCode) { pTrans->m_eOvlEvt = nCode; }
  virtual void OnHeartBeatTimer(IThdCtx* pCtx);
  virtual void CheckTransactionTimeouts(INT64 nNow);
  // Ends the connection with a framing error when a frame has begun and nothing more came for
  // the peer's transaction time-out: a frame whose length lied would otherwise swallow every
  // later answer. Nothing with a time-out of 0.
  void CheckStalledFrame(INT64 nNow);

  LONG GetState() const { return m_nState.load(); }
  // The connect mode of the last ConnectEx (0 for a direct connect).
  LONG GetConnectMode() const { return m_nConnectMode; }
  DWORD GetConnId() const { return m_dwConnId; }
  int GetSocket() const { return m_hSocket; }
  int GetQueuedCount();
  int GetInFlightCount();
  // Times of the last sent and last received bytes on the model's clock (milliseconds).
  INT64 GetLastSendTime();
  INT64 GetLastRecvTime();
  // Heartbeat bookkeeping of the peer's client: when the last heartbeat went out (seconds)
  // and how many heartbeats wait for their answer.
  std::atomic<INT64> m_tLastHeartBeat{0};
  std::atomic<LONG> m_nHeartBeatsOut{0};

  // Called by the model on an IO worker with the peer mutex held.
  void OnIoCompleted(SKEP_TRANSACTION* pTrans, BOOL bOk, DWORD dwBytes, int nError);
  // Hands the done list to the callers; the model's signal dispatch calls it.
  void DispatchDoneList(IThdCtx* pCtx, BYTE bCleanup);

  // Kept by the model under its mutex.
  LONG m_nBoundCount = 0;
  BYTE m_bSerialDispatch = 0;

 protected:
  void AbortConnection(DWORD dwType, DWORD dwCode, LPCSTR lpszText);
  // A new connection id and connect (or listen) record bound to the caller; false, with the
  // caller told (2, 2), when the peer still has a connection or a set-up under way.
  BOOL BeginSetup(DWORD dwKind, int nBusyEvt, DWORD dwTag, CSkepCaller* pCaller);
  // Ends a set-up that has not opened the peer.
  void EndSetup(DWORD dwType, DWORD dwCode, LPCSTR lpszText);
  virtual void OnConnected();

 private:
  void SetResult(SKEP_TRANSACTION* pTrans, DWORD dwStatus, DWORD dwType, DWORD dwCode, LPCSTR lpszText);
  void PushDone(SKEP_TRANSACTION* pTrans);
  // Queues the record with a result the dispatcher writes just before its hand-off.
  void PushDoneWithResult(SKEP_TRANSACTION* pTrans, DWORD dwStatus, DWORD dwType, DWORD dwCode, LPCSTR lpszText);
  void Signal();
  bool WindowAllows();
  BOOL Pump(BOOL bReceived, BOOL bSendDone);
  BOOL PumpReceive(BOOL bReceived);
  BOOL StartReceive();
  BOOL PumpSend(BOOL bSendDone);
  BOOL StartSend();
  BOOL TakeFrame(DWORD dwLength);
  void OnConnectDone(SKEP_TRANSACTION* pTrans, BOOL bOk, int nError);
  // Proxy hops, negotiated one after the other on the connect record.
  void NegotiateProxy(int nHop);
  void SendProxyStep(int nStep, const BYTE* pBytes, int nLength);
  void SendSocks5Connect(int nHop);
  BOOL StartProxyReceive();
  void OnProxySent(BOOL bOk, DWORD dwBytes, int nError);
  void OnProxyReply(BOOL bOk, DWORD dwBytes, int nError);
  void HandleProxyReply();
  void ProxyHopDone(int nHop, int nConsumed);
  // The target a hop is asked to connect to: the next hop's proxy, else the host.
  void HopTarget(int nHop, std::string* pHost, WORD* pwPort);
  void OnAccepted(SKEP_TRANSACTION* pTrans, BOOL bOk, int nError);
  void OnReceived(BOOL bOk, DWORD dwBytes, int nError);
  void OnSent(BOOL bOk, DWORD dwBytes, int nError);
  BOOL SetSocketOptions(int hSocket, int* pnError);
  void MakeAddrText();
  static bool TakeFromList(std::deque<SKEP_TRANSACTION*>& list, SKEP_TRANSACTION* pTrans);

  UINT64 m_u64Routing = 0;
  CSkepClient* m_pClient = nullptr;
  CSkepCliModel* m_pCliModel;
  std::atomic<LONG> m_nRefCount{1};
  std::recursive_mutex m_mutex;
  SKEP_PEER_OPT m_PeerOpt;
  std::string m_strConnectText;
  std::string m_strHost;
  WORD m_wPort = 0;
  LONG m_nConnectMode = 0;
  void* m_apTunnel[3] = {};
  void* m_pUserData = nullptr;
  DWORD m_dwConnId = 0;
  // Written by the IO thread that ends the connection, read without the peer's lock by whoever
  // asks for the connection's addresses (a job's answer on another IO thread among them).
  std::atomic<int> m_hSocket{-1};
  char m_szAddrText[128] = {};
  CLIB_IP m_inetIp{};
  WORD m_wInetPort = 0;
  bool m_bInetSet = false;
  std::atomic<LONG> m_nState{SKEP_PEER_NEW};
  DWORD m_dwStatusFlags = 0;
  IOCP_ACCEPTER* m_pAccepter = nullptr;
  int m_hListen = -1;
  WORD m_wListenPort = 0;
  INT64 m_nLastActivity = 0;
  INT64 m_nLastRecv = 0;
  INT64 m_nLastSend = 0;
  // Each record on these lists and in these slots holds a record reference of its own.
  SKEP_TRANSACTION* m_pConnRec = nullptr;
  // The open connection's own record: it comes back to the peer's own OnTransaction (status
  // 4 with the error) when the connection ends.
  SKEP_TRANSACTION* m_pSessionRec = nullptr;
  SKEP_TRANSACTION* m_pSending = nullptr;
  SKEP_TRANSACTION* m_pRecvBuf = nullptr;
  std::deque<SKEP_TRANSACTION*> m_lstSendQueue;
  std::deque<SKEP_TRANSACTION*> m_lstInFlight;
  // A record to hand on, and the result to write into it first when bResult is set.
  struct DoneEntry {
    SKEP_TRANSACTION* pTrans = nullptr;
    bool bResult = false;
    DWORD dwStatus = 0;
    DWORD dwType = 0;
    DWORD dwCode = 0;
    std::optional<std::string> text;
  };
  std::deque<DoneEntry> m_lstDone;
  int m_nDispatching = 0;
  CSkepSecurity m_security;
  LONG m_nOutstanding = 0;
};
