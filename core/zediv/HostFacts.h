#pragma once
// The host facts the engine reports: names, memory and the network adapters with the kinds
// the machine information uses (24 loopback, 71 wireless, 6 Ethernet, 1 anything else).
//
// Everything is read below a root folder ("/" on a real machine, a fixture tree in tests):
// sys/class/net/<name>/type ("772" loopback, "1" Ethernet), a "wireless" or "phy80211" entry
// (wireless), the driver link's name, sys/devices/virtual/net/<name> (a virtual interface:
// its description gets "Virtual" so the machine information leaves it out) and proc/meminfo.
// The interface list and the names come from the system unless a test gives them.

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

namespace qor::zediv {

struct HostAdapter {
  std::string strName;
  std::string strDescription;
  int nKind = 1;
  BYTE abMac[6] = {};
  std::string strIPv4;  // first IPv4 address, dotted text
  std::string strIPv6;  // first IPv6 address text
};

// One interface address as the system lists it.
struct HostInterfaceEntry {
  std::string strName;
  std::string strAddress;  // numeric text, empty for the link entry
  BYTE abMac[6] = {};
};

class HostFacts {
 public:
  static constexpr int kLoopback = 24;
  static constexpr int kWireless = 71;
  static constexpr int kEthernet = 6;
  static constexpr int kOther = 1;

  explicit HostFacts(std::string strRoot = "/");

  std::string ComputerName() const;
  // The login name; "root" when there is none.
  std::string UserName() const;
  std::string OSName() const;
  // Physical memory in kilobytes from proc/meminfo; 0 when unreadable.
  long long MemoryKilobytes() const;
  // Adapters in the order the entries first name them, at most nMax.
  std::vector<HostAdapter> Adapters(const std::vector<HostInterfaceEntry>& entries, size_t nMax = 128) const;
  std::vector<HostAdapter> Adapters() const { return Adapters(SystemInterfaces()); }

  static std::vector<HostInterfaceEntry> SystemInterfaces();

 private:
  std::string Path(const std::string& relative) const;
  int KindOf(const std::string& name) const;
  std::string DescriptionOf(const std::string& name) const;

  std::string m_strRoot;
};

}  // namespace qor::zediv
