#include "clib/IProfileSection.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <type_traits>

namespace clib::profile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text between leading and trailing blanks, upper-cased.
std::string Trimmed(LPCSTR lpsz) {
  std::string s = lpsz ? lpsz : "";
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  size_t e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool HasHexPrefix(const std::string& s) { return s.size() >= 2 && s[0] == '0' && s[1] == 'X'; }

// Hex digits without validation: a letter counts its code minus 55, anything else minus 48.
UINT64 ReadHexDigits(const char* p) {
  UINT64 v = 0;
  for (; *p; ++p) {
    int c = static_cast<unsigned char>(*p);
    int d = (c >= 'A' && c <= 'Z') ? c - 55 : c - 48;
    v = v * 16 + static_cast<UINT64>(static_cast<INT64>(d));
  }
  return v;
}

}  // namespace

INT64 ReadSigned(LPCSTR lpsz) {
  if (!lpsz) return 0;
  const char* p = lpsz;
  while (IsBlank(*p) || *p == '\v' || *p == '\f') ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  UINT64 v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<UINT64>(*p - '0');
  return static_cast<INT64>(neg ? 0 - v : v);
}

INT64 ReadHexOrSigned(LPCSTR lpsz) {
  std::string s = Trimmed(lpsz);
  if (HasHexPrefix(s)) return static_cast<INT64>(ReadHexDigits(s.c_str() + 2));
  return ReadSigned(s.c_str());
}

UINT64 ReadWide(LPCSTR lpsz, bool bSigned) {
  std::string s = Trimmed(lpsz);
  if (HasHexPrefix(s)) return ReadHexDigits(s.c_str() + 2);
  UINT64 v = 0;
  bool neg = false;
  for (char c : s) {
    if (bSigned && c == '+') continue;
    if (bSigned && c == '-') {
      neg = !neg;
      continue;
    }
    v = v * 10 + static_cast<UINT64>(static_cast<INT64>(static_cast<int>(c) - 48));
  }
  return neg ? 0 - v : v;
}

UINT64 ReadPointer(LPCSTR lpsz) {
  if (!lpsz) return 0;
  const char* p = lpsz;
  while (IsBlank(*p)) ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  UINT64 v = 0;
  for (;; ++p) {
    int c = static_cast<unsigned char>(*p), d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = v * 16 + static_cast<UINT64>(d);
  }
  return v;
}

}  // namespace clib::profile

namespace {

// One codec per overload group: the text written and the value read back.
template <typename T>
struct NarrowUnsignedCodec {  // BYTE, WORD, UINT: "%d", hex or signed decimal, cut
  static std::string Write(T v) {
    // Only the 32-bit value is taken as signed; "%d" of a promoted byte or word is not.
    if constexpr (sizeof(T) < sizeof(int))
      return std::to_string(static_cast<int>(v));
    else
      return std::to_string(static_cast<long long>(static_cast<std::make_signed_t<T>>(v)));
  }
  static T Read(LPCSTR s) { return static_cast<T>(clib::profile::ReadHexOrSigned(s)); }
};
template <typename T>
struct NarrowSignedCodec {  // char, short, int
  static std::string Write(T v) { return std::to_string(static_cast<long long>(v)); }
  static T Read(LPCSTR s) { return static_cast<T>(clib::profile::ReadSigned(s)); }
};
template <typename T>
struct Wide64Codec {  // 64-bit signed ("%lld") or unsigned ("%llu")
  static std::string Write(T v) {
    if constexpr (std::is_signed_v<T>)
      return std::to_string(static_cast<long long>(v));
    else
      return std::to_string(static_cast<unsigned long long>(v));
  }
  static T Read(LPCSTR s) { return static_cast<T>(clib::profile::ReadWide(s, std::is_signed_v<T>)); }
};
struct PointerCodec {
  // Always "0x" and lower-case digits, a null pointer included ("0x0").
  static std::string Write(LPVOID v) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(v));
    return text;
  }
  static LPVOID Read(LPCSTR s) {
    return reinterpret_cast<LPVOID>(static_cast<uintptr_t>(clib::profile::ReadPointer(s)));
  }
};

const char kDefaultText[] = "[default]";

void CopyText(LPSTR lpBuffer, int nSize, LPCSTR lpszText) {
  if (!lpBuffer || nSize <= 0) return;
  size_t n = lpszText ? std::strlen(lpszText) : 0;
  if (n > static_cast<size_t>(nSize - 1)) n = static_cast<size_t>(nSize - 1);
  if (n) std::memcpy(lpBuffer, lpszText, n);
  lpBuffer[n] = '\0';
}

