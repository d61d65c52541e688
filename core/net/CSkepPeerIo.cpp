// The connection set-up of a Skep peer (direct connect and one accepted connection) and the
// pump that moves request and answer bytes through its completion port.
#include "clib/ClibAddress.h"
#include "net/CSkepCliModel.h"
#include "net/CSkepPeer.h"
#include "net/IocpApi.h"
#include "net/NetAddress.h"
#include "net/NetErrors.h"
#include "net/ProxyMessages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>

namespace {

// Event codes of the second hop are those of the first plus 23, so a send code of 19 on hop 0 is
// 42 on hop 1. Hop-0 codes have to stay at or below 33, because a code of 34 or more is read as
// hop 1; the highest one used here is 32.
constexpr int kHopBase = 23;
constexpr int kProxyConnect = 11;
// Bounds a proxy request built on the stack and is also the size asked for the buffer that
// collects proxy replies. A builder result that reaches this size is treated as a failure, so the
// last byte of the array stays spare.
constexpr int kProxyRequestMax = 4096;

// The count is a plain LONG inside the record, so it is changed through atomic_ref. Returns the
// new count.
LONG AddRef(SKEP_TRANSACTION* pTrans) { return std::atomic_ref<LONG>(pTrans->m_nRefCount).fetch_add(1) + 1; }

// Resolves host and port into a socket address (names allowed); false when it cannot.
bool ResolveTarget(const std::string& strHost, WORD wPort, sockaddr_storage* pAddr, socklen_t* pnLength) {
  // The family is left unspecified, so the address may come back as IPv4 or IPv6; callers take the
  // socket family from the result.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* pList = nullptr;
  const std::string strPort = std::to_string(wPort);
  if (getaddrinfo(strHost.c_str(), strPort.c_str(), &hints, &pList) != 0 || pList == nullptr) return false;
  // The first address of the list is the one used; later entries are not tried when connecting to
  // it fails.
  std::memcpy(pAddr, pList->ai_addr, pList->ai_addrlen);
  *pnLength = pList->ai_addrlen;
  freeaddrinfo(pList);
  return true;
}

// Any family other than IPv4 and IPv6 leaves an empty text and port 0. MakeAddrText relies on this
// for a zeroed address whose socket query failed.
void AddrToText(const sockaddr_storage& addr, char* pText, std::size_t nSize, int* pnPort) {
  pText[0] = 0;
  *pnPort = 0;
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &v4.sin_addr, pText, static_cast<socklen_t>(nSize));
    *pnPort = ntohs(v4.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &v6.sin6_addr, pText, static_cast<socklen_t>(nSize));
    *pnPort = ntohs(v6.sin6_port);
  }
}

}  // namespace

void CSkepPeer::Connect(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, DWORD dwTag, CSkepCaller* pCaller) {
  ConnectEx(lpszText, lpszHost, wPort, 0, nullptr, nullptr, nullptr, dwTag, pCaller);
}

// Applies the options that are switched on and stops at the first one that fails, with its error
// in pnError. Buffer sizes of 0 or less leave the system's own sizes in place.
BOOL CSkepPeer::SetSocketOptions(int hSocket, int* pnError) {
  const int nOn = 1;
  if (m_PeerOpt.m_bLinger) {
    // Linger switched on with zero seconds makes closing the socket discard unsent data and reset
    // the connection, instead of the usual orderly shutdown.
    const linger lingerOpt{1, 0};
    if (!IocpSetSockOpt(hSocket, SOL_SOCKET, SO_LINGER, &lingerOpt, sizeof(lingerOpt), pnError)) return FALSE;
  }
  if (m_PeerOpt.m_bReuseAddr && !IocpSetSockOpt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn), pnError))
    return FALSE;
  if (m_PeerOpt.m_bNoDelay && !IocpSetSockOpt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn), pnError))
    return FALSE;
  if (m_PeerOpt.m_bTcpFlag4 && !IocpSetSockOpt(hSocket, IPPROTO_TCP, -1, &nOn, sizeof(nOn), pnError)) return FALSE;
  if (m_PeerOpt.m_nSendBuf > 0 &&
      !IocpSetSockOpt(hSocket, SOL_SOCKET, SO_SNDBUF, &m_PeerOpt.m_nSendBuf, sizeof(LONG), pnError))
    return FALSE;
  if (m_PeerOpt.m_nRecvBuf > 0 &&
      !IocpSetSockOpt(hSocket, SOL_SOCKET, SO_RCVBUF, &m_PeerOpt.m_nRecvBuf, sizeof(LONG), pnError))
    return FALSE;
  return TRUE;
}

// Returns TRUE with m_pConnRec filled and bound. On FALSE the caller must return at once, since
// m_pConnRec may then be null or belong to the earlier connection.
BOOL CSkepPeer::BeginSetup(DWORD dwKind, int nBusyEvt, DWORD dwTag, CSkepCaller* pCaller) {
  // Counted ahead of the busy test, so a refused set-up is counted just like one that goes ahead.
  ++m_nOutstanding;
  // Each of the three marks a peer in use. The record is tested as well as the sockets because a
  // set-up holds a connect record before it has any socket.
  if (m_hSocket != -1 || m_hListen != -1 || m_pConnRec != nullptr) {
    // The connection in place stays; the caller is told through a record of its own.
    SKEP_TRANSACTION* pBusy = m_pCliModel->AllocTransaction(m_dwConnId, dwKind, dwTag);
    if (pBusy == nullptr) return FALSE;
    pBusy->m_eOvlEvt = nBusyEvt;
    m_pCliModel->BindTransaction(pBusy, this, pCaller);
    SetResult(pBusy, SKEP_TS_FAILED, SKEP_ERRT_FRAMEWORK, SKEP_E_BUSY, nullptr);
    PushDone(pBusy);
    Signal();
    return FALSE;
  }
  // A new id is drawn after the busy test, so a refused call leaves the id of the connection in
  // place unchanged.
  m_dwConnId = m_pCliModel->NextConnId();
  m_pConnRec = m_pCliModel->AllocTransaction(m_dwConnId, dwKind, dwTag);
  if (m_pConnRec == nullptr) return FALSE;
  m_pCliModel->BindTransaction(m_pConnRec, this, pCaller);
  // Until an IO is started the event code serves as a progress mark: the set-up functions move it
  // on before their steps, so a record that fails shows how far it came.
  m_pConnRec->m_eOvlEvt = 3;
  return TRUE;
}

