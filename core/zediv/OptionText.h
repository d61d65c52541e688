#pragma once
// The engine objects' named options (_set and _get with a va_list): matching a name, and
// texts taken from callers and handed back to them. A null name matches nothing; a null
// text reads as an empty one.

#include "clib/ClibTypes.h"
#include "zediv/IObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

namespace qor::zediv::opt {

inline bool Is(LPCSTR a, LPCSTR b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

inline LPCSTR OrEmpty(LPCSTR lpszText) { return lpszText != nullptr ? lpszText : ""; }

// At most nMax bytes of a text, fewer where it ends first.
inline std::string Cut(LPCSTR lpszText, size_t nMax) {
  return lpszText != nullptr ? std::string(lpszText, strnlen(lpszText, nMax)) : std::string();
}

// A text into the caller's buffer (LPSTR, int* size) without a terminating zero; the size
// becomes the count copied.
inline void CopyUnterminated(const std::string& text, va_list args) {
  LPSTR lpBuffer = va_arg(args, LPSTR);
  int* pnLength = va_arg(args, int*);
  if (lpBuffer == nullptr || pnLength == nullptr) return;
  const size_t nCopy = std::min(text.size(), static_cast<size_t>(std::max(*pnLength, 0)));
  std::memcpy(lpBuffer, text.data(), nCopy);
  *pnLength = static_cast<int>(nCopy);
}

// The class name a job reports ("ObjClsName").
inline std::string ClassNameOf(IJob* pJob) {
  char name[64] = {};
  pJob->Get("ObjClsName", name, static_cast<int>(sizeof(name) - 1));
  return name;
}

}  // namespace qor::zediv::opt
