/*
 * Builds XML elements from JSON text: keys become child elements, array items go under elements
 * named ITEM, and scalar values are put as text into the attribute Val. Run starts at the root
 * bracket; ReadMembers, ReadValue and ReadItems then call one another, sharing the cursor m_p. The
 * pEnd they pass along is the end of the text or the closing bracket of the array being read.
 * Nodes are inserted while the text is read, so a failure leaves those made so far.
 */
#include "docs/XmlJsonImporter.h"

#include "clib/ClibTextCodec.h"

#include <cstring>

namespace {

// Nesting deeper than this is refused rather than followed down the stack.
constexpr int kMaxDepth = 256;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

void TrimSpaces(std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) {
    s.clear();
    return;
  }
  size_t b = s.find_last_not_of(' ');
  s = s.substr(a, b - a + 1);
}

// The JSON escapes resolved into GBK text; never longer than the escaped text.
std::string Unescape(const std::string& s) {
  std::string out(s.size() + 1, '\0');
  clibJsonUnescape(s.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

// Works on its own copy, cut at the first NUL. m_p and m_pTextEnd point into m_text, so m_text
// must be declared before them in the class, as members are initialised in that order.
XmlJsonImporter::XmlJsonImporter(CXML& doc, const char* lpText, size_t nText)
    : m_doc(doc), m_text(lpText, strnlen(lpText, nText)), m_p(m_text.c_str()),
      m_pTextEnd(m_text.c_str() + m_text.size()) {}

void XmlJsonImporter::SkipSpace(const char* pEnd) {
  while (m_p < pEnd && IsJsonSpace(*m_p)) ++m_p;
}

void XmlJsonImporter::Put(XMLNODE* pNode, const std::string& value) {
  m_doc.SetAttribValueByName(pNode, "Val", value.c_str());
}

// The old children go first, even if the text then proves malformed. Text that starts with neither
// bracket adds nothing and succeeds.
bool XmlJsonImporter::Run(XMLNODE* pNode) {
  m_doc.RemoveChildNodes(pNode, nullptr);
  SkipSpace(m_pTextEnd);
  if (m_p < m_pTextEnd && *m_p == '[') return ReadArray(pNode, true);
  if (m_p < m_pTextEnd && *m_p == '{') {
    ++m_p;
    if (!ReadMembers(pNode, m_pTextEnd, 1)) return false;
    SkipSpace(m_pTextEnd);
    return m_p < m_pTextEnd && *m_p == '}';
  }
  return true;
}

// m_p must stand on the '['. Only square brackets are counted: in [1,"]",[2]] the depth runs 1, 2,
// 1, 0 and the last bracket is returned.
const char* XmlJsonImporter::MatchingBracket(const char* pEnd) const {
  int nDepth = 0;
  for (const char* p = m_p; p < pEnd; ++p) {
    if (*p == '"') {
      // Brackets inside strings do not count.
      for (++p; p < pEnd && *p != '"'; ++p)
        if (*p == '\\' && p + 1 < pEnd) ++p;
      if (p == pEnd) return nullptr;
    } else if (*p == '[') {
      ++nDepth;
    } else if (*p == ']' && --nDepth == 0) {
      return p;
    }
  }
  return nullptr;
}

bool XmlJsonImporter::ReadArray(XMLNODE* pParent, bool bWrapInArray) {
  const char* pClose = MatchingBracket(m_pTextEnd);
  if (!pClose) return false;
  ++m_p;
  XMLNODE* pArray = pParent;
  if (bWrapInArray) {
    pArray = m_doc.InsertChildNode(pParent, "Array", XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
    if (!pArray) return false;
  }
  if (!ReadItems(pArray, pClose, 1)) return false;
  m_p = pClose + 1;
  return true;
}

bool XmlJsonImporter::ReadItems(XMLNODE* pParent, const char* pEnd, int nDepth) {
  if (nDepth > kMaxDepth) return false;
  for (;;) {
    SkipSpace(pEnd);
    // Also reached after a trailing comma, which adds no ITEM.
    if (m_p >= pEnd) return true;
    // An object in braces gets an ITEM of its own, so [{"a":1},{"b":2}] makes two. Without braces
    // ReadMembers takes the commas itself, so [a,b] makes one ITEM with the members a and b.
    bool bWrapped = *m_p == '{';
    if (bWrapped) ++m_p;
    XMLNODE* pItem = m_doc.InsertChildNode(pParent, "ITEM", XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
    if (!pItem || !ReadMembers(pItem, pEnd, nDepth + 1)) return false;
    SkipSpace(pEnd);
    if (bWrapped) {
      if (m_p >= pEnd || *m_p != '}') return false;
      ++m_p;
      SkipSpace(pEnd);
    }
    if (m_p < pEnd && *m_p == ',') {
      ++m_p;
      continue;
    }
    return true;
  }
}

bool XmlJsonImporter::ReadQuoted(const char* pEnd, bool bSkipLeadingSpace, std::string& out) {
  const char* p = m_p + 1;
  if (bSkipLeadingSpace)
    while (p < pEnd && IsJsonSpace(*p)) ++p;
  const char* pStart = p;
  for (; p < pEnd && *p != '"'; ++p)
    if (*p == '\\' && p + 1 < pEnd) ++p;
  if (p >= pEnd) return false;
  out.assign(pStart, static_cast<size_t>(p - pStart));
  // Trimmed before unescaping, so that white space written as an escape survives.
  TrimSpaces(out);
  out = Unescape(out);
  m_p = p + 1;
  return true;
}

bool XmlJsonImporter::ReadMembers(XMLNODE* pParent, const char* pEnd, int nDepth) {
  if (nDepth > kMaxDepth) return false;
  std::string key;
  for (;;) {
    SkipSpace(pEnd);
    // The closing bracket is left unread for the caller to take.
    if (m_p >= pEnd || *m_p == ']' || *m_p == '}') return true;
    bool bValueHere = false;
    if (*m_p == '"') {
      if (!ReadQuoted(pEnd, false, key)) return false;
    } else if (*m_p == '[' || *m_p == '{') {
      // A bracket stands where a key belongs: the cursor stays on it, and ReadValue reads it as
      // the value of this member.
      key = "NONAME";
      bValueHere = true;
    } else {
      const char* pToken = m_p;
      while (m_p < pEnd && IsTokenChar(*m_p)) ++m_p;
      if (m_p == pToken) return false;
      key.assign(pToken, static_cast<size_t>(m_p - pToken));
    }
    if (!bValueHere) {
      SkipSpace(pEnd);
      if (m_p < pEnd && *m_p == ':') {
        ++m_p;
        SkipSpace(pEnd);
      } else if (m_p < pEnd && *m_p != ',' && *m_p != ']' && *m_p != '}') {
        return false;
      }
    }
    XMLNODE* pMember = m_doc.InsertChildNode(pParent, key.c_str(), XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
    if (!pMember || !ReadValue(pMember, pEnd, nDepth)) return false;
    SkipSpace(pEnd);
    if (m_p < pEnd && *m_p == ',') {
      ++m_p;
      continue;
    }
    return true;
  }
}

bool XmlJsonImporter::ReadValue(XMLNODE* pMember, const char* pEnd, int nDepth) {
  // A key without a value gets an empty Val.
  if (m_p >= pEnd || *m_p == ',' || *m_p == ']' || *m_p == '}') {
    Put(pMember, std::string());
    return true;
  }
  if (*m_p == '"') {
    std::string value;
    if (!ReadQuoted(pEnd, true, value)) return false;
    Put(pMember, value);
    return true;
  }
  if (*m_p == '[') {
    const char* pClose = MatchingBracket(pEnd);
    if (!pClose) return false;
    ++m_p;
    // An array uses two depth levels, one here and one in ReadItems for its members; an object
    // uses one.
    if (!ReadItems(pMember, pClose, nDepth + 1)) return false;
    m_p = pClose + 1;
    return true;
  }
  if (*m_p == '{') {
    ++m_p;
    if (!ReadMembers(pMember, pEnd, nDepth + 1)) return false;
    SkipSpace(pEnd);
    if (m_p >= pEnd || *m_p != '}') return false;
    ++m_p;
    return true;
  }
  // A bare value runs to a comma, brace or quote and keeps its inner spaces. Inside an array ']'
  // needs no test, because pEnd stands on the closing one.
  const char* pStart = m_p;
  while (m_p < pEnd && *m_p != '"' && *m_p != ',' && *m_p != '{' && *m_p != '}') ++m_p;
  std::string value(pStart, static_cast<size_t>(m_p - pStart));
  while (!value.empty() && IsJsonSpace(value.back())) value.pop_back();
  TrimSpaces(value);
  Put(pMember, Unescape(value));
  return true;
}

BOOL CXML::ImportJson(XMLNODE* pNode, LPCSTR lpText, int nLength) {
  if (!pNode || !lpText || nLength < 1) return FALSE;
  XmlJsonImporter importer(*this, lpText, static_cast<size_t>(nLength));
  return importer.Run(pNode) ? TRUE : FALSE;
}
