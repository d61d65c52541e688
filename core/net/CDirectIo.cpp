/*
 * Connects a caller's socket to a target through a chain of up to two proxy or relay hops, and
 * reads length-counted HTTP answers. The setters fill the chain, so they must run before
 * ConnectViaProxy walks it. The walk connects to the first configured hop, or straight to the
 * target if there is none, then runs one handshake per hop, each naming the next hop or finally
 * the target. The handshakes share SendAll, ReadReply and one receive buffer, whose unread bytes
 * pass from one hop to the next. Deadlines are absolute times in milliseconds, with 0 for none.
 */
#include "net/CDirectIo.h"

#include "clib/ClibCompat.h"
#include "clib/ClibCopyCut.h"
#include "net/IocpApi.h"
#include "net/NetErrors.h"
#include "net/NetTexts.h"
#include "net/ProxyMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <thread>

using clib::detail::CopyCut;

namespace {

void Pause10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Waits for readability or writability; 1 ready, 0 time-out, -1 error (errno set).
int PollFor(int hSocket, short nEvents, int nTimeoutMs) {
  pollfd pfd{hSocket, nEvents, 0};
  for (;;) {
    const int n = poll(&pfd, 1, nTimeoutMs);
    // A signal can end poll early; that is not a socket failure, so the wait starts again.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Picks the message for a failed handshake. The default serves the relay types, since
// ConnectViaProxy has turned away types outside the range before it asks for a text.
WORD HandshakeText(int nType) {
  switch (nType) {
  case PROXY_HTTP: return NETTEXT_HTTP_CONNECT;
  case PROXY_SOCKS4: return NETTEXT_SOCKS4;
  case PROXY_SOCKS4A: return NETTEXT_SOCKS4A;
  case PROXY_SOCKS5: return NETTEXT_SOCKS5;
  default: return NETTEXT_RELAY;
  }
}

}  // namespace

// Keeps just the model pointer. The hops stay unset until ApplyModelSettings or the setters copy
// values into the chain.
CDirectIo::CDirectIo(const TC_PROXY_SETTINGS* pModel) : m_pModel(pModel) {
  clibInitConnOpt(&m_connOpt);
  clibInitConnText(&m_connText);
  clibInitConnFlags(&m_connFlags);
}

void CDirectIo::SetProxy(int nType, LPCSTR lpszServer, WORD nPort, BYTE bAuth, LPCSTR lpszUser, LPCSTR lpszPassword) {
  // Hop 0 is the one walked first. Texts longer than their arrays are cut to the array size.
  PROXY_HOP& hop = m_chain->aHops[0];
  hop.nType = nType;
  CopyCut(lpszServer, hop.szHost, sizeof(hop.szHost));
  hop.nPort = nPort;
  hop.bAuth = bAuth;
  CopyCut(lpszUser, hop.szUser, sizeof(hop.szUser));
  CopyCut(lpszPassword, hop.szPassword, sizeof(hop.szPassword));
}

void CDirectIo::SetRelayProxy(int nType, LPCSTR lpszServer, WORD nPort) {
  PROXY_HOP& hop = m_chain->aHops[1];
  // This setter takes no login, so the whole hop is reset first; otherwise an earlier user name or
  // bAuth would stay in it.
  hop = PROXY_HOP{};
  hop.nType = nType;
  CopyCut(lpszServer, hop.szHost, sizeof(hop.szHost));
  hop.nPort = nPort;
}

void CDirectIo::SetProxyDomain(LPCSTR lpszDomain) { CopyCut(lpszDomain, m_chain->szDomain, sizeof(m_chain->szDomain)); }

void CDirectIo::SetProxyExclude(LPCSTR lpszExclude) {
  CopyCut(lpszExclude, m_chain->szExclude, sizeof(m_chain->szExclude));
}

void CDirectIo::ApplyModelSettings(const TC_PROXY_SETTINGS* pModel) {
  m_pModel = pModel;
  // A null model clears the pointer but leaves the chain as it was set before.
  if (pModel == nullptr) return;
  SetProxy(pModel->nProxyType, pModel->szProxyServer, pModel->nProxyPort, pModel->bProxyAuthorization,
           pModel->szProxyUsername, pModel->szProxyPassword);
  SetProxyDomain(pModel->szProxyDomain);
  SetProxyDNS(pModel->bProxyDNS);
  SetProxyExclude(pModel->szProxyExclude);
  SetRelayProxy(pModel->nQorProxyType, pModel->szQorProxyServer, pModel->nQorProxyPort);
}

void CDirectIo::SetSSLParams(const CLIB_CONN_OPT* pOpt, const CLIB_CONN_TEXT* pText, const CLIB_CONN_FLAGS* pFlags) {
  // A null argument leaves that group of settings unchanged, so a caller can replace one group
  // alone.
  if (pOpt) m_connOpt = *pOpt;
  if (pText) m_connText = *pText;
  if (pFlags) m_connFlags = *pFlags;
}

// Sends the whole block or fails: the result is nLength, 0 for an empty block, or -1 with *pnError
// set. After a failure part of the data may already be on the wire, so the block cannot simply be
// sent again.
int CDirectIo::SendAll(int hSocket, const void* pData, int nLength, INT64 nDeadlineMs, int* pnError) {
  *pnError = 0;
  if (nLength <= 0) return 0;
  const auto* p = static_cast<const BYTE*>(pData);
  int nSent = 0;
  while (nSent < nLength) {
    const int n = IocpSend(hSocket, p + nSent, nLength - nSent, pnError);
    if (n >= 0) {
      nSent += n;
      continue;
    }
    // A full send buffer is the one error that is waited out. The deadline is looked at just here,
    // so a send that keeps moving is not cut off by it.
    if (*pnError != NETERR_WOULD_BLOCK) return -1;
    if (nDeadlineMs != 0 && clibGetCurrentTimeMs() >= nDeadlineMs) {
      *pnError = NETERR_TIMEOUT;
      return -1;
    }
    Pause10ms();
  }
  *pnError = 0;
  return nSent;
}

// Reads until pBuffer holds nMinimum bytes and returns the new total, not the bytes added. The
// nHeld bytes already at the front count: with 3 held and 8 wanted, reads of 4 and 2 bytes return
// 9. A minimum of 0 means a single wait and a single read. A result of -1 leaves the reason in
// *pnError.
int CDirectIo::RecvAtLeast(int hSocket, BYTE* pBuffer, int nSize, int nHeld, int nMinimum, int nTimeoutSeconds,
                           INT64 nDeadlineMs, int* pnError) {
  *pnError = 0;
  // nSize is fixed first because it is the upper bound of both clamps, and std::clamp needs a
  // bound not below 0. Limiting nMinimum to nSize keeps a full buffer from waiting for bytes it
  // cannot take.
  nSize = std::max(nSize, 0);
  nHeld = std::clamp(nHeld, 0, nSize);
  nMinimum = std::clamp(nMinimum, 0, nSize);
  if (nMinimum != 0 && nHeld >= nMinimum) return nHeld;
  const INT64 nStart = clibGetCurrentTimeMs();
  for (;;) {
    const INT64 nNow = clibGetCurrentTimeMs();
    // Two limits on the call as a whole: kRecvCallLimitSeconds from its start, and the caller's
    // deadline. nTimeoutSeconds limits one wait, so a peer that sends single bytes could otherwise
    // hold the loop for long.
    if ((nNow - nStart) / 1000 >= kRecvCallLimitSeconds || (nDeadlineMs != 0 && nNow > nDeadlineMs)) {
      *pnError = NETERR_TIMEOUT;
      return -1;
    }
    // The product is made in 64 bits since large second counts overflow int. The floor of 1 ms
    // matters because poll takes a negative time-out as endless.
    INT64 nWait = std::max<INT64>(INT64{nTimeoutSeconds} * 1000, 1);
    // The wait is cut to the time left: 30 s with 2,000 ms to the deadline waits 2,000 ms.
    if (nDeadlineMs != 0) nWait = std::max<INT64>(std::min(nWait, nDeadlineMs - nNow), 1);
    const int nReady = PollFor(hSocket, POLLIN, static_cast<int>(std::min<INT64>(nWait, 0x7FFFFFFF)));
    if (nReady < 0) {
      *pnError = IocpLastError();
      return -1;
    }
    if (nReady == 0) {
      *pnError = NETERR_TIMEOUT;
      return -1;
    }
    // Reached with a full buffer just when nMinimum is 0. Reading 0 bytes would return 0, which
    // the code below takes for a closed connection.
    if (nHeld >= nSize) return nHeld;
    const int n = IocpRecv(hSocket, pBuffer + nHeld, nSize - nHeld, pnError);
    // A result of 0 from a stream socket means the peer has closed its side.
    if (n == 0) {
      *pnError = NETERR_REMOTE_CLOSED;
      return -1;
    }
    if (n < 0) {
      // Readiness can turn out to be stale, so a would-block result is no failure; a call without
      // a minimum returns what it has, others wait again.
      if (*pnError != NETERR_WOULD_BLOCK) return -1;
      *pnError = 0;
      Pause10ms();
      if (nMinimum == 0) return nHeld;
      continue;
    }
    nHeld += n;
    if (nHeld >= nMinimum) return nHeld;
  }
}

// Removes n consumed bytes from the front and returns what is left: 12 held with 8 consumed moves
// 4 bytes down. memmove is needed because the two ranges may overlap. An n beyond nLength leaves
// 0.
int CDirectIo::DropFront(BYTE* pBuffer, int nLength, int n) {
  if (n <= 0) return nLength;
  if (n < nLength) std::memmove(pBuffer, pBuffer + n, static_cast<std::size_t>(nLength - n));
  return std::max(nLength - n, 0);
}

BOOL CDirectIo::ResolveFirstHop(const PROXY_CHAIN& chain, LPCSTR lpszHost, WORD nPort, CLIB_IP* pAddr, WORD* pnPort,
                                BOOL* pbIPv6, int* pnHop) {
  // Takes the first hop whose type is set; if just hop 1 is set, the connection goes there. -1
  // means no hop, and host and port are then the target's own.
  int nHop = -1;
  for (int i = 0; i < 2 && nHop < 0; ++i)
    if (chain.aHops[i].nType != PROXY_NONE) nHop = i;
  *pnHop = nHop;
  const char* pHost = nHop >= 0 ? chain.aHops[nHop].szHost : lpszHost;
  *pnPort = nHop >= 0 ? chain.aHops[nHop].nPort : nPort;
  *pAddr = ResolveHostAddr(pHost, TRUE, pbIPv6);
  return !IsUnresolvedIP(*pAddr);
}

// Runs on a socket the caller has already opened and does not close it, so after FALSE the caller
// still has to. On failure *pnError holds the number and lpszMessage the matching text. The
// message is emptied first, so a successful call leaves no old text behind.
BOOL CDirectIo::ConnectViaProxy(int* phSocket, LPCSTR lpszHost, WORD nPort, int* pnError, LPSTR lpszMessage,
                                int nMessageSize) {
  *pnError = NETERR_PROXY_PRESET;
  if (lpszMessage && nMessageSize > 0) *lpszMessage = 0;
  // Failure exits go through here so that number and text are set together.
  auto fail = [&](int nError, WORD wText) {
    *pnError = nError;
    LoadNetText(wText, lpszMessage, nMessageSize);
    return FALSE;
  };
  if (phSocket == nullptr || *phSocket == -1) return fail(0, NETTEXT_NO_SOCKET);
  const int hSocket = *phSocket;
  const PROXY_CHAIN& chain = m_chain.get();
  CLIB_IP addr;
  WORD nFirstPort = 0;
  BOOL bIPv6 = FALSE;
  int nHop = -1;
  ResolveFirstHop(chain, lpszHost, nPort, &addr, &nFirstPort, &bIPv6, &nHop);
  sockaddr_storage ss{};
  socklen_t nLength = 0;
  clibIPToSockAddr(reinterpret_cast<sockaddr*>(&ss), bIPv6 ? AF_INET6 : AF_INET, addr, nFirstPort, &nLength);
  int nError = 0;
  if (!ConnectFirstHop(hSocket, reinterpret_cast<sockaddr*>(&ss), nLength, &nError)) {
    WORD wText = NETTEXT_CONNECT_TARGET;
    // With a hop in use, the address that failed was the hop's and not the target's, so the text
    // names a relay or a proxy.
    if (nHop >= 0) {
      const int nType = chain.aHops[nHop].nType;
      wText =
          nType == PROXY_RELAY_CONNECT || nType == PROXY_RELAY_PROXYTO ? NETTEXT_CONNECT_RELAY : NETTEXT_CONNECT_PROXY;
    }
    return fail(nError, wText);
  }
  // One buffer and one count serve both hops: bytes that arrive behind the first hop's reply are
  // kept for the second handshake.
  BYTE abBuffer[kReplyBufferSize];
  int nHeld = 0;
  for (int i = 0; i < 2; ++i) {
    const PROXY_HOP& hop = chain.aHops[i];
    if (hop.nType == PROXY_NONE) continue;
    const char* pHost = lpszHost;
    WORD nDestPort = nPort;
    // Looks for the next configured hop. With both set, hop 0 is asked to connect to hop 1 and hop
    // 1 to the target; with one set, it is asked for the target directly.
    for (int k = i + 1; k < 2; ++k) {
      if (chain.aHops[k].nType != PROXY_NONE) {
        pHost = chain.aHops[k].szHost;
        nDestPort = chain.aHops[k].nPort;
        break;
      }
    }
    // Must stand before RunHandshake, whose default branch would treat an unknown type as a relay.
    if (hop.nType < PROXY_HTTP || hop.nType > PROXY_RELAY_PROXYTO) return fail(NETERR_PROXY_TYPE, NETTEXT_BAD_HOP_TYPE);
    if (!RunHandshake(hSocket, hop, pHost, nDestPort, abBuffer, &nHeld, &nError))
      return fail(nError, HandshakeText(hop.nType));
  }
  *pnError = 0;
  return TRUE;
}

// Starts the connect without blocking so that the wait can be limited. The socket stays
// non-blocking afterwards, which is why SendAll and RecvAtLeast handle NETERR_WOULD_BLOCK.
BOOL CDirectIo::ConnectFirstHop(int hSocket, const sockaddr* pAddr, socklen_t nLength, int* pnError) {
  if (!IocpSetNonBlocking(hSocket, TRUE, pnError)) return FALSE;
  if (IocpConnect(hSocket, pAddr, nLength, pnError)) return TRUE;
  if (*pnError != NETERR_WOULD_BLOCK) return FALSE;
  // The wait is bounded by the connect time-out and, when one is set, by the deadline.
  INT64 nWait = INT64{std::max(m_nConnectTimeout, 0)} * 1000;
  // A deadline that has passed gives 0, so poll checks once and returns at once.
  if (m_nDeadline != 0) nWait = std::max<INT64>(std::min(nWait, m_nDeadline - clibGetCurrentTimeMs()), 0);
  const int nReady = PollFor(hSocket, POLLOUT, static_cast<int>(std::min<INT64>(nWait, 0x7FFFFFFF)));
  if (nReady < 0) {
    *pnError = errno;
    return FALSE;
  }
  if (nReady == 0) {
    *pnError = NETERR_WOULD_BLOCK;
    return FALSE;
  }
  // Writable means the connect has ended, not that it worked; SO_ERROR holds its outcome, with 0
  // for success.
  int nSoError = 0;
  socklen_t nSoLength = sizeof(nSoError);
  if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nSoError, &nSoLength) != 0) nSoError = errno;
  *pnError = nSoError;
  return nSoError == 0;
}

