#include "clib/ClibTextCodec.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibVerify.h"
#include "clib/CXMLCodeTable.h"
#include "foundation/Base64.h"
#include "foundation/Secret.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
char g_emptyText[1] = {0};  // the shared empty result; no routine writes it

// Hex digits are read leniently, as the peers' own encoders never send anything else.
int LenientHex(BYTE c) {
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return c - 48;
}

int StrictHex(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsUrlKept(BYTE c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The UTF-8 bytes of a code point that is no surrogate, through the code page converter.
int Utf8Of(DWORD code, char* b) {
  WCHAR units[2];
  int n = 1;
  if (code >= 0x10000) {
    units[0] = static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<WCHAR>(code);
  }
  return clibUtf16ToUtf8(units, n, b, 4);
}

// Reads "\uXXXX" at p (p[0] is the backslash); false when fewer than four characters follow.
bool ReadUnicodeEscape(const BYTE* p, WCHAR* pUnit) {
  for (int i = 2; i < 6; ++i)
    if (p[i] == 0) return false;
  unsigned v = 0;
  for (int i = 2; i < 6; ++i) v = (v << 4) + static_cast<unsigned>(LenientHex(p[i]) & 0xF);
  *pUnit = static_cast<WCHAR>(v);
  return true;
}

// GBK bytes of one "\uXXXX" escape at p, joined with a following low-surrogate escape into
// one character. Returns the escape characters consumed and sets the bytes.
int UnescapeUnicode(const BYTE* p, char* pBytes, int* pCount) {
  WCHAR units[2];
  if (!ReadUnicodeEscape(p, &units[0])) return 0;
  int nUnits = 1;
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF && p[6] == '\\' && p[7] == 'u' && ReadUnicodeEscape(p + 6, &units[1]) &&
      units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    nUnits = 2;
  int n = WideCharToMultiByte(CP_GBK, 0, units, nUnits, pBytes, 3);
  *pCount = n >= 3 ? 0 : n;
  return nUnits * 6;
}

// Parses the number of "&#...;" between p and the ';' at pEnd; 0 when it is no valid
// code point.
DWORD NumericReference(const char* p, const char* pEnd) {
  bool hex = p < pEnd && (*p == 'x' || *p == 'X');
  if (hex) ++p;
  int digits = static_cast<int>(pEnd - p);
  if (digits < 1 || digits > (hex ? 6 : 7)) return 0;
  DWORD v = 0;
  for (; p < pEnd; ++p) {
    int d = hex ? StrictHex(static_cast<BYTE>(*p)) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
    if (d < 0) return 0;
    v = v * (hex ? 16 : 10) + static_cast<DWORD>(d);
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return v;
}

}  // namespace

int clibBase64Encode(const void* lpData, int nLength, LPSTR lpOut, int nOutSize) {
  if (nOutSize < 0 || !lpOut) return -1;
  if (nOutSize == 0) return 0;
  std::memset(lpOut, 0, static_cast<size_t>(nOutSize));
  if (!lpData) return 0;
  const auto* p = static_cast<const BYTE*>(lpData);
  if (nLength < 0) nLength = static_cast<int>(std::strlen(static_cast<const char*>(lpData)));
  if (nLength == 0) return 0;
  const size_t nText = platform::Base64::encodedLength(static_cast<size_t>(nLength));
  if (nText >= static_cast<size_t>(nOutSize)) return -1;  // the terminator needs room too
  platform::Base64::encodeTo(std::span<const BYTE>(p, static_cast<size_t>(nLength)), lpOut);
  return static_cast<int>(nText);
}

int clibBase64Decode(LPCSTR lpText, LPBYTE lpOut, int nOutSize) {
  if (nOutSize < 0 || !lpOut) return -1;
  if (nOutSize == 0) return 0;
  std::memset(lpOut, 0, static_cast<size_t>(nOutSize));
  if (!lpText || !*lpText) return 0;
  const std::string_view text(lpText);
  // Key material passes through here: the scratch copy is wiped.
  platform::Secret<std::vector<BYTE>> bytes(platform::Base64::decodedLimit(text.size()));
  const size_t n = *platform::Base64::decodeTo(text, platform::Base64::Rules::Lenient, bytes.data());
  if (n >= static_cast<size_t>(nOutSize)) return -1;
  std::memcpy(lpOut, bytes.data(), n);
  return static_cast<int>(n);
}

int clibBase64DecodeStr(LPCSTR lpText, LPSTR lpOut, int nOutSize) {
  return clibBase64Decode(lpText, reinterpret_cast<LPBYTE>(lpOut), nOutSize);
}

int clibUrlEncode(LPCSTR lpText, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return -1;
  if (!lpText) {
    lpOut[0] = '\0';
    return -1;
  }
  int n = 0;
  for (const auto* p = reinterpret_cast<const BYTE*>(lpText); *p; ++p) {
    if (IsUrlKept(*p)) {
      if (nOutSize - n < 2) {
        lpOut[nOutSize - 1] = '\0';
        return -1;
      }
      lpOut[n++] = static_cast<char>(*p);
    } else {
      if (nOutSize - n < 3) {
        lpOut[nOutSize - 1] = '\0';
        return -1;
      }
      lpOut[n++] = '%';
      lpOut[n++] = kHexDigits[*p >> 4];
      lpOut[n++] = kHexDigits[*p & 0xF];
    }
  }
  if (n >= nOutSize) {
    lpOut[nOutSize - 1] = '\0';
    return -1;
  }
  lpOut[n] = '\0';
  return n;
}

int clibUrlEncodeInPlace(LPSTR lpText, int nSize) {
  if (!lpText || nSize < 1) return -1;
  char scratch[1040];
  int n = clibUrlEncode(lpText, scratch, sizeof(scratch));
  if (n < 0) return -1;
  if (n >= nSize) {
    std::memcpy(lpText, scratch, static_cast<size_t>(nSize - 1));
    lpText[nSize - 1] = '\0';
    return -1;
  }
  std::memcpy(lpText, scratch, static_cast<size_t>(n) + 1);
  return n;
}

int clibUrlDecode(LPCSTR lpText, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return -1;
  if (!lpText) lpText = "";
  int n = 0;
  for (const auto* p = reinterpret_cast<const BYTE*>(lpText); *p;) {
    char c;
    if (*p == '%' && StrictHex(p[1]) >= 0 && StrictHex(p[2]) >= 0) {
      c = static_cast<char>((StrictHex(p[1]) << 4) | StrictHex(p[2]));
      p += 3;
    } else {
      c = *p == '+' ? ' ' : static_cast<char>(*p);
      ++p;
    }
    if (n >= nOutSize) return -1;
    lpOut[n++] = c;
  }
  if (n >= nOutSize) return -1;
  lpOut[n] = '\0';
  return n;
}

LPCSTR clibBinToHex(const void* lpData, int nLength, LPSTR lpOut, int nOutSize) {
  if (lpOut && nOutSize > 0) lpOut[0] = '\0';
  if (!lpOut || nLength < 0 || static_cast<INT64>(nOutSize) < 2 * static_cast<INT64>(nLength) + 1) return g_emptyText;
  const auto* p = static_cast<const BYTE*>(lpData);
  for (int i = 0; i < nLength; ++i) {
    lpOut[2 * i] = kHexDigits[p[i] >> 4];
    lpOut[2 * i + 1] = kHexDigits[p[i] & 0xF];
  }
  lpOut[2 * nLength] = '\0';
  return lpOut;
}

int clibHexToBinN(LPCSTR lpText, int nLength, LPBYTE lpOut, int nOutSize) {
  if (!lpText || !lpOut || nLength < 0 || nLength % 2 != 0) return 0;
  int n = nLength / 2;
  if (n < 1 || n > nOutSize) return 0;
  const auto* p = reinterpret_cast<const BYTE*>(lpText);
  for (int i = 0; i < n; ++i) lpOut[i] = static_cast<BYTE>((LenientHex(p[2 * i]) << 4) + LenientHex(p[2 * i + 1]));
  return n;
}

int clibHexToBin(LPCSTR lpText, LPBYTE lpOut, int nOutSize) {
  if (!lpText) return 0;
  return clibHexToBinN(lpText, static_cast<int>(std::strlen(lpText)), lpOut, nOutSize);
}

CLIBBIN16 clibTextToBin16(LPCSTR lpText) {
  CLIBBIN16 value{};
  if (lpText && std::strlen(lpText) == 32) clibHexToBinN(lpText, 32, value.bytes, 16);
  return value;
}

LPCSTR clibBin16ToText(const CLIBBIN16& value, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 32) return g_emptyText;
  for (int i = 0; i < 16; ++i) std::snprintf(lpOut + 2 * i, 3, "%02X", value.bytes[i]);
  lpOut[32] = '\0';
  return lpOut;
}

int clibJsonEscape(LPCSTR lpText, LPSTR lpOut, int nOutSize) {
  if (!lpText) return 0;
  if (!lpOut) return -1;
  int n = 0;
  for (const char* p = lpText; *p; ++p) {
    char escape = 0;
    switch (*p) {
    case '\b': escape = 'b'; break;
    case '\t': escape = 't'; break;
    case '\n': escape = 'n'; break;
    case '\f': escape = 'f'; break;
    case '\r': escape = 'r'; break;
    case '"': escape = '"'; break;
    case '/': escape = '/'; break;
    case '\\': escape = '\\'; break;
    default: break;
    }
    if (escape) {
      if (nOutSize - n < 2) return -1;
      lpOut[n++] = '\\';
      lpOut[n++] = escape;
    } else {
      if (nOutSize - n < 1) return -1;
      lpOut[n++] = *p;
    }
  }
  return n;
}

LPSTR clibJsonUnescape(LPCSTR lpText, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return lpOut;
  int n = 0;
  const auto* p = reinterpret_cast<const BYTE*>(lpText ? lpText : "");
  while (*p) {
    if (*p != '\\') {
      if (n + 1 >= nOutSize) break;
      lpOut[n++] = static_cast<char>(*p++);
      continue;
    }
    if (p[1] == 0) break;
    if (p[1] == 'u') {
      char bytes[3];
      int count = 0;
      int used = UnescapeUnicode(p, bytes, &count);
      if (used == 0 || n + count >= nOutSize) break;
      std::memcpy(lpOut + n, bytes, static_cast<size_t>(count));
      n += count;
      p += used;
      continue;
    }
    char c;
    switch (p[1]) {
    case '"':
    case '/':
    case '\\': c = static_cast<char>(p[1]); break;
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    default: c = '?'; break;
    }
    if (n + 1 >= nOutSize) break;
    lpOut[n++] = c;
    p += 2;
  }
  lpOut[n] = '\0';
  return lpOut;
}

LPSTR clibJsonUnescapeUnicodeInPlace(LPSTR lpText) {
  if (!lpText) return lpText;
  // The result is never longer than the text (six characters give at most two bytes), so
  // the write position never passes the read position.
  auto* p = reinterpret_cast<BYTE*>(lpText);
  auto* out = p;
  while (*p) {
    if (p[0] == '\\' && p[1] == 'u') {
      char bytes[3];
      int count = 0;
      int used = UnescapeUnicode(p, bytes, &count);
      if (used > 0) {
        std::memcpy(out, bytes, static_cast<size_t>(count));
        out += count;
        p += used;
        continue;
      }
    }
    *out++ = *p++;
  }
  *out = 0;
  return lpText;
}

LPSTR clibXmlEscape(LPSTR lpOut, int nOutSize, LPCSTR lpText) {
  LPSTR pszTemp = lpOut;
  int cbTemp = nOutSize;
  LPCSTR pszIn = lpText;
  CLIBVERIFY(pszTemp != NULL);
  CLIBVERIFY(cbTemp > 0);
  CLIBVERIFY(pszIn != NULL);
  if (!pszTemp || cbTemp <= 0) return lpOut;
  const CXMLCodeTable& table = CXMLCodeTable::Instance();
  int n = 0;
  for (const auto* p = reinterpret_cast<const BYTE*>(pszIn ? pszIn : ""); *p; ++p) {
    if (table.NeedsReference(*p)) {
      if (n + 6 >= cbTemp) break;
      std::memcpy(lpOut + n, table.Reference(*p), static_cast<size_t>(table.ReferenceLength(*p)));
      n += table.ReferenceLength(*p);
    } else {
      if (n + 1 >= cbTemp) break;
      lpOut[n++] = static_cast<char>(*p);
    }
  }
  lpOut[n] = '\0';
  return lpOut;
}

LPSTR clibXmlUnescape(LPSTR lpOut, int nOutSize, LPCSTR lpText, int nLength) {
  if (!lpOut || nOutSize <= 0) return lpOut;
  int n = 0;
  if (!lpText) nLength = 0;
  const char* end = lpText + (nLength > 0 ? nLength : 0);
  for (const char* p = lpText; p && p < end;) {
    if (*p != '&') {
      if (n + 1 >= nOutSize) break;
      lpOut[n++] = *p++;
      continue;
    }
    const char* semi = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
    if (!semi) break;
    const char* next = semi + 1;
    int refLength = static_cast<int>(next - p);
    if (refLength <= 3) {
      p = next;
      continue;
    }
    if (p[1] == '#') {
      DWORD code = NumericReference(p + 2, semi);
      if (code != 0) {
        char bytes[4];
        int k = Utf8Of(code, bytes);
        if (n + k >= nOutSize) break;
        std::memcpy(lpOut + n, bytes, static_cast<size_t>(k));
        n += k;
      }
      p = next;
      continue;
    }
    static const struct {
      const char* name;
      char c;
    } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    for (const auto& named : kNamed) {
      if (static_cast<size_t>(refLength) == std::strlen(named.name) &&
          strncasecmp(p, named.name, static_cast<size_t>(refLength)) == 0) {
        if (n + 1 >= nOutSize) {
          lpOut[n] = '\0';
          return lpOut;
        }
        lpOut[n++] = named.c;
        break;
      }
    }
    p = next;
  }
  lpOut[n] = '\0';
  return lpOut;
}
