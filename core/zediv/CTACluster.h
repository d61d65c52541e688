#pragma once
// A numbered list of server hosts among which the connect job and the host finder choose.
// Hosts keep configuration order and unique IDs; their addresses stay valid for the
// cluster's life (hosts are only appended). A cluster with ID -1 has been replaced by a later
// one of the same ID and is never found again, but clients bound to it keep using it.

#include "clib/ClibTypes.h"
#include "zediv/CTAHost.h"

#include <deque>
#include <string>

namespace qor::zediv {

#pragma pack(push, 2)
// What a cluster's site filter learns about each host it is asked about.
struct TAHostInfo {
  int nSize;  // sizeof(TAHostInfo)
  int nID;
  LPCSTR lpszName;
  LPCSTR lpszAddr;
  WORD wPort;
  int nWeightFactor;
  int nCN;
  LPCSTR lpszYYS;
  LPCSTR lpszAddrIPV6;
  BYTE bUseIPV6;
  BYTE bPKIType;
  int nPKIType;
  UINT64 u64SiteFlags;
  UINT64 u64SiteMoreFlags;
};
#pragma pack(pop)
static_assert(sizeof(TAHostInfo) == 72, "the site filter's host record is 72 bytes");

// Answers false for a host the finder must leave out: (engine facade, client, host,
// first user value, second user value).
using TASiteFilter = BOOL (*)(void* pEngine, void* pClient, const TAHostInfo* pHost, void* pUser1, void* pUser2);

class CTACluster {
 public:
  static constexpr int kModelProbeValue = 1;

  CTACluster() = default;
  ~CTACluster() = default;

  // A new host at its defaults with that ID; null when the cluster already has one.
  CTAHost* AddHost(int nID);
  CTAHost* FindHost(int nID);
  const std::deque<CTAHost>& Hosts() const { return m_hosts; }
  // A copy of the host, appended as it is (a client group's one-host cluster).
  void CopyHost(const CTAHost& host) { m_hosts.push_back(host); }

  // The host's probe value, else the cluster's, else the model's default.
  int ProbeValueOf(const CTAHost& host) const;

  static TAHostInfo DescribeHost(const CTAHost& host);

  int ID = -1;
  std::string Name;
  int DefHost = -1;
  bool Balance = false;
  bool SSLBalance = false;
  bool OnlyMatchYYS = false;
  int MatchYYSWeight = 20;
  int ProbeValue = 0;
  TASiteFilter SiteFilter = nullptr;
  void* SiteFilterUser1 = nullptr;
  void* SiteFilterUser2 = nullptr;

 private:
  std::deque<CTAHost> m_hosts;
};

}  // namespace qor::zediv