// Feeds the held bytes to reader and receives more until reader reaches a verdict. TRUE means
// there is a verdict, which may be a refusal, so callers must still check it; FALSE means the
// receive itself failed. The reader runs before the first receive because the reply may already be
// in the buffer. Consumed bytes are dropped and later ones stay for the next read.
template <typename Reader>
BOOL CDirectIo::ReadReply(int hSocket, BYTE* pBuffer, int* pnHeld, int* pnError, Reader reader, int* pnVerdict) {
  for (;;) {
    int nConsumed = 0;
    const ProxyReply verdict = reader(pBuffer, *pnHeld, &nConsumed);
    if (verdict != ProxyReply::NeedMore) {
      *pnHeld = DropFront(pBuffer, *pnHeld, nConsumed);
      *pnVerdict = static_cast<int>(verdict);
      return TRUE;
    }
    // A full buffer that still holds no complete reply ends here. RecvAtLeast would return at once
    // with the same count, and the loop would not end.
    if (*pnHeld >= kReplyBufferSize) {
      *pnVerdict = static_cast<int>(ProxyReply::Overflow);
      return TRUE;
    }
    // Asks for one byte more than is held, then lets the reader try again, since the length of a
    // reply is not known beforehand.
    const int n =
        RecvAtLeast(hSocket, pBuffer, kReplyBufferSize, *pnHeld, *pnHeld + 1, m_nRecvTimeout, m_nDeadline, pnError);
    if (n < 0) return FALSE;
    *pnHeld = n;
  }
}

