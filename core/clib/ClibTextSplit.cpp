#include "clib/ClibTextUtil.h"

#include "clib/ClibBlanks.h"

#include <cstring>

using clib::detail::IsBlank;

namespace {

// Leading blanks by moving the rest forward, trailing blanks by NUL down to the second byte.
void TrimBlanksInPlace(LPSTR p) {
  size_t skip = 0;
  while (IsBlank(p[skip])) ++skip;
  if (skip) std::memmove(p, p + skip, std::strlen(p + skip) + 1);
  size_t n = std::strlen(p);
  while (n > 1 && IsBlank(p[n - 1])) p[--n] = '\0';
}

// Finds the "]" that closes the "[" at p; null when the text ends first.
LPSTR MatchingBracket(LPSTR p) {
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']' && --depth == 0) return p;
  }
  return nullptr;
}

// The shared walk of the splitters; sepLength 0 with chSep splits at one character.
int SplitIntoSlots(LPSTR lpszText, char chSep, LPCSTR lpszSep, BOOL bBracket, BOOL bStrict, LPSTR* ppSlots,
                   int nSlots) {
  if (!lpszText || !ppSlots) return -1;
  size_t sepLength = lpszSep ? std::strlen(lpszSep) : 0;
  int count = 0;
  LPSTR start = lpszText;
  for (LPSTR p = lpszText;;) {
    if (bBracket && *p == '[') {
      LPSTR close = MatchingBracket(p);
      if (!close) return -1;
      *p = ' ';
      *close = ' ';
      p = close + 1;
      continue;
    }
    bool atEnd = *p == '\0';
    bool atSep = !atEnd && (lpszSep ? std::strncmp(p, lpszSep, sepLength) == 0 : *p == chSep);
    if (!atEnd && !atSep) {
      ++p;
      continue;
    }
    if (count >= nSlots) {
      if (bStrict) return -1;
      break;
    }
    ppSlots[count++] = start;
    if (atEnd) break;
    *p = '\0';
    p += lpszSep ? sepLength : 1;
    start = p;
  }
  for (int i = 0; i < count; ++i) TrimBlanksInPlace(ppSlots[i]);
  return count;
}

}  // namespace

int clibSplitString(LPSTR lpszText, char chSep, BOOL bBracket, LPSTR* ppSlots, int nSlots) {
  return SplitIntoSlots(lpszText, chSep, nullptr, bBracket, TRUE, ppSlots, nSlots);
}

int clibSplitStringEx(LPSTR lpszText, LPCSTR lpszSep, BOOL bBracket, BOOL bStrict, LPSTR* ppSlots, int nSlots) {
  if (!lpszSep || !*lpszSep) return 0;
  return SplitIntoSlots(lpszText, '\0', lpszSep, bBracket, bStrict, ppSlots, nSlots);
}

int clibSplitStringByStr(LPSTR lpszText, LPCSTR lpszSep, BOOL bBracket, LPSTR* ppSlots, int nSlots) {
  return clibSplitStringEx(lpszText, lpszSep, bBracket, TRUE, ppSlots, nSlots);
}

int clibSplitKeyValues(LPSTR lpszText, int nSlots, LPSTR* ppKeys, LPSTR* ppValues, LPCSTR lpszEntrySep,
                       LPCSTR lpszKeyValueSep) {
  if (!ppKeys || !ppValues) return -1;
  int count = clibSplitStringByStr(lpszText, lpszEntrySep, FALSE, ppKeys, nSlots);
  size_t sepLength = lpszKeyValueSep ? std::strlen(lpszKeyValueSep) : 0;
  for (int i = 0; i < count; ++i) {
    LPSTR entry = ppKeys[i];
    LPSTR sep = sepLength ? std::strstr(entry, lpszKeyValueSep) : nullptr;
    if (sep) {
      *sep = '\0';
      ppValues[i] = sep + sepLength;
    } else {
      ppValues[i] = entry + std::strlen(entry);  // an empty value
    }
    TrimBlanksInPlace(ppKeys[i]);
    TrimBlanksInPlace(ppValues[i]);
  }
  return count;
}

int clibSplitExact(LPSTR lpszText, LPCSTR lpszPattern, int n, LPSTR* ppSlots) {
  if (!lpszText || !ppSlots || n <= 0 || !lpszPattern || !*lpszPattern) return -1;
  size_t patternLength = std::strlen(lpszPattern);
  ppSlots[0] = lpszText;
  LPSTR p = lpszText;
  for (int i = 1; i < n; ++i) {
    LPSTR hit = std::strstr(p, lpszPattern);
    if (!hit) return -1;
    *hit = '\0';
    p = hit + patternLength;
    ppSlots[i] = p;
  }
  return n;
}

int clibSplitNamedBlocks(LPSTR lpszText, int nLength, LPSTR* ppNames, LPSTR* ppValues, int nSlots) {
  if (!lpszText || nLength <= 0 || !ppNames || !ppValues) return 0;
  int count = 0;
  int from = 0;
  int valueStart = 0;
  while (count < nSlots) {
    int colon = -1;
    for (int i = from; i + 2 < nLength; ++i) {
      if (lpszText[i] == ':' && lpszText[i + 1] == '\r' && lpszText[i + 2] == '\n') {
        colon = i;
        break;
      }
    }
    if (colon < 0) break;
    int lineStart = colon;
    while (lineStart > valueStart && lpszText[lineStart - 1] != '\n') --lineStart;
    if (lineStart > 0 && lpszText[lineStart - 1] == '\n') {
      lpszText[lineStart - 1] = '\0';
      // A name line right after the previous header: that block's value is empty.
      if (count > 0 && lineStart == valueStart) ppValues[count - 1] = lpszText + lineStart - 1;
    }
    lpszText[colon] = '\0';
    ppNames[count] = lpszText + lineStart;
    ppValues[count] = lpszText + colon + 3;
    ++count;
    from = colon + 3;
    valueStart = from;
  }
  return count;
}

BOOL clibNextToken(LPCSTR* ppCursor, int* pnRemaining, char chSep, LPCSTR* ppToken, int* pnToken) {
  if (!ppCursor || !pnRemaining || !ppToken || !pnToken) return FALSE;
  if (!*ppCursor || *pnRemaining <= 0) return FALSE;
  LPCSTR p = *ppCursor;
  int remaining = *pnRemaining;
  const void* hit = std::memchr(p, chSep, static_cast<size_t>(remaining));
  int length;
  if (hit) {
    length = static_cast<int>(static_cast<LPCSTR>(hit) - p);
    *pnRemaining = remaining - length - 1;
    *ppCursor = *pnRemaining > 0 ? p + length + 1 : nullptr;
  } else {
    length = remaining;
    *pnRemaining = 0;
    *ppCursor = nullptr;
  }
  *ppToken = length > 0 ? p : nullptr;
  *pnToken = length;
  return TRUE;
}
