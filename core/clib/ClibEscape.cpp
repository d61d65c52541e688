#include "clib/ClibEscape.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibHexDigit.h"
#include "clib/ClibTextCodec.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::HexValue;

namespace {

struct EscapeTables {
  BYTE forward[256];
  BYTE reverse[256];
  EscapeTables() {
    std::memset(forward, 255, sizeof(forward));
    std::memset(reverse, 255, sizeof(reverse));
    auto add = [this](BYTE b, char letter) {
      forward[b] = static_cast<BYTE>(letter);
      reverse[static_cast<BYTE>(letter)] = b;
    };
    add('\\', '\\');
    add('|', 's');
    for (int i = 0; i <= 8; ++i) add(static_cast<BYTE>(i), static_cast<char>('0' + i));
    add(9, 't');
    add(10, 'n');
    add(11, 'b');
    add(12, 'c');
    add(13, 'r');
    add(14, 'e');
    add(15, 'f');
  }
};
const EscapeTables kTables;

bool IsSpecial(BYTE c) { return std::strchr(",:;@\\|", c) != nullptr && c != 0; }
bool IsLead(BYTE c) { return c >= 0x81 && c <= 0xFE; }

// Copies the text into the output, cut and terminated; -1 when it had to be cut.
int Finish(const std::string& s, LPSTR out, int nSize) {
  if (!out || nSize <= 0) return -1;
  if (s.size() + 1 > static_cast<size_t>(nSize)) {
    std::memcpy(out, s.data(), static_cast<size_t>(nSize - 1));
    out[nSize - 1] = '\0';
    return -1;
  }
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return static_cast<int>(s.size());
}

void HexEscape(std::string& out, const BYTE* p, int n) {
  char buf[8];
  out += "\\u";
  out += static_cast<char>('0' + n);
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof(buf), "%02X", p[i]);
    out += buf;
  }
}