namespace {

// The walk's error number for a reply verdict (0 for an accepted reply).
int VerdictError(int nVerdict) {
  // Verdicts without a case of their own are reported as a refusal.
  switch (static_cast<ProxyReply>(nVerdict)) {
  case ProxyReply::Accepted: return 0;
  case ProxyReply::Overflow: return NETERR_PROXY_OVERFLOW;
  case ProxyReply::Unsupported: return NETERR_PROXY_TYPE;
  default: return NETERR_PROXY_REFUSED;
  }
}

}  // namespace

// Both SOCKS4 kinds share one method that tells them apart itself. The default is the relay
// handshake and relies on the range check in ConnectViaProxy.
BOOL CDirectIo::RunHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer, int* pnHeld,
                             int* pnError) {
  switch (hop.nType) {
  case PROXY_HTTP: return HttpHandshake(hSocket, hop, lpszHost, nPort, pBuffer, pnHeld, pnError);
  case PROXY_SOCKS4:
  case PROXY_SOCKS4A: return Socks4Handshake(hSocket, hop, lpszHost, nPort, pBuffer, pnHeld, pnError);
  case PROXY_SOCKS5: return Socks5Handshake(hSocket, hop, lpszHost, nPort, pBuffer, pnHeld, pnError);
  default: return RelayHandshake(hSocket, hop, lpszHost, nPort, pBuffer, pnHeld, pnError);
  }
}

