#include "clib/ClibAddress.h"

#include "clib/ClibHexDigit.h"
#include "clib/ClibSecureRandom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::HexValue;

namespace {

void B4(DWORD ip, BYTE out[4]) { std::memcpy(out, &ip, 4); }
DWORD FromB4(const BYTE in[4]) {
  DWORD v;
  std::memcpy(&v, in, 4);
  return v;
}

LPSTR Put(LPSTR out, int nSize, const std::string& s) {
  if (!out || nSize <= 0) return out;
  std::snprintf(out, static_cast<size_t>(nSize), "%s", s.c_str());
  return out;
}

std::string Fmt4(DWORD ip, char sep) {
  BYTE b[4];
  B4(ip, b);
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d%c%d%c%d%c%d", b[0], sep, b[1], sep, b[2], sep, b[3]);
  return buf;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t e = s.find(sep, at);
    out.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) return out;
    at = e + 1;
  }
}

std::string NoSpaces(LPCSTR p) {
  std::string s;
  for (; p && *p; ++p)
    if (*p != ' ') s += *p;
  return s;
}

// Leading decimal digits; 0 when there are none.
long LeadingNumber(const std::string& s) {
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > 1000000) break;
  }
  return v;
}

int MaskBits(const BYTE* mask, int n) {
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    if (mask[i] == 255) {
      bits += 8;
      continue;
    }
    if (mask[i] == 0) break;
    bits += 8 - __builtin_ctz(mask[i]);
    break;
  }
  return bits;
}

void LeadingOnes(BYTE* mask, int n, int bits) {
  for (int i = 0; i < n; ++i) {
    int left = bits - 8 * i;
    mask[i] = left >= 8 ? 255 : left <= 0 ? 0 : static_cast<BYTE>(255u << (8 - left));
  }
}

void AddCount(BYTE* b, int n, int nCount) {
  unsigned long long mag =
      nCount < 0 ? 0ull - static_cast<unsigned long long>(nCount) : static_cast<unsigned long long>(nCount);
  int carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    int digit = static_cast<int>(mag & 255);
    mag >>= 8;
    int v = nCount < 0 ? b[i] - digit - carry : b[i] + digit + carry;
    carry = nCount < 0 ? (v < 0) : (v > 255);
    b[i] = static_cast<BYTE>(v & 255);
  }
}

int Distance(const BYTE* lo, const BYTE* hi, int n) {
  std::vector<BYTE> d(static_cast<size_t>(n));
  int borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    int v = hi[i] - lo[i] - borrow;
    borrow = v < 0;
    d[static_cast<size_t>(i)] = static_cast<BYTE>(v & 255);
  }
  bool negative = borrow != 0;
  if (negative) {  // two's complement
    int carry = 1;
    for (int i = n - 1; i >= 0; --i) {
      int v = static_cast<BYTE>(~d[static_cast<size_t>(i)]) + carry;
      carry = v > 255;
      d[static_cast<size_t>(i)] = static_cast<BYTE>(v & 255);
    }
  }
  for (int i = 0; i < n - 3; ++i)
    if (d[static_cast<size_t>(i)]) return negative ? static_cast<int>(0x80000000u) : 0x7FFFFFFF;
  int mag = 0;
  for (int i = std::max(0, n - 3); i < n; ++i) mag = mag << 8 | d[static_cast<size_t>(i)];
  return negative ? -mag : mag;
}

bool ParseGroup(const std::string& part, WORD& out) {
  if (part.empty() || part.size() > 4) return false;
  unsigned v = 0;
  for (char c : part) {
    int h = HexValue(c);
    if (h < 0) return false;
    v = v << 4 | static_cast<unsigned>(h);
  }
  out = static_cast<WORD>(v);
  return true;
}