std::string PercentDecoded(LPCSTR p) {
  std::string out;
  for (; *p; ++p) {
    if (*p == '%') {
      int hi = HexValue(p[1]);
      int lo = hi >= 0 ? HexValue(p[2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi << 4 | lo);
        p += 2;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

int clibEscapeBytes(const void* lpData, int nCount, LPSTR lpszOut, int nSize) {
  const auto* p = static_cast<const BYTE*>(lpData);
  std::string out;
  for (int i = 0; p && i < nCount; ++i) {
    BYTE letter = kTables.forward[p[i]];
    if (letter != 255) {
      out += '\\';
      out += static_cast<char>(letter);
    } else {
      out += static_cast<char>(p[i]);
    }
  }
  return Finish(out, lpszOut, nSize);
}

int clibUnescapeBytes(LPCSTR lpszText, LPBYTE lpOut, int nSize) {
  if (!lpszText || !lpOut) return -1;
  int n = 0;
  for (LPCSTR p = lpszText; *p; ++p) {
    BYTE b = static_cast<BYTE>(*p);
    if (*p == '\\') {
      ++p;
      BYTE r = *p ? kTables.reverse[static_cast<BYTE>(*p)] : 255;
      if (r == 255) return -1;
      b = r;
    }
    if (n >= nSize) return -1;
    lpOut[n++] = b;
  }
  return n;
}

int clibEscapeText(BOOL bGbk, LPCSTR lpszText, int nLength, LPSTR lpszOut, int nSize) {
  if (!lpszText) return Finish("", lpszOut, nSize);
  int len = nLength < 0 ? static_cast<int>(std::strlen(lpszText)) : nLength;
  const auto* p = reinterpret_cast<const BYTE*>(lpszText);
  std::string out;
  for (int i = 0; i < len;) {
    BYTE c = p[i];
    if (!bGbk) {
      if (IsSpecial(c)) out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int n = 1;
    if (i + 3 < len && IsLead(c) && p[i + 1] >= '0' && p[i + 1] <= '9' && IsLead(p[i + 2]) && p[i + 3] >= '0' &&
        p[i + 3] <= '9')
      n = 4;
    else if (i + 1 < len && IsLead(c) &&
             ((p[i + 1] >= 0x40 && p[i + 1] <= 0x7E) || (p[i + 1] >= 0x80 && p[i + 1] <= 0xFE)))
      n = 2;
    if (n > 1) {
      bool special = false;
      for (int k = 0; k < n; ++k) special = special || IsSpecial(p[i + k]);
      if (special)
        HexEscape(out, p + i, n);
      else
        out.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(n));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || c >= 0x80 || IsSpecial(c)) {
      HexEscape(out, p + i, 1);
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  return Finish(out, lpszOut, nSize);
}

int clibUnescapeText(LPCSTR lpszText, LPSTR lpszOut, int nSize) {
  if (!lpszText || !lpszOut || nSize <= 0) return -1;
  std::string out;
  for (LPCSTR p = lpszText; *p;) {
    if (*p != '\\') {
      out += *p++;
      continue;
    }
    char next = p[1];
    if (next && std::strchr(",|:;@\\", next)) {
      out += next;
      p += 2;
      continue;
    }
    if (next == 'u' && p[2] >= '1' && p[2] <= '9') {
      int n = p[2] - '0';
      std::string bytes;
      bool ok = true;
      for (int k = 0; k < n && ok; ++k) {
        int hi = HexValue(p[3 + 2 * k]);
        int lo = hi >= 0 ? HexValue(p[4 + 2 * k]) : -1;
        ok = hi >= 0 && lo >= 0;
        if (ok) bytes += static_cast<char>(hi << 4 | lo);
      }
      if (ok) {
        out += bytes;
        p += 3 + 2 * n;
        continue;
      }
    }
    out += '*';  // an escape we cannot read: marked, and the text goes on after the '\'
    ++p;
  }
  return Finish(out, lpszOut, nSize);
}

void clibEscapeInPlace(BOOL bGbk, LPSTR lpszText, int nSize) {
  if (!lpszText || !*lpszText || nSize <= 0) return;
  std::vector<char> temp(static_cast<size_t>(nSize));
  clibEscapeText(bGbk, lpszText, -1, temp.data(), nSize);
  std::memcpy(lpszText, temp.data(), static_cast<size_t>(nSize));
  lpszText[nSize - 1] = '\0';
}

void clibUnescapeInPlace(LPSTR lpszText, int nSize) {
  if (!lpszText || !*lpszText || nSize <= 0) return;
  std::vector<char> temp(static_cast<size_t>(nSize));
  clibUnescapeText(lpszText, temp.data(), nSize);
  std::memcpy(lpszText, temp.data(), static_cast<size_t>(nSize));
  lpszText[nSize - 1] = '\0';
}

int clibPercentEncode(LPCSTR lpszText, LPSTR lpszOut, int nSize) { return clibUrlEncode(lpszText, lpszOut, nSize); }

int clibPercentDecode(LPCSTR lpszText, LPSTR lpszOut, int nSize) {
  if (!lpszText) return Finish("", lpszOut, nSize);
  return Finish(PercentDecoded(lpszText), lpszOut, nSize);
}

LPSTR clibUrlDecodeInPlace(LPSTR lpszText) {
  if (!lpszText) return lpszText;
  std::string decoded = PercentDecoded(lpszText);  // never longer than the text
  std::memcpy(lpszText, decoded.c_str(), decoded.size() + 1);
  return lpszText;
}

LPSTR clibUrlDecodeToLocal(LPSTR lpszText) {
  if (!lpszText || !*lpszText) return nullptr;
  clibUrlDecodeInPlace(lpszText);
  size_t len = std::strlen(lpszText);
  if (len == 0) return lpszText;
  std::vector<char> gbk(len + 1);
  int n = clibUtf8ToCodePageStr(lpszText, 936, gbk.data(), static_cast<int>(gbk.size()));
  if (n <= 0) return nullptr;
  std::memcpy(lpszText, gbk.data(), static_cast<size_t>(n));
  lpszText[n] = '\0';
  return lpszText;
}