// Runs the set-up as far as the asynchronous connect; OnConnectDone carries on from its
// completion. Failures after BeginSetup are reported through EndSetup on the connect record, as
// the method itself returns nothing.
void CSkepPeer::ConnectEx(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, LONG nMode, void* pTunnel1, void* pTunnel2,
                          void* pTunnel3, DWORD dwTag, CSkepCaller* pCaller) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!BeginSetup(SKEP_KIND_CONNECT, SKEP_EVT_CONNECTED, dwTag, pCaller)) return;
  // Null texts become empty ones, and both strings are cut to 255 characters.
  m_strConnectText.assign(lpszText != nullptr ? lpszText : "", 0, 255);
  m_strHost.assign(lpszHost != nullptr ? lpszHost : "", 0, 255);
  m_wPort = wPort;
  m_nConnectMode = nMode;
  m_apTunnel[0] = pTunnel1;
  m_apTunnel[1] = pTunnel2;
  m_apTunnel[2] = pTunnel3;
  m_szAddrText[0] = 0;
  // Mode 3 ends the set-up on each of its paths before a socket exists. A context that cannot be
  // created gives a system or a framework error, depending on bSysError, along with the text the
  // model wrote.
  if (nMode == 3) {
    BYTE bSysError = 0;
    char szText[256] = {};
    void* pContext = m_pCliModel->CreateSSLContext(m_strConnectText.c_str(), m_strHost.c_str(), wPort, nMode, pTunnel1,
                                                   pTunnel2, pTunnel3, &bSysError, szText, sizeof(szText));
    if (pContext == nullptr) {
      if (bSysError) {
        EndSetup(SKEP_ERRT_SYSTEM, NETERR_SSL_CONTEXT, szText);
      } else {
        EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_SSL, szText);
      }
      return;
    }
    m_pCliModel->ReleaseSSLContext(pContext);  // no pump of this build runs a tunnel
    EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_SSL, nullptr);
    return;
  }
  // The socket goes to the first hop that has a proxy, else to the host.
  std::string strTarget = m_strHost;
  WORD wTarget = wPort;
  int nConnectCode = SKEP_EVT_CONNECTED_DIRECT;
  // This must pick the same hop as the loop in OnConnectDone. With both hops set the socket goes
  // to hop 0 with code 11; with just the second set it goes to that server with code 34.
  for (int nHop = 0; nHop < 2; ++nHop) {
    if (m_PeerOpt.m_naProxyType[nHop] == PROXY_NONE) continue;
    strTarget = m_PeerOpt.m_szProxyServer[nHop];
    wTarget = m_PeerOpt.m_wProxyPort[nHop];
    nConnectCode = kProxyConnect + kHopBase * nHop;
    break;
  }
  sockaddr_storage addr{};
  socklen_t nLength = 0;
  if (!ResolveTarget(strTarget, wTarget, &addr, &nLength)) {
    EndSetup(SKEP_ERRT_SYSTEM, NETERR_UNRESOLVED, nullptr);
    return;
  }
  int nError = 0;
  const int hSocket = IocpSocket(addr.ss_family, TRUE, &nError);
  if (hSocket == -1) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  // The socket is stored in the peer before anything can fail on it, so the failure paths below
  // pass EndSetup an error alone and keep no local handle to deal with.
  m_hSocket = hSocket;
  m_pConnRec->m_eOvlEvt = 4;
  if (!SetSocketOptions(hSocket, &nError)) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  // One below the connect code marks the bind and associate steps: 10 for a proxy on hop 0, 33 for
  // one on hop 1. The code itself is set once the connect is about to start.
  m_pConnRec->m_eOvlEvt = nConnectCode - 1;
  // With just the family filled in this is the wildcard address with port 0, so the system picks
  // the local address and port.
  sockaddr_storage any{};
  any.ss_family = addr.ss_family;
  const socklen_t nAnyLength = addr.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 seconds and 500000
  // microseconds.
  const timeval timeout{m_PeerOpt.m_nConnectTimeout / 1000, (m_PeerOpt.m_nConnectTimeout % 1000) * 1000};
  // The completion port follows from the routing index at this moment, so the index has to be set
  // before the connect; changing it later does not move the socket.
  CIocpInst* pIocp = m_pCliModel->GetPortOf(GetRoutingIndex());
  if (!IocpBind(hSocket, reinterpret_cast<sockaddr*>(&any), nAnyLength, &nError) ||
      !IocpAssociate(hSocket, pIocp, nullptr, &nError) ||
      !IocpSetSockOpt(hSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout), &nError) ||
      !IocpSetSockOpt(hSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout), &nError)) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  m_pConnRec->m_eOvlEvt = nConnectCode;
  // The IO is registered before the call, because its completion can reach a worker before the
  // call returns. The worker then waits for the peer mutex held here. AbortIo takes the
  // registration back when the call fails outright; a pending result is the normal case and leaves
  // the record to its completion.
  m_pCliModel->BeginIo(this, m_pConnRec);
  if (!IocpConnectEx(hSocket, reinterpret_cast<sockaddr*>(&addr), nLength, &m_pConnRec->m_ov, &nError) &&
      nError != NETERR_PENDING) {
    m_pCliModel->AbortIo(m_pConnRec);
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
  }
}

