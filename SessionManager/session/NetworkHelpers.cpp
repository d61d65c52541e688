/*
 * Turns operating system network data into plain answers about IPv6 use and host addresses. The
 * two system functions copy what getifaddrs and getaddrinfo return into owned values, and the
 * query functions see them only through NetworkSources, so a test can replace them. IsIPv6DNS
 * combines the other parts: it parses the resolver configuration first and looks at the interfaces
 * only when an IPv6 name server was found. ResolveHostText stands apart and uses only the resolver
 * source. Nothing is kept between calls.
 */
#include "session/NetworkHelpers.h"

#include "appcore/XLog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kStubResolver = "127.0.0.53";
// Room for 31 characters and the terminator. "64:ff9b::c000:201" (17 characters) fits, while an
// IPv6 text of 32 characters or more is refused by ResolveHostText.
constexpr size_t kHostTextSize = 32;

// Gives one entry per address, not per interface: an interface with one IPv4 and two IPv6
// addresses appears three times under the same name. A failing getifaddrs gives an empty list.
std::vector<NetInterfaceAddress> SystemInterfaces() {
  std::vector<NetInterfaceAddress> result;
  ifaddrs* pList = nullptr;
  if (getifaddrs(&pList) != 0) return result;
  for (const ifaddrs* p = pList; p; p = p->ifa_next) {
    // getifaddrs may list an interface without an address, and the family below is read through
    // this pointer.
    if (!p->ifa_addr) continue;
    const int nFamily = p->ifa_addr->sa_family;
    if (nFamily != AF_INET && nFamily != AF_INET6) continue;
    char szText[INET6_ADDRSTRLEN] = {};
    const void* pAddr = nFamily == AF_INET
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(p->ifa_addr)->sin6_addr);
    if (!inet_ntop(nFamily, pAddr, szText, sizeof(szText))) continue;
    NetInterfaceAddress entry;
    entry.strName = p->ifa_name ? p->ifa_name : "";
    entry.bUp = (p->ifa_flags & IFF_UP) != 0;
    entry.bLoopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
    entry.nFamily = nFamily;
    entry.strAddress = szText;
    result.push_back(std::move(entry));
  }
  // The entries hold their own copies of name and text, so the list can go before they are
  // returned.
  freeifaddrs(pList);
  return result;
}

// Copies each address out of the resolver's list so that the list can be freed here. On an error
// the output vector is left untouched and there is no list to free.
int SystemResolve(const char* lpszHost, const addrinfo& hints, std::vector<sockaddr_storage>* pAddresses) {
  addrinfo* pResult = nullptr;
  const int nError = getaddrinfo(lpszHost, "http", &hints, &pResult);
  if (nError != 0) return nError;
  for (const addrinfo* p = pResult; p; p = p->ai_next) {
    // The length check keeps the memcpy below inside the sockaddr_storage.
    if (!p->ai_addr || p->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage address{};
    std::memcpy(&address, p->ai_addr, p->ai_addrlen);
    pAddresses->push_back(address);
  }
  freeaddrinfo(pResult);
  return 0;
}

// A global IPv6 address: not link-local (fe80::/10), not loopback, not unspecified.
bool IsGlobalIPv6(const std::string& strText) {
  in6_addr address{};
  if (inet_pton(AF_INET6, strText.c_str(), &address) != 1) return false;
  if (IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address))
    return false;
  return true;
}

// A file that cannot be opened reads as one without servers, because the first getline fails.
std::vector<std::string> NameServersIn(const std::string& strPath) {
  std::vector<std::string> servers;
  std::ifstream file(strPath);
  std::string strLine;
  while (std::getline(file, strLine)) {
    std::istringstream words(strLine);
    std::string strWord;
    std::string strServer;
    if (!(words >> strWord) || strWord != "nameserver" || !(words >> strServer)) continue;
    // A scoped address ("fe80::1%eth0") names its interface after the sign.
    servers.push_back(strServer.substr(0, strServer.find('%')));
  }
  return servers;
}

}  // namespace

NetworkSources NetworkSources::System() {
  NetworkSources sources;
  sources.listInterfaces = SystemInterfaces;
  sources.resolve = SystemResolve;
  return sources;
}

bool HasIPv6Address(const NetworkSources& sources) {
  if (!sources.listInterfaces) return false;
  bool bFound = false;
  for (const NetInterfaceAddress& entry : sources.listInterfaces()) {
    if (!entry.bUp) continue;
    MLOG_INFO(0, entry.nFamily == AF_INET6 ? "interface:%s ipv6:%s" : "interface:%s ipv4:%s", entry.strName.c_str(),
              entry.strAddress.c_str());
    // No early return on a match, so the loop still logs the remaining addresses. Loopback
    // addresses are logged too but do not count.
    if (!entry.bLoopback && entry.nFamily == AF_INET6 && IsGlobalIPv6(entry.strAddress)) bFound = true;
  }
  return bFound;
}

std::vector<std::string> ReadNameServers(const NetworkSources& sources) {
  std::vector<std::string> servers = NameServersIn(sources.strResolvConf);
  // The local stub hides the real servers; its own list of them is read instead.
  if (servers.size() == 1 && servers.front() == kStubResolver) {
    std::vector<std::string> upstream = NameServersIn(sources.strUpstreamResolvConf);
    // An empty or unreadable upstream list leaves the stub address as the answer rather than no
    // server at all.
    if (!upstream.empty()) servers = std::move(upstream);
  }
  return servers;
}

bool IsIPv6DNS(const NetworkSources& sources) {
  std::string strServers;
  bool bIPv6Server = false;
  for (const std::string& strServer : ReadNameServers(sources)) {
    in6_addr address6{};
    in_addr address4{};
    const bool bIPv6 = inet_pton(AF_INET6, strServer.c_str(), &address6) == 1;
    // Text that parses as neither family is left out of both the log and the decision.
    if (!bIPv6 && inet_pton(AF_INET, strServer.c_str(), &address4) != 1) continue;
    strServers += strServer + "\n";
    bIPv6Server = bIPv6Server || bIPv6;
  }
  MLOG_INFO(0, "Local DNS Setting is %s", strServers.c_str());
  return bIPv6Server && HasIPv6Address(sources);
}

std::optional<std::string> ResolveHostText(const char* lpszHost, const NetworkSources& sources) {
  if (!lpszHost || !sources.resolve) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
  std::vector<sockaddr_storage> addresses;
  const int nError = sources.resolve(lpszHost, hints, &addresses);
  // Success with an empty list counts as a failure too, and is then logged with code 0.
  if (nError != 0 || addresses.empty()) {
    MLOG_INFO(0, "getaddrinfo failed %d", nError);
    return std::nullopt;
  }
  const sockaddr_storage& first = addresses.front();
  char szText[kHostTextSize] = {};
  // Stays null for a family other than the two below, which ends in nullopt.
  const void* pAddr = nullptr;
  if (first.ss_family == AF_INET6)
    pAddr = &reinterpret_cast<const sockaddr_in6*>(&first)->sin6_addr;
  else if (first.ss_family == AF_INET)
    pAddr = &reinterpret_cast<const sockaddr_in*>(&first)->sin_addr;
  // inet_ntop refuses a text that does not fit with its terminator.
  if (!pAddr || !inet_ntop(first.ss_family, pAddr, szText, sizeof(szText))) return std::nullopt;
  MLOG_INFO(0, "getaddrinfo ok %s", szText);
  return std::string(szText);
}
