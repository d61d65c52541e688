#include "clib/ClibCodePage.h"

#include "clib/ClibGbkTable.h"
#include "clib/ClibVerify.h"

#include <climits>
#include <cstring>
#include <memory>

namespace {

using clib::gbk::kReplacement;

// Output of bytes with the converters' room rules; a null buffer only counts.
class ByteOut {
 public:
  ByteOut(LPSTR p, int size) : m_p(p), m_size(p ? (size < 0 ? 0 : size) : INT_MAX) {}
  int Room() const { return m_size - m_n; }
  int Count() const { return m_n; }
  void Put(const BYTE* b, int k) {
    if (m_p) std::memcpy(m_p + m_n, b, static_cast<size_t>(k));
    m_n += k;
  }
  // A multi-byte sequence that does not fit: the rest of the room becomes spaces.
  int FillSpaces() {
    if (m_p) std::memset(m_p + m_n, ' ', static_cast<size_t>(Room()));
    m_n = m_size;
    return m_n;
  }

 private:
  LPSTR m_p;
  int m_size;
  int m_n = 0;
};

class UnitOut {
 public:
  UnitOut(LPWSTR p, int size) : m_p(p), m_size(p ? (size < 0 ? 0 : size) : INT_MAX) {}
  // False when the character does not fit.
  bool Put(DWORD code) {
    if (code >= 0x10000) {
      if (m_size - m_n < 2) return false;
      code -= 0x10000;
      Store(static_cast<WCHAR>(0xD800 + (code >> 10)));
      Store(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
      return true;
    }
    if (m_size - m_n < 1) return false;
    Store(static_cast<WCHAR>(code));
    return true;
  }
  int Count() const { return m_n; }

 private:
  void Store(WCHAR u) {
    if (m_p) m_p[m_n] = u;
    ++m_n;
  }
  LPWSTR m_p;
  int m_size;
  int m_n = 0;
};

// One UTF-8 character: bytes consumed, or 0 when a sequence that is valid so far is cut by
// the end of the input. Invalid bytes give U+FFFD and consume one byte.
int DecodeUtf8(const BYTE* p, int n, DWORD* pCode) {
  BYTE b = p[0];
  if (b < 0x80) {
    *pCode = b;
    return 1;
  }
  int need;
  DWORD code;
  BYTE lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    code = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    code = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    *pCode = kReplacement;
    return 1;
  }
  for (int i = 1; i <= need; ++i) {
    if (i >= n) return 0;
    BYTE c = p[i];
    BYTE min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) {
      *pCode = kReplacement;
      return 1;
    }
    code = (code << 6) | (c & 0x3F);
  }
  *pCode = code;
  return need + 1;
}

// One character of UTF-16 units: units consumed; lone surrogates give U+FFFD.
int DecodeUtf16(const WCHAR* p, int n, DWORD* pCode) {
  DWORD u = p[0];
  if (u >= 0xD800 && u <= 0xDBFF && n >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
    *pCode = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00);
    return 2;
  }
  *pCode = (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u;
  return 1;
}

int EncodeUtf8(DWORD code, BYTE* b) {
  if (code < 0x80) {
    b[0] = static_cast<BYTE>(code);
    return 1;
  }
  if (code < 0x800) {
    b[0] = static_cast<BYTE>(0xC0 | (code >> 6));
    b[1] = static_cast<BYTE>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    b[0] = static_cast<BYTE>(0xE0 | (code >> 12));
    b[1] = static_cast<BYTE>(0x80 | ((code >> 6) & 0x3F));
    b[2] = static_cast<BYTE>(0x80 | (code & 0x3F));
    return 3;
  }
  b[0] = static_cast<BYTE>(0xF0 | (code >> 18));
  b[1] = static_cast<BYTE>(0x80 | ((code >> 12) & 0x3F));
  b[2] = static_cast<BYTE>(0x80 | ((code >> 6) & 0x3F));
  b[3] = static_cast<BYTE>(0x80 | (code & 0x3F));
  return 4;
}

int EncodeGbk(DWORD code, bool bFourByte, BYTE* b) {
  if (code < 0x80) {
    b[0] = static_cast<BYTE>(code);
    return 1;
  }
  WORD two = clib::gbk::Encode2(code);
  if (two == 0x80) {
    b[0] = 0x80;
    return 1;
  }
  if (two) {
    b[0] = static_cast<BYTE>(two >> 8);
    b[1] = static_cast<BYTE>(two & 0xFF);
    return 2;
  }
  int index = bFourByte ? clib::gbk::EncodeFour(code) : -1;
  if (index >= 0) {
    b[3] = static_cast<BYTE>(0x30 + index % 10);
    index /= 10;
    b[2] = static_cast<BYTE>(0x81 + index % 126);
    index /= 126;
    b[1] = static_cast<BYTE>(0x30 + index % 10);
    b[0] = static_cast<BYTE>(0x81 + index / 10);
    return 4;
  }
  b[0] = '?';
  return 1;
}

