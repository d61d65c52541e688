#include "clib/ClibTextUtil.h"

#include "clib/ClibAscii.h"
#include "clib/ClibBlanks.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibVerify.h"

#include <cstring>

using clib::detail::AsciiLower;
using clib::detail::CopyCut;
using clib::detail::IsBlank;

namespace {

bool EqualNoCase(LPCSTR a, LPCSTR b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  return *a == *b;
}

// The span [*pBegin, *pEnd) without blanks at either end.
void TrimSpan(LPCSTR* pBegin, LPCSTR* pEnd) {
  while (*pBegin < *pEnd && IsBlank(**pBegin)) ++*pBegin;
  while (*pEnd > *pBegin && IsBlank((*pEnd)[-1])) --*pEnd;
}

// Looks the key up in one entry; true with the output set when it matches.
bool ValueOfEntry(LPCSTR entry, LPCSTR lpszKey, char chKeyValueSep, BOOL bTrim, LPSTR lpszOut, int nSize) {
  LPCSTR sep = std::strchr(entry, chKeyValueSep);
  LPCSTR keyBegin = entry;
  LPCSTR keyEnd = sep ? sep : entry + std::strlen(entry);
  TrimSpan(&keyBegin, &keyEnd);
  size_t keyLength = static_cast<size_t>(keyEnd - keyBegin);
  if (keyLength != std::strlen(lpszKey)) return false;
  for (size_t i = 0; i < keyLength; ++i)
    if (AsciiLower(keyBegin[i]) != AsciiLower(lpszKey[i])) return false;
  if (!sep) {
    lpszOut[0] = '\0';
    return true;
  }
  LPCSTR valueBegin = sep + 1;
  LPCSTR valueEnd;
  if (bTrim) {
    valueEnd = valueBegin + std::strlen(valueBegin);
    if (valueEnd - valueBegin > nSize - 1) valueEnd = valueBegin + (nSize - 1);
    TrimSpan(&valueBegin, &valueEnd);
  } else {
    LPCSTR next = std::strchr(valueBegin, chKeyValueSep);
    valueEnd = next ? next : valueBegin + std::strlen(valueBegin);
  }
  CopyCut(std::string_view(valueBegin, static_cast<size_t>(valueEnd - valueBegin)), lpszOut, nSize);
  return true;
}

}  // namespace

LPSTR clibGetField(LPCSTR lpszText, LPSTR lpszOut, int nSize, int n, char chSep) {
  char sep[2] = {chSep, '\0'};
  return clibGetFieldByStr(lpszText, lpszOut, nSize, n, sep);
}

LPSTR clibGetFieldByStr(LPCSTR lpszText, LPSTR lpszOut, int nSize, int n, LPCSTR lpszSep) {
  if (!lpszOut || nSize <= 0) return lpszOut;
  lpszOut[0] = '\0';
  if (!lpszText || n < 1) return lpszOut;
  size_t sepLength = lpszSep ? std::strlen(lpszSep) : 0;
  LPCSTR p = lpszText;
  for (int i = 1; i < n; ++i) {
    LPCSTR hit = sepLength ? std::strstr(p, lpszSep) : nullptr;
    if (!hit) return lpszOut;
    p = hit + sepLength;
  }
  LPCSTR end = sepLength ? std::strstr(p, lpszSep) : nullptr;
  CopyCut(end ? std::string_view(p, static_cast<size_t>(end - p)) : std::string_view(p), lpszOut, nSize);
  return lpszOut;
}

LPSTR clibGetValueByKey(LPCSTR lpszText, LPSTR lpszOut, int nSize, LPCSTR lpszKey, LPCSTR lpszEntrySep,
                        char chKeyValueSep, BOOL bTrim) {
  LPSTR lpszDest = lpszOut;
  CLIBVERIFY(lpszDest != NULL && nSize > 0);
  if (!lpszOut || nSize <= 0) return lpszOut;
  lpszOut[0] = '\0';
  if (!lpszText || !lpszKey) return lpszOut;
  char entry[MAX_PATH];
  for (int n = 1;; ++n) {
    clibGetFieldByStr(lpszText, entry, sizeof(entry), n, lpszEntrySep);
    if (!entry[0]) return lpszOut;
    if (ValueOfEntry(entry, lpszKey, chKeyValueSep, bTrim, lpszOut, nSize)) return lpszOut;
    // A separator-less text has one field only; stop rather than read it again.
    if (!lpszEntrySep || !*lpszEntrySep) return lpszOut;
  }
}

LPSTR clibGetValueByKeyChar(LPCSTR lpszText, LPSTR lpszOut, int nSize, LPCSTR lpszKey, char chEntrySep,
                            char chKeyValueSep) {
  char sep[2] = {chEntrySep, '\0'};
  return clibGetValueByKey(lpszText, lpszOut, nSize, lpszKey, sep, chKeyValueSep, FALSE);
}

int clibFindInList(LPCSTR lpszText, const LPCSTR* ppList, int nCount) {
  if (!lpszText || !ppList) return -1;
  for (int i = 0; i < nCount; ++i)
    if (ppList[i] && EqualNoCase(lpszText, ppList[i])) return i;
  return -1;
}

int clibCountChar(LPCSTR lpszText, char ch) {
  int n = 0;
  for (LPCSTR p = lpszText; p && *p; ++p) n += *p == ch;
  return n;
}

int clibCountText(LPCSTR lpszText, LPCSTR lpszPattern) {
  if (!lpszText || !lpszPattern || !*lpszPattern) return 0;
  size_t length = std::strlen(lpszPattern);
  int n = 0;
  for (LPCSTR p = std::strstr(lpszText, lpszPattern); p; p = std::strstr(p + length, lpszPattern)) ++n;
  return n;
}
