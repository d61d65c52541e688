#pragma once
// Texts for the fixed buffers of the TC records and callers: cut to fit and always
// terminated, nothing written without a buffer, a null text copied as an empty one.

#include "clib/ClibAddress.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibTypes.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace tctext {

inline void CopyCut(char* out, size_t nSize, std::string_view text) {
  clib::detail::CopyCut(text, out, static_cast<int>(std::min<size_t>(nSize, INT_MAX)));
}

inline void CopyCut(char* out, size_t nSize, LPCSTR lpszText) {
  CopyCut(out, nSize, std::string_view(lpszText != nullptr ? lpszText : ""));
}

template <size_t N>
void CopyCut(char (&out)[N], LPCSTR lpszText) {
  CopyCut(out, N, lpszText);
}

// The whole text, bytes after a zero byte included.
template <size_t N>
void CopyCut(char (&out)[N], const std::string& text) {
  CopyCut(out, N, std::string_view(text));
}

// An address as the records and documents write it.
inline std::string IpText(const CLIB_IP& ip) {
  char szText[64] = {};
  clibIPToText(ip, szText, sizeof(szText));
  return szText;
}

}  // namespace tctext