// Opens a listening socket and starts one asynchronous accept on the connect record; OnAccepted
// takes over from its completion.
void CSkepPeer::Listen(LPCSTR lpszAddr, WORD wPort, int nFamily, DWORD dwTag, CSkepCaller* pCaller) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!BeginSetup(SKEP_KIND_LISTEN, 2, dwTag, pCaller)) return;
  sockaddr_storage addr{};
  socklen_t nLength = 0;
  // nFamily matters just for an empty address, where it selects the wildcard. A given address
  // decides the socket family by itself.
  const std::string strAddr = lpszAddr != nullptr && *lpszAddr ? lpszAddr : (nFamily == AF_INET6 ? "::" : "0.0.0.0");
  if (!ResolveTarget(strAddr, wPort, &addr, &nLength)) {
    EndSetup(SKEP_ERRT_SYSTEM, NETERR_UNRESOLVED, nullptr);
    return;
  }
  int nError = 0;
  m_hListen = IocpSocket(addr.ss_family, TRUE, &nError);
  if (m_hListen == -1) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  m_pConnRec->m_eOvlEvt = 4;
  const int nOn = 1;
  CIocpInst* pIocp = m_pCliModel->GetPortOf(GetRoutingIndex());
  // Address reuse lets the port be bound again while earlier connections on it are still in the
  // time-wait state.
  if (!IocpSetSockOpt(m_hListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn), &nError) ||
      !IocpBind(m_hListen, reinterpret_cast<sockaddr*>(&addr), nLength, &nError) || !IocpListen(m_hListen, &nError) ||
      !IocpAssociate(m_hListen, pIocp, nullptr, &nError)) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  m_pConnRec->m_eOvlEvt = 6;
  sockaddr_storage bound{};
  socklen_t nBound = sizeof(bound);
  // The port is asked back from the socket because a requested port of 0 is replaced by a free one
  // when binding. A failed query does not end the set-up; m_wListenPort then keeps its earlier
  // value.
  if (getsockname(m_hListen, reinterpret_cast<sockaddr*>(&bound), &nBound) == 0) {
    char szIgnored[64];
    int nPort = 0;
    AddrToText(bound, szIgnored, sizeof(szIgnored), &nPort);
    m_wListenPort = static_cast<WORD>(nPort);
  }
  m_pAccepter = IocpNewAccepter(pIocp, nullptr, 0, &nError);
  m_pConnRec->m_eOvlEvt = SKEP_EVT_ACCEPTED;
  m_pCliModel->BeginIo(this, m_pConnRec);
  // A missing accepter is tested after BeginIo, so that both failures share the same way out
  // through AbortIo and EndSetup.
  if (m_pAccepter == nullptr || !IocpAcceptEx(m_hListen, m_pAccepter, &m_pConnRec->m_ov, &nError)) {
    m_pCliModel->AbortIo(m_pConnRec);
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
  }
}

// Routes a completion by the record's event code. Each case also checks that the record still sits
// in the matching slot, so a completion that arrives after its slot was emptied or refilled has no
// effect.
void CSkepPeer::OnIoCompleted(SKEP_TRANSACTION* pTrans, BOOL bOk, DWORD dwBytes, int nError) {
  switch (pTrans->m_eOvlEvt) {
  case SKEP_EVT_CONNECTED:
  case SKEP_EVT_CONNECTED_DIRECT:
    if (pTrans == m_pConnRec) OnConnectDone(pTrans, bOk, nError);
    break;
  case SKEP_EVT_ACCEPTED:
    if (pTrans == m_pConnRec) OnAccepted(pTrans, bOk, nError);
    break;
  case SKEP_EVT_SEND:
    if (pTrans == m_pSending) OnSent(bOk, dwBytes, nError);
    break;
  case SKEP_EVT_RECV:
    if (pTrans == m_pRecvBuf) OnReceived(bOk, dwBytes, nError);
    break;
  default:
    if (pTrans != m_pConnRec || pTrans->m_eOvlEvt < SKEP_FIRST_PROXYEVT || pTrans->m_eOvlEvt > SKEP_LAST_PROXYEVT)
      break;
    {
      // Brings hop-1 codes back to the hop-0 range. Apart from the connect code 11, odd steps are
      // sends and even ones are replies: 42 becomes 19, a finished send, and 43 becomes 20, a
      // reply.
      const int nStep = pTrans->m_eOvlEvt - (pTrans->m_eOvlEvt > kProxyConnect + kHopBase - 1 ? kHopBase : 0);
      if (nStep == kProxyConnect) {
        OnConnectDone(pTrans, bOk, nError);
      } else if (nStep % 2 == 1) {
        OnProxySent(bOk, dwBytes, nError);
      } else {
        OnProxyReply(bOk, dwBytes, nError);
      }
    }
    break;
  }
}

// Builds the text as local address, port, dash, remote address, port. A failed query leaves its
// address zeroed and so gives an empty address with port 0. Two IPv6 addresses at their longest
// need 104 bytes with the terminator, which fits the 128 of the field.
void CSkepPeer::MakeAddrText() {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t nLocal = sizeof(local);
  socklen_t nRemote = sizeof(remote);
  getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&local), &nLocal);
  getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&remote), &nRemote);
  char szLocal[48];
  char szRemote[48];
  int nLocalPort = 0;
  int nRemotePort = 0;
  AddrToText(local, szLocal, sizeof(szLocal), &nLocalPort);
  AddrToText(remote, szRemote, sizeof(szRemote), &nRemotePort);
  std::snprintf(m_szAddrText, sizeof(m_szAddrText), "%s,%d-%s,%d", szLocal, nLocalPort, szRemote, nRemotePort);
}

// The TCP connection stands, either to the host or to the first proxy. With a proxy set, the
// negotiation starts here and OnConnected waits until the last hop has accepted.
void CSkepPeer::OnConnectDone(SKEP_TRANSACTION* /*pTrans*/, BOOL bOk, int nError) {
  if (!bOk) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  MakeAddrText();
  for (int nHop = 0; nHop < 2; ++nHop) {
    if (m_PeerOpt.m_naProxyType[nHop] != PROXY_NONE) {
      NegotiateProxy(nHop);
      return;
    }
  }
  OnConnected();
}

// With both hops set, hop 0 is asked for the second proxy's server and hop 1 for the host. A
// single proxy, in either place, is asked for the host itself.
void CSkepPeer::HopTarget(int nHop, std::string* pHost, WORD* pwPort) {
  if (nHop == 0 && m_PeerOpt.m_naProxyType[1] != PROXY_NONE) {
    *pHost = m_PeerOpt.m_szProxyServer[1];
    *pwPort = m_PeerOpt.m_wProxyPort[1];
  } else {
    *pHost = m_strHost;
    *pwPort = m_wPort;
  }
}

