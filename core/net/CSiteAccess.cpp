/*
 * Carries out request and answer exchanges with one site over a socket opened on demand.
 * ExchangeEx connects if needed, lets the optional hook veto the request, sends it through the
 * subclass and reads the answer into the caller's string. A failed send or receive closes the
 * socket, so the next exchange starts on a new connection.
 */
#include "net/CSiteAccess.h"

#include "net/IocpApi.h"
#include "net/NetAdapters.h"

#include <cstdio>
#include <cstring>

CSiteAccess::CSiteAccess(const TC_PROXY_SETTINGS* pModel) : CDirectIo(pModel) {}

CSiteAccess::~CSiteAccess() { CloseSocket(); }

void CSiteAccess::Initialize(const TC_PROXY_SETTINGS* pModel, LPCSTR lpszHost, int nPort, int nConnectMode) {
  ApplyModelSettings(pModel);
  SetSite(lpszHost, nPort, nConnectMode);
}

// Only the stored site changes; a socket already open stays connected as it was, and the new
// values count from the next connect. A null host becomes empty and an overlong one is cut to the
// field.
void CSiteAccess::SetSite(LPCSTR lpszHost, int nPort, int nConnectMode) {
  m_site = SITE_INFO{};
  std::snprintf(m_site.szHost, sizeof(m_site.szHost), "%s", lpszHost ? lpszHost : "");
  m_site.nPort = nPort;
  m_site.nConnectMode = nConnectMode;
}

void CSiteAccess::CloseSocket() {
  if (m_socket.hSocket == -1) return;
  IocpCloseSocket(m_socket.hSocket);
  m_socket.hSocket = -1;
}

BOOL CSiteAccess::Connect(std::string& strMessage) {
  if (m_socket.hSocket != -1) return TRUE;
  CLIB_IP addr;
  WORD nPort = 0;
  BOOL bIPv6 = FALSE;
  int nHop = -1;
  // The first hop, be it a proxy or the site, decides whether an IPv4 or IPv6 socket is created;
  // the connection itself is made by ConnectViaProxy.
  ResolveFirstHop(GetProxyChain(), m_site.szHost, static_cast<WORD>(m_site.nPort), &addr, &nPort, &bIPv6, &nHop);
  int nError = 0;
  m_socket.hSocket = IocpSocket(bIPv6 ? AF_INET6 : AF_INET, TRUE, &nError);
  m_socket.bAbort = false;
  std::memset(m_socket.abAnswer, 0, sizeof(m_socket.abAnswer));
  char szMessage[260] = {};
  if (m_socket.hSocket == -1) {
    std::snprintf(szMessage, sizeof(szMessage), "Socket Create Error:%d", nError);
    strMessage = szMessage;
    return FALSE;
  }
  if (!ConnectViaProxy(&m_socket.hSocket, m_site.szHost, static_cast<WORD>(m_site.nPort), &nError, szMessage,
                       sizeof(szMessage))) {
    strMessage = szMessage;
    CloseSocket();
    return FALSE;
  }
  m_siteIP = clibTextToIP(m_site.szHost);
  m_nSitePort = static_cast<WORD>(m_site.nPort);
  sockaddr_storage local{};
  IocpGetSocketAddrs(m_socket.hSocket, reinterpret_cast<sockaddr*>(&local), nullptr);
  m_localIP = clibGetSockAddrIP(reinterpret_cast<sockaddr*>(&local));
  m_nLocalPort = clibSockAddrPortHostOrder(reinterpret_cast<sockaddr*>(&local));
  // Falls back to the first adapter when no adapter matches the local address of the connection.
  if (!GetMACByIP(m_localIP, m_abMac)) GetFirstAdapterMAC(m_abMac);
  if (m_site.nConnectMode == 3) {
    strMessage = "ssl not support";
    return FALSE;
  }
  return TRUE;
}

int CSiteAccess::Exchange(const std::string& strRequest, int nAnswerCapacity, std::string& strAnswer,
                          std::string& strMessage) {
  return ExchangeEx(strRequest, nAnswerCapacity, strAnswer, strMessage, nullptr, nullptr);
}

int CSiteAccess::ExchangeEx(const std::string& strRequest, int nAnswerCapacity, std::string& strAnswer,
                            std::string& strMessage, SITE_ACCESS_HOOK pHook, void* pArg) {
  if (!Connect(strMessage)) return -1;
  // Runs after the connect, so the hook can already read the local address and port. A refusal
  // sends nothing and leaves the socket open.
  if (pHook != nullptr && !pHook(this, pArg, strRequest, strMessage)) return -1;
  char szMessage[64];
  int nError = 0;
  const int nSent = DoSendData(m_socket, strRequest.data(), static_cast<int>(strRequest.size()), &nError);
  // A short send counts as a failure: 299 of 300 bytes would leave the peer waiting inside a
  // request, so the connection is dropped.
  if (nSent != static_cast<int>(strRequest.size())) {
    std::snprintf(szMessage, sizeof(szMessage), "Socket Send Error: %d", nError);
    strMessage = szMessage;
    CloseSocket();
    return -1;
  }
  // Sized up front so the subclass writes straight into the string: with a capacity of 4096 and
  // 120 bytes read, it is then cut to 120. A negative capacity gives an empty buffer.
  strAnswer.assign(static_cast<std::size_t>(std::max(nAnswerCapacity, 0)), '\0');
  const int nLength = DoRecvData(m_socket, reinterpret_cast<BYTE*>(strAnswer.data()), nAnswerCapacity, &nError);
  if (nLength > 0) {
    strAnswer.resize(static_cast<std::size_t>(nLength));
    if (!m_bKeepAlive) CloseSocket();
    return nLength;
  }
  // Reached for a length of 0 as well as for negative ones, so an empty answer is reported as an
  // error.
  std::snprintf(szMessage, sizeof(szMessage), "Socket Recv Error: %d", nError);
  strMessage = szMessage;
  strAnswer.clear();
  CloseSocket();
  return -1;
}
