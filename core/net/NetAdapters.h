#pragma once
// The machine's network adapters with their link-level (MAC) addresses and up to five
// address texts each. The process-wide cache holds at most 64 adapters and is filled on
// first use; the records it hands out stay valid until the next refresh.

#include "clib/ClibAddress.h"

#include <string>
#include <vector>

enum : int {
  NET_ADAPTER_ETHERNET = 6,
  NET_ADAPTER_PPP = 23,
  NET_ADAPTER_LOOPBACK = 24,
  NET_ADAPTER_TUNNEL = 28,
  NET_ADAPTER_WIRELESS = 71,
};

struct NET_ADAPTER {
  static constexpr int kMaxAddresses = 5;
  int nKind;
  int nIndex;
  char szName[128];
  char szDescription[128];
  BYTE abMac[6];
  BYTE abFill[2];
  int nAddressCount;
  char aszAddresses[kMaxAddresses][64];
};

// One interface address as the system lists it; the walk below takes a list of these so
// that tests can hand it any machine.
struct NET_IF_ENTRY {
  std::string strName;
  std::string strAddress;  // numeric text; empty for entries without an IP address
  BYTE abMac[6];
};

constexpr int kMaxCachedAdapters = 64;

// The system's interfaces (getifaddrs; MACs from the AF_PACKET entries).
std::vector<NET_IF_ENTRY> ListSystemInterfaces();
// Fills up to nCapacity records from the entries; returns the count.
int CollectAdapters(const std::vector<NET_IF_ENTRY>& entries, NET_ADAPTER* pTable, int nCapacity);
int GetAdapterRank(const NET_ADAPTER& adapter);
// Sorts by rank, then by index.
void SortAdapters(NET_ADAPTER* pTable, int nCount);

const NET_ADAPTER* GetCachedAdapter(BOOL bRefresh, int nIndex);
int GetCachedAdapterCount();
int GetNetAdapters(NET_ADAPTER* pTable, int nCapacity);
const NET_ADAPTER* GetNetAdaptersUnlocked(BOOL bRefresh, int nIndex);
BOOL GetMACByIP(const CLIB_IP& ip, BYTE abMac[6]);
BOOL GetDefaultMAC(BYTE abMac[6]);
BOOL GetLocalMAC(const CLIB_IP& ip, BYTE abMac[6]);
BOOL GetFirstAdapterMAC(BYTE abMac[6]);
void ClearMAC(BYTE abMac[6]);
// Tests: replaces the system's interface list for the cache (null: the system again).
void SetAdapterSourceForTests(std::vector<NET_IF_ENTRY> (*pSource)());
