/*
 * Makes the choices of a connect job from the cluster and the settings alone, keeping no state.
 * The host pointers returned refer into the cluster and are not owned by the caller.
 */
#include "zediv/CTAConnectPlan.h"

#include <arpa/inet.h>
#include <cstdio>

namespace qor::zediv::connectplan {

TaskMode ChooseMode(bool bUseBalance, const CTACluster& cluster, bool bUseMT) {
  const size_t nHosts = cluster.Hosts().size();
  if (!(bUseBalance || cluster.Balance)) {
    if (nHosts > 0) return kDirect;
    return bUseMT ? kFindSite : kBalance;
  }
  // 25 or more hosts go to the finder even without bUseMT.
  if (bUseMT || nHosts >= 25) return nHosts < 2 ? kBalance : kFindSite;
  return kBalance;
}

const CTAHost* DirectHost(const CTACluster& cluster) {
  const auto& hosts = cluster.Hosts();
  for (const CTAHost& host : hosts) {
    if (host.ID == cluster.DefHost) return &host;
  }
  return hosts.empty() ? nullptr : &hosts.front();
}

std::vector<const CTAHost*> EligibleHosts(const CTACluster& cluster, const std::string& strISP, void* pEngine,
                                          void* pClient) {
  std::vector<const CTAHost*> out;
  for (const CTAHost& host : cluster.Hosts()) {
    // An empty ISP text switches this restriction off, even with OnlyMatchYYS set.
    if (!strISP.empty() && cluster.OnlyMatchYYS && host.YYS.find(strISP) == std::string::npos) continue;
    if (cluster.SiteFilter != nullptr) {
      const TAHostInfo info = CTACluster::DescribeHost(host);
      if (!cluster.SiteFilter(pEngine, pClient, &info, cluster.SiteFilterUser1, cluster.SiteFilterUser2)) continue;
    }
    out.push_back(&host);
  }
  return out;
}

std::string HostAddrText(const CTAHost& host, const IPv6Choice& ipv6) {
  const bool bIPv6 = ipv6.bOverride ? ipv6.bValue : host.UseIPV6;
  if (!bIPv6) return host.Addr;
  if (ipv6.strNat64Prefix.empty()) return host.AddrIPV6;
  in_addr addr{};
  if (inet_pton(AF_INET, host.Addr.c_str(), &addr) != 1) addr.s_addr = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(&addr.s_addr);
  char szTail[16];
  std::snprintf(szTail, sizeof(szTail), "%02x%02x:%02x%02x", b[0], b[1], b[2], b[3]);
  return ipv6.strNat64Prefix + szTail;
}

// Inverts IsExpired: now 1000, 30 seconds and 8000 ms give 1021, and IsExpired turns true after
// 1021 + 8 + 1 = 1030.
INT64 BalanceStartFor(INT64 nNowSeconds, int nSeconds, int nTimeLimitMs) {
  return nNowSeconds + nSeconds - nTimeLimitMs / 1000 - 1;
}

bool IsExpired(INT64 nNowSeconds, INT64 nBalanceStart, int nTimeLimitMs) {
  return nNowSeconds > nBalanceStart + nTimeLimitMs / 1000 + 1;
}

}  // namespace qor::zediv::connectplan
