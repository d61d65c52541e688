/*
 * Turns host names and address texts into 16-byte IP values and checks addresses against the
 * machine's own. Numeric conversion comes first and the system resolver is asked only if that
 * gives nothing, while the local checks walk the cached adapter table until it returns null.
 */
#include "net/NetAddress.h"

#include "net/NetAdapters.h"

#include <cstring>
#include <netdb.h>
#include <unistd.h>

namespace {

CLIB_IP AllOnes() {
  CLIB_IP ip;
  std::memset(ip.b, 0xFF, sizeof(ip.b));
  return ip;
}

bool IsZero(const CLIB_IP& ip) {
  for (BYTE b : ip.b)
    if (b != 0) return false;
  return true;
}

}  // namespace

BOOL IsUnresolvedIP(const CLIB_IP& ip) {
  const CLIB_IP ones = AllOnes();
  return IsZero(ip) || std::memcmp(ip.b, ones.b, sizeof(ip.b)) == 0;
}

// The flag is first guessed from a colon in the text and corrected once a look-up shows the real
// family.
CLIB_IP ResolveHostAddr(LPCSTR lpszHost, BOOL bAllowLookup, BOOL* pbIPv6) {
  const BOOL bColon = lpszHost != nullptr && std::strchr(lpszHost, ':') != nullptr;
  if (pbIPv6) *pbIPv6 = bColon;
  CLIB_IP ip = clibTextToIP(lpszHost);
  // The zero address counts as unresolved too, so its text also goes on to the look-up when that
  // is allowed.
  if (!IsUnresolvedIP(ip) || !bAllowLookup) return ip;
  if (lpszHost == nullptr || *lpszHost == 0) return AllOnes();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pResult = nullptr;
  if (getaddrinfo(lpszHost, nullptr, &hints, &pResult) != 0 || pResult == nullptr) return AllOnes();
  if (pResult->ai_family == AF_INET6 || pResult->ai_family == AF_INET) {
    ip = clibGetSockAddrIP(pResult->ai_addr);
    if (pbIPv6) *pbIPv6 = pResult->ai_family == AF_INET6;
  }
  freeaddrinfo(pResult);
  return ip;
}

CLIB_IP ResolveHostAddrV(LPCSTR lpszHost, BOOL bAllowLookup) {
  return ResolveHostAddr(lpszHost, bAllowLookup, nullptr);
}

// Takes the first non-zero IPv4 or IPv6 address the resolver gives for the machine's own name;
// *pIP is untouched on FALSE.
BOOL GetHostAddr(CLIB_IP* pIP) {
  // Zeroed and passed one byte short, so a cut name still ends in a null.
  char szHost[260] = {};
  if (gethostname(szHost, sizeof(szHost) - 1) != 0) return FALSE;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pResult = nullptr;
  if (getaddrinfo(szHost, nullptr, &hints, &pResult) != 0) return FALSE;
  BOOL bFound = FALSE;
  for (addrinfo* p = pResult; p != nullptr && !bFound; p = p->ai_next) {
    if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
    const CLIB_IP ip = clibGetSockAddrIP(p->ai_addr);
    if (IsZero(ip)) continue;
    if (pIP) *pIP = ip;
    bFound = TRUE;
  }
  freeaddrinfo(pResult);
  return bFound;
}

// Compares binary values, so the spelling of the address does not matter. A text that converts to
// zero is never local.
BOOL IsLocalAddress(LPCSTR lpszAddress) {
  const CLIB_IP ip = clibTextToIP(lpszAddress);
  if (IsZero(ip)) return FALSE;
  if (clibIsLoopbackIP(ip)) return TRUE;
  for (int i = 0;; ++i) {
    const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, i);
    if (pAdapter == nullptr) break;
    for (int k = 0; k < pAdapter->nAddressCount; ++k)
      if (clibCompareIP(clibTextToIP(pAdapter->aszAddresses[k]), ip) == 0) return TRUE;
  }
  return FALSE;
}

namespace {

BOOL HasAddressOfKind(bool bIPv4) {
  // Refreshes the cache once, so the answer reflects the present interfaces; the walk then reads
  // without refreshing.
  GetCachedAdapter(TRUE, 0);
  for (int i = 0;; ++i) {
    const NET_ADAPTER* pAdapter = GetCachedAdapter(FALSE, i);
    if (pAdapter == nullptr) return FALSE;
    for (int k = 0; k < pAdapter->nAddressCount; ++k)
      if ((clibIsIPv4InIP(clibTextToIP(pAdapter->aszAddresses[k])) != 0) == bIPv4) return TRUE;
  }
}

}  // namespace

BOOL HasIPv4Address() { return HasAddressOfKind(true); }
BOOL HasIPv6Address() { return HasAddressOfKind(false); }
