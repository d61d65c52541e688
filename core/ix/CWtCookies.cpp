/*
 * Appends numbered pairs to one fixed text: id 5 with "ab", then id 7 with "x", gives "5=ab&7=x".
 */
#include "ix/CWtCookies.h"

#include <cstdio>

bool CWtCookies::AddCookie(WORD wID, LPCSTR lpszValue) {
  if (m_dwLength > kTextSize - 2) return false;
  if (!lpszValue) lpszValue = "";
  const DWORD room = kTextSize - m_dwLength;
  char* out = m_szText + m_dwLength;
  const char saved = *out;
  const int n = m_dwLength == 0 ? std::snprintf(out, room, "%u=%s", static_cast<unsigned>(wID), lpszValue)
                                : std::snprintf(out, room, "&%u=%s", static_cast<unsigned>(wID), lpszValue);
  // snprintf returns the length it wanted, NUL excluded, so a result that needs more than the room
  // means a cut pair.
  if (n < 0 || static_cast<DWORD>(n) + 1 > room) {
    *out = saved;  // the cut pair is dropped: the text ends where it ended
    return false;
  }
  m_dwLength += static_cast<DWORD>(n);
  return true;
}
