#pragma once
// How a connect job reaches its cluster: the task mode, the host of a direct connect, the
// hosts a parallel connect tries, the address text it connects to, and the balance start and
// expiry of the host search. Pure functions of the cluster and the job's settings.

#include "clib/ClibTypes.h"
#include "zediv/CTACluster.h"

#include <string>
#include <vector>

namespace qor::zediv::connectplan {

enum TaskMode { kDirect = 0, kBalance = 1, kFindSite = 2 };

// The job's use-balance flag is on by option or by the cluster's Balance. A direct job on a
// cluster without hosts searches instead; a finder search over fewer than two hosts connects
// in parallel (unless it only got there for want of hosts).
TaskMode ChooseMode(bool bUseBalance, const CTACluster& cluster, bool bUseMT);

// The host whose ID is the cluster's DefHost, else the first; null without hosts.
const CTAHost* DirectHost(const CTACluster& cluster);

// The hosts a parallel connect tries, in list order: with an ISP text and OnlyMatchYYS only
// hosts whose YYS contains it, and only those the cluster's site filter accepts.
std::vector<const CTAHost*> EligibleHosts(const CTACluster& cluster, const std::string& strISP, void* pEngine,
                                          void* pClient);

struct IPv6Choice {
  bool bOverride = false;  // "UseIPV6" was given
  bool bValue = false;
  std::string strNat64Prefix;  // "IPV4ToIPV6"
};
// The address a host is connected at: with IPv6 in use the NAT64 prefix and the IPv4 address
// as two hexadecimal groups, or the host's IPv6 address without a prefix; otherwise Addr.
std::string HostAddrText(const CTAHost& host, const IPv6Choice& ipv6);

// "BalanceTimeout": the balance start that makes the expiry fire once nSeconds have passed.
INT64 BalanceStartFor(INT64 nNowSeconds, int nSeconds, int nTimeLimitMs);
// The engine's expiry test of an open connect job.
bool IsExpired(INT64 nNowSeconds, INT64 nBalanceStart, int nTimeLimitMs);

}  // namespace qor::zediv::connectplan
