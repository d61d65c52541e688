/*
 * Fetches the hardware address found below `root` and strips its colons.
 */
#include "trade/HardwareAddress.h"

#include "sys/MachineFacts.h"

#include <algorithm>

namespace etrade {

std::string HardwareAddress::getMacAddress(const std::filesystem::path& root) {
    std::string mac = platform::MachineFacts(root).hardwareAddress();
    // Letter case passes through unchanged, and an empty address stays empty.
    std::erase(mac, ':');
    return mac;
}

}  // namespace etrade