CLIB_IP ParseIPv6(const std::string& text) {
  CLIB_IP ip{};
  std::vector<std::string> parts = Split(text, ':');
  if (parts.size() > 8 && !(parts.size() == 9 && (parts.front().empty() || parts.back().empty()))) return CLIB_IP{};
  size_t gap = parts.size();
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].empty()) {
      gap = i;
      break;
    }
  std::vector<WORD> groups(8, 0);
  if (gap == parts.size()) {
    if (parts.size() > 8) return CLIB_IP{};
    for (size_t i = 0; i < parts.size(); ++i)
      if (!ParseGroup(parts[i], groups[i])) return CLIB_IP{};
  } else {
    for (size_t i = 0; i < gap; ++i)
      if (!ParseGroup(parts[i], groups[i])) return CLIB_IP{};
    std::vector<std::string> after(parts.begin() + static_cast<long>(gap) + 1, parts.end());
    while (!after.empty() && after.front().empty()) after.erase(after.begin());
    while (!after.empty() && after.back().empty()) after.pop_back();
    if (gap + after.size() > 8) return CLIB_IP{};
    size_t first = 8 - after.size();
    for (size_t i = 0; i < after.size(); ++i)
      if (!ParseGroup(after[i], groups[first + i])) return CLIB_IP{};
  }
  for (int i = 0; i < 8; ++i) {
    ip.b[2 * i] = static_cast<BYTE>(groups[static_cast<size_t>(i)] >> 8);
    ip.b[2 * i + 1] = static_cast<BYTE>(groups[static_cast<size_t>(i)]);
  }
  return ip;
}

bool IsZero12(const CLIB_IP& ip) {
  for (int i = 0; i < 12; ++i)
    if (ip.b[i]) return false;
  return true;
}

bool IsV6Loopback(const CLIB_IP& ip) { return IsZero12(ip) && FromB4(ip.b + 12) == htonl(1); }

bool NotPublicIPv4(DWORD ip) {
  BYTE b[4];
  B4(ip, b);
  return ip == 0 || b[0] == 127 || b[0] == 10 || b[0] == 169 || (b[0] == 172 && (b[1] & 0xF0) == 16) ||
      (b[0] == 192 && b[1] == 168) || b[3] == 255;
}

}  // namespace

LPSTR clibIPv4ToText(DWORD dwIP, LPSTR lpszOut, int nSize) { return Put(lpszOut, nSize, Fmt4(dwIP, '.')); }
LPSTR clibIPv4ToCommaText(DWORD dwIP, LPSTR lpszOut, int nSize) { return Put(lpszOut, nSize, Fmt4(dwIP, ',')); }
LPSTR clibSockAddrIPv4ToText(const sockaddr_in* pAddr, LPSTR lpszOut, int nSize) {
  return Put(lpszOut, nSize, pAddr ? Fmt4(pAddr->sin_addr.s_addr, '.') : std::string());
}
LPSTR clibSockAddrToText(const sockaddr* pAddr, LPSTR lpszOut, int nSize) {
  if (!pAddr) return Put(lpszOut, nSize, "");
  if (pAddr->sa_family == AF_INET)
    return clibSockAddrIPv4ToText(reinterpret_cast<const sockaddr_in*>(pAddr), lpszOut, nSize);
  return clibIPv6ToText(clibGetSockAddrIP(pAddr), lpszOut, nSize);
}

DWORD clibTextToIPv4(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::vector<std::string> parts = Split(NoSpaces(lpszText), '.');
  if (parts.size() != 4) return 0;
  BYTE b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(LeadingNumber(parts[static_cast<size_t>(i)]) & 255);
  return FromB4(b);
}

BOOL clibIsIPv4Text(LPCSTR lpszText) { return !lpszText || std::strchr(lpszText, '.'); }
BOOL clibIsIPv6Text(LPCSTR lpszText) { return lpszText && std::strchr(lpszText, ':'); }
DWORD clibGetSockAddrIPv4(const sockaddr_in* pAddr) { return pAddr ? pAddr->sin_addr.s_addr : 0; }
WORD clibGetSockAddrPort(const sockaddr* pAddr) { return pAddr ? clibSockAddrPortHostOrder(pAddr) : 0; }
DWORD clibGetIPv4Value(const void* pStored) { return pStored ? FromB4(static_cast<const BYTE*>(pStored)) : 0; }
DWORD clibGetIPv4ValueOf(const void* pStored) { return clibGetIPv4Value(pStored); }
DWORD clibIPv4ToHostOrder(DWORD dwIP) { return ntohl(dwIP); }
WORD clibSockAddrPortHostOrder(const sockaddr* pAddr) {
  // The port sits at the same place in both record forms.
  return ntohs(reinterpret_cast<const sockaddr_in*>(pAddr)->sin_port);
}

