#pragma once
// ASCII case folding for the library's case-blind comparisons: never the locale's, so a
// comparison gives the same answer on every machine and for every byte of a GBK text.

namespace clib::detail {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace clib::detail
