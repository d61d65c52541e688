#pragma once
// One server host of a cluster as the configuration names it. A plain value: clusters keep
// their hosts, and a client group copies a host into a one-host cluster of its own.

#include "clib/ClibTypes.h"

#include <string>

namespace qor::zediv {

class CTAHost {
 public:
  static constexpr BYTE kNoPKIType = 5;
  // The worst score a usable host can have (lower is better): 0xFFFFFFFF marks a host as
  // unusable, so no load, however large, may reach it.
  static constexpr DWORD kWorstScore = 0xFFFFFFFEu;

  int ID = -1;
  std::string Name;
  std::string Addr;  // host name or IPv4 address
  WORD Port = 0;
  // Bits 0-7 first weight, 8-15 delay allowance (ms), 16-23 second weight.
  int WeightFactor = 0;
  int CN = 1;  // connections a client group opens to this host
  std::string YYS;  // carrier
  std::string AddrIPV6;
  bool UseIPV6 = false;
  BYTE PKIType = kNoPKIType;
  int ProbeValue = 0;  // 0: the cluster's, then the model's default
  UINT64 SiteFlags = 0;
  UINT64 SiteMoreFlags = 0;
};

}  // namespace qor::zediv
