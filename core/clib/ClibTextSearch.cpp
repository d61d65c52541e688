#include "clib/ClibTextUtil.h"

#include "clib/ClibAscii.h"

#include <cstring>

using clib::detail::AsciiLower;

namespace {

template <typename Equal>
const void* MemFind(const void* lpData, int nLength, LPCSTR lpszText, Equal equal) {
  if (!lpData) return nullptr;
  if (!lpszText || !*lpszText) return lpData;
  const auto* data = static_cast<const char*>(lpData);
  int n = static_cast<int>(std::strlen(lpszText));
  for (int i = 0; i + n <= nLength; ++i) {
    int k = 0;
    while (k < n && equal(data[i + k], lpszText[k])) ++k;
    if (k == n) return data + i;
  }
  return nullptr;
}

bool StartValid(LPCSTR lpszText, int nStart) {
  return lpszText && nStart >= 0 && static_cast<size_t>(nStart) <= std::strlen(lpszText);
}

}  // namespace

const void* clibMemFind(const void* lpData, int nLength, LPCSTR lpszText) {
  return MemFind(lpData, nLength, lpszText, [](char a, char b) { return a == b; });
}

const void* clibMemFindNoCase(const void* lpData, int nLength, LPCSTR lpszText) {
  return MemFind(lpData, nLength, lpszText, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

const void* clibMemChr(const void* lpData, int nLength, char ch) {
  if (!lpData || nLength <= 0) return nullptr;
  return std::memchr(lpData, ch, static_cast<size_t>(nLength));
}

int clibFindFrom(LPCSTR lpszText, LPCSTR lpszPattern, int nStart) {
  if (!StartValid(lpszText, nStart)) return -1;
  LPCSTR p = std::strstr(lpszText + nStart, lpszPattern ? lpszPattern : "");
  return p ? static_cast<int>(p - lpszText) : -1;
}

int clibFindCharFrom(LPCSTR lpszText, char ch, int nStart) {
  if (!StartValid(lpszText, nStart)) return -1;
  LPCSTR p = std::strchr(lpszText + nStart, ch);
  return p ? static_cast<int>(p - lpszText) : -1;
}

int clibFindOneOfFrom(LPCSTR lpszText, LPCSTR lpszSet, int nStart) {
  if (!StartValid(lpszText, nStart)) return -1;
  LPCSTR p = std::strpbrk(lpszText + nStart, lpszSet ? lpszSet : "");
  return p ? static_cast<int>(p - lpszText) : -1;
}

int clibFindLast(LPCSTR lpszText, LPCSTR lpszPattern) {
  if (!lpszText) return -1;
  int length = static_cast<int>(std::strlen(lpszText));
  int n = lpszPattern ? static_cast<int>(std::strlen(lpszPattern)) : 0;
  if (n == 0) return length;
  for (int i = length - n; i >= 0; --i)
    if (std::memcmp(lpszText + i, lpszPattern, static_cast<size_t>(n)) == 0) return i;
  return -1;
}

int clibReverseFindChar(LPCSTR lpszText, char ch) {
  if (!lpszText) return -1;
  LPCSTR p = std::strrchr(lpszText, ch);
  return p ? static_cast<int>(p - lpszText) : -1;
}

BOOL clibWildcardMatch(LPCSTR lpszText, LPCSTR lpszPattern) {
  if (!lpszPattern) return TRUE;
  if (!lpszText) lpszText = "";
  LPCSTR t = lpszText;
  LPCSTR p = lpszPattern;
  LPCSTR star = nullptr;
  LPCSTR starText = nullptr;
  while (*t) {
    if (*p == '?' || (*p != '*' && *p == *t)) {
      ++t;
      ++p;
    } else if (*p == '*') {
      star = p++;
      starText = t;
    } else if (star) {
      // Let the last "*" take one more character and try again behind it.
      p = star + 1;
      t = ++starText;
    } else {
      return FALSE;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0' ? TRUE : FALSE;
}
