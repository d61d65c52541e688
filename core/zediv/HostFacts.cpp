/*
 * Reads host facts on demand, keeping only the root folder as state. The adapter list is built in
 * two stages: SystemInterfaces turns the system's address list into one entry per address, then
 * Adapters folds entries with the same name into one record and adds the kind and description
 * found below the root. A fact that cannot be read comes back as empty text, zero or a fallback
 * value, not as an error.
 */
#include "zediv/HostFacts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qor::zediv {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat examines the entry itself, so a symbolic link counts as present even when its target
  // does not exist below the root.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsIPv6(const std::string& address) { return address.find(':') != std::string::npos; }

}  // namespace

HostFacts::HostFacts(std::string strRoot) : m_strRoot(std::move(strRoot)) {
  // Path only concatenates, so the root must end in a slash: "/tmp/x" becomes "/tmp/x/" and an
  // empty root becomes "/".
  if (m_strRoot.empty() || m_strRoot.back() != '/') m_strRoot += '/';
}

std::string HostFacts::Path(const std::string& relative) const { return m_strRoot + relative; }

std::string HostFacts::ComputerName() const {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is held back from the call, so the zeroed array still ends in a zero if the name
  // is cut.
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

std::string HostFacts::UserName() const {
  // The reentrant form: the plain one hands back a buffer that other threads share.
  passwd entry{};
  passwd* pw = nullptr;
  std::vector<char> scratch(16384);
  // A user id without an entry gives result 0 with pw left null, so both are tested. The name
  // points into scratch, which must live until the return has copied it.
  if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &pw) == 0 && pw != nullptr &&
      pw->pw_name != nullptr && pw->pw_name[0] != '\0') {
    return pw->pw_name;
  }
  const char* pszUser = std::getenv("USER");
  return pszUser != nullptr && pszUser[0] != '\0' ? pszUser : "root";
}

std::string HostFacts::OSName() const {
  utsname u{};
  return ::uname(&u) == 0 ? u.sysname : "";
}

long long HostFacts::MemoryKilobytes() const {
  std::ifstream in(Path("proc/meminfo"));
  std::string key;
  long long nValue = 0;
  // Each pass reads a key and its number, then drops the rest of the line: "MemTotal: 16384 kB"
  // returns 16384. A line without a number in second place ends the loop.
  while (in >> key >> nValue) {
    if (key == "MemTotal:") return nValue;
    in.ignore(256, '\n');
  }
  return 0;
}

int HostFacts::KindOf(const std::string& name) const {
  const std::string base = Path("sys/class/net/" + name + "/");
  const std::string type = FirstLine(base + "type");
  if (type == "772") return kLoopback;
  // Must come before the Ethernet test, because wireless interfaces commonly report type "1" as
  // well.
  if (Exists(base + "wireless") || Exists(base + "phy80211")) return kWireless;
  if (type == "1") return kEthernet;
  return kOther;
}

std::string HostFacts::DescriptionOf(const std::string& name) const {
  std::string description = name;
  char target[PATH_MAX] = {};
  const std::string driver = Path("sys/class/net/" + name + "/device/driver");
  // readlink writes no terminating zero, so the length comes from n.
  const ssize_t n = ::readlink(driver.c_str(), target, sizeof(target) - 1);
  if (n > 0) {
    // The driver's name is the link's last component. Appended step by step: gcc 12 at -O3
    // takes `" " + std::string&&` for an overlapping copy (-Wrestrict).
    const std::string_view link(target, static_cast<size_t>(n));
    description += ' ';
    // A target "../../bus/pci/drivers/e1000e" adds "e1000e". Without a slash, npos + 1 wraps to 0
    // and the whole target is taken.
    description += link.substr(link.find_last_of('/') + 1);
  }
  if (Exists(Path("sys/devices/virtual/net/" + name))) description += " Virtual";
  return description;
}

std::vector<HostAdapter> HostFacts::Adapters(const std::vector<HostInterfaceEntry>& entries, size_t nMax) const {
  std::vector<HostAdapter> adapters;
  for (const HostInterfaceEntry& e : entries) {
    auto it =
        std::find_if(adapters.begin(), adapters.end(), [&](const HostAdapter& a) { return a.strName == e.strName; });
    if (it == adapters.end()) {
      // Skips the entry instead of leaving the loop, so later addresses of adapters already listed
      // are still merged.
      if (adapters.size() >= nMax) continue;
      HostAdapter a;
      a.strName = e.strName;
      a.nKind = KindOf(e.strName);
      a.strDescription = DescriptionOf(e.strName);
      adapters.push_back(a);
      // push_back may move the elements, so the iterator is taken again.
      it = adapters.end() - 1;
    }
    if (e.strAddress.empty()) {
      std::memcpy(it->abMac, e.abMac, sizeof(it->abMac));
    } else if (IsIPv6(e.strAddress)) {
      if (it->strIPv6.empty()) it->strIPv6 = e.strAddress;
    } else if (it->strIPv4.empty()) {
      it->strIPv4 = e.strAddress;
    }
  }
  return adapters;
}

std::vector<HostInterfaceEntry> HostFacts::SystemInterfaces() {
  std::vector<HostInterfaceEntry> entries;
  ifaddrs* pList = nullptr;
  if (::getifaddrs(&pList) != 0) return entries;
  for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
    if (p->ifa_addr == nullptr || p->ifa_name == nullptr) continue;
    HostInterfaceEntry e;
    e.strName = p->ifa_name;
    const int nFamily = p->ifa_addr->sa_family;
    char text[INET6_ADDRSTRLEN] = {};
    if (nFamily == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
      // Hardware addresses can be longer or shorter than six bytes: longer ones are cut, shorter
      // ones keep zeros at the end.
      std::memcpy(e.abMac, ll->sll_addr, std::min<size_t>(6, ll->sll_halen));
    } else if (nFamily == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, text, sizeof(text));
      e.strAddress = text;
    } else if (nFamily == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(p->ifa_addr)->sin6_addr, text, sizeof(text));
      e.strAddress = text;
    } else {
      continue;
    }
    entries.push_back(e);
  }
  ::freeifaddrs(pList);
  return entries;
}

}  // namespace qor::zediv
