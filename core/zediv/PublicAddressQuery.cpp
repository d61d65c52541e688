/*
 * Works in two stages: a host is chosen, then one request and one answer pass over a fresh socket.
 * Query clears the outputs, lets ChooseHost settle on the given host or a profile entry, and hands
 * the result to Exchange. ChooseHost passes on text and not an address, so Exchange resolves the
 * name again before it connects. The methods are const and store no result in the object, so a
 * repeated query starts from the beginning.
 */
#include "zediv/PublicAddressQuery.h"

#include "clib/CProfileAccess.h"
#include "clib/ClibPath.h"
#include "clib/ClibCompat.h"
#include "net/CDirectIo.h"
#include "net/IocpApi.h"
#include "zediv/EngineConfig.h"
#include "zediv/PublicAddressCodec.h"

#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <random>
#include <vector>

namespace qor::zediv {

namespace {

constexpr char kSection[] = "HQHOST";
constexpr int kDefaultPort = 7800;

// The first address the text resolves to, numeric first.
bool Resolve(const std::string& host, CLIB_IP* pAddress, int* pnFamily) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pList = nullptr;
  // This flag limits the first try to parsing the text, so a literal address needs no name lookup.
  // The flag is cleared for the second try, which asks the resolver.
  hints.ai_flags = AI_NUMERICHOST;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &pList) != 0) {
    hints.ai_flags = 0;
    pList = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &pList) != 0) return false;
  }
  bool bFound = false;
  for (const addrinfo* p = pList; p != nullptr && !bFound; p = p->ai_next) {
    CLIB_IP address{};
    if (p->ai_family == AF_INET) {
      std::memcpy(address.b + 12, &reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr, 4);
    } else if (p->ai_family == AF_INET6) {
      std::memcpy(address.b, &reinterpret_cast<const sockaddr_in6*>(p->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    *pAddress = address;
    *pnFamily = p->ai_family;
    bFound = true;
  }
  ::freeaddrinfo(pList);
  return bFound;
}

}  // namespace

std::string PublicAddressQuery::DefaultConnectCfg() {
  char folder[MAX_PATH] = {};
  clibGetModuleDir(nullptr, folder, sizeof(folder));
  // No separator is added, so the folder text has to end with one.
  return std::string(folder) + "connect.cfg";
}

// The configuration is held by reference and must outlive this object; its proxy settings are read
// at each exchange.
PublicAddressQuery::PublicAddressQuery(const EngineConfig& config, std::string connectCfg)
    : m_config(config), m_strConnectCfg(std::move(connectCfg)) {}

bool PublicAddressQuery::ChooseHost(LPCSTR lpszHost, WORD wPort, std::string* pHost, WORD* pwPort) const {
  const std::string host = lpszHost != nullptr ? lpszHost : "";
  CLIB_IP address{};
  int nFamily = 0;
  const bool bResolved = Resolve(host, &address, &nFamily);
  *pHost = host;
  *pwPort = wPort;
  // A public address ends the choice before the profile is read. The outputs already hold the
  // given host and port, which stand unless an entry below replaces them.
  if (bResolved && clibIsPublicIP(address)) return true;
  LPCSTR lpszFile = m_strConnectCfg.c_str();
  const int nHosts = static_cast<int>(GetPrivateProfileInt(kSection, "HostNum", 0, lpszFile));
  int nIndex = static_cast<int>(GetPrivateProfileInt(kSection, "PrimaryHost", 0, lpszFile));
  if (nHosts >= 1) {
    // PrimaryHost counts from 0 but the keys count from 1: with HostNum 3, a PrimaryHost of 2
    // reads IPAddress03 and Port03, while 3 or -1 is out of range and draws 0, 1 or 2.
    if (nIndex < 0 || nIndex >= nHosts) {
      std::random_device device;
      nIndex = std::uniform_int_distribution<int>(0, nHosts - 1)(device);
    }
    char key[32];
    char text[256] = {};
    std::snprintf(key, sizeof(key), "IPAddress%02d", nIndex + 1);
    GetPrivateProfileString(kSection, key, "", text, sizeof(text), lpszFile);
    if (text[0] != '\0') {
      std::snprintf(key, sizeof(key), "Port%02d", nIndex + 1);
      *pHost = text;
      *pwPort = static_cast<WORD>(GetPrivateProfileInt(kSection, key, kDefaultPort, lpszFile));
      return true;
    }
  }
  return bResolved;
}

bool PublicAddressQuery::Query(LPCSTR lpszHost, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const {
  // Cleared before the first step that can fail, so an early return does not leave the caller's
  // old values. Either pointer may be null here.
  if (pAddress != nullptr) std::memset(pAddress, 0, sizeof(*pAddress));
  if (pwPort != nullptr) *pwPort = 0;
  std::string host;
  WORD wChosenPort = 0;
  if (!ChooseHost(lpszHost, wPort, &host, &wChosenPort)) return false;
  return Exchange(host, wChosenPort, pAddress, pwPort);
}

bool PublicAddressQuery::Exchange(const std::string& host, WORD wPort, CLIB_IP* pAddress, WORD* pwPort) const {
  CLIB_IP target{};
  int nFamily = AF_INET;
  if (!Resolve(host, &target, &nFamily)) return false;
  CDirectIo io;
  const EngineProxy& proxy = m_config.proxy;
  io.SetProxy(static_cast<int>(proxy.type), proxy.server.c_str(), proxy.port, proxy.authorization ? 1 : 0,
              proxy.username.c_str(), proxy.password.c_str());
  io.SetProxyDomain(proxy.domain.c_str());
  io.SetProxyDNS(proxy.dns ? 1 : 0);
  io.SetProxyExclude(proxy.exclude.c_str());
  io.SetRelayProxy(static_cast<int>(m_config.qorProxy.type), m_config.qorProxy.server.c_str(), m_config.qorProxy.port);
  // The end time is fixed once and handed to the send and both receives, so time used by one step
  // is lost to the next.
  io.m_nDeadline = clibGetCurrentTimeMs() + m_nDeadlineMs;
  int nError = 0;
  int hSocket = IocpSocket(nFamily, TRUE, &nError);
  if (hSocket == -1) return false;
  bool bDone = false;
  char message[256];
  // The socket goes in by address, so the call can replace it; later steps must use the variable
  // as it stands afterwards.
  if (io.ConnectViaProxy(&hSocket, host.c_str(), wPort, &nError, message, sizeof(message))) {
    const auto request = PublicAddressCodec::BuildRequest();
    std::vector<BYTE> buffer(PublicAddressCodec::kReceiveBuffer, 0);
    // Rounded up to whole seconds: 8000 ms gives 8 and 8001 gives 9, so a short positive deadline
    // does not become 0.
    const int nTimeout = (m_nDeadlineMs + 999) / 1000;
    const int nCapacity = static_cast<int>(buffer.size());
    // Stays -1 when the send falls short, which fails the head test below and keeps the empty
    // buffer from being read as an answer.
    int nHeld = -1;
    if (CDirectIo::SendAll(hSocket, request.data(), static_cast<int>(request.size()), io.m_nDeadline, &nError) ==
        static_cast<int>(request.size())) {
      nHeld = CDirectIo::RecvAtLeast(hSocket, buffer.data(), nCapacity, 0, PublicAddressCodec::kHeadSize, nTimeout,
                                     io.m_nDeadline, &nError);
    }
    // The body length is bounded by the buffer less its terminator (BodyLength gives -1 beyond).
    const int nBody = nHeld >= PublicAddressCodec::kHeadSize
        ? PublicAddressCodec::BodyLength({buffer.data(), static_cast<size_t>(PublicAddressCodec::kHeadSize)})
        : -1;
    const int nWhole = PublicAddressCodec::kHeadSize + nBody;
    // The first receive needs only the head but may bring more, so a second one runs just for what
    // is lacking. The sum in nWhole means nothing while nBody is -1, hence the test of nBody
    // first.
    if (nBody >= 0 && nHeld < nWhole) {
      nHeld =
          CDirectIo::RecvAtLeast(hSocket, buffer.data(), nCapacity, nHeld, nWhole, nTimeout, io.m_nDeadline, &nError);
    }
    if (nBody >= 0 && nHeld >= nWhole) {
      bDone = PublicAddressCodec::ParseAnswer({buffer.data(), static_cast<size_t>(nWhole)}, pAddress, pwPort);
    }
  }
  IocpCloseSocket(hSocket);
  return bDone;
}

}  // namespace qor::zediv
