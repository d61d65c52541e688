#include "clib/ClibSafeFormat.h"

#include "clib/ClibCLocale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::CCLocaleScope;

int clibSafeFormatV(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, va_list args) {
  if (nSize < 1 || !lpBuffer) return 0;
  if (!lpszFormat) {
    lpBuffer[0] = '\0';
    return 0;
  }
  CCLocaleScope c;
  int n = std::vsnprintf(lpBuffer, static_cast<size_t>(nSize), lpszFormat, args);
  if (n >= 0 && n != nSize) return n;
  lpBuffer[nSize - 1] = '\0';
  return nSize - 1;
}

int clibSafeFormat(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  int n = clibSafeFormatV(lpBuffer, nSize, lpszFormat, args);
  va_end(args);
  return n;
}

int clibSafeFormatAppend(LPSTR lpBuffer, int nSize, LPCSTR lpszFormat, ...) {
  if (nSize <= 0 || !lpBuffer) return 0;
  int length = static_cast<int>(strnlen(lpBuffer, static_cast<size_t>(nSize)));
  if (length + 1 >= nSize) return 0;
  int room = nSize - length;
  va_list args;
  va_start(args, lpszFormat);
  int n = clibSafeFormatV(lpBuffer + length, room, lpszFormat, args);
  va_end(args);
  return n;
}

namespace {

// The directive was taken apart and checked by the caller, and the argument is read by the
// type its letters name, so handing it to the system formatter is safe.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Writes one conversion other than strings and characters through the system formatter,
// taking its argument by the type the conversion and size letters name.
int FormatOne(char* out, size_t room, const std::string& directive, char conv, const std::string& size, va_list* ap) {
  switch (conv) {
  case 'd':
  case 'i':
    if (size == "ll" || size == "q") return std::snprintf(out, room, directive.c_str(), va_arg(*ap, long long));
    if (size == "l" || size == "z" || size == "j" || size == "t")
      return std::snprintf(out, room, directive.c_str(), va_arg(*ap, long));
    return std::snprintf(out, room, directive.c_str(), va_arg(*ap, int));
  case 'u':
  case 'x':
  case 'X':
  case 'o':
    if (size == "ll" || size == "q")
      return std::snprintf(out, room, directive.c_str(), va_arg(*ap, unsigned long long));
    if (size == "l" || size == "z" || size == "j" || size == "t")
      return std::snprintf(out, room, directive.c_str(), va_arg(*ap, unsigned long));
    return std::snprintf(out, room, directive.c_str(), va_arg(*ap, unsigned int));
  case 'p': return std::snprintf(out, room, directive.c_str(), va_arg(*ap, void*));
  case 'e':
  case 'E':
  case 'f':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    if (size == "L") return std::snprintf(out, room, directive.c_str(), va_arg(*ap, long double));
    return std::snprintf(out, room, directive.c_str(), va_arg(*ap, double));
  default: return -1;
  }
}
#pragma GCC diagnostic pop

}  // namespace

