#pragma once
// Frames and bodies as the tests write them: a little-endian 32-bit number, a text's bytes
// as the readers take them, and the text of a result page.

#include "clib/ClibTypes.h"

#include <span>
#include <string>
#include <vector>

inline std::string TcTestLe32(DWORD v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

inline std::span<const BYTE> TcTestSpan(const std::string& s) {
  return {reinterpret_cast<const BYTE*>(s.data()), s.size()};
}

// A page's head line (code, message, total rows) and its rows, each line ended by CRLF.
inline std::string TcTestPageText(int nCode, const std::string& message, int nTotal,
                                  const std::vector<std::string>& rows) {
  std::string text = std::to_string(nCode) + "|" + message + "|" + std::to_string(nTotal) + "|||\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}
