/*
 * Gathers host facts and adapter data into the texts of one MachineInfo. Collect filters the
 * adapters through Counts and appends one entry per accepted adapter to each of five lists, so the
 * same position in each list means the same adapter until a list reaches its size limit. The
 * installation identifiers and the further fields are left empty here.
 */
#include "zediv/MachineInfo.h"

#include "clib/ClibEscape.h"

#include <cstdio>
#include <vector>

namespace qor::zediv {

namespace {

std::string Escaped(const std::string& text, size_t nSize) {
  std::vector<char> buffer(nSize, '\0');
  // Cuts to nSize - 1 bytes before escaping, so the escape works on a terminated text.
  std::snprintf(buffer.data(), nSize, "%s", text.c_str());
  clibEscapeInPlace(TRUE, buffer.data(), static_cast<int>(nSize));
  return buffer.data();
}

// One entry more; the list never grows past its size less one. The comma goes before every
// entry but the first, so that an empty entry keeps the five lists aligned.
void Append(std::string& list, bool bFirst, const std::string& entry) {
  std::string next = bFirst ? entry : list + "," + entry;
  // At 259 characters the last entry may be cut midway, and later ones no longer show.
  if (next.size() > MachineInfo::kLong - 1) next.resize(MachineInfo::kLong - 1);
  list = next;
}

std::string MacText(const HostAdapter& a) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", a.abMac[0], a.abMac[1], a.abMac[2], a.abMac[3],
                a.abMac[4], a.abMac[5]);
  std::string mac = text;
  if (a.nKind != HostFacts::kEthernet && a.nKind != HostFacts::kWireless) mac += "*";
  return mac;
}

}  // namespace

bool MachineInfo::Counts(const HostAdapter& adapter) {
  if (adapter.nKind == HostFacts::kLoopback) return false;
  // Case-sensitive, and matched against the description, not the adapter's name.
  for (const char* pszWord : {"Hyper-V", "VMware", "Virtual", "VPN"}) {
    if (adapter.strDescription.find(pszWord) != std::string::npos) return false;
  }
  return true;
}

MachineInfo MachineInfo::Collect(const HostFacts& facts, const std::vector<HostAdapter>& adapters) {
  MachineInfo info;
  info.strComputer = Escaped(facts.ComputerName(), kShort);
  info.strUser = Escaped(facts.UserName(), kShort);
  info.strSystem = Escaped(facts.OSName(), kShort);
  // Whole megabytes, rounded down: 2047 kilobytes give "1M".
  info.strMemory = std::to_string(facts.MemoryKilobytes() / 1024) + "M";
  size_t nListed = 0;
  bool bFirst = true;
  for (const HostAdapter& a : adapters) {
    // Skipped adapters count towards the 128 too.
    if (++nListed > 128) break;
    if (!Counts(a)) continue;
    Append(info.strAdapterNames, bFirst, Escaped(a.strName, kLong));
    Append(info.strAdapterDescriptions, bFirst, Escaped(a.strDescription, kLong));
    Append(info.strAdapterMacs, bFirst, MacText(a));
    Append(info.strAdapterIPv4, bFirst, a.strIPv4);
    Append(info.strAdapterIPv6, bFirst, a.strIPv6);
    bFirst = false;
  }
  return info;
}

}  // namespace qor::zediv