int clibFormatV(LPSTR* ppOutput, int nLimit, LPCSTR lpszFormat, va_list args) {
  if (!ppOutput || !*ppOutput || nLimit <= 0) return -1;
  char* out = *ppOutput;
  int count = 0;
  auto fail = [&]() {
    out[count < nLimit ? count : nLimit - 1] = '\0';
    *ppOutput = out + (count < nLimit ? count : nLimit - 1);
    return -1;
  };
  auto put = [&](char ch) {
    if (count + 1 >= nLimit) return false;
    out[count++] = ch;
    return true;
  };
  if (!lpszFormat) lpszFormat = "";
  CCLocaleScope c;
  va_list ap;
  va_copy(ap, args);
  for (const char* p = lpszFormat; *p; ++p) {
    if (*p != '%') {
      if (!put(*p)) return va_end(ap), fail();
      continue;
    }
    if (p[1] == '%') {
      if (!put('%')) return va_end(ap), fail();
      ++p;
      continue;
    }
    std::string directive = "%";
    bool left = false, zero = false;
    const char* q = p + 1;
    while (*q && std::strchr("-0+# ", *q)) {
      left |= *q == '-';
      zero |= *q == '0';
      directive += *q++;
    }
    int width = 0;
    if (*q == '*') {
      width = va_arg(ap, int);
      directive += std::to_string(width);
      ++q;
    } else {
      for (; *q >= '0' && *q <= '9'; ++q) {
        width = width * 10 + (*q - '0');
        directive += *q;
      }
    }
    if (*q == '.') {
      directive += *q++;
      if (*q == '*') {
        directive += std::to_string(va_arg(ap, int));
        ++q;
      } else {
        for (; *q >= '0' && *q <= '9'; ++q) directive += *q;
      }
    }
    std::string size;
    while (*q && std::strchr("FNhlLqzjt", *q)) {
      if (*q != 'F' && *q != 'N') size += *q;
      ++q;
    }
    char conv = *q;
    if (!conv) break;  // a format that ends inside a conversion
    p = q;
    if (conv == 'c' || conv == 'C') {
      if (!put(static_cast<char>(va_arg(ap, int)))) return va_end(ap), fail();
      continue;
    }
    if (conv == 's' || conv == 'S') {
      const char* s = va_arg(ap, const char*);
      if (!s) s = "<null>";
      int len = static_cast<int>(std::strlen(s));
      int pad = width > len ? width - len : 0;
      if (!left)
        for (int i = 0; i < pad; ++i)
          if (!put(zero ? '0' : ' ')) return va_end(ap), fail();
      for (int i = 0; i < len; ++i)
        if (!put(s[i])) return va_end(ap), fail();
      if (left)
        for (int i = 0; i < pad; ++i)
          if (!put(' ')) return va_end(ap), fail();
      continue;
    }
    if (conv == 'n') {  // the count of the whole output so far, not of one piece
      if (size == "ll" || size == "q") {
        if (auto* pn = va_arg(ap, long long*)) *pn = count;
      } else if (size == "l" || size == "z" || size == "j" || size == "t") {
        if (auto* pn = va_arg(ap, long*)) *pn = count;
      } else if (size == "hh") {
        if (auto* pn = va_arg(ap, signed char*)) *pn = static_cast<signed char>(count);
      } else if (size == "h") {
        if (auto* pn = va_arg(ap, short*)) *pn = static_cast<short>(count);
      } else if (auto* pn = va_arg(ap, int*)) {
        *pn = count;
      }
      continue;
    }
    directive += size;
    directive += conv;
    size_t room = static_cast<size_t>(nLimit - count);
    int n = FormatOne(out + count, room, directive, conv, size, &ap);
    if (n < 0 || count + n + 1 > nLimit) return va_end(ap), fail();
    count += n;
  }
  va_end(ap);
  out[count] = '\0';
  *ppOutput = out + count;
  return count;
}

int clibVsnprintf(LPSTR lpBuffer, int nLimit, LPCSTR lpszFormat, va_list args) {
  LPSTR out = lpBuffer;
  return clibFormatV(&out, nLimit, lpszFormat, args);
}

int clibSnprintf(LPSTR lpBuffer, int nLimit, LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  int n = clibVsnprintf(lpBuffer, nLimit, lpszFormat, args);
  va_end(args);
  return n;
}

int clibVsprintf(LPSTR lpBuffer, LPCSTR lpszFormat, va_list args) {
  return clibVsnprintf(lpBuffer, 0x7FFFFFFF, lpszFormat, args);
}

int clibSprintf(LPSTR lpBuffer, LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  int n = clibVsprintf(lpBuffer, lpszFormat, args);
  va_end(args);
  return n;
}

int clibVprintf(LPCSTR lpszFormat, va_list args) {
  CCLocaleScope c;
  if (!lpszFormat) return 0;  // nothing to print, as for an empty format
  return std::vprintf(lpszFormat, args);
}

int clibPrintf(LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  int n = clibVprintf(lpszFormat, args);
  va_end(args);
  return n;
}

