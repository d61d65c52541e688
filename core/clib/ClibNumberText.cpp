#include "clib/ClibNumberText.h"

#include "clib/ClibSafeFormat.h"
#include "clib/ClibTextUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

LPSTR Out(LPSTR lpszOut, int nSize, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
LPSTR Out(LPSTR lpszOut, int nSize, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  clibSafeFormatV(lpszOut, nSize, fmt, args);
  va_end(args);
  return lpszOut;
}

// Leading and trailing spaces (not tabs) dropped, a to z capitalised.
std::string Prepared(LPCSTR lpsz) {
  std::string s = lpsz;
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool HexPrefix(const std::string& s) { return s.size() >= 2 && s[0] == '0' && s[1] == 'X'; }

// Without validation: a capital letter counts its code minus 55, a small one minus 87,
// anything else minus 48.
int LooseHexDigit(char ch) {
  int c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return c - 48;
}

template <typename T>
T LooseHex(const char* p) {
  T v = 0;
  for (; *p; ++p) v = static_cast<T>(v * 16 + static_cast<T>(LooseHexDigit(*p)));
  return v;
}

double Factor(int n) {
  switch (n) {
  case 0: return 1;
  case 1: return 10;
  case 2: return 100;
  case 3: return 1000;
  default: return std::pow(10.0, n);
  }
}

}  // namespace

LPSTR clibByteToStr(BYTE value, LPSTR o, int n) { return Out(o, n, "%d", value); }
LPSTR clibUIntToStr(UINT value, LPSTR o, int n) { return Out(o, n, "%u", value); }
LPSTR clibULongToStr(ULONG value, LPSTR o, int n) { return Out(o, n, "%u", value); }
LPSTR clibIntToStr(int value, BOOL bSign, LPSTR o, int n) { return Out(o, n, bSign ? "+%d" : "%d", value); }
LPSTR clibShortToStr(short value, BOOL bSign, LPSTR o, int n) { return clibIntToStr(value, bSign, o, n); }
LPSTR clibLongToStr(INT64 value, BOOL bSign, LPSTR o, int n) {
  if (bSign) return Out(o, n, "+%lld", static_cast<long long>(value));
  return Out(o, n, "%llu", static_cast<unsigned long long>(value));
}
LPSTR clibInt64ToStr(INT64 value, BOOL bSign, LPSTR o, int n) { return clibLongToStr(value, bSign, o, n); }
LPSTR clibHexDwordToStr(DWORD value, LPSTR o, int n) { return Out(o, n, "0X%X", value); }
LPSTR clibDoubleToStr(int nDecimals, double value, BOOL bSign, LPSTR o, int n) {
  char format[32];
  clibSafeFormat(format, sizeof(format), bSign ? "%%+.%df" : "%%.%df", nDecimals);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return Out(o, n, format, value);
#pragma GCC diagnostic pop
}
LPSTR clibFloatToStr(int nDecimals, float value, BOOL bSign, LPSTR o, int n) {
  return clibDoubleToStr(nDecimals, static_cast<double>(value), bSign, o, n);
}

LONG clibSafeAtol(LPCSTR lpszText) { return lpszText ? clibAtol(lpszText) : 0; }
LONG clibAtol(LPCSTR lpszText) { return static_cast<LONG>(std::strtoll(lpszText, nullptr, 10)); }

LONG clibStrToLong(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::string s = Prepared(lpszText);
  if (HexPrefix(s)) return static_cast<LONG>(LooseHex<DWORD>(s.c_str() + 2));
  return static_cast<LONG>(std::strtoll(s.c_str(), nullptr, 10));
}

INT64 clibStrToInt64(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::string s = Prepared(lpszText);
  if (HexPrefix(s)) return static_cast<INT64>(LooseHex<UINT64>(s.c_str() + 2));
  UINT64 v = 0;
  bool neg = false;
  for (char c : s) {
    if (c == '+') continue;
    if (c == '-') {
      neg = !neg;
      continue;
    }
    v = v * 10 + static_cast<UINT64>(static_cast<INT64>(c - 48));
  }
  return static_cast<INT64>(neg ? 0 - v : v);
}

UINT64 clibStrToUInt64(LPCSTR lpszText) {
  if (!lpszText) return 0;
  std::string s = Prepared(lpszText);
  if (HexPrefix(s)) return LooseHex<UINT64>(s.c_str() + 2);
  UINT64 v = 0;
  for (char c : s) v = v * 10 + static_cast<UINT64>(static_cast<INT64>(c - 48));
  return v;
}

DWORD clibHexToDWORD(LPCSTR lpszText, int nLength) {
  if (!lpszText) return 0;
  DWORD v = 0;
  for (int i = 0; i < nLength && lpszText[i]; ++i) {
    char c = lpszText[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
        : (c >= 'a' && c <= 'f')   ? c - 'a' + 10
        : (c >= 'A' && c <= 'F')   ? c - 'A' + 10
                                   : 0;
    v = v * 16 + static_cast<DWORD>(d);
  }
  return v;
}

namespace {

template <typename T, typename Read>
int ParseList(LPCSTR lpszText, T* pValues, int nCapacity, Read read) {
  if (!lpszText) return 0;
  char copy[MAX_PATH];
  std::strncpy(copy, lpszText, sizeof(copy) - 1);
  copy[sizeof(copy) - 1] = '\0';
  LPSTR slots[64];
  int n = clibSplitString(copy, ',', FALSE, slots, 64);
  if (n < 0 || n >= 64 || n > nCapacity) return -1;
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (*slots[i]) pValues[count++] = read(slots[i]);
  return count;
}

template <typename T>
LPSTR FormatList(const T* pValues, int nCount, const char* fmt, LPSTR o, int n) {
  if (!o || n <= 0) return o;
  clibSafeFormat(o, n, "[");
  for (int i = 0; i < nCount; ++i) {
    if (i) clibSafeFormatAppend(o, n, ",");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    clibSafeFormatAppend(o, n, fmt, pValues[i]);
#pragma GCC diagnostic pop
  }
  clibSafeFormatAppend(o, n, "]");
  return o;
}

}  // namespace

int clibParseIntList(LPCSTR lpszText, int* pValues, int nCapacity) {
  return ParseList(lpszText, pValues, nCapacity,
                   [](LPCSTR s) { return static_cast<int>(std::strtol(s, nullptr, 10)); });
}

int clibParseLongList(LPCSTR lpszText, LONG* pValues, int nCapacity) {
  return ParseList(lpszText, pValues, nCapacity, clibStrToLong);
}

LPSTR clibFormatIntArray(const int* pValues, int nCount, BOOL bHex, LPSTR o, int n) {
  return FormatList(pValues, nCount, bHex ? "%08X" : "%d", o, n);
}
LPSTR clibFormatUIntArray(const UINT* pValues, int nCount, BOOL bHex, LPSTR o, int n) {
  return FormatList(pValues, nCount, bHex ? "%08X" : "%u", o, n);
}

int clibRoundToInt(int nDecimals, double value) {
  double r = std::trunc(std::fabs(value) * Factor(nDecimals) + 0.5);
  return static_cast<int>(value > 0 ? r : -r);
}
int clibRoundFloatToInt(int nDecimals, float value) { return clibRoundToInt(nDecimals, static_cast<double>(value)); }
double clibIntToDoubleScaled(int value, int nDecimals) { return value / Factor(nDecimals); }
float clibIntToFloatScaled(int value, int nDecimals) { return static_cast<float>(value / Factor(nDecimals)); }

LPSTR clibFormatVersion(WORD wVersion, int nBuild, LPSTR o, int n) {
  return Out(o, n, "%d.%02d.%d", wVersion >> 8, wVersion & 0xFF, nBuild);
}
LPSTR clibFormatPackedVersion(DWORD v, LPSTR o, int n) {
  return Out(o, n, "%d.%02d.%d", static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF),
             static_cast<int>(v >> 16));
}

WORD clibVersionFromFloat(double x) {
  double major = std::trunc(x);
  int minor = static_cast<int>(std::lround((x - major) * 100));
  return static_cast<WORD>((static_cast<int>(major) & 0xFF) << 8 | (minor & 0xFF));
}

DWORD clibParseVersion(LPCSTR lpszText) {
  if (!lpszText) return 0;
  char copy[MAX_PATH];
  std::strncpy(copy, lpszText, sizeof(copy) - 1);
  copy[sizeof(copy) - 1] = '\0';
  LPSTR parts[3];
  int n = clibSplitString(copy, '.', FALSE, parts, 3);
  if (n <= 0) return 0;
  DWORD major = n > 0 ? static_cast<DWORD>(std::strtol(parts[0], nullptr, 10)) & 0xFF : 0;
  WORD minor = 0;
  if (n > 1) {
    minor = static_cast<WORD>(std::strtol(parts[1], nullptr, 10));
    if (std::strlen(parts[1]) == 1) minor = static_cast<WORD>(minor * 10);
  }
  DWORD build = n > 2 ? static_cast<DWORD>(std::strtol(parts[2], nullptr, 10)) & 0xFFFF : 0;
  // The minor is added in 16 bits, so one above 255 spills into the major byte.
  WORD low = static_cast<WORD>((major << 8) + minor);
  return build * 65536 + low;
}

int clibCompareVersion(DWORD a, DWORD b) {
  int majorA = static_cast<int>((a >> 8) & 0xFF), majorB = static_cast<int>((b >> 8) & 0xFF);
  int minorA = static_cast<int>(a & 0xFF), minorB = static_cast<int>(b & 0xFF);
  if (majorA != majorB) return majorA - majorB;
  if (minorA != minorB) return minorA - minorB;
  return static_cast<int>(a >> 16) - static_cast<int>(b >> 16);
}

BOOL clibTextToBool(LPCSTR lpszText) {
  if (!lpszText) return FALSE;
  return strcasecmp(lpszText, "YES") == 0 || strcasecmp(lpszText, "TRUE") == 0 || std::strcmp(lpszText, "1") == 0;
}

LPSTR clibBoolToText(BOOL bValue, LPSTR o, int n) { return Out(o, n, "%s", bValue ? "YES" : "NO"); }

DWORD clibTextToColor(LPCSTR lpszText) {
  if (!lpszText) return 0;
  const char* p = lpszText;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (strncasecmp(p, "RGB", 3) == 0) {
    int r = 0, g = 0, b = 0;
    if (std::sscanf(p + 3, "(%d,%d,%d)", &r, &g, &b) < 3) return 0;
    return static_cast<DWORD>(r & 0xFF) | static_cast<DWORD>(g & 0xFF) << 8 | static_cast<DWORD>(b & 0xFF) << 16;
  }
  size_t len = std::strlen(p);
  if (len != 6 && len != 8) return 0;
  auto byteAt = [p](size_t i) {
    return static_cast<DWORD>((LooseHexDigit(p[i]) * 16 + LooseHexDigit(p[i + 1])) & 0xFF);
  };
  size_t at = len == 8 ? 2 : 0;
  DWORD color = byteAt(at) | byteAt(at + 2) << 8 | byteAt(at + 4) << 16;
  if (len == 8) color |= byteAt(0) << 24;
  return color;
}

LPSTR clibColorToText(DWORD c, LPSTR o, int n) {
  unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, x = c >> 24;
  if (x == 0) return Out(o, n, "%02X%02X%02X", r, g, b);
  return Out(o, n, "%02X%02X%02X%02X", x, r, g, b);
}

LPSTR clibRectToText(const RECT& rc, LPSTR o, int n) {
  return Out(o, n, "%d,%d,%d,%d", rc.left, rc.right, rc.top, rc.bottom);
}

RECT clibTextToRect(LPCSTR lpszText) {
  RECT rc{};
  if (lpszText) std::sscanf(lpszText, "%d,%d,%d,%d", &rc.left, &rc.right, &rc.top, &rc.bottom);
  return rc;
}

LPSTR clibPointToText(const POINT& pt, LPSTR o, int n) { return Out(o, n, "%d,%d", pt.x, pt.y); }
LPSTR clibSizeToText(const SIZE& sz, LPSTR o, int n) { return Out(o, n, "%d,%d", sz.cx, sz.cy); }

POINT clibTextToPoint(LPCSTR lpszText) {
  POINT pt{};
  if (lpszText) std::sscanf(lpszText, "%d,%d", &pt.x, &pt.y);
  return pt;
}

SIZE clibTextToSize(LPCSTR lpszText) {
  SIZE sz{};
  if (lpszText) std::sscanf(lpszText, "%d,%d", &sz.cx, &sz.cy);
  return sz;
}
