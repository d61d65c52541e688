/*
 * Adds and finds a cluster's hosts by ID, settles the probe value for a host and presents a host
 * record as a plain TAHostInfo.
 */
#include "zediv/CTACluster.h"

namespace qor::zediv {

CTAHost* CTACluster::AddHost(int nID) {
  if (FindHost(nID) != nullptr) return nullptr;
  CTAHost& host = m_hosts.emplace_back();
  host.ID = nID;
  return &host;
}

CTAHost* CTACluster::FindHost(int nID) {
  for (CTAHost& host : m_hosts) {
    if (host.ID == nID) return &host;
  }
  return nullptr;
}

int CTACluster::ProbeValueOf(const CTAHost& host) const {
  // Zero means not set: host 0 and cluster 30 give 30, both 0 give kModelProbeValue.
  if (host.ProbeValue != 0) return host.ProbeValue;
  if (ProbeValue != 0) return ProbeValue;
  return kModelProbeValue;
}

// The texts are borrowed from host, so the result is usable only while host lives and its strings
// stay unchanged.
TAHostInfo CTACluster::DescribeHost(const CTAHost& host) {
  TAHostInfo info{};
  info.nSize = sizeof(TAHostInfo);
  info.nID = host.ID;
  info.lpszName = host.Name.c_str();
  info.lpszAddr = host.Addr.c_str();
  info.wPort = host.Port;
  info.nWeightFactor = host.WeightFactor;
  info.nCN = host.CN;
  info.lpszYYS = host.YYS.c_str();
  info.lpszAddrIPV6 = host.AddrIPV6.c_str();
  info.bUseIPV6 = host.UseIPV6 ? 1 : 0;
  info.bPKIType = host.PKIType;
  info.nPKIType = host.PKIType;
  info.u64SiteFlags = host.SiteFlags;
  info.u64SiteMoreFlags = host.SiteMoreFlags;
  return info;
}

}  // namespace qor::zediv