// Builds the first request of a hop. Codes 12 to 18 (plus the hop's base) mark the building, so a
// failure there can be told from one in the exchange. nStep is the odd code of the send, and the
// even code after it is that of the reply.
void CSkepPeer::NegotiateProxy(int nHop) {
  std::string strHost;
  WORD wPort = 0;
  HopTarget(nHop, &strHost, &wPort);
  const int nBase = kHopBase * nHop;
  const BOOL bAuth = m_PeerOpt.m_bProxyAuth[nHop];
  LPCSTR lpszUser = m_PeerOpt.m_szProxyUser[nHop];
  LPCSTR lpszPassword = m_PeerOpt.m_szProxyPassword[nHop];
  BYTE abRequest[kProxyRequestMax];
  int nLength = 0;
  int nStep = 0;
  switch (m_PeerOpt.m_naProxyType[nHop]) {
  case PROXY_HTTP:
    m_pConnRec->m_eOvlEvt = 12 + nBase;
    nLength = BuildHttpConnectRequest(reinterpret_cast<char*>(abRequest), sizeof(abRequest), strHost.c_str(), wPort,
                                      bAuth, lpszUser, lpszPassword);
    nStep = 19;
    break;
  case PROXY_SOCKS4: {
    m_pConnRec->m_eOvlEvt = 13 + nBase;
    BOOL bIPv6 = FALSE;
    // A SOCKS4 request carries an address and no name, so the name must be resolved on this side
    // and a failure ends the set-up. The SOCKS4A case below passes the name on for the proxy to
    // resolve.
    const CLIB_IP ip = ResolveHostAddr(strHost.c_str(), TRUE, &bIPv6);
    if (IsUnresolvedIP(ip)) {
      EndSetup(SKEP_ERRT_SYSTEM, NETERR_UNRESOLVED, nullptr);
      return;
    }
    nLength = BuildSocks4Request(abRequest, sizeof(abRequest), 1, wPort, ip.b, bAuth ? lpszUser : "");
    nStep = 21;
    break;
  }
  case PROXY_SOCKS4A:
    m_pConnRec->m_eOvlEvt = 14 + nBase;
    nLength = BuildSocks4HostRequest(abRequest, sizeof(abRequest), 1, wPort, strHost.c_str(), bAuth ? lpszUser : "");
    nStep = 23;
    break;
  case PROXY_SOCKS5: {
    m_pConnRec->m_eOvlEvt = 15 + nBase;
    // SOCKS5 method numbers: 0 is no authentication, 2 is user name and password. Without
    // credentials the count of 1 offers just the first.
    const BYTE abMethods[2] = {0, 2};
    nLength = BuildSocks5Greeting(abRequest, sizeof(abRequest), bAuth ? 2 : 1, abMethods);
    nStep = 25;
    break;
  }
  case PROXY_RELAY_CONNECT:
  case PROXY_RELAY_PROXYTO:
    m_pConnRec->m_eOvlEvt = 18 + nBase;
    nLength = BuildRelayRequest(reinterpret_cast<char*>(abRequest), sizeof(abRequest), m_PeerOpt.m_naProxyType[nHop],
                                strHost.c_str(), wPort);
    nStep = 31;
    break;
  default: EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_PROXY_TYPE, nullptr); return;
  }
  // Catches a builder that failed as well as a request that filled the whole buffer.
  if (nLength <= 0 || nLength >= kProxyRequestMax) {
    EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAME_NOT_FINAL, nullptr);
    return;
  }
  SendProxyStep(nStep + nBase, abRequest, nLength);
}

// Second stage of SOCKS5, reached once the proxy accepted method 0 or the user name and password.
void CSkepPeer::SendSocks5Connect(int nHop) {
  std::string strHost;
  WORD wPort = 0;
  HopTarget(nHop, &strHost, &wPort);
  m_pConnRec->m_eOvlEvt = 17 + kHopBase * nHop;
  BYTE abRequest[kProxyRequestMax];
  BOOL bIPv6 = FALSE;
  const CLIB_IP ip = ResolveHostAddr(strHost.c_str(), !m_PeerOpt.m_bProxyDns, &bIPv6);
  int nLength = 0;
  // A host without an address here goes to the proxy as a name, so a failed local lookup does not
  // end the set-up as it does for SOCKS4. The cut at 255 is the protocol's limit, as the name's
  // length travels in one byte.
  if (IsUnresolvedIP(ip)) {
    const std::string strName = strHost.substr(0, 255);
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_NAME, strName.c_str(), wPort);
  } else if (bIPv6) {
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_IPV6, ip.b, wPort);
  } else {
    const DWORD dwIPv4 = clibIPToIPv4(ip);
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_IPV4, &dwIPv4, wPort);
  }
  if (nLength <= 0 || nLength >= kProxyRequestMax) {
    EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAME_NOT_FINAL, nullptr);
    return;
  }
  SendProxyStep(29 + kHopBase * nHop, abRequest, nLength);
}

// Starts sending one request of the negotiation. The bytes are copied into the connect record's
// own message because the callers build them on their stack, and the send outlives the call.
void CSkepPeer::SendProxyStep(int nStep, const BYTE* pBytes, int nLength) {
  SKEP_MSG* pReq = m_pConnRec->m_pReqMsg;
  if (!m_pCliModel->GrowMsgBuffer(pReq, static_cast<DWORD>(nLength), 0)) {
    EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER, nullptr);
    return;
  }
  std::memcpy(pReq->m_pBuf, pBytes, static_cast<std::size_t>(nLength));
  pReq->m_dwLength = static_cast<DWORD>(nLength);
  pReq->m_dwDone = 0;
  pReq->m_dwReady = static_cast<DWORD>(nLength);
  m_pConnRec->m_eOvlEvt = nStep;
  DWORD dwLeft = pReq->m_dwReady;
  // With a send chunk set this covers just the first piece; OnProxySent sends the rest.
  if (m_PeerOpt.m_nSendChunk > 0) dwLeft = std::min(dwLeft, static_cast<DWORD>(m_PeerOpt.m_nSendChunk));
  m_pConnRec->m_ioBuf = IOCP_BUF{dwLeft, reinterpret_cast<char*>(pReq->m_pBuf)};
  m_pCliModel->BeginIo(this, m_pConnRec);
  int nError = 0;
  if (!IocpSendEx(m_hSocket, &m_pConnRec->m_ioBuf, &m_pConnRec->m_ov, &nError) && nError != NETERR_PENDING) {
    m_pCliModel->AbortIo(m_pConnRec);
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
  }
}

