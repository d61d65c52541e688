#pragma once
// The engine's machine information: host, user and system names, the memory text and five
// comma-separated adapter lists (names, descriptions, hardware addresses, IPv4, IPv6), made
// once when the engine is made and reported by clients to servers.
//
// Loopback adapters and those whose description names a virtual machine or VPN are left
// out; a hardware address gets "*" when the adapter is neither Ethernet nor wireless. Names
// are escaped so they cannot break the records they travel in; every text is cut to its size.

#include "zediv/HostFacts.h"

#include <map>
#include <string>

namespace qor::zediv {

struct MachineInfo {
  static constexpr size_t kShort = 64;
  static constexpr size_t kLong = 260;

  std::string strComputer;
  std::string strUser;
  std::string strSystem;
  std::string strMemory;  // "%dM"
  std::string strAdapterNames;
  std::string strAdapterDescriptions;
  std::string strAdapterMacs;
  std::string strAdapterIPv4;
  std::string strAdapterIPv6;
  std::string strInstallId1;
  std::string strInstallId2;
  // Fields the host facts do not give ("CpuId", "DiskSns", "DevGuid", ...), by their keys;
  // empty unless filled later.
  std::map<std::string, std::string> further;

  static MachineInfo Collect(const HostFacts& facts, const std::vector<HostAdapter>& adapters);
  static MachineInfo Collect(const HostFacts& facts) { return Collect(facts, facts.Adapters()); }
  // Whether the adapter is counted.
  static bool Counts(const HostAdapter& adapter);
};

}  // namespace qor::zediv
