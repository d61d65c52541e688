#pragma once
// Copies of texts into the session's fixed fields: cut to the field (or to a shorter limit),
// always terminated, a null text read as empty.

#include "clib/ClibTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qor::mobile::sessiontext {

template <size_t N>
void CopyCut(char (&field)[N], LPCSTR lpszText, size_t nLimit = N - 1) {
  const size_t nMax = std::min(nLimit, N - 1);
  const size_t nLength = lpszText ? strnlen(lpszText, nMax) : 0;
  if (nLength) memmove(field, lpszText, nLength);
  field[nLength] = 0;
}

}  // namespace qor::mobile::sessiontext