void clibMakeSockAddrIPv4(sockaddr_in* pAddr, DWORD dwIP, WORD nPort, socklen_t* pnLength) {
  clibMakeSockAddrIPv4Family(pAddr, AF_INET, dwIP, nPort, pnLength);
}
void clibMakeSockAddrIPv4Family(sockaddr_in* pAddr, int nFamily, DWORD dwIP, WORD nPort, socklen_t* pnLength) {
  if (!pAddr) return;
  std::memset(pAddr, 0, sizeof(*pAddr));
  pAddr->sin_family = static_cast<sa_family_t>(nFamily ? nFamily : AF_INET);
  pAddr->sin_port = htons(nPort);
  pAddr->sin_addr.s_addr = dwIP;
  if (pnLength) *pnLength = sizeof(sockaddr_in);
}
void clibStoreIPv4(DWORD* pTarget, DWORD dwIP) {
  if (pTarget) *pTarget = dwIP;
}
int clibCompareIPv4(DWORD a, DWORD b) {
  BYTE x[4], y[4];
  B4(a, x);
  B4(b, y);
  for (int i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] - y[i];
  return 0;
}
BOOL clibIsLoopbackIPv4(DWORD dwIP) {
  BYTE b[4];
  B4(dwIP, b);
  return b[0] == 127;
}
BOOL clibIsBroadcastIPv4(DWORD dwIP) {
  BYTE b[4];
  B4(dwIP, b);
  return b[3] == 255;
}
BOOL clibIsPrivateIPv4(DWORD dwIP) {
  BYTE b[4];
  B4(dwIP, b);
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) || b[0] == 169;
}
BOOL clibIsPublicIPv4(DWORD dwIP) { return !NotPublicIPv4(dwIP); }

BOOL clibTextToIPv4Mask(LPCSTR lpszText, DWORD* pIP, DWORD* pMask) {
  BYTE ip[4] = {}, mask[4] = {};
  if (pIP) *pIP = 0;
  if (pMask) *pMask = 0;
  if (!lpszText || !*lpszText) return FALSE;
  std::string text = NoSpaces(lpszText);
  size_t slash = text.find('/');
  std::string addr = text.substr(0, slash);
  std::vector<std::string> parts = Split(addr, '.');
  for (size_t i = 0; i < 4 && i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "*") continue;
    ip[i] = static_cast<BYTE>(LeadingNumber(parts[i]) & 255);
    mask[i] = 255;
  }
  if (slash != std::string::npos) {
    long bits = LeadingNumber(text.substr(slash + 1));
    LeadingOnes(mask, 4, static_cast<int>(std::min(bits, 32L)));
    for (int i = 0; i < 4; ++i)
      if (mask[i] != 0 && mask[i] != 255) ip[i] &= mask[i];
  }
  if (pIP) *pIP = FromB4(ip);
  if (pMask) *pMask = FromB4(mask);
  return TRUE;
}

LPSTR clibIPv4MaskToText(DWORD dwIP, DWORD dwMask, LPSTR lpszOut, int nSize) {
  BYTE m[4];
  B4(dwMask, m);
  return Put(lpszOut, nSize, Fmt4(dwIP, '.') + "/" + std::to_string(MaskBits(m, 4)));
}
DWORD clibIPv4AndMask(DWORD dwIP, DWORD dwMask) { return dwIP & dwMask; }
void clibIPv4MaskToRange(DWORD dwIP, DWORD dwMask, DWORD* pLow, DWORD* pHigh) {
  if (pLow) *pLow = dwIP & dwMask;
  if (pHigh) *pHigh = dwIP | ~dwMask;
}

BOOL clibTextToIPv4Range(LPCSTR lpszText, DWORD* pLow, DWORD* pHigh) {
  DWORD low = 0, high = 0;
  BOOL ok = FALSE;
  if (lpszText) {
    std::string text = lpszText;
    std::vector<std::string> parts = Split(text, '-');
    if (parts.size() == 2) {
      low = clibTextToIPv4(parts[0].c_str());
      high = clibTextToIPv4(parts[1].c_str());
      if (clibCompareIPv4(low, high) > 0) std::swap(low, high);
      ok = TRUE;
    } else if (parts.size() == 1 && text.find('.') != std::string::npos) {
      if (text.find('/') == std::string::npos) {
        low = high = clibTextToIPv4(text.c_str());
      } else {
        DWORD ip, mask;
        clibTextToIPv4Mask(text.c_str(), &ip, &mask);
        clibIPv4MaskToRange(ip, mask, &low, &high);
      }
      ok = TRUE;
    }
  }
  if (pLow) *pLow = low;
  if (pHigh) *pHigh = high;
  return ok;
}

