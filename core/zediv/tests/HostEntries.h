#pragma once
// Interface entries for host-facts tests: a link with a made-up hardware address and an
// address entry, as getifaddrs would list them.

#include "zediv/HostFacts.h"

#include <algorithm>
#include <string>

namespace zedivtest {

inline qor::zediv::HostInterfaceEntry Link(const std::string& name, BYTE last) {
  qor::zediv::HostInterfaceEntry e;
  e.strName = name;
  const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, last};
  std::copy(mac, mac + 6, e.abMac);
  return e;
}

inline qor::zediv::HostInterfaceEntry Address(const std::string& name, const std::string& address) {
  qor::zediv::HostInterfaceEntry e;
  e.strName = name;
  e.strAddress = address;
  return e;
}

}  // namespace zedivtest
