/*
 * Turns the machine's interface list into one record per interface and answers MAC address queries
 * from it. Entries come from getifaddrs or from a replacement source, are merged by interface
 * name, and are then either kept in a process-wide table or handed to the caller sorted by rank.
 * The table is filled by the first query and read again only on request. A recursive mutex guards
 * it; a second table is filled the same way without taking that mutex.
 */
#include "net/NetAdapters.h"

#include "clib/ClibCopyCut.h"

#include <array>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <strings.h>

using clib::detail::CopyCut;

namespace {

// bFilled, not nCount, records that the list was read, so a machine without interfaces is not
// listed again on each query.
struct AdapterTable {
  NET_ADAPTER aAdapters[kMaxCachedAdapters];
  int nCount = 0;
  bool bFilled = false;
};

// Recursive because the MAC look-ups hold it for their whole walk while GetCachedAdapter locks it
// again for each index; a plain mutex would deadlock. Holding it also keeps a refresh from coming
// between two indexes.
std::recursive_mutex& CacheMutex() {
  static std::recursive_mutex s_mutex;
  return s_mutex;
}

AdapterTable& Cache() {
  static AdapterTable s_table;
  return s_table;
}

// Kept apart from Cache(), so refreshing one table leaves records handed out from the other
// unchanged.
AdapterTable& UnlockedTable() {
  static AdapterTable s_table;
  return s_table;
}

std::vector<NET_IF_ENTRY> (*g_pSource)() = nullptr;

bool MacIsZero(const BYTE* pMac) {
  for (int i = 0; i < 6; ++i)
    if (pMac[i] != 0) return false;
  return true;
}

// A refresh rewrites the records in place: a pointer handed out earlier then shows the new
// contents, possibly another adapter's.
void Fill(AdapterTable& table, bool bRefresh) {
  if (table.bFilled && !bRefresh) return;
  std::memset(table.aAdapters, 0, sizeof(table.aAdapters));
  table.nCount = CollectAdapters(g_pSource ? g_pSource() : ListSystemInterfaces(), table.aAdapters, kMaxCachedAdapters);
  table.bFilled = true;
}

bool ContainsText(const char* pText, const char* pWord) { return std::strstr(pText, pWord) != nullptr; }

}  // namespace

// Walks the list twice, since an interface's MAC and IP addresses are separate entries. An
// interface without an IPv4 or IPv6 address yields no entry, and a failed listing yields an empty
// vector.
std::vector<NET_IF_ENTRY> ListSystemInterfaces() {
  std::vector<NET_IF_ENTRY> entries;
  ifaddrs* pList = nullptr;
  if (getifaddrs(&pList) != 0) return entries;
  // Link-level addresses come in entries of their own (AF_PACKET), keyed by name.
  std::vector<std::pair<std::string, std::array<BYTE, 6>>> macs;
  for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* pLink = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
    std::array<BYTE, 6> mac{};
    // A link address of another length leaves the MAC zero, which the look-ups below treat as
    // having none.
    if (pLink->sll_halen == 6) std::memcpy(mac.data(), pLink->sll_addr, 6);
    macs.emplace_back(p->ifa_name, mac);
  }
  for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
    if (p->ifa_addr == nullptr) continue;
    const int nFamily = p->ifa_addr->sa_family;
    if (nFamily != AF_INET && nFamily != AF_INET6) continue;
    char szHost[NI_MAXHOST];
    const socklen_t nLength = nFamily == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // NI_NUMERICHOST gives the address as digits and avoids a name look-up.
    if (getnameinfo(p->ifa_addr, nLength, szHost, sizeof(szHost), nullptr, 0, NI_NUMERICHOST) != 0) continue;
    NET_IF_ENTRY entry{p->ifa_name, szHost, {}};
    for (const auto& m : macs)
      if (m.first == entry.strName) std::memcpy(entry.abMac, m.second.data(), 6);
    entries.push_back(entry);
  }
  freeifaddrs(pList);
  return entries;
}

