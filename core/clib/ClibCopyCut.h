#pragma once
// A text copied into a caller's fixed buffer of nSize bytes: cut to fit and always
// terminated; nothing is written without a buffer. The size may be the caller's int or
// DWORD; a size of zero or less means no room at all.

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace clib::detail {

// Returns the bytes copied, the terminator not counted.
template <typename Size>
size_t CopyCut(std::string_view s, char* out, Size nSize) {
  static_assert(std::is_integral_v<Size>, "a buffer size");
  if (!out || nSize <= 0) return 0;
  size_t n = std::min(s.size(), static_cast<size_t>(nSize) - 1);
  s.copy(out, n);
  out[n] = '\0';
  return n;
}

// A C text; a null one is copied as an empty text.
template <typename Size>
size_t CopyCut(const char* lpszText, char* out, Size nSize) {
  return CopyCut(std::string_view(lpszText ? lpszText : ""), out, nSize);
}

}  // namespace clib::detail