BOOL CDirectIo::HttpHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer,
                              int* pnHeld, int* pnError) {
  // The request contains the user name and password when bAuth is set, hence the Secret buffer.
  platform::Secret<char[2048]> request;
  const int nLength =
      BuildHttpConnectRequest(request.get(), 2048, lpszHost, nPort, hop.bAuth, hop.szUser, hop.szPassword);
  // A length of 0 from the builder is reported as a request that does not fit, and nothing is
  // sent.
  if (nLength == 0) {
    *pnError = NETERR_PROXY_OVERFLOW;
    return FALSE;
  }
  if (SendAll(hSocket, request.get(), nLength, m_nDeadline, pnError) < 0) return FALSE;
  int nVerdict = 0;
  if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, ReadHttpConnectReply, &nVerdict)) return FALSE;
  *pnError = VerdictError(nVerdict);
  return *pnError == 0;
}

BOOL CDirectIo::Socks4Handshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer,
                                int* pnHeld, int* pnError) {
  BYTE abRequest[512];
  // SOCKS4 has a user field but no password, so just the name is passed, or an empty one without
  // bAuth.
  const char* pUser = hop.bAuth ? hop.szUser : "";
  int nLength;
  // Plain SOCKS4 carries an IPv4 address, so the name has to be resolved here. SOCKS4A sends the
  // name and leaves the lookup to the proxy.
  if (hop.nType == PROXY_SOCKS4) {
    const CLIB_IP ip = ResolveHostAddr(lpszHost, TRUE, nullptr);
    if (IsUnresolvedIP(ip)) {
      *pnError = NETERR_PROXY_NO_IPV4;
      return FALSE;
    }
    nLength = BuildSocks4Request(abRequest, sizeof(abRequest), 1, nPort, ip.b, pUser);
  } else {
    nLength = BuildSocks4HostRequest(abRequest, sizeof(abRequest), 1, nPort, lpszHost, pUser);
  }
  if (nLength == 0) {
    *pnError = NETERR_PROXY_OVERFLOW;
    return FALSE;
  }
  if (SendAll(hSocket, abRequest, nLength, m_nDeadline, pnError) < 0) return FALSE;
  int nVerdict = 0;
  if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, ReadSocks4Reply, &nVerdict)) return FALSE;
  *pnError = VerdictError(nVerdict);
  return *pnError == 0;
}