// Counts the bytes sent and sends the next piece until the request is out: 100 bytes with a chunk
// of 40 go as 40, 40 and 20. The event code stays odd throughout. A completed send of 0 bytes ends
// the set-up as a closed connection.
void CSkepPeer::OnProxySent(BOOL bOk, DWORD dwBytes, int nError) {
  if (!bOk || dwBytes == 0) {
    EndSetup(SKEP_ERRT_SYSTEM, bOk ? static_cast<DWORD>(NETERR_REMOTE_CLOSED) : static_cast<DWORD>(nError), nullptr);
    return;
  }
  SKEP_MSG* pReq = m_pConnRec->m_pReqMsg;
  pReq->m_dwDone += dwBytes;
  m_pCliModel->m_dwBytesSent += dwBytes;
  if (pReq->m_dwDone < pReq->m_dwReady) {
    DWORD dwLeft = pReq->m_dwReady - pReq->m_dwDone;
    if (m_PeerOpt.m_nSendChunk > 0) dwLeft = std::min(dwLeft, static_cast<DWORD>(m_PeerOpt.m_nSendChunk));
    m_pConnRec->m_ioBuf = IOCP_BUF{dwLeft, reinterpret_cast<char*>(pReq->m_pBuf + pReq->m_dwDone)};
    m_pCliModel->BeginIo(this, m_pConnRec);
    if (!IocpSendEx(m_hSocket, &m_pConnRec->m_ioBuf, &m_pConnRec->m_ov, &nError) && nError != NETERR_PENDING) {
      m_pCliModel->AbortIo(m_pConnRec);
      EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    }
    return;
  }
  // From the odd send code to the even code of its reply, such as 19 to 20. HandleProxyReply picks
  // the parser by this value, so it must change before either call below.
  ++m_pConnRec->m_eOvlEvt;
  // Bytes left over from the previous reply may already hold this one. They are parsed first,
  // since a receive would wait for bytes that may not come.
  if (m_pConnRec->m_pAnsMsg->m_dwReady > 0) {
    HandleProxyReply();
  } else {
    StartProxyReceive();
  }
}

// Receives more reply bytes behind those already held. If the held bytes fill the buffer and the
// reply is still incomplete, the hop counts as refused, which bounds what a proxy can make the
// peer collect.
BOOL CSkepPeer::StartProxyReceive() {
  SKEP_MSG* pAns = m_pConnRec->m_pAnsMsg;
  if (!m_pCliModel->GrowMsgBuffer(pAns, kProxyRequestMax, pAns->m_dwReady) || pAns->m_dwReady >= pAns->m_dwCapacity) {
    EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_PROXY_REFUSED, nullptr);
    return FALSE;
  }
  DWORD dwFree = pAns->m_dwCapacity - pAns->m_dwReady;
  if (m_PeerOpt.m_nRecvChunk > 0) dwFree = std::min(dwFree, static_cast<DWORD>(m_PeerOpt.m_nRecvChunk));
  m_pConnRec->m_ioBuf = IOCP_BUF{dwFree, reinterpret_cast<char*>(pAns->m_pBuf + pAns->m_dwReady)};
  m_pCliModel->BeginIo(this, m_pConnRec);
  int nError = 0;
  if (!IocpRecvEx(m_hSocket, &m_pConnRec->m_ioBuf, &m_pConnRec->m_ov, &nError) && nError != NETERR_PENDING) {
    m_pCliModel->AbortIo(m_pConnRec);
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return FALSE;
  }
  return TRUE;
}

void CSkepPeer::OnProxyReply(BOOL bOk, DWORD dwBytes, int nError) {
  if (!bOk || dwBytes == 0) {
    EndSetup(SKEP_ERRT_SYSTEM, bOk ? static_cast<DWORD>(NETERR_REMOTE_CLOSED) : static_cast<DWORD>(nError), nullptr);
    return;
  }
  m_pConnRec->m_pAnsMsg->m_dwReady += dwBytes;
  m_pCliModel->m_dwBytesReceived += dwBytes;
  HandleProxyReply();
}

// Parses the held bytes from their start each time, so an incomplete reply is simply read again
// when more has arrived. A code of 43 gives hop 1 and step 20, the HTTP reply.
void CSkepPeer::HandleProxyReply() {
  const int nCode = m_pConnRec->m_eOvlEvt;
  const int nHop = nCode > kProxyConnect + kHopBase - 1 ? 1 : 0;
  const int nStep = nCode - kHopBase * nHop;
  const BYTE* pData = m_pConnRec->m_pAnsMsg->m_pBuf;
  const int nHeld = static_cast<int>(m_pConnRec->m_pAnsMsg->m_dwReady);
  int nConsumed = 0;
  int nValue = 0;
  RELAY_INFO info{};
  ProxyReply verdict = ProxyReply::Refused;
  switch (nStep) {
  case 20: verdict = ReadHttpConnectReply(pData, nHeld, &nConsumed); break;
  case 22:
  case 24: verdict = ReadSocks4Reply(pData, nHeld, &nConsumed); break;
  case 26:
  case 28: verdict = ReadSocks5Pair(pData, nHeld, &nConsumed, &nValue); break;
  case 30: verdict = ReadSocks5ConnectReply(pData, nHeld, &nConsumed); break;
  case 32: verdict = ReadRelayReply(pData, nHeld, &nConsumed, &info); break;
  default: EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_PROXY_STEP, nullptr); return;
  }
  if (verdict == ProxyReply::NeedMore) {
    StartProxyReceive();
    return;
  }
  if (verdict != ProxyReply::Accepted) {
    const bool bSocks5Connect = nStep == 30;
    EndSetup(SKEP_ERRT_FRAMEWORK,
             verdict == ProxyReply::Unsupported ? SKEP_E_SOCKS5_METHOD
                                                : (bSocks5Connect ? SKEP_E_SOCKS5_REFUSED : SKEP_E_PROXY_REFUSED),
             nullptr);
    return;
  }
  if (nStep == 26 || nStep == 28) {
    SKEP_MSG* pAns = m_pConnRec->m_pAnsMsg;
    // The consumed pair is removed before the next request goes out; otherwise OnProxySent would
    // find it still held and read it again as the next reply.
    std::memmove(pAns->m_pBuf, pAns->m_pBuf + nConsumed, pAns->m_dwReady - static_cast<DWORD>(nConsumed));
    pAns->m_dwReady -= static_cast<DWORD>(nConsumed);
    // Step 28 answers the user name and password, where a value of 0 means success. In step 26 the
    // value is the method the proxy chose.
    if (nStep == 28) {
      if (nValue != 0) {
        EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_PROXY_REFUSED, nullptr);
      } else {
        SendSocks5Connect(nHop);
      }
    } else if (nValue == 2) {
      // The proxy chose the password method although the greeting did not offer it, so there are
      // no credentials to send.
      if (!m_PeerOpt.m_bProxyAuth[nHop]) {
        EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_SOCKS5_AUTH, nullptr);
        return;
      }
      BYTE abRequest[kProxyRequestMax];
      const int nLength = BuildSocks5UserPass(abRequest, sizeof(abRequest), m_PeerOpt.m_szProxyUser[nHop],
                                              m_PeerOpt.m_szProxyPassword[nHop]);
      if (nLength <= 0) {
        EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAME_NOT_FINAL, nullptr);
        return;
      }
      m_pConnRec->m_eOvlEvt = 16 + kHopBase * nHop;
      SendProxyStep(27 + kHopBase * nHop, abRequest, nLength);
    } else if (nValue == 0) {
      SendSocks5Connect(nHop);
    } else {
      EndSetup(SKEP_ERRT_FRAMEWORK, SKEP_E_SOCKS5_METHOD, nullptr);
    }
    return;
  }
  // An empty address means the relay reported none. The port is clamped before narrowing, so 70000
  // becomes 65535 rather than wrapping to 4464.
  if (nStep == 32 && info.szIP[0] != '\0') {
    SetInetAddr(clibTextToIP(info.szIP), static_cast<WORD>(std::clamp(info.nPort, 0, 65535)));
  }
  ProxyHopDone(nHop, nConsumed);
}

