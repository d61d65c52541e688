/*
 * Forwards the variable-argument option calls to the virtual va_list methods and copies option
 * texts into caller buffers.
 */
#include "zediv/IObject.h"

#include <cstring>

namespace qor {

void CopyOptionText(LPCSTR lpszText, LPSTR lpBuffer, int nSize) {
  if (lpBuffer == nullptr || nSize <= 0) return;
  const char* pszText = lpszText != nullptr ? lpszText : "";
  // Stopping at nSize - 1 leaves room for the zero: "abcdef" with nSize 4 becomes "abc".
  const size_t nCopy = strnlen(pszText, static_cast<size_t>(nSize - 1));
  std::memcpy(lpBuffer, pszText, nCopy);
  lpBuffer[nCopy] = '\0';
}

int IObject::Set(LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const int nResult = _set(lpszName, args);
  va_end(args);
  return nResult;
}

int IObject::Get(LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const int nResult = _get(lpszName, args);
  va_end(args);
  return nResult;
}

}  // namespace qor