BOOL clibIsIPv4InRange(DWORD dwIP, DWORD dwLow, DWORD dwHigh) {
  return clibCompareIPv4(dwLow, dwIP) <= 0 && clibCompareIPv4(dwIP, dwHigh) <= 0;
}
DWORD clibIPv4Offset(DWORD dwIP, int nCount) {
  BYTE b[4];
  B4(dwIP, b);
  AddCount(b, 4, nCount);
  return FromB4(b);
}
int clibIPv4Distance(DWORD dwLow, DWORD dwHigh) {
  BYTE lo[4], hi[4];
  B4(dwLow, lo);
  B4(dwHigh, hi);
  return Distance(lo, hi, 4);
}

CLIB_IP clibIPv4ToIP(DWORD dwIP) {
  CLIB_IP ip{};
  B4(dwIP, ip.b + 12);
  return ip;
}
BOOL clibIsIPv4InIP(const CLIB_IP& ip) { return IsZero12(ip); }
DWORD clibIPToIPv4(const CLIB_IP& ip) {
  if (IsV6Loopback(ip)) return htonl(0x7F000001);
  return IsZero12(ip) ? FromB4(ip.b + 12) : 0;
}
BOOL clibIsIPv4MappedIP(const CLIB_IP& ip) {
  for (int i = 0; i < 10; ++i)
    if (ip.b[i]) return FALSE;
  return ip.b[10] == 255 && ip.b[11] == 255;
}
CLIB_IP clibGetSockAddrIP(const sockaddr* pAddr) {
  CLIB_IP ip{};
  if (!pAddr) return ip;
  if (pAddr->sa_family == AF_INET) return clibIPv4ToIP(reinterpret_cast<const sockaddr_in*>(pAddr)->sin_addr.s_addr);
  std::memcpy(ip.b, &reinterpret_cast<const sockaddr_in6*>(pAddr)->sin6_addr, 16);
  return ip;
}
CLIB_IP clibGetIP(const void* pStored) {
  CLIB_IP ip{};
  if (pStored) std::memcpy(ip.b, pStored, 16);
  return ip;
}
void clibStoreIP(CLIB_IP* pTarget, const CLIB_IP& ip) {
  if (pTarget) *pTarget = ip;
}

void clibIPToSockAddr(sockaddr* pAddr, int nFamily, const CLIB_IP& ip, WORD nPort, socklen_t* pnLength) {
  if (!pAddr) return;
  bool v4 = nFamily == AF_INET || (nFamily == 0 && IsZero12(ip));
  if (v4) {
    clibMakeSockAddrIPv4(reinterpret_cast<sockaddr_in*>(pAddr), clibIPToIPv4(ip), nPort, pnLength);
    return;
  }
  auto* a6 = reinterpret_cast<sockaddr_in6*>(pAddr);
  std::memset(a6, 0, sizeof(*a6));
  a6->sin6_family = static_cast<sa_family_t>(nFamily ? nFamily : AF_INET6);
  a6->sin6_port = htons(nPort);
  std::memcpy(&a6->sin6_addr, ip.b, 16);
  if (pnLength) *pnLength = sizeof(sockaddr_in6);
}
void clibIPToSockAddrAuto(sockaddr* pAddr, const CLIB_IP& ip, WORD nPort, socklen_t* pnLength) {
  clibIPToSockAddr(pAddr, 0, ip, nPort, pnLength);
}

CLIB_IP clibTextToIP(LPCSTR lpszText) {
  if (!lpszText) return CLIB_IP{};
  std::string text = NoSpaces(lpszText);
  bool dot = text.find('.') != std::string::npos;
  bool colon = text.find(':') != std::string::npos;
  if (dot && !colon) return clibIPv4ToIP(clibTextToIPv4(text.c_str()));
  if (dot && colon) {
    size_t last = text.rfind(':');
    DWORD v4 = clibTextToIPv4(text.substr(last + 1).c_str());
    CLIB_IP ip = ParseIPv6(text.substr(0, last + 1) + "FFFF:FFFF");
    B4(v4, ip.b + 12);
    return ip;
  }
  if (colon) return ParseIPv6(text);
  return CLIB_IP{};
}

