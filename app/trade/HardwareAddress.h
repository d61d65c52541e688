#pragma once
// The machine's hardware address as the trade requests carry it: 12 upper-case hexadecimal
// digits without separators. Linux has no "en0"; the interface of the default route stands
// in for it, else the first interface that is not the loopback (see platform::MachineFacts,
// which reads procfs and sysfs below `root`, so a fixture tree can stand in for the machine).

#include <filesystem>
#include <string>

namespace etrade {

class HardwareAddress {
public:
    // Empty when no interface has an address.
    static std::string getMacAddress(const std::filesystem::path& root = "/");
};

}  // namespace etrade
