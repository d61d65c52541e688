#pragma once
// A text copied into a caller's fixed buffer of nSize bytes: cut to fit and always
// terminated; nothing is written without a buffer.

#include <algorithm>
#include <cstring>
#include <string_view>

namespace clib::detail {

inline void CopyCut(std::string_view s, char* out, int nSize) {
  if (!out || nSize <= 0) return;
  size_t n = std::min(s.size(), static_cast<size_t>(nSize - 1));
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace clib::detail