int CollectAdapters(const std::vector<NET_IF_ENTRY>& entries, NET_ADAPTER* pTable, int nCapacity) {
  int nCount = 0;
  for (const NET_IF_ENTRY& entry : entries) {
    NET_ADAPTER* pAdapter = nullptr;
    for (int i = 0; i < nCount; ++i)
      if (strcasecmp(pTable[i].szName, entry.strName.c_str()) == 0) pAdapter = &pTable[i];
    if (pAdapter == nullptr) {
      // Goes on rather than stopping: later entries may still add addresses to adapters already in
      // the full table.
      if (nCount >= nCapacity) continue;
      pAdapter = &pTable[nCount];
      std::memset(pAdapter, 0, sizeof(*pAdapter));
      pAdapter->nKind = strcasecmp(entry.strName.c_str(), "lo") == 0 ? NET_ADAPTER_LOOPBACK : NET_ADAPTER_ETHERNET;
      pAdapter->nIndex = nCount;
      CopyCut(entry.strName, pAdapter->szName, sizeof(pAdapter->szName));
      CopyCut(entry.strName, pAdapter->szDescription, sizeof(pAdapter->szDescription));
      std::memcpy(pAdapter->abMac, entry.abMac, 6);
      ++nCount;
    }
    // Converting to binary and back gives equal addresses one spelling, so the strcmp below also
    // catches duplicates written differently.
    const CLIB_IP ip = clibTextToIP(entry.strAddress.c_str());
    char szText[64];
    clibIPToText(ip, szText, sizeof(szText));
    bool bPresent = false;
    for (int k = 0; k < pAdapter->nAddressCount; ++k)
      if (std::strcmp(pAdapter->aszAddresses[k], szText) == 0) bPresent = true;
    // Further distinct addresses are dropped once the record holds five.
    if (!bPresent && pAdapter->nAddressCount < NET_ADAPTER::kMaxAddresses)
      CopyCut(szText, pAdapter->aszAddresses[pAdapter->nAddressCount++], 64);
  }
  return nCount;
}

// Lower ranks come first. Ethernet with an address gets 0 and without one 1, other kinds 100 or
// 101, loopback 200. The description penalty outweighs all of these: Ethernet with an address and
// "VMware" in its description gets 20000 and sorts behind loopback.
int GetAdapterRank(const NET_ADAPTER& adapter) {
  int nRank;
  if (adapter.nKind == NET_ADAPTER_LOOPBACK)
    nRank = 200;
  else if (adapter.nKind == NET_ADAPTER_ETHERNET)
    nRank = adapter.nAddressCount > 0 ? 0 : 1;
  else
    nRank = adapter.nAddressCount > 0 ? 100 : 101;
  const char* pText = adapter.szDescription;
  if (ContainsText(pText, "Bluetooth"))
    nRank += 10000;
  else if (ContainsText(pText, "Hyper-V") || ContainsText(pText, "VMware") || ContainsText(pText, "Virtual") ||
           ContainsText(pText, "VPN") || ContainsText(pText, "Loopback Adapter"))
    nRank += 20000;
  return nRank;
}

// nIndex is not renumbered, so after sorting it still gives the place in the system's listing and
// no longer the array position.
void SortAdapters(NET_ADAPTER* pTable, int nCount) {
  std::stable_sort(pTable, pTable + nCount, [](const NET_ADAPTER& a, const NET_ADAPTER& b) {
    const int ra = GetAdapterRank(a), rb = GetAdapterRank(b);
    return ra != rb ? ra < rb : a.nIndex < b.nIndex;
  });
}

// Null for an index past the end is what the walks in this framework use to stop, so they need no
// separate count.
const NET_ADAPTER* GetCachedAdapter(BOOL bRefresh, int nIndex) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  AdapterTable& table = Cache();
  Fill(table, bRefresh != 0);
  return nIndex >= 0 && nIndex < table.nCount ? &table.aAdapters[nIndex] : nullptr;
}

int GetCachedAdapterCount() {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  Fill(Cache(), false);
  return Cache().nCount;
}