// Runs up to three exchanges in a fixed order: the greeting that settles the method, the login if
// the proxy picks it, then the connect request. The proxy answers each step before the next is
// sent.
BOOL CDirectIo::Socks5Handshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer,
                                int* pnHeld, int* pnError) {
  const BYTE abMethods[2] = {0, 2};
  BYTE abRequest[300];
  // Methods are 0 for no login and 2 for user name and password; the count passed offers the
  // second just when bAuth is set.
  int nLength = BuildSocks5Greeting(abRequest, sizeof(abRequest), hop.bAuth ? 2 : 1, abMethods);
  if (SendAll(hSocket, abRequest, nLength, m_nDeadline, pnError) < 0) return FALSE;
  int nVerdict = 0, nValue = 0;
  // nValue is captured by reference and reused: after the greeting it is the chosen method, after
  // the login its status.
  auto readPair = [&nValue](const BYTE* p, int n, int* pnConsumed) {
    return ReadSocks5Pair(p, n, pnConsumed, &nValue);
  };
  if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, readPair, &nVerdict)) return FALSE;
  if (nValue == 2) {
    // The proxy wants a login that was not offered, so there are no credentials to send.
    if (!hop.bAuth) {
      *pnError = NETERR_PROXY_NEED_AUTH;
      return FALSE;
    }
    platform::Secret<BYTE[300]> userPass;
    nLength = BuildSocks5UserPass(userPass.get(), 300, hop.szUser, hop.szPassword);
    if (SendAll(hSocket, userPass.get(), nLength, m_nDeadline, pnError) < 0) return FALSE;
    if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, readPair, &nVerdict)) return FALSE;
    // Status 0 is the one value that means the login was accepted.
    if (nValue != 0) {
      *pnError = NETERR_PROXY_AUTH_FAILED;
      return FALSE;
    }
  } else if (nValue != 0) {
    *pnError = NETERR_PROXY_METHOD;
    return FALSE;
  }
  BOOL bIPv6 = FALSE;
  const CLIB_IP ip = ResolveHostAddr(lpszHost, m_chain->bRemoteDNS ? FALSE : TRUE, &bIPv6);
  // An unresolved host is no failure here: the name itself goes into the request for the proxy to
  // look up.
  if (IsUnresolvedIP(ip)) {
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_NAME, lpszHost, nPort);
  } else if (bIPv6 && !clibIsIPv4InIP(ip)) {
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_IPV6, ip.b, nPort);
  } else {
    const DWORD dwIP = clibIPToIPv4(ip);
    nLength = BuildSocks5Connect(abRequest, sizeof(abRequest), 1, SOCKS5_ATYP_IPV4, &dwIP, nPort);
  }
  if (nLength == 0) {
    *pnError = NETERR_PROXY_OVERFLOW;
    return FALSE;
  }
  if (SendAll(hSocket, abRequest, nLength, m_nDeadline, pnError) < 0) return FALSE;
  if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, ReadSocks5ConnectReply, &nVerdict)) return FALSE;
  *pnError = VerdictError(nVerdict);
  return *pnError == 0;
}