// Removes the accepted reply and goes on to the second hop or to the open state. Bytes behind the
// reply stay in the buffer: the next hop reads them as the start of its reply, and OnConnected
// moves them to the receive buffer.
void CSkepPeer::ProxyHopDone(int nHop, int nConsumed) {
  SKEP_MSG* pAns = m_pConnRec->m_pAnsMsg;
  // Limits the count to what is held, so the unsigned subtractions below cannot wrap.
  const DWORD dwConsumed = std::min(static_cast<DWORD>(nConsumed), pAns->m_dwReady);
  std::memmove(pAns->m_pBuf, pAns->m_pBuf + dwConsumed, pAns->m_dwReady - dwConsumed);
  pAns->m_dwReady -= dwConsumed;
  if (nHop == 0 && m_PeerOpt.m_naProxyType[1] != PROXY_NONE) {
    NegotiateProxy(1);
  } else {
    OnConnected();
  }
}

void CSkepPeer::OnAccepted(SKEP_TRANSACTION* /*pTrans*/, BOOL bOk, int nError) {
  // The accepted socket is taken out before the accepter is freed. The accepter and the listening
  // socket go on failure as well.
  const int hSocket = bOk ? IocpTakeAccepted(m_pAccepter, &nError) : -1;
  IocpFreeAccepter(m_pAccepter, FALSE);
  m_pAccepter = nullptr;
  // One connection is served: the listening socket goes.
  IocpCloseSocket(m_hListen);
  // BeginSetup takes a listening socket other than -1 for a set-up under way, so the field is
  // reset along with closing it.
  m_hListen = -1;
  if (hSocket == -1) {
    EndSetup(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    return;
  }
  m_hSocket = hSocket;
  IocpSetNonBlocking(hSocket, TRUE, &nError);
  MakeAddrText();
  OnConnected();
}

// Common end of the direct, proxied and accepted set-ups: opens the peer, hands the connect record
// to its caller and starts the pump.
void CSkepPeer::OnConnected() {
  m_nState = SKEP_PEER_OPEN;
  m_nLastActivity = m_nLastRecv = m_nLastSend = m_pCliModel->Now();
  // Bytes that came after a proxy's reply are the start of the first answer frame.
  SKEP_MSG* pLeft = m_pConnRec->m_pAnsMsg;
  const DWORD dwLeft = pLeft != nullptr ? pLeft->m_dwReady : 0;
  if (dwLeft > 0 && m_pRecvBuf == nullptr) {
    m_pRecvBuf = m_pCliModel->AllocTransaction(m_dwConnId, SKEP_KIND_RECVBUF, 0);
    SKEP_MSG* pBuf = m_pRecvBuf != nullptr ? m_pRecvBuf->m_pAnsMsg : nullptr;
    if (pBuf == nullptr || !m_pCliModel->GrowMsgBuffer(pBuf, dwLeft, 0)) {
      m_nState = SKEP_PEER_FAILED;
      AbortConnection(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER, nullptr);
      Signal();
      return;
    }
    std::memcpy(pBuf->m_pBuf, pLeft->m_pBuf, dwLeft);
    pBuf->m_dwReady = dwLeft;
    pLeft->m_dwReady = 0;
  }
  // Left unbound, so that an idle connection does not count as busy: the done list hands a
  // record without a caller to the peer itself.
  if (m_pSessionRec == nullptr) m_pSessionRec = m_pCliModel->AllocTransaction(m_dwConnId, SKEP_KIND_SESSION, 0);
  // The done list needs a reference of its own, because the record also stays in its slot.
  AddRef(m_pConnRec);
  PushDone(m_pConnRec);
  Signal();
  // TRUE is passed just when leftover bytes were moved. The receive buffer then exists without a
  // receive under way, and with FALSE the pump would take it for an outstanding one and start
  // none. Without leftovers PumpReceive allocates the buffer itself.
  Pump(dwLeft > 0, FALSE);
}

// ---- the pump ----

BOOL CSkepPeer::Pump(BOOL bReceived, BOOL bSendDone) {
  if (!PumpReceive(bReceived)) return FALSE;
  return PumpSend(bSendDone);
}

// Takes each complete frame out of the buffer and then starts the next receive. The first call,
// with no buffer yet, allocates one and goes straight to receiving.
BOOL CSkepPeer::PumpReceive(BOOL bReceived) {
  if (m_pRecvBuf != nullptr && !bReceived) return TRUE;  // a receive is outstanding
  if (m_pRecvBuf != nullptr) {
    SKEP_MSG* pBuf = m_pRecvBuf->m_pAnsMsg;
    // One receive may bring several frames or part of one. With 250 bytes held and frames of 100,
    // two are taken and the remaining 50 wait for the next receive. A length of 0 with bytes held,
    // or one above the buffer's capacity, ends the connection.
    while (pBuf->m_dwReady > 0) {
      const DWORD dwLength = PrepareFrame(pBuf);
      if (dwLength == 0 || dwLength > pBuf->m_dwCapacity) {
        m_nState = SKEP_PEER_ENDED;
        AbortConnection(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAMING, nullptr);
        Signal();
        return FALSE;
      }
      if (pBuf->m_dwReady < dwLength) break;
      if (!TakeFrame(dwLength)) return FALSE;
    }
  } else {
    m_pRecvBuf = m_pCliModel->AllocTransaction(m_dwConnId, SKEP_KIND_RECVBUF, 0);
    if (m_pRecvBuf == nullptr) {
      m_nState = SKEP_PEER_ENDED;
      AbortConnection(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER, nullptr);
      Signal();
      return FALSE;
    }
  }
  return StartReceive();
}

// Moves one complete frame into an answer message of its transaction and queues that for hand-off.
// FALSE means the connection was ended, and the caller must then leave the receive buffer alone.
BOOL CSkepPeer::TakeFrame(DWORD dwLength) {
  SKEP_MSG* pBuf = m_pRecvBuf->m_pAnsMsg;
  SKEP_TRANSACTION* pTrans = nullptr;
  short sAnsCode = 0;
  LONG nAnsValue = 0;
  // Starts at 100, so a layout that does not set the progress delivers its answer as the final
  // one.
  DWORD dwProgress = 100;
  auto endWith = [this](DWORD dwType, DWORD dwCode) {
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(dwType, dwCode, nullptr);
    Signal();
    return FALSE;
  };
  // Shifts the bytes behind the frame to the front. It runs after the frame was matched and, where
  // kept, copied, because both read it in place.
  auto consume = [pBuf, dwLength] {
    std::memmove(pBuf->m_pBuf, pBuf->m_pBuf + dwLength, pBuf->m_dwReady - dwLength);
    pBuf->m_dwReady -= dwLength;
  };
  if (!MatchTransaction(m_pRecvBuf, &pTrans, &sAnsCode, &nAnsValue, &dwProgress))
    return endWith(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAMING);
  if (pTrans != nullptr && (pTrans->m_dwStatus == SKEP_TS_CANCELLED || pTrans->m_dwStatus == SKEP_TS_TIMEDOUT)) {
    // The caller has been told already: the late answer is read and dropped.
    m_pCliModel->ReleaseTransaction(pTrans);
    consume();
    return TRUE;
  }
  // Progress below 100 announces further frames, which is allowed just for a progressive request.
  // For any other the connection ends with an error.
  if (pTrans != nullptr && dwProgress < 100) {
    if ((pTrans->m_wFlags & SKEP_TF_PROGRESSIVE) == 0) {
      m_pCliModel->ReleaseTransaction(pTrans);
      return endWith(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAME_NOT_FINAL);
    }
    m_pCliModel->BindTransaction(pTrans, this, nullptr);
  }
  // A frame that belongs to no request gets a record of its own with the peer itself as the
  // caller.
  if (pTrans == nullptr) {
    pTrans = m_pCliModel->AllocTransaction(m_dwConnId, SKEP_KIND_UNSOLICITED, 0);
    if (pTrans == nullptr) return endWith(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER);
    m_pCliModel->BindTransaction(pTrans, this, this);
  }
  SKEP_MSG* pAns = pTrans->m_pAnsMsg;
  while (pAns != nullptr && pAns->m_bComplete) pAns = pAns->m_pNext;
  // Each frame fills one message. When the messages in the chain are all complete, as with later
  // frames of a progressive request, a new one is appended.
  if (pAns == nullptr) {
    pAns = m_pCliModel->AllocMsg(-1);
    if (pAns != nullptr) CSkepCliModel::AppendMsgToChain(&pTrans->m_pAnsMsg, pAns);
  }
  if (pAns == nullptr || !m_pCliModel->GrowMsgBuffer(pAns, dwLength, 0)) {
    m_pCliModel->ReleaseTransaction(pTrans);
    return endWith(SKEP_ERRT_FRAMEWORK, SKEP_E_NO_BUFFER);
  }
  std::memcpy(pAns->m_pBuf, pBuf->m_pBuf, dwLength);
  pAns->m_dwLength = dwLength;
  pAns->m_sAnsCode = sAnsCode;
  pAns->m_nAnsValue = nAnsValue;
  pAns->m_dwProgress = dwProgress;
  pAns->m_nStartTime = m_pCliModel->Now();
  pAns->m_bComplete = 1;
  pAns->m_nCompleteTime = pAns->m_nStartTime;
  consume();
  // The reference held here, from the match or from the allocation, passes to the done list, so
  // nothing is released on this path.
  PushDone(pTrans);
  Signal();
  return TRUE;
}

// Starts the one outstanding receive of the connection, behind the bytes already held.
BOOL CSkepPeer::StartReceive() {
  SKEP_MSG* pBuf = m_pRecvBuf->m_pAnsMsg;
  const DWORD dwLength = PrepareFrame(pBuf);
  // A full buffer is refused too: it would make a receive of 0 bytes, whose completion OnReceived
  // would take for the remote end closing. With nothing held a length of 0 passes here, unlike in
  // PumpReceive.
  if (dwLength == 0xFFFFFFFF || pBuf->m_dwCapacity < dwLength || pBuf->m_dwCapacity <= pBuf->m_dwReady) {
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAMING, nullptr);
    Signal();
    return FALSE;
  }
  DWORD dwFree = pBuf->m_dwCapacity - pBuf->m_dwReady;
  if (m_PeerOpt.m_nRecvChunk > 0) dwFree = std::min(dwFree, static_cast<DWORD>(m_PeerOpt.m_nRecvChunk));
  m_pRecvBuf->m_ioBuf = IOCP_BUF{dwFree, reinterpret_cast<char*>(pBuf->m_pBuf + pBuf->m_dwReady)};
  m_pRecvBuf->m_eOvlEvt = SKEP_EVT_RECV;
  m_pCliModel->BeginIo(this, m_pRecvBuf);
  int nError = 0;
  if (!IocpRecvEx(m_hSocket, &m_pRecvBuf->m_ioBuf, &m_pRecvBuf->m_ov, &nError) && nError != NETERR_PENDING) {
    m_pCliModel->AbortIo(m_pRecvBuf);
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    Signal();
    return FALSE;
  }
  return TRUE;
}

