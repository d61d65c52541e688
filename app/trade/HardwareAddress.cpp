#include "trade/HardwareAddress.h"

#include "foundation/FileIO.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace etrade {

namespace {

constexpr std::size_t kSmallFile = 64 * 1024;

std::string readText(const std::filesystem::path& path) {
    auto bytes = platform::FileIO::readFile(path, kSmallFile);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The interface of the first default route in the kernel's route table.
std::string defaultRouteInterface(const std::filesystem::path& root) {
    std::istringstream table(readText(root / "proc/net/route"));
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        if (fields >> name >> destination && destination == "00000000") return name;
    }
    return {};
}

// "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; empty for anything else or an all-zero address.
std::string compact(const std::string& text) {
    std::string out;
    bool nonZero = false;
    for (char c : text) {
        if (c == ':' || c == '\n') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        if (c != '0') nonZero = true;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return nonZero && out.size() % 2 == 0 ? out : std::string();
}

std::string addressOf(const std::filesystem::path& root, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    return compact(readText(root / "sys/class/net" / name / "address"));
}

}  // namespace

std::string HardwareAddress::getMacAddress(const std::filesystem::path& root) {
    if (std::string mac = addressOf(root, defaultRouteInterface(root)); !mac.empty()) return mac;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/net", error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "lo") continue;
        if (std::string mac = addressOf(root, name); !mac.empty()) return mac;
    }
    return {};
}

}  // namespace etrade