BOOL CDirectIo::RelayHandshake(int hSocket, const PROXY_HOP& hop, LPCSTR lpszHost, WORD nPort, BYTE* pBuffer,
                               int* pnHeld, int* pnError) {
  char szRequest[2048];
  const int nLength = BuildRelayRequest(szRequest, sizeof(szRequest), hop.nType, lpszHost, nPort);
  if (nLength == 0) {
    *pnError = NETERR_PROXY_OVERFLOW;
    return FALSE;
  }
  if (SendAll(hSocket, szRequest, nLength, m_nDeadline, pnError) < 0) return FALSE;
  int nVerdict = 0;
  // Adapts ReadRelayReply to the three arguments ReadReply passes; its fourth is not needed here,
  // so it gets null.
  auto read = [](const BYTE* p, int n, int* pnConsumed) { return ReadRelayReply(p, n, pnConsumed, nullptr); };
  if (!ReadReply(hSocket, pBuffer, pnHeld, pnError, read, &nVerdict)) return FALSE;
  *pnError = VerdictError(nVerdict);
  return *pnError == 0;
}

// Collects one HTTP answer in pBuffer and returns its length, head and body together, or -1 with
// *pnError set. nTotal stays -1 until the head is complete and its Content-Length has been read;
// after that the loop waits for exactly that many bytes.
int CDirectIo::RecvHttpAnswer(int hSocket, BYTE* pBuffer, int nSize, int nTimeoutSeconds, INT64 nDeadlineMs,
                              const std::atomic<bool>* pbAbort, int* pnError) {
  *pnError = 0;
  int nHeld = 0;
  int nTotal = -1;
  for (;;) {
    // Checked between receives, so an abort takes effect once the current RecvAtLeast call
    // returns.
    if (pbAbort != nullptr && pbAbort->load()) {
      *pnError = NETERR_SITE_ABORTED;
      return -1;
    }
    if (nTotal < 0) {
      const int nEnd = FindBlankLine(pBuffer, nHeld);
      if (nEnd >= 0) {
        const std::string head(reinterpret_cast<const char*>(pBuffer), static_cast<std::size_t>(nEnd));
        const auto nAt = head.find("Content-Length:");
        if (nAt != std::string::npos) {
          INT64 nBody = 0;
          // 15 is the length of the header name with its colon.
          std::size_t i = nAt + 15;
          while (i < head.size() && head[i] == ' ') ++i;
          // Stops as soon as the number passes nSize, so a long run of digits cannot overflow
          // nBody.
          for (; i < head.size() && head[i] >= '0' && head[i] <= '9' && nBody <= nSize; ++i)
            nBody = nBody * 10 + (head[i] - '0');
          // The 4 bytes are the blank line between head and body: nEnd 120 and a body of 300 give
          // 424. Larger sums are cut to nSize + 1, a total the buffer cannot reach, so the size
          // check below reports them.
          nTotal = static_cast<int>(std::min<INT64>(nEnd + 4 + nBody, INT64{nSize} + 1));
        }
      }
    }
    // Returns nTotal and not nHeld, so bytes behind the answer are not counted as part of it.
    if (nTotal >= 0 && nHeld >= nTotal) return nTotal;
    if (nHeld >= nSize) {
      *pnError = NETERR_ANSWER_TOO_LARGE;
      return -1;
    }
    // With a known total the rest is fetched in one call; before that, one more byte is enough to
    // search for the end of the head again.
    const int nWant = nTotal >= 0 ? std::min(nTotal, nSize) : nHeld + 1;
    const int n = RecvAtLeast(hSocket, pBuffer, nSize, nHeld, nWant, nTimeoutSeconds, nDeadlineMs, pnError);
    if (n < 0) return -1;
    nHeld = n;
  }
}
