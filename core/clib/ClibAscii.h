#pragma once
// ASCII case folding for the library's case-blind comparisons: never the locale's, so a
// comparison gives the same answer on every machine and for every byte of a GBK text.

#include <string>
#include <string_view>

namespace clib::detail {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lower-cased copy of the text.
inline std::string AsciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace clib::detail