LPSTR clibIPToText(const CLIB_IP& ip, LPSTR lpszOut, int nSize) {
  if (IsZero12(ip)) return clibIPv4ToText(clibIPToIPv4(ip), lpszOut, nSize);
  return clibIPv6ToText(ip, lpszOut, nSize);
}

LPSTR clibIPv6ToText(const CLIB_IP& ip, LPSTR lpszOut, int nSize) {
  WORD g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<WORD>(ip.b[2 * i] << 8 | ip.b[2 * i + 1]);
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  auto join = [&](int from, int to) {
    std::string s;
    char buf[8];
    for (int i = from; i < to; ++i) {
      if (i > from) s += ':';
      std::snprintf(buf, sizeof(buf), "%x", g[i]);
      s += buf;
    }
    return s;
  };
  std::string text = bestStart < 0 ? join(0, 8) : join(0, bestStart) + "::" + join(bestStart + bestLen, 8);
  return Put(lpszOut, nSize, text);
}

LPSTR clibIPToDecimalText(const CLIB_IP& ip, LPSTR lpszOut, int nSize) {
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i) s += ',';
    s += std::to_string(ip.b[i]);
  }
  return Put(lpszOut, nSize, s);
}

int clibCompareIP(const CLIB_IP& a, const CLIB_IP& b) {
  for (int i = 0; i < 16; ++i)
    if (a.b[i] != b.b[i]) return a.b[i] - b.b[i];
  return 0;
}
BOOL clibIsLoopbackIP(const CLIB_IP& ip) { return IsV6Loopback(ip) || (IsZero12(ip) && ip.b[12] == 127); }
BOOL clibIsIPv6Loopback(const CLIB_IP& ip) { return IsV6Loopback(ip); }
BOOL clibIsBroadcastIP(const CLIB_IP& ip) { return IsZero12(ip) && ip.b[15] == 255; }
BOOL clibIsPrivateIP(const CLIB_IP& ip) {
  if (IsZero12(ip)) return clibIsPrivateIPv4(FromB4(ip.b + 12));
  return (ip.b[0] == 0xFE && (ip.b[1] & 0x80)) || (ip.b[0] & 0xFE) == 0xFC;
}
BOOL clibIsPublicIP(const CLIB_IP& ip) {
  if (IsZero12(ip)) return !NotPublicIPv4(clibIPToIPv4(ip));
  return !((ip.b[0] == 0xFE && (ip.b[1] & 0x80)) || (ip.b[0] & 0xFE) == 0xFC);
}

BOOL clibTextToIPMask(LPCSTR lpszText, CLIB_IP* pIP, CLIB_IP* pMask) {
  CLIB_IP ip{}, mask{};
  BOOL ok = FALSE;
  if (lpszText && *lpszText) {
    std::string text = NoSpaces(lpszText);
    size_t slash = text.find('/');
    std::string addr = text.substr(0, slash);
    if (addr.find('.') != std::string::npos && addr.find(':') == std::string::npos) {
      DWORD v4, m4;
      ok = clibTextToIPv4Mask(text.c_str(), &v4, &m4);
      ip = clibIPv4ToIP(v4);
      std::memset(mask.b, 255, 12);
      B4(m4, mask.b + 12);
    } else {
      ip = clibTextToIP(addr.c_str());
      int bits = 128;
      if (slash != std::string::npos) bits = static_cast<int>(std::min(LeadingNumber(text.substr(slash + 1)), 128L));
      LeadingOnes(mask.b, 16, bits);
      for (int i = 0; i < 16; ++i)
        if (mask.b[i] != 0 && mask.b[i] != 255) ip.b[i] &= mask.b[i];
      ok = TRUE;
    }
  }
  if (pIP) *pIP = ip;
  if (pMask) *pMask = mask;
  return ok;
}

