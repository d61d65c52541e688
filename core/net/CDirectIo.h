#pragma once
// Blocking I/O on a framework socket for the site finder and site access: the proxy chain
// (a user proxy and a relay of our own servers), time limits, whole-buffer send, at-least
// receive and the chain walk that connects a socket to its target through every hop.
// One object belongs to one thread at a time; the probes of a search each use their own
// socket through the shared, read-only settings.

#include "clib/ClibConnRecords.h"
#include "clib/TClibStr.h"
#include "foundation/Secret.h"
#include "net/NetAddress.h"

#include <atomic>

struct PROXY_HOP {
  int nType;
  char szHost[64];
  WORD nPort;
  BYTE bAuth;
  char szUser[32];
  char szPassword[32];
};

struct PROXY_CHAIN {
  PROXY_HOP aHops[2];
  char szDomain[128];
  BYTE bRemoteDNS;
  char szExclude[260];
};

// The TC client model's "Proxy" and "QorProxy" settings, as the model hands them over.
struct TC_PROXY_SETTINGS {
  int nProxyType;
  char szProxyServer[64];
  WORD nProxyPort;
  BYTE bProxyAuthorization;
  char szProxyUsername[32];
  char szProxyPassword[32];
  char szProxyDomain[128];
  BYTE bProxyDNS;
  char szProxyExclude[260];
  int nQorProxyType;
  char szQorProxyServer[64];
  WORD nQorProxyPort;
};

class CDirectIo {
 public:
  static constexpr int kDefaultTimeout = 7;
  static constexpr int kRecvCallLimitSeconds = 30;
  static constexpr int kReplyBufferSize = 4096;

  explicit CDirectIo(const TC_PROXY_SETTINGS* pModel = nullptr);
  virtual ~CDirectIo() = default;
  CDirectIo(const CDirectIo&) = delete;
  CDirectIo& operator=(const CDirectIo&) = delete;

  void SetProxy(int nType, LPCSTR lpszServer, WORD nPort, BYTE bAuth, LPCSTR lpszUser, LPCSTR lpszPassword);
  void SetRelayProxy(int nType, LPCSTR lpszServer, WORD nPort);
  void SetProxyDNS(BYTE bRemote) { m_chain->bRemoteDNS = bRemote; }
  void SetProxyDomain(LPCSTR lpszDomain);
  void SetProxyExclude(LPCSTR lpszExclude);
  void ApplyModelSettings(const TC_PROXY_SETTINGS* pModel);
  void SetSSLParams(const CLIB_CONN_OPT* pOpt, const CLIB_CONN_TEXT* pText, const CLIB_CONN_FLAGS* pFlags);
  const PROXY_CHAIN& GetProxyChain() const { return m_chain.get(); }

  // Bytes sent, or -1: 17010 for a would-block at or after the deadline (0 = none).
  static int SendAll(int hSocket, const void* pData, int nLength, INT64 nDeadlineMs, int* pnError);
  // Bytes now held, or -1 (17010 time-out or deadline, 17007 closed by the peer).
  static int RecvAtLeast(int hSocket, BYTE* pBuffer, int nSize, int nHeld, int nMinimum, int nTimeoutSeconds,
                         INT64 nDeadlineMs, int* pnError);
  static int DropFront(BYTE* pBuffer, int nLength, int n);
  // Reads one HTTP answer: up to the blank line, then to the length its "Content-Length:"
  // gives (case as written). The answer's length, or -1: 21019 when the buffer fills first,
  // 18004 once *pbAbort is set, or the receive's error.
  static int RecvHttpAnswer(int hSocket, BYTE* pBuffer, int nSize, int nTimeoutSeconds, INT64 nDeadlineMs,
                            const std::atomic<bool>* pbAbort, int* pnError);

  // Connects the socket (from IocpSocket) to the target through every configured hop.
  // The message buffer receives the language text of a failing stage.
  BOOL ConnectViaProxy(int* phSocket, LPCSTR lpszHost, WORD nPort, int* pnError, LPSTR lpszMessage, int nMessageSize);
  // The first hop with a non-zero type (index 0 or 1), or the target itself (index -1).
  static BOOL ResolveFirstHop(const PROXY_CHAIN& chain, LPCSTR lpszHost, WORD nPort, CLIB_IP* pAddr, WORD* pnPort,
                              BOOL* pbIPv6, int* pnHop);

  const TC_PROXY_SETTINGS* m_pModel;
  TClibStr m_strAbort;
  CLIB_CONN_OPT m_connOpt;
  CLIB_CONN_TEXT m_connText;
  CLIB_CONN_FLAGS m_connFlags;
  int m_nConnectTimeout = kDefaultTimeout;
  int m_nRecvTimeout = kDefaultTimeout;
  INT64 m_nDeadline = 0;

 private:
  BOOL ConnectFirstHop(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError);
  // One hop's handshake toward (host, port); the reply buffer carries bytes across hops.
  BOOL RunHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                    int* pnError);
  BOOL HttpHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                     int* pnError);
  BOOL Socks4Handshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                       int* pnError);
  BOOL Socks5Handshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                       int* pnError);
  BOOL RelayHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                      int* pnError);
  // Reads until the reader stops asking for more and drops the reply from the buffer;
  // FALSE after a failed read (*pnError set).
  template <typename Reader>
  BOOL ReadReply(int hSocket, BYTE* pBuffer, int* pnHeld, int* pnError, Reader reader, int* pnVerdict);

  platform::Secret<PROXY_CHAIN> m_chain;
};
