/*
 * Maps encoding names to code pages and converts text between them by way of UTF-16.
 * ScanDeclaration reads the XML declaration and asks CodePageOfName for its encoding; Convert
 * chains ToWide and FromWide, each of which measures first and then converts. The functions keep
 * no state between calls.
 */
#include "docs/XmlCodePages.h"

#include "clib/ClibTextCodec.h"
#include "clib/ClibCodePage.h"
#include "docs/XmlText.h"

#include <climits>
#include <cstring>

namespace xmlcp {

namespace {

struct NameEntry {
  LPCSTR name;
  int codePage;
};

constexpr NameEntry kReadNames[] = {
    {"UTF-7", XMLCP_UTF7}, {"UTF-8", XMLCP_UTF8}, {"UTF-16", CP_UTF16LE}, {"UNICODE", CP_UTF16BE},
    {"GBK", XMLCP_GBK},    {"GB2312", XMLCP_GBK}, {"GB18030", XMLCP_GBK}, {"BIG5", XMLCP_BIG5},
};

bool IsDeclSpace(char c) { return xmltext::IsSpace(c); }

// Pseudo-attribute names and values this long are passed over.
constexpr size_t kLongestItem = 259;

}  // namespace

// Reading accepts more names than writing produces: GBK and GB18030 both read as 936, and 936 is
// written as GB2312.
LPCSTR WrittenName(int nCodePage) {
  switch (nCodePage) {
  case XMLCP_GBK: return "GB2312";
  case XMLCP_BIG5: return "BIG5";
  case CP_UTF16LE: return "UTF-16";
  case CP_UTF16BE: return "unicode";
  case XMLCP_UTF7: return "UTF-7";
  case XMLCP_UTF8: return "UTF-8";
  default: return "";
  }
}

int CodePageOfName(LPCSTR lpszName, size_t nName) {
  for (const NameEntry& e : kReadNames)
    if (xmltext::NameEqualN(e.name, lpszName, nName)) return e.codePage;
  return 0;
}

Declaration ScanDeclaration(LPCSTR lpszText) {
  Declaration decl;
  if (!lpszText) return decl;
  LPCSTR p = lpszText;
  while (IsDeclSpace(*p)) ++p;
  static constexpr char kOpen[] = "<?xml";
  for (size_t i = 0; i < sizeof(kOpen) - 1; ++i, ++p)
    if (xmltext::FoldAscii(*p) != kOpen[i]) return decl;
  // Without this test <?xml-stylesheet would pass as a declaration.
  if (!IsDeclSpace(*p)) return decl;
  while (*p && *p != '<' && *p != '>' && *p != '?') {
    while (IsDeclSpace(*p)) ++p;
    LPCSTR pName = p;
    while (*p && !IsDeclSpace(*p) && *p != '=' && *p != '?' && *p != '>' && *p != '<') ++p;
    size_t nName = static_cast<size_t>(p - pName);
    while (IsDeclSpace(*p)) ++p;
    // Whatever breaks the name="value" form ends the scan, and what was found before it is kept.
    if (*p != '=') break;
    ++p;
    while (IsDeclSpace(*p)) ++p;
    if (*p != '"') break;
    LPCSTR pValue = ++p;
    while (*p && *p != '"') ++p;
    if (!*p) break;
    size_t nValue = static_cast<size_t>(p - pValue);
    ++p;
    // p already stands behind the closing quote, so the scan goes on with the next item.
    if (nName > kLongestItem || nValue > kLongestItem) continue;
    std::string value(pValue, nValue);
    if (xmltext::NameEqualN("version", pName, nName)) {
      decl.fVersion = static_cast<float>(xmltext::ParseDouble(value.c_str()));
    } else if (xmltext::NameEqualN("encoding", pName, nName)) {
      // An unrecognised name leaves nCodePage as it was.
      if (int cp = CodePageOfName(value.data(), value.size())) decl.nCodePage = cp;
    }
  }
  return decl;
}

bool ToWide(LPCSTR lpText, size_t nText, int nCodePage, std::u16string& out) {
  out.clear();
  // The conversion calls count in int, hence the INT_MAX limit. out is empty whenever the result
  // is false.
  if (!lpText || nText == 0 || nText > INT_MAX || nCodePage < 0) return false;
  int n = static_cast<int>(nText);
  // With no output buffer the call returns the number of UTF-16 units needed.
  int need = MultiByteToWideChar(static_cast<UINT>(nCodePage), 0, lpText, n, nullptr, 0);
  if (need <= 0) return false;
  out.resize(static_cast<size_t>(need));
  int got = MultiByteToWideChar(static_cast<UINT>(nCodePage), 0, lpText, n, out.data(), need);
  out.resize(static_cast<size_t>(got > 0 ? got : 0));
  return got > 0;
}

bool FromWide(const char16_t* lpWide, size_t nWide, int nCodePage, std::string& out) {
  out.clear();
  if (!lpWide || nWide == 0 || nWide > INT_MAX || nCodePage < 0) return false;
  int n = static_cast<int>(nWide);
  int need = WideCharToMultiByte(static_cast<UINT>(nCodePage), 0, lpWide, n, nullptr, 0);
  if (need <= 0) return false;
  out.resize(static_cast<size_t>(need));
  int got = WideCharToMultiByte(static_cast<UINT>(nCodePage), 0, lpWide, n, out.data(), need);
  out.resize(static_cast<size_t>(got > 0 ? got : 0));
  return got > 0;
}

// out may be the very string lpText points into, as FromWide reads only the wide copy. When ToWide
// fails, out keeps its old contents.
bool Convert(LPCSTR lpText, size_t nText, int nFrom, int nTo, std::string& out) {
  std::u16string wide;
  return ToWide(lpText, nText, nFrom, wide) && FromWide(wide.data(), wide.size(), nTo, out);
}

void AdjustGbkBig5(std::string& text, int nFrom, int nTo) {
  bool bGbkToBig5 = nFrom == XMLCP_GBK && nTo == XMLCP_BIG5;
  bool bBig5ToGbk = nFrom == XMLCP_BIG5 && nTo == XMLCP_GBK;
  if (!bGbkToBig5 && !bBig5ToGbk) return;
  if (text.empty() || text.size() >= INT_MAX) return;
  // The length passed includes the terminating NUL, which is why a size of INT_MAX is already
  // refused above. The new length is then taken from the first NUL.
  clibConvertGbkBig5(text.data(), static_cast<int>(text.size() + 1), static_cast<UINT>(nFrom), static_cast<UINT>(nTo),
                     TRUE);
  text.resize(std::strlen(text.c_str()));
}

}  // namespace xmlcp
