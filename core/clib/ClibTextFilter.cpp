#include "clib/ClibTextUtil.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibCompat.h"
#include "clib/ClibVerify.h"

#include <cstdlib>
#include <cstring>

using clib::detail::IsBlank;

namespace {

template <typename Keep>
LPSTR Filter(LPSTR lpszText, Keep keep) {
  if (!lpszText) return lpszText;
  LPSTR out = lpszText;
  for (LPSTR p = lpszText; *p; ++p)
    if (keep(static_cast<unsigned char>(*p))) *out++ = *p;
  *out = '\0';
  return lpszText;
}

template <typename IsLead, typename IsTrail>
LPSTR Trim(LPSTR lpszText, IsLead isLead, IsTrail isTrail) {
  if (!lpszText) return lpszText;
  size_t skip = 0;
  while (lpszText[skip] && isLead(lpszText[skip])) ++skip;
  if (skip) std::memmove(lpszText, lpszText + skip, std::strlen(lpszText + skip) + 1);
  size_t n = std::strlen(lpszText);
  while (n > 0 && isTrail(lpszText[n - 1])) lpszText[--n] = '\0';
  return lpszText;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' '; }
}  // namespace

LPSTR clibTrimSpaces(LPSTR lpszText) { return Trim(lpszText, IsSpace, IsSpace); }
LPSTR clibTrimBlank(LPSTR lpszText) { return clibTrimSpaces(lpszText); }
LPSTR clibTrimZeros(LPSTR lpszText) {
  return Trim(
      lpszText, [](char c) { return IsBlank(c) || c == '0'; }, IsBlank);
}
LPSTR clibRemoveSpaces(LPSTR lpszText) {
  return Filter(lpszText, [](unsigned char c) { return c != ' '; });
}
LPSTR clibRemoveBlanks(LPSTR lpszText) {
  return Filter(lpszText, [](unsigned char c) { return c != ' ' && c != '\t'; });
}
LPSTR clibRemoveChars(LPSTR lpszText, LPCSTR lpszSet) {
  if (!lpszSet || !*lpszSet) return lpszText;
  return Filter(lpszText, [lpszSet](unsigned char c) { return std::strchr(lpszSet, static_cast<char>(c)) == nullptr; });
}
LPSTR clibKeepAlnum(LPSTR lpszText) {
  return Filter(lpszText, [](unsigned char c) { return IsDigit(c) || IsLetter(c); });
}
LPSTR clibKeepPrintable(LPSTR lpszText) {
  return Filter(lpszText, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}
LPSTR clibMakeLower(LPSTR lpszText) { return CharLower(lpszText); }
LPSTR clibMakeUpper(LPSTR lpszText) { return CharUpper(lpszText); }
LPSTR clibToUpper(LPSTR lpszText) {
  if (!lpszText) return lpszText;
  CharUpper(lpszText);
  return lpszText + std::strlen(lpszText);
}

LPSTR clibReplaceChar(LPSTR lpszText, char chOld, char chNew) {
  for (LPSTR p = lpszText; p && *p; ++p)
    if (*p == chOld) *p = chNew;
  return lpszText;
}

LPSTR clibReplaceCharN(LPSTR lpBuffer, int nLength, char chOld, char chNew) {
  for (int i = 0; lpBuffer && i < nLength; ++i)
    if (lpBuffer[i] == chOld) lpBuffer[i] = chNew;
  return lpBuffer;
}

LPSTR clibRemoveLinesStartingWith(LPSTR lpszText, LPCSTR lpszPattern) {
  if (!lpszText || !lpszPattern || !*lpszPattern) return lpszText;
  size_t patternLength = std::strlen(lpszPattern);
  LPSTR out = lpszText;
  LPSTR line = lpszText;
  while (*line) {
    LPSTR crlf = std::strstr(line, "\r\n");
    LPSTR next = crlf ? crlf + 2 : line + std::strlen(line);
    if (std::strncmp(line, lpszPattern, patternLength) != 0) {
      size_t n = static_cast<size_t>(next - line);
      std::memmove(out, line, n);
      out += n;
    }
    line = next;
  }
  *out = '\0';
  return lpszText;
}

LPSTR clibLfToCrLf(LPSTR lpBuffer, int nSize) {
  if (!lpBuffer || nSize <= 0) return lpBuffer;
  size_t length = strnlen(lpBuffer, static_cast<size_t>(nSize));
  if (length >= static_cast<size_t>(nSize)) return lpBuffer;
  size_t bare = 0;
  for (size_t i = 0; i < length; ++i)
    if (lpBuffer[i] == '\n' && (i == 0 || lpBuffer[i - 1] != '\r')) ++bare;
  if (bare == 0 || length + bare + 1 > static_cast<size_t>(nSize)) return lpBuffer;
  size_t out = length + bare;
  lpBuffer[out] = '\0';
  for (size_t i = length; i-- > 0;) {
    lpBuffer[--out] = lpBuffer[i];
    if (lpBuffer[i] == '\n' && (i == 0 || lpBuffer[i - 1] != '\r')) lpBuffer[--out] = '\r';
  }
  return lpBuffer;
}

LPSTR clibPadLeftZeros(LPSTR lpszOut, LPCSTR lpszText, int nWidth) {
  if (!lpszOut || nWidth <= 0) return lpszOut;
  size_t width = static_cast<size_t>(nWidth - 1);
  size_t n = lpszText ? std::strlen(lpszText) : 0;
  if (n >= width) {
    std::memmove(lpszOut, lpszText, width);
  } else {
    std::memmove(lpszOut + (width - n), lpszText, n);
    std::memset(lpszOut, '0', width - n);
  }
  lpszOut[width] = '\0';
  return lpszOut;
}

LPSTR clibNormalizePath(LPSTR lpszText, int nLength) {
  if (!lpszText) return lpszText;
  Trim(lpszText, IsBlank, IsBlank);
  size_t length = std::strlen(lpszText);
  for (size_t i = 0; i < length && static_cast<int>(i) < nLength; ++i)
    if (lpszText[i] == '\\') lpszText[i] = '/';
  auto isSep = [](char c) { return c == '/' || c == ':'; };
  LPSTR out = lpszText;
  size_t i = 0;
  if (std::strncmp(lpszText, "//", 2) == 0) {  // a network path keeps its two slashes
    out += 2;
    i = 2;
  }
  for (; i < length; ++i) {
    char c = lpszText[i];
    if (IsBlank(c)) {
      // Blanks next to a separator go.
      size_t j = i;
      while (j < length && IsBlank(lpszText[j])) ++j;
      bool beforeSep = j < length && isSep(lpszText[j]);
      bool afterSep = out > lpszText && isSep(out[-1]);
      if (beforeSep || afterSep) {
        i = j - 1;
        continue;
      }
    }
    if (isSep(c) && out > lpszText && out[-1] == c) continue;  // runs collapse to one
    *out++ = c;
  }
  *out = '\0';
  return lpszText;
}

LPSTR clibMidCopy(LPCSTR lpszText, int nStart, int nCount, LPSTR lpszOut) {
  if (!lpszOut) return lpszOut;
  if (!lpszText) {
    lpszOut[0] = '\0';
    return lpszOut;
  }
  int length = static_cast<int>(std::strlen(lpszText));
  if (nStart < 0) nStart = 0;
  if (nStart >= length) {
    lpszOut[0] = '\0';
    return lpszOut;
  }
  int rest = length - nStart;
  if (nCount < 0 || nCount > rest) nCount = rest;
  std::memmove(lpszOut, lpszText + nStart, static_cast<size_t>(nCount));
  lpszOut[nCount] = '\0';
  return lpszOut;
}

LPSTR clibLeftCopy(LPCSTR lpszText, int nCount, LPSTR lpszOut) { return clibMidCopy(lpszText, 0, nCount, lpszOut); }

LPSTR clibRightCopy(LPCSTR lpszText, int nCount, LPSTR lpszOut) {
  int length = lpszText ? static_cast<int>(std::strlen(lpszText)) : 0;
  if (nCount < 0 || nCount > length) nCount = length;
  return clibMidCopy(lpszText, length - nCount, nCount, lpszOut);
}

LPSTR clibMidInPlace(LPSTR lpszText, int nStart, int nCount) { return clibMidCopy(lpszText, nStart, nCount, lpszText); }
LPSTR clibLeftInPlace(LPSTR lpszText, int nCount) { return clibLeftCopy(lpszText, nCount, lpszText); }
LPSTR clibRightInPlace(LPSTR lpszText, int nCount) { return clibRightCopy(lpszText, nCount, lpszText); }

BOOL clibIsDigits(LPCSTR lpszText) {
  for (LPCSTR p = lpszText; p && *p; ++p)
    if (!IsDigit(static_cast<unsigned char>(*p))) return FALSE;
  return TRUE;
}

BOOL clibCheckTextChars(LPCSTR lpszText, int nKind) {
  if (!lpszText || nKind <= 0 || nKind > 6) return TRUE;
  int dots = 0;
  for (LPCSTR p = lpszText; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    bool ok;
    switch (nKind) {
    case 1: ok = IsDigit(c); break;
    case 2: ok = IsLetter(c); break;
    case 3: ok = IsDigit(c) || IsLetter(c); break;
    case 4: ok = IsDigit(c) || (c == '.' && ++dots <= 1); break;
    case 5: ok = IsDigit(c) || IsLetter(c) || c == '.' || c == '@'; break;
    default: ok = IsDigit(c) || (c == '.' && ++dots <= 3); break;
    }
    if (!ok) return FALSE;
  }
  return TRUE;
}

LPSTR clibReplaceAlloc(LPCSTR lpszText, LPCSTR lpszOld, LPCSTR lpszNew) {
  if (!lpszText) lpszText = "";
  if (!lpszNew) lpszNew = "";
  size_t length = std::strlen(lpszText);
  size_t oldLength = lpszOld ? std::strlen(lpszOld) : 0;
  if (length == 0 || length < oldLength || oldLength == 0 || std::strcmp(lpszOld, lpszNew) == 0) {
    LPSTR copy = static_cast<LPSTR>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, lpszText, length + 1);
    return copy;
  }
  size_t newLength = std::strlen(lpszNew);
  size_t step = 10 * newLength + 1;
  size_t capacity = length + step;
  LPSTR lpszTempBuffer = static_cast<LPSTR>(std::malloc(capacity));
  CLIBVERIFY(lpszTempBuffer != NULL);
  if (!lpszTempBuffer) return nullptr;
  std::memcpy(lpszTempBuffer, lpszText, length + 1);
  size_t used = length;
  for (size_t at = 0;;) {
    LPSTR hit = std::strstr(lpszTempBuffer + at, lpszOld);
    if (!hit) break;
    size_t pos = static_cast<size_t>(hit - lpszTempBuffer);
    size_t grown = used - oldLength + newLength;
    while (grown + 1 > capacity) {
      capacity += step;
      LPSTR bigger = static_cast<LPSTR>(std::realloc(lpszTempBuffer, capacity));
      CLIBVERIFY(bigger != NULL);
      if (!bigger) {
        std::free(lpszTempBuffer);
        return nullptr;
      }
      lpszTempBuffer = bigger;
    }
    std::memmove(lpszTempBuffer + pos + newLength, lpszTempBuffer + pos + oldLength, used - pos - oldLength + 1);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): fills the gap; the terminator moved with the tail
    std::memcpy(lpszTempBuffer + pos, lpszNew, newLength);
    used = grown;
    at = pos + newLength;
  }
  return lpszTempBuffer;
}

void clibAddToPath(LPCSTR) {}