LPSTR clibIPMaskToText(const CLIB_IP& ip, const CLIB_IP& mask, LPSTR lpszOut, int nSize) {
  if (IsZero12(ip)) return clibIPv4MaskToText(FromB4(ip.b + 12), FromB4(mask.b + 12), lpszOut, nSize);
  return clibIPv6MaskToText(ip, mask, lpszOut, nSize);
}
LPSTR clibIPv6MaskToText(const CLIB_IP& ip, const CLIB_IP& mask, LPSTR lpszOut, int nSize) {
  char text[64];
  clibIPv6ToText(ip, text, sizeof(text));
  return Put(lpszOut, nSize, std::string(text) + "/" + std::to_string(MaskBits(mask.b, 16)));
}
CLIB_IP clibIPAndMask(const CLIB_IP& ip, const CLIB_IP& mask) {
  CLIB_IP r;
  for (int i = 0; i < 16; ++i) r.b[i] = ip.b[i] & mask.b[i];
  return r;
}
void clibIPMaskToRange(const CLIB_IP& ip, const CLIB_IP& mask, CLIB_IP* pLow, CLIB_IP* pHigh) {
  CLIB_IP lo, hi;
  for (int i = 0; i < 16; ++i) {
    lo.b[i] = ip.b[i] & mask.b[i];
    hi.b[i] = static_cast<BYTE>(ip.b[i] | ~mask.b[i]);
  }
  if (pLow) *pLow = lo;
  if (pHigh) *pHigh = hi;
}

BOOL clibTextToIPRange(LPCSTR lpszText, CLIB_IP* pLow, CLIB_IP* pHigh) {
  CLIB_IP low{}, high{};
  BOOL ok = FALSE;
  if (lpszText) {
    std::string text = lpszText;
    std::vector<std::string> parts = Split(text, '-');
    if (parts.size() == 2) {
      low = clibTextToIP(parts[0].c_str());
      high = clibTextToIP(parts[1].c_str());
      if (clibCompareIP(low, high) > 0) std::swap(low, high);
      ok = TRUE;
    } else if (parts.size() == 1 && text.find_first_of(".:") != std::string::npos) {
      if (text.find('/') == std::string::npos) {
        low = high = clibTextToIP(text.c_str());
      } else {
        CLIB_IP ip, mask;
        clibTextToIPMask(text.c_str(), &ip, &mask);
        clibIPMaskToRange(ip, mask, &low, &high);
      }
      ok = TRUE;
    }
  }
  if (pLow) *pLow = low;
  if (pHigh) *pHigh = high;
  return ok;
}

BOOL clibIsIPInRange(const CLIB_IP& ip, const CLIB_IP& low, const CLIB_IP& high) {
  return clibCompareIP(low, ip) <= 0 && clibCompareIP(ip, high) <= 0;
}
CLIB_IP clibIPOffset(const CLIB_IP& ip, int nCount) {
  CLIB_IP r = ip;
  AddCount(r.b, 16, nCount);
  return r;
}
int clibIPDistance(const CLIB_IP& low, const CLIB_IP& high) { return Distance(low.b, high.b, 16); }

void clibTextToMac(LPCSTR lpszText, BYTE mac[6]) {
  if (!mac) return;
  std::memset(mac, 0, 6);
  if (!lpszText) return;
  size_t n = std::strlen(lpszText);
  size_t step = n == 12 ? 2 : n == 17 ? 3 : 0;
  if (!step) return;
  BYTE out[6];
  for (size_t i = 0; i < 6; ++i) {
    int hi = HexValue(lpszText[i * step]), lo = HexValue(lpszText[i * step + 1]);
    if (hi < 0 || lo < 0) return;
    out[i] = static_cast<BYTE>(hi << 4 | lo);
  }
  std::memcpy(mac, out, 6);
}

LPSTR clibMacToText(const BYTE mac[6], LPSTR lpszOut, int nSize) {
  if (!mac) return Put(lpszOut, nSize, "");
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return Put(lpszOut, nSize, buf);
}

void clibMacFromIPv4(BYTE mac[6], BYTE nTag, DWORD dwIP) {
  if (!mac) return;
  mac[0] = 0xFF;
  mac[1] = nTag;
  B4(dwIP, mac + 2);
}

void clibRandomMac(BYTE mac[6]) {
  if (!mac) return;
  mac[0] = 0xFF;
  mac[1] = 0xE0;
  clibSecureRandom(mac + 2, 4);
}
