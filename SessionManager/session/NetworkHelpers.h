#pragma once
// What a session asks of the network before it opens a link: whether the machine has a
// global IPv6 address, whether its name servers are reached over IPv6, and the address text
// the resolver gives for a host (on an IPv6-only network the synthesised IPv6 form of an
// IPv4 literal, which tells the caller the translation prefix). The system sources
// (interfaces, resolver configuration, resolver) are injectable for tests. Stateless; any
// thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

struct NetInterfaceAddress {
  std::string strName;
  bool bUp = false;
  bool bLoopback = false;
  int nFamily = AF_UNSPEC;  // AF_INET or AF_INET6
  std::string strAddress;  // the address as text
};

struct NetworkSources {
  // The system's interface addresses (getifaddrs).
  std::function<std::vector<NetInterfaceAddress>()> listInterfaces;
  // The resolver configuration, and the one read when it names only the local stub resolver.
  std::string strResolvConf = "/etc/resolv.conf";
  std::string strUpstreamResolvConf = "/run/systemd/resolve/resolv.conf";
  // getaddrinfo's shape: 0 and the addresses, in the resolver's order, or its error code.
  std::function<int(const char* lpszHost, const addrinfo& hints, std::vector<sockaddr_storage>* pAddresses)> resolve;

  static NetworkSources System();
};

// True when an up, non-loopback interface has an IPv6 address outside fe80::/10 and ::1.
bool HasIPv6Address(const NetworkSources& sources = NetworkSources::System());
// The name servers of the resolver configuration ("nameserver" lines), in file order.
std::vector<std::string> ReadNameServers(const NetworkSources& sources = NetworkSources::System());
// True when a name server is an IPv6 address and the machine has a global IPv6 address.
bool IsIPv6DNS(const NetworkSources& sources = NetworkSources::System());
// The first address the resolver gives for the host (service "http", stream sockets, any
// family, AI_V4MAPPED | AI_ADDRCONFIG) as text; nothing when it fails or when the text
// would take 32 characters or more.
std::optional<std::string> ResolveHostText(const char* lpszHost,
                                           const NetworkSources& sources = NetworkSources::System());
