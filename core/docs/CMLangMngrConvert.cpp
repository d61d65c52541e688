// Text conversion between simplified and traditional Chinese and between code pages. The
// text moves through stages one step at a time:
//
//   simplified:   0 UTF-8/UTF-7/UTF-16BE   1 UTF-16   2 GBK
//   traditional:  3 GBK   4 UTF-16   5 UTF-8/UTF-7/UTF-16BE/BIG5
//
// The runtime library has no table between simplified and traditional characters, and it
// keeps BIG5 text as the GBK bytes it was made from, so the character mapping passes text
// through unchanged and code page 950 is encoded and decoded as GBK.
#include "docs/CMLangMngr.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibVerify.h"
#include "docs/XmlCodePages.h"

#include <climits>
#include <string>

namespace {

constexpr int kUtf7 = 65000;
constexpr int kUtf8 = 65001;

int Canonical(int nCodePage) { return nCodePage == 0 || nCodePage == 1252 || nCodePage == 54936 ? 936 : nCodePage; }

int ClassOf(int nLang, int nCodePage) {
  if (nCodePage == 950) return MLANG_TRADITIONAL;
  if (nLang == 2 || nCodePage == 936) return MLANG_SIMPLIFIED;
  return nLang;
}

bool IsUnicodeForm(int nCodePage) { return nCodePage == kUtf7 || nCodePage == kUtf8 || nCodePage == CP_UTF16BE; }

// -1 when the pair has no stage.
int StageOf(int nClass, int nCodePage, bool bUnicodeOnly) {
  if (bUnicodeOnly) {
    if (IsUnicodeForm(nCodePage)) return 0;
    return nCodePage == CP_UTF16LE ? 1 : -1;
  }
  if (nClass == MLANG_SIMPLIFIED) {
    if (IsUnicodeForm(nCodePage)) return 0;
    if (nCodePage == CP_UTF16LE) return 1;
    return nCodePage == 936 ? 2 : -1;
  }
  if (nClass == MLANG_TRADITIONAL) {
    if (nCodePage == 936) return 3;
    if (nCodePage == CP_UTF16LE) return 4;
    return IsUnicodeForm(nCodePage) || nCodePage == 950 ? 5 : -1;
  }
  return -1;
}

UINT ByteCodePage(int nCodePage) { return static_cast<UINT>(nCodePage == 950 ? 936 : nCodePage); }

// UTF-16 held as bytes, low byte first (1200) or high byte first (1201).
std::u16string UnitsOf(const std::string& bytes, bool bBigEndian) {
  std::u16string wide(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    unsigned lo = static_cast<unsigned char>(bytes[2 * i + (bBigEndian ? 1 : 0)]);
    unsigned hi = static_cast<unsigned char>(bytes[2 * i + (bBigEndian ? 0 : 1)]);
    wide[i] = static_cast<char16_t>(lo | (hi << 8));
  }
  return wide;
}

std::string BytesOf(const std::u16string& wide, bool bBigEndian) {
  std::string bytes(wide.size() * 2, '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i + (bBigEndian ? 1 : 0)] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + (bBigEndian ? 0 : 1)] = static_cast<char>(wide[i] >> 8);
  }
  return bytes;
}

// The text as UTF-16 bytes (1200); false when it turns into nothing.
bool ToUtf16(std::string& text, int nCodePage) {
  if (text.empty()) return true;
  if (nCodePage == CP_UTF16LE) return true;
  if (nCodePage == CP_UTF16BE) {
    text = BytesOf(UnitsOf(text, true), false);
    return !text.empty();
  }
  if (text.size() > INT_MAX / 2) return false;
  int nText = static_cast<int>(text.size());
  std::u16string wide(text.size(), u'\0');
  int n = MultiByteToWideChar(ByteCodePage(nCodePage), 0, text.data(), nText, wide.data(), nText);
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  text = BytesOf(wide, false);
  return !text.empty();
}

// UTF-16 bytes (1200) into the code page; false when they turn into nothing.
bool FromUtf16(std::string& text, int nCodePage) {
  if (text.empty()) return true;
  if (nCodePage == CP_UTF16LE) return true;
  std::u16string wide = UnitsOf(text, false);
  if (nCodePage == CP_UTF16BE) {
    text = BytesOf(wide, true);
    return !text.empty();
  }
  if (wide.size() > INT_MAX / 4) return false;
  int nWide = static_cast<int>(wide.size());
  std::string out(wide.size() * 4, '\0');
  int n = WideCharToMultiByte(ByteCodePage(nCodePage), 0, wide.data(), nWide, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  text = std::move(out);
  return !text.empty();
}

}  // namespace

BOOL CMLangMngr::ConvertText(int nLangFrom, int nCodePageFrom, int nLangTo, int nCodePageTo, const BYTE* lpText,
                             int nLength, BOOL* pbChanged, TClibArray<BYTE>& out) {
  if (pbChanged) *pbChanged = FALSE;
  int nFrom = Canonical(nCodePageFrom), nTo = Canonical(nCodePageTo);
  int nClassFrom = ClassOf(nLangFrom, nFrom), nClassTo = ClassOf(nLangTo, nTo);
  bool bUnicodeOnly = nClassFrom == MLANG_ANY && nClassTo == MLANG_ANY;
  if (nClassFrom == MLANG_ANY && !bUnicodeOnly) nClassFrom = nClassTo;
  if (nClassTo == MLANG_ANY && !bUnicodeOnly) nClassTo = nClassFrom;
  if (nClassFrom == nClassTo && nFrom == nTo) return TRUE;

  if (pbChanged) *pbChanged = TRUE;
  std::string text(reinterpret_cast<const char*>(lpText), lpText && nLength > 0 ? static_cast<size_t>(nLength) : 0);
  auto deliver = [&](BOOL bResult) {
    out.CopyData(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()));
    return bResult;
  };
  int nStage = StageOf(nClassFrom, nFrom, bUnicodeOnly), nTarget = StageOf(nClassTo, nTo, bUnicodeOnly);
  if (nStage < 0 || nTarget < 0) return deliver(FALSE);

  int nCodePage = nFrom, nClass = nClassFrom;
  while (nStage != nTarget) {
    int nNext = nStage < nTarget ? nStage + 1 : nStage - 1;
    bool bOk = true;
    if ((nStage == 0 && nNext == 1) || (nStage == 5 && nNext == 4)) {
      bOk = ToUtf16(text, nCodePage);
      nCodePage = CP_UTF16LE;
    } else if ((nStage == 1 && nNext == 0) || (nStage == 4 && nNext == 5)) {
      if (nClass != nClassTo) clibVerifyFailed("", 0, "nLanguageID==nLanguageIDTo");
      bOk = FromUtf16(text, nTo);
      nCodePage = nTo;
    } else if ((nStage == 1 && nNext == 2) || (nStage == 4 && nNext == 3)) {
      bOk = FromUtf16(text, 936);
      nCodePage = 936;
    } else if ((nStage == 2 && nNext == 1) || (nStage == 3 && nNext == 4)) {
      bOk = ToUtf16(text, 936);
      nCodePage = CP_UTF16LE;
    } else {
      // Between the character sets (2 to 3 or back): no mapping table, the text stays.
      nClass = nNext == 3 ? MLANG_TRADITIONAL : MLANG_SIMPLIFIED;
    }
    if (!bOk) return deliver(FALSE);
    nStage = nNext;
  }
  if (nCodePage != nTo && !(ToUtf16(text, nCodePage) && FromUtf16(text, nTo))) return deliver(FALSE);
  return deliver(nClass == nClassTo ? TRUE : FALSE);
}