// Writes one encoded character; false when the conversion ends here.
bool Emit(ByteOut& out, const BYTE* b, int k) {
  if (out.Room() >= k) {
    out.Put(b, k);
    return true;
  }
  if (k > 1) out.FillSpaces();
  return false;
}

int Utf16ToMultiByte(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize, int nTarget) {
  if (!lpWide || nWide <= 0) return 0;
  ByteOut out(lpOut, nOutSize);
  for (int i = 0; i < nWide;) {
    DWORD code;
    i += DecodeUtf16(lpWide + i, nWide - i, &code);
    BYTE b[4];
    int k = nTarget == CP_UTF8 ? EncodeUtf8(code, b) : EncodeGbk(code, nTarget == CP_GB18030, b);
    if (!Emit(out, b, k)) break;
  }
  return out.Count();
}

int TextLength(LPCSTR lpText, int nText) { return nText < 0 ? static_cast<int>(std::strlen(lpText)) : nText; }

// Holds the UTF-16 middle of a code-page conversion: on the stack for short texts.
class WideScratch {
 public:
  explicit WideScratch(int nUnits) {
    if (nUnits <= static_cast<int>(ARRAYSIZE(m_stack))) {
      m_p = m_stack;
    } else {
      m_heap.reset(new (std::nothrow) WCHAR[static_cast<size_t>(nUnits)]);
      m_p = m_heap.get();
    }
  }
  LPWSTR Get() const { return m_p; }

 private:
  WCHAR m_stack[4096];
  std::unique_ptr<WCHAR[]> m_heap;
  LPWSTR m_p = nullptr;
};

// Decodes with one code page and encodes with another, keeping the last byte of the output
// for the terminator so that it never cuts a character in two.
int ConvertThroughWide(LPCSTR lpText, int nText, UINT nFrom, LPSTR lpOut, int nOutSize, UINT nTo) {
  WideScratch scratch(nText);
  LPWSTR pszWide = scratch.Get();
  CLIBVERIFY(pszWide != NULL);
  if (!pszWide) return 0;
  int units = MultiByteToWideChar(nFrom, 0, lpText, nText, pszWide, nText);
  if (units <= 0) return 0;
  if (nOutSize < 0) nOutSize = nText + 1;
  int n = WideCharToMultiByte(nTo, 0, pszWide, units, lpOut, nOutSize - 1);
  if (n > nOutSize - 1) n = nOutSize - 1;
  if (n < 0) n = 0;
  lpOut[n] = '\0';
  return n;
}

bool IsGbkFamily(UINT nCodePage) {
  return nCodePage == CP_ACP || nCodePage == CP_GBK || nCodePage == CP_LATIN1_ALIAS || nCodePage == CP_GB18030;
}

int CopyUnchanged(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return 0;
  if (nText != -1 && lpOut != lpText) lpOut[0] = '\0';
  if (!lpText || nText == 0 || nText < -1) return 0;
  if (nText == -1) nText = static_cast<int>(std::strlen(lpText));
  if (nText >= nOutSize) return 0;
  std::memmove(lpOut, lpText, static_cast<size_t>(nText));
  lpOut[nText] = '\0';
  return nText;
}

}  // namespace

int WideCharToMultiByte(UINT nCodePage, DWORD, LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize, LPCSTR, BOOL*) {
  if (nCodePage == CP_UTF8) return clibUtf16ToUtf8(lpWide, nWide, lpOut, nOutSize);
  if (nCodePage == CP_GB18030) return clibUtf16ToGb18030(lpWide, nWide, lpOut, nOutSize);
  if (IsGbkFamily(nCodePage)) return clibUtf16ToGbk(lpWide, nWide, lpOut, nOutSize);
  return 0;
}

int MultiByteToWideChar(UINT nCodePage, DWORD, LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize) {
  if (nCodePage == CP_UTF8) return clibUtf8ToUtf16(lpText, nText, lpOut, nOutSize);
  if (IsGbkFamily(nCodePage)) return clibGbkToUtf16(lpText, nText, lpOut, nOutSize);
  return 0;
}

int clibGbkToUtf16(LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize) {
  if (!lpText) return 0;
  nText = TextLength(lpText, nText);
  const auto* p = reinterpret_cast<const BYTE*>(lpText);
  UnitOut out(lpOut, nOutSize);
  for (int i = 0; i < nText;) {
    DWORD code;
    int k = clib::gbk::DecodeOne(p + i, nText - i, &code);
    if (!out.Put(code)) break;
    i += k;
  }
  return out.Count();
}

int clibUtf16ToGbk(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize) {
  return Utf16ToMultiByte(lpWide, nWide, lpOut, nOutSize, CP_GBK);
}

int clibUtf16ToGb18030(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize) {
  return Utf16ToMultiByte(lpWide, nWide, lpOut, nOutSize, CP_GB18030);
}

int clibUtf16ToUtf8(LPCWSTR lpWide, int nWide, LPSTR lpOut, int nOutSize) {
  return Utf16ToMultiByte(lpWide, nWide, lpOut, nOutSize, CP_UTF8);
}

