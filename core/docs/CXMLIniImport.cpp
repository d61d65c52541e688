// INI texts imported into a subtree: each section becomes an element below the node, each
// key an empty element below its section with the value in its "Val" attribute. Importing
// the same text again finds what is there and replaces the values.
#include "docs/CXML.h"

#include "clib/ClibBlanks.h"
#include "docs/XmlFileBytes.h"

using clib::detail::IsBlank;

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

const char* SkipLine(const char* p) {
  while (*p && !IsLineEnd(*p)) ++p;
  return p;
}

}  // namespace

BOOL CXML::ImportIniFile(XMLNODE* pNode, LPCSTR lpszPath, int nCodePage) {
  std::string data;
  if (!xmlfile::ReadAll(lpszPath, data)) return FALSE;
  return ImportIni(pNode, data.data(), static_cast<int>(data.size()), nCodePage);
}

BOOL CXML::ImportIni(XMLNODE* pNode, LPCSTR lpText, int nLength, int nCodePage) {
  if (!pNode || !lpText || nLength < 1) return FALSE;
  std::string text(lpText, static_cast<size_t>(nLength));
  xmlcp::AdjustGbkBig5(text, nCodePage, m_nDocCodePage);
  XMLNODE* pSection = nullptr;
  std::string name, value;
  for (const char* p = text.c_str(); *p;) {
    while (IsBlank(*p) || IsLineEnd(*p)) ++p;
    if (!*p) break;
    if (*p == ';' || *p == '#' || *p == '\\') {
      p = SkipLine(p);
      continue;
    }
    if (*p == '[') {
      const char* pName = SkipBlanks(p + 1);
      const char* pEnd = pName;
      while (*pEnd && *pEnd != ']' && !IsBlank(*pEnd) && !IsLineEnd(*pEnd)) ++pEnd;
      const char* pClose = SkipBlanks(pEnd);
      // Without the ']' (a name with a blank in it) the current section stays; an
      // empty name would give an element that cannot be written back.
      if (*pClose == ']' && pEnd > pName) {
        name.assign(pName, static_cast<size_t>(pEnd - pName));
        if (XMLNODE* pFound = InsertChildNode(pNode, name.c_str(), XMLNODE_ELEMENT, XMLINSERT_FIND)) pSection = pFound;
      }
      p = SkipLine(pEnd);
      continue;
    }
    const char* pKeyEnd = p;
    while (*pKeyEnd && !IsBlank(*pKeyEnd) && *pKeyEnd != '=' && !IsLineEnd(*pKeyEnd)) ++pKeyEnd;
    const char* pEq = SkipBlanks(pKeyEnd);
    if (*pEq != '=' || pKeyEnd == p) {
      p = SkipLine(pEq);
      continue;
    }
    name.assign(p, static_cast<size_t>(pKeyEnd - p));
    const char* pValue = SkipBlanks(pEq + 1);
    const char* pValueEnd = SkipLine(pValue);
    value.assign(pValue, static_cast<size_t>(pValueEnd - pValue));
    for (char& c : value)
      if (c == '"') c = '\'';
    if (pSection) {
      if (XMLNODE* pKey = InsertChildNode(pSection, name.c_str(), XMLNODE_EMPTY, XMLINSERT_FIND))
        SetAttribValueByName(pKey, "Val", value.c_str());
    }
    p = pValueEnd;
  }
  return TRUE;
}
