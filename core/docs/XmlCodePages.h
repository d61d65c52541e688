#pragma once
// Code pages of XML documents (Windows numbering): the names a declaration uses, the scan
// of a declaration, and whole-text conversions sized to their data.

#include "clib/ClibTypes.h"

#include <string>

constexpr int XMLCP_NONE = 0;
constexpr int XMLCP_GBK = 936;
constexpr int XMLCP_BIG5 = 950;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int XMLCP_UTF7 = 65000;
constexpr int XMLCP_UTF8 = 65001;

namespace xmlcp {

// The encoding name written in a declaration; "" for an unlisted code page.
LPCSTR WrittenName(int nCodePage);
// The code page of a declared encoding name (any letter case); 0 when unrecognised.
int CodePageOfName(LPCSTR lpszName, size_t nName);

struct Declaration {
  int nCodePage = 0;  // 0 when none was found
  float fVersion = 1.0f;
};
// Reads the declaration at the start of a NUL-terminated text without changing it.
Declaration ScanDeclaration(LPCSTR lpszText);

// Conversions through UTF-16. False when a step yields nothing (an empty input, or a code
// page the runtime library cannot convert).
bool ToWide(LPCSTR lpText, size_t nText, int nCodePage, std::u16string& out);
bool FromWide(const char16_t* lpWide, size_t nWide, int nCodePage, std::string& out);
bool Convert(LPCSTR lpText, size_t nText, int nFrom, int nTo, std::string& out);

// The GBK/BIG5 adjustment between a text's code page and a document's, in place. The
// runtime library's converters copy the text unchanged; the call stays so that a
// converting library can be put in its place.
void AdjustGbkBig5(std::string& text, int nFrom, int nTo);

}  // namespace xmlcp
