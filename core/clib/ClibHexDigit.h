#pragma once
// Hexadecimal digits of either case, as the library's text parsers read them.

namespace clib::detail {

// The digit's value, -1 for any other character.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace clib::detail