int clibUtf8ToUtf16(LPCSTR lpText, int nText, LPWSTR lpOut, int nOutSize) {
  if (!lpText) return 0;
  CLIBVERIFY(nText > 0);
  if (nText <= 0) return 0;
  const auto* p = reinterpret_cast<const BYTE*>(lpText);
  UnitOut out(lpOut, nOutSize);
  for (int i = 0; i < nText;) {
    DWORD code;
    int k = DecodeUtf8(p + i, nText - i, &code);
    if (k == 0 || !out.Put(code)) break;
    i += k;
  }
  return out.Count();
}

int clibGbkToUtf8(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize) {
  if (!lpText) return 0;
  nText = TextLength(lpText, nText);
  const auto* p = reinterpret_cast<const BYTE*>(lpText);
  ByteOut out(lpOut, nOutSize);
  for (int i = 0; i < nText;) {
    DWORD code;
    int k = clib::gbk::DecodeOne(p + i, nText - i, &code);
    BYTE b[4];
    if (!Emit(out, b, EncodeUtf8(code, b))) break;
    i += k;
  }
  return out.Count();
}

int clibUtf8ToGbk(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize) {
  if (!lpText) return 0;
  CLIBVERIFY(nText > 0);
  if (nText <= 0) return 0;
  const auto* p = reinterpret_cast<const BYTE*>(lpText);
  ByteOut out(lpOut, nOutSize);
  for (int i = 0; i < nText;) {
    DWORD code;
    int k = DecodeUtf8(p + i, nText - i, &code);
    if (k == 0) break;
    BYTE b[4];
    if (!Emit(out, b, EncodeGbk(code, false, b))) break;
    i += k;
  }
  return out.Count();
}

int clibUtf8ToCodePage(LPCSTR lpText, int nText, UINT nCodePage, LPSTR lpOut, int nOutSize) {
  return clibConvertCodePage(lpText, nText, CP_UTF8, lpOut, nOutSize, nCodePage);
}

int clibCodePageToUtf8(LPCSTR lpText, int nText, UINT nCodePage, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return 0;
  lpOut[0] = '\0';
  if (!lpText || nText <= 0) return 0;
  return ConvertThroughWide(lpText, nText, nCodePage, lpOut, nOutSize, CP_UTF8);
}

int clibConvertCodePage(LPCSTR lpText, int nText, UINT nFrom, LPSTR lpOut, int nOutSize, UINT nTo) {
  if (!lpOut || nOutSize == 0) return 0;
  lpOut[0] = '\0';
  if (!lpText || nText <= 0) return 0;
  return ConvertThroughWide(lpText, nText, nFrom, lpOut, nOutSize, nTo);
}

int clibUtf8ToCodePageStr(LPCSTR lpText, UINT nCodePage, LPSTR lpOut, int nOutSize) {
  return clibUtf8ToCodePage(lpText, lpText ? static_cast<int>(std::strlen(lpText)) : 0, nCodePage, lpOut, nOutSize);
}

int clibCodePageToUtf8Str(LPCSTR lpText, UINT nCodePage, LPSTR lpOut, int nOutSize) {
  return clibCodePageToUtf8(lpText, lpText ? static_cast<int>(std::strlen(lpText)) : 0, nCodePage, lpOut, nOutSize);
}

int clibConvertCodePageStr(LPCSTR lpText, UINT nFrom, LPSTR lpOut, int nOutSize, UINT nTo) {
  return clibConvertCodePage(lpText, lpText ? static_cast<int>(std::strlen(lpText)) : 0, nFrom, lpOut, nOutSize, nTo);
}

int clibWideToMultiByteZ(LPCWSTR lpWide, LPSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return 0;
  int units = 0;
  if (lpWide)
    while (lpWide[units]) ++units;
  int n = clibUtf16ToGbk(lpWide, units, lpOut, nOutSize - 1);
  lpOut[n] = '\0';
  return n;
}

int clibMultiByteToWideZ(LPCSTR lpText, LPWSTR lpOut, int nOutSize) {
  if (!lpOut || nOutSize <= 0) return 0;
  int n = lpText ? clibGbkToUtf16(lpText, -1, lpOut, nOutSize - 1) : 0;
  lpOut[n] = 0;
  return n;
}

int clibGbkToBig5(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize) {
  return CopyUnchanged(lpText, nText, lpOut, nOutSize);
}

int clibBig5ToGbk(LPCSTR lpText, int nText, LPSTR lpOut, int nOutSize) {
  return CopyUnchanged(lpText, nText, lpOut, nOutSize);
}

void clibConvertGbkBig5(LPSTR lpText, int nSize, UINT nFrom, UINT nTo, BOOL bFlag) {
  if (!lpText || nSize <= 0) return;
  bool applies = (nFrom == CP_GBK && nTo == CP_BIG5 && bFlag) || (nFrom == CP_BIG5 && nTo == CP_GBK && !bFlag) ||
      (nTo == CP_BIG5 && !bFlag) || (nTo == CP_GBK && bFlag);
  if (applies && strnlen(lpText, static_cast<size_t>(nSize)) >= static_cast<size_t>(nSize)) lpText[0] = '\0';
}
