#include "clib/ClibCompat.h"

namespace {

// Applies fn to every single-byte character, stepping over both bytes of a GBK character
// so that a trail byte in 0x40-0x7E is never taken for an ASCII letter.
template <typename Fn>
LPSTR MapSingleBytes(LPSTR lpsz, Fn fn) {
  if (!lpsz) return lpsz;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(lpsz); *p;) {
    if (clibIsLeadByte(*p) && p[1]) {
      p += 2;
      continue;
    }
    *p = fn(*p);
    ++p;
  }
  return lpsz;
}

}  // namespace

LPSTR CharUpper(LPSTR lpsz) {
  return MapSingleBytes(
      lpsz, [](unsigned char c) { return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
}

LPSTR CharLower(LPSTR lpsz) {
  return MapSingleBytes(
      lpsz, [](unsigned char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
}

LPSTR clibSwapCase(LPSTR lpsz) {
  return MapSingleBytes(lpsz, [](unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
    return c;
  });
}

LPSTR CharNext(LPCSTR lpsz) {
  if (!lpsz) return nullptr;
  auto c = static_cast<unsigned char>(*lpsz);
  if (clibIsLeadByte(c) && lpsz[1] != '\0') return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}

int LCMapString(...) { return 0; }

int CoInitializeEx(void*, DWORD) { return 0; }

void CoUninitialize() {}

int clibReturnZero() { return 0; }