// ---- Sorting ----------------------------------------------------------------------------

namespace {

template <typename V, typename K>
struct Pair {
  V value;
  K key;
};

template <typename V, typename K, typename Order>
void SortByKey(V* pValues, const K* pKeys, int nCount, BOOL bAscending) {
  if (nCount <= 0 || !pValues || !pKeys) return;
  using P = Pair<V, K>;
  std::vector<P> pairs(static_cast<size_t>(nCount));
  for (int i = 0; i < nCount; ++i) pairs[static_cast<size_t>(i)] = {pValues[i], pKeys[i]};
  auto up = [](const void* a, const void* b) {
    Order ka = static_cast<Order>(static_cast<const P*>(a)->key);
    Order kb = static_cast<Order>(static_cast<const P*>(b)->key);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
  };
  auto down = [](const void* a, const void* b) {
    Order ka = static_cast<Order>(static_cast<const P*>(a)->key);
    Order kb = static_cast<Order>(static_cast<const P*>(b)->key);
    return ka > kb ? -1 : (ka < kb ? 1 : 0);
  };
  std::qsort(pairs.data(), pairs.size(), sizeof(P), bAscending ? +up : +down);
  for (int i = 0; i < nCount; ++i) pValues[i] = pairs[static_cast<size_t>(i)].value;
}

}  // namespace

void clibSortIntsByKey(int* pValues, const int* pKeys, int nCount, BOOL bAscending) {
  SortByKey<int, int, DWORD>(pValues, pKeys, nCount, bAscending);
}
void clibSortIntsByKey64(int* pValues, const INT64* pKeys, int nCount, BOOL bAscending) {
  SortByKey<int, INT64, INT64>(pValues, pKeys, nCount, bAscending);
}
void clibSortPtrsByKey(LPVOID* pValues, const int* pKeys, int nCount, BOOL bAscending) {
  SortByKey<LPVOID, int, DWORD>(pValues, pKeys, nCount, bAscending);
}
void clibSortPtrsByKey64(LPVOID* pValues, const INT64* pKeys, int nCount, BOOL bAscending) {
  SortByKey<LPVOID, INT64, INT64>(pValues, pKeys, nCount, bAscending);
}

// ---- Numbers ----------------------------------------------------------------------------

namespace {
double Scale(int nDecimals) { return std::pow(10.0, nDecimals); }
}  // namespace

double clibRoundHalfUp(int d, double x) { return std::floor(x * Scale(d) + 0.5) / Scale(d); }
double clibRoundDecimals(int d, double x) { return std::trunc(x * Scale(d) + 0.5) / Scale(d); }
double clibFloorDecimals(int d, double x) { return std::floor(x * Scale(d)) / Scale(d); }
double clibCeilDecimals(int d, double x) { return std::ceil(x * Scale(d)) / Scale(d); }

double clibAdjustByRatio(int d, double x, double r) {
  double s = r > 0.00001 ? 1.0 : -1.0;
  double t = std::trunc(x * std::fabs(r) * s * Scale(d) + 0.5);
  return x + t / Scale(d);
}

int clibGcd(int a, int b) {
  if (a < 2 || b < 2) return 1;
  while (b) {
    int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

int clibLcm(int a, int b) {
  return static_cast<int>(static_cast<DWORD>(a) * static_cast<DWORD>(b) / static_cast<DWORD>(clibGcd(a, b)));
}

int clibGcdArray(const int* pValues, int nCount) {
  if (nCount <= 0 || !pValues) return 1;
  int g = pValues[0];
  for (int i = 1; i < nCount; ++i) {
    if (g < 2 || pValues[i] < 2) return 1;
    g = clibGcd(g, pValues[i]);
  }
  return g;
}

int clibLcmArray(const int* pValues, int nCount) {
  if (nCount <= 0 || !pValues) return 1;
  int l = pValues[0];
  for (int i = 1; i < nCount; ++i) l = clibLcm(l, pValues[i]);
  return l;
}