// One request is sent at a time. With a send in the slot, bSendDone tells whether its last piece
// has completed and the next may start; otherwise the running send is left alone.
BOOL CSkepPeer::PumpSend(BOOL bSendDone) {
  if (m_pSending != nullptr) return bSendDone ? StartSend() : TRUE;
  // This test must also fail for an empty queue, because front() follows without a check of its
  // own.
  if (!WindowAllows()) return TRUE;
  m_pSending = m_lstSendQueue.front();  // the queue's reference passes to the slot
  m_lstSendQueue.pop_front();
  SKEP_MSG* pReq = m_pSending->m_pReqMsg;
  pReq->m_dwDone = 0;
  pReq->m_nStartTime = m_pCliModel->Now();
  pReq->m_dwReady = pReq->m_dwLength;
  return StartSend();
}

// Sends the next piece of the request in the slot, from m_dwDone on. With 1000 bytes ready, 600
// done and a chunk of 300, it sends 300 and the call after that the last 100.
BOOL CSkepPeer::StartSend() {
  SKEP_MSG* pReq = m_pSending->m_pReqMsg;
  DWORD dwLeft = pReq->m_dwReady - pReq->m_dwDone;
  if (m_PeerOpt.m_nSendChunk > 0) dwLeft = std::min(dwLeft, static_cast<DWORD>(m_PeerOpt.m_nSendChunk));
  m_pSending->m_ioBuf = IOCP_BUF{dwLeft, reinterpret_cast<char*>(pReq->m_pBuf + pReq->m_dwDone)};
  // Kept for OnSent, which needs the size of the piece when a completion reports 0 bytes.
  m_pSending->m_nIoLen = static_cast<LONG>(dwLeft);
  m_pSending->m_eOvlEvt = SKEP_EVT_SEND;
  m_pCliModel->BeginIo(this, m_pSending);
  int nError = 0;
  if (!IocpSendEx(m_hSocket, &m_pSending->m_ioBuf, &m_pSending->m_ov, &nError) && nError != NETERR_PENDING) {
    m_pCliModel->AbortIo(m_pSending);
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    Signal();
    return FALSE;
  }
  return TRUE;
}