// Lists the interfaces afresh and leaves the cache alone. The capacity applies before sorting, so
// a small table holds the first interfaces listed, not the best ranked.
int GetNetAdapters(NET_ADAPTER* pTable, int nCapacity) {
  if (pTable == nullptr || nCapacity <= 0) return 0;
  std::memset(pTable, 0, sizeof(NET_ADAPTER) * static_cast<std::size_t>(nCapacity));
  const int nCount = CollectAdapters(g_pSource ? g_pSource() : ListSystemInterfaces(), pTable, nCapacity);
  SortAdapters(pTable, nCount);
  return nCount;
}

const NET_ADAPTER* GetNetAdaptersUnlocked(BOOL bRefresh, int nIndex) {
  AdapterTable& table = UnlockedTable();
  Fill(table, bRefresh != 0);
  return nIndex >= 0 && nIndex < table.nCount ? &table.aAdapters[nIndex] : nullptr;
}

// Adapters with a zero MAC are passed over even if they own the address; abMac is written only on
// success.
BOOL GetMACByIP(const CLIB_IP& ip, BYTE abMac[6]) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  for (int i = 0;; ++i) {
    const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, i);
    if (pAdapter == nullptr) return FALSE;
    if (pAdapter->nKind == NET_ADAPTER_PPP || pAdapter->nKind == NET_ADAPTER_TUNNEL || MacIsZero(pAdapter->abMac))
      continue;
    for (int k = 0; k < pAdapter->nAddressCount; ++k) {
      if (clibCompareIP(clibTextToIP(pAdapter->aszAddresses[k]), ip) == 0) {
        std::memcpy(abMac, pAdapter->abMac, 6);
        return TRUE;
      }
    }
  }
}

// Takes the first wired or wireless adapter that has a MAC, in listing order rather than by rank.
BOOL GetDefaultMAC(BYTE abMac[6]) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  for (int i = 0;; ++i) {
    const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, i);
    if (pAdapter == nullptr) break;
    if ((pAdapter->nKind == NET_ADAPTER_ETHERNET || pAdapter->nKind == NET_ADAPTER_WIRELESS) &&
        !MacIsZero(pAdapter->abMac)) {
      std::memcpy(abMac, pAdapter->abMac, 6);
      return TRUE;
    }
  }
  for (int i = 0;; ++i) {
    const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, i);
    if (pAdapter == nullptr) break;
    if (pAdapter->nKind != NET_ADAPTER_PPP && pAdapter->nKind != NET_ADAPTER_TUNNEL) continue;
    for (int k = 0; k < pAdapter->nAddressCount; ++k) {
      const CLIB_IP ip = clibTextToIP(pAdapter->aszAddresses[k]);
      if (clibIsPublicIP(ip)) {
        clibMacFromIPv4(abMac, 0xF0, clibIPToIPv4(ip));
        return TRUE;
      }
    }
  }
  // With no adapter to draw on, the MAC is made up, so the result is TRUE on every path and does
  // not tell a real address from a random one.
  clibRandomMac(abMac);
  return TRUE;
}

BOOL GetLocalMAC(const CLIB_IP& ip, BYTE abMac[6]) { return GetMACByIP(ip, abMac) || GetDefaultMAC(abMac); }

// Looks at record 0 alone, the first one listed; if that has no MAC, the result is FALSE even when
// later adapters have one.
BOOL GetFirstAdapterMAC(BYTE abMac[6]) {
  const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, 0);
  if (pAdapter == nullptr || MacIsZero(pAdapter->abMac)) return FALSE;
  std::memcpy(abMac, pAdapter->abMac, 6);
  return TRUE;
}

void ClearMAC(BYTE abMac[6]) { std::memset(abMac, 0, 6); }

// Clearing both flags makes the next query of either table read from the new source.
void SetAdapterSourceForTests(std::vector<NET_IF_ENTRY> (*pSource)()) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  g_pSource = pSource;
  Cache().bFilled = false;
  UnlockedTable().bFilled = false;
}