// Writes the text, or under the option bits "[default]" or nothing when the value equals
// its default.
void StoreText(IProfileSection& section, LPCSTR lpszName, LPCSTR lpszText, bool bIsDefault) {
  DWORD options = section.GetOptions();
  if ((options & 3) && bIsDefault) {
    if (options & PROFILE_OPT_WRITE_DEFAULT)
      section.SetAttribute(lpszName, kDefaultText);
    else
      section.RemoveAttribute(lpszName);
    return;
  }
  section.SetAttribute(lpszName, lpszText);
}

}  // namespace

BOOL IProfileSection::GetDefaultAttribute(LPCSTR, TClibStr&) const { return FALSE; }

BOOL IProfileSection::FindLoadText(LPCSTR lpszName, TClibStr& strText) const {
  bool own = GetAttribute(lpszName, strText);
  if (own && (GetOptions() & 3) && strcasecmp(strText, kDefaultText) == 0) own = false;
  if (own) return TRUE;
  return GetDefaultAttribute(lpszName, strText);
}

template <typename T, typename Codec>
BOOL IProfileSection::ExchangeValue(LPCSTR lpszName, T& value, T def) {
  TClibStr text;
  if (!IsStoring()) {
    if (!FindLoadText(lpszName, text)) {
      value = def;
      return FALSE;
    }
    value = Codec::Read(text);
    return TRUE;
  }
  if (GetDefaultAttribute(lpszName, text)) def = Codec::Read(text);
  std::string out = Codec::Write(value);
  if (out.size() > MAX_PATH - 1) out.resize(MAX_PATH - 1);
  StoreText(*this, lpszName, out.c_str(), value == def);
  return TRUE;
}

BOOL IProfileSection::Exchange(LPCSTR n, BYTE& v, BYTE d) {
  return ExchangeValue<BYTE, NarrowUnsignedCodec<BYTE>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, WORD& v, WORD d) {
  return ExchangeValue<WORD, NarrowUnsignedCodec<WORD>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, UINT& v, UINT d) {
  return ExchangeValue<UINT, NarrowUnsignedCodec<UINT>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, char& v, char d) {
  return ExchangeValue<char, NarrowSignedCodec<char>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, short& v, short d) {
  return ExchangeValue<short, NarrowSignedCodec<short>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, int& v, int d) { return ExchangeValue<int, NarrowSignedCodec<int>>(n, v, d); }
BOOL IProfileSection::Exchange(LPCSTR n, long& v, long d) { return ExchangeValue<long, Wide64Codec<long>>(n, v, d); }
BOOL IProfileSection::Exchange(LPCSTR n, long long& v, long long d) {
  return ExchangeValue<long long, Wide64Codec<long long>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, unsigned long& v, unsigned long d) {
  return ExchangeValue<unsigned long, Wide64Codec<unsigned long>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, unsigned long long& v, unsigned long long d) {
  return ExchangeValue<unsigned long long, Wide64Codec<unsigned long long>>(n, v, d);
}
BOOL IProfileSection::Exchange(LPCSTR n, LPVOID& v, LPVOID d) { return ExchangeValue<LPVOID, PointerCodec>(n, v, d); }

BOOL IProfileSection::Exchange(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  if (!IsStoring()) return ReadString(lpszName, lpBuffer, nSize, lpszDefault);
  if (!lpBuffer || nSize <= 0) return FALSE;
  TClibStr def;
  if (!GetDefaultAttribute(lpszName, def)) def = lpszDefault ? lpszDefault : "";
  // The buffer need not be terminated within nSize: compare and write at most nSize - 1.
  std::string value(lpBuffer, strnlen(lpBuffer, static_cast<size_t>(nSize - 1)));
  StoreText(*this, lpszName, value.c_str(), value == def.GetString());
  return TRUE;
}

BOOL IProfileSection::ReadString(LPCSTR lpszName, LPSTR lpBuffer, int nSize, LPCSTR lpszDefault) {
  TClibStr text;
  if (FindLoadText(lpszName, text)) {
    CopyText(lpBuffer, nSize, text);
    return TRUE;
  }
  CopyText(lpBuffer, nSize, lpszDefault);
  return FALSE;
}