// A successful receive of 0 bytes means the remote end closed the connection; it ends like a
// failed one, with its own error code.
void CSkepPeer::OnReceived(BOOL bOk, DWORD dwBytes, int nError) {
  if (!bOk || dwBytes == 0) {
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(SKEP_ERRT_SYSTEM, bOk ? static_cast<DWORD>(NETERR_REMOTE_CLOSED) : static_cast<DWORD>(nError),
                    nullptr);
    Signal();
    return;
  }
  m_pRecvBuf->m_pAnsMsg->m_dwReady += dwBytes;
  m_pCliModel->m_dwBytesReceived += dwBytes;
  m_nLastRecv = m_nLastActivity = m_pCliModel->Now();
  if (Pump(TRUE, FALSE) && m_pSending == nullptr && WindowAllows()) Pump(FALSE, FALSE);
}

// Accounts for one sent piece. Once the whole request is out, its flags decide where the slot's
// reference goes; the pump then sends the rest of this request or takes the next from the queue.
void CSkepPeer::OnSent(BOOL bOk, DWORD dwBytes, int nError) {
  if (!bOk) {
    m_nState = SKEP_PEER_ENDED;
    AbortConnection(SKEP_ERRT_SYSTEM, static_cast<DWORD>(nError), nullptr);
    Signal();
    return;
  }
  SKEP_MSG* pReq = m_pSending->m_pReqMsg;
  // A send that reports nothing done counts as the whole piece asked for.
  if (dwBytes == 0) dwBytes = static_cast<DWORD>(m_pSending->m_nIoLen);
  pReq->m_dwDone += dwBytes;
  m_pCliModel->m_dwBytesSent += dwBytes;
  m_nLastSend = m_nLastActivity = m_pCliModel->Now();
  if (pReq->m_dwDone >= pReq->m_dwLength) {
    pReq->m_bComplete = 1;
    pReq->m_nCompleteTime = m_nLastSend;
    SKEP_TRANSACTION* pTrans = m_pSending;
    // The slot is emptied before the pump runs, otherwise PumpSend would send this finished
    // request again.
    m_pSending = nullptr;
    const WORD wFlags = pTrans->m_wFlags;
    // An abandoned request was still finished, since stopping in the middle would break the
    // framing of what follows. Its reference is dropped without a hand-off.
    if (pTrans->m_bAbandoned) {
      m_pCliModel->ReleaseTransaction(pTrans);
    } else if (wFlags & SKEP_TF_PROGRESSIVE) {
      // A progressive request goes back to its caller after each completed send and may also wait
      // in flight. It then needs two references: a new one for the in-flight list, while the
      // slot's passes to the done list. m_bInFlight keeps it from being listed twice when it is
      // sent again.
      if ((wFlags & SKEP_TF_NO_ANSWER) == 0 && !pTrans->m_bInFlight) {
        pTrans->m_bInFlight = 1;
        AddRef(pTrans);
        m_lstInFlight.push_back(pTrans);
        m_pCliModel->BindTransaction(pTrans, this, nullptr);
      }
      PushDone(pTrans);
      Signal();
    } else if (wFlags & SKEP_TF_NO_ANSWER) {
      // No answer is expected and sending alone is not reported, so the record is unbound and
      // released without reaching the done list.
      m_pCliModel->UnbindTransaction(pTrans);
      m_pCliModel->ReleaseTransaction(pTrans);
    } else {
      // The slot's reference passes to the in-flight list, so no count changes. Appending at the
      // back keeps the list in the order in which requests finished sending.
      pTrans->m_bInFlight = 1;
      m_lstInFlight.push_back(pTrans);
    }
  }
  Pump(FALSE, TRUE);
}
