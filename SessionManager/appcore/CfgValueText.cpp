#include "appcore/CfgValueText.h"

#include "clib/ClibCLocale.h"
#include "clib/ClibSafeFormat.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

LPSTR CfgCopyText(LPCSTR lpszText, LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize <= 0) return lpszBuffer;
  const size_t nText = lpszText ? strlen(lpszText) : 0;
  const size_t nCopy = nText < static_cast<size_t>(nSize - 1) ? nText : static_cast<size_t>(nSize - 1);
  if (nCopy > 0) memmove(lpszBuffer, lpszText, nCopy);
  lpszBuffer[nCopy] = 0;
  return lpszBuffer;
}

std::string CfgVisibleText(const std::string& text) {
  return text == "null" || text == "<null>" ? std::string() : text;
}

int CfgLeadingInt(LPCSTR lpszText) {
  if (!lpszText) return 0;
  errno = 0;
  const long long nValue = strtoll(lpszText, nullptr, 10);
  if (nValue > INT_MAX) return INT_MAX;
  if (nValue < INT_MIN) return INT_MIN;
  return static_cast<int>(nValue);
}

float CfgLeadingFloat(LPCSTR lpszText) {
  if (!lpszText) return 0.0f;
  clib::detail::CCLocaleScope cLocale;
  return static_cast<float>(strtod(lpszText, nullptr));
}

std::string CfgIntText(int nValue) {
  char sz[32];
  clibSafeFormat(sz, sizeof sz, "%d", nValue);
  return sz;
}

std::string CfgFloatText(float fValue) {
  char sz[64];
  clibSafeFormat(sz, sizeof sz, "%f", static_cast<double>(fValue));
  return sz;
}
