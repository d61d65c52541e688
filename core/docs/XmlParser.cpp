/*
 * Walks the text once with a cursor and hands each construct to the tree as it is met. The main
 * loop looks at the bytes at the cursor, picks one reader, and that reader either moves the cursor
 * past its construct or records an error and returns false. Position in the tree is held in two
 * members: m_pParent is the innermost open element, m_pPrev the last finished sibling inside it,
 * null when there is none yet. A start tag moves both one level down and an end tag moves them
 * back up, which takes the place of a call stack.
 */
#include "docs/XmlParser.h"

#include "docs/XmlText.h"

#include <climits>
#include <cstring>

namespace {

// Bytes that end a tag name or an attribute name.
bool IsDelimiter(char c) {
  // The quotation mark ends a name but the apostrophe does not, and neither does '!'. So
  // "<!DOCTYPE x>" is read as a tag named "!DOCTYPE" and then fails on x, an attribute without
  // '='.
  switch (c) {
  case ' ':
  case '\t':
  case '\r':
  case '\n':
  case '<':
  case '>':
  case '/':
  case '?':
  case '=':
  case '"': return true;
  default: return false;
  }
}

bool StartsWith(const char* p, const char* pEnd, const char* lpszWhat, size_t n, bool bNoCase) {
  // The length test comes first so that the loop cannot read past pEnd when the text stops inside
  // the marker.
  if (static_cast<size_t>(pEnd - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = p[i], b = lpszWhat[i];
    if (bNoCase ? xmltext::FoldAscii(a) != xmltext::FoldAscii(b) : a != b) return false;
  }
  return true;
}

const char* FindText(const char* p, const char* pEnd, const char* lpszWhat, size_t n) {
  const void* hit = memmem(p, static_cast<size_t>(pEnd - p), lpszWhat, n);
  return static_cast<const char*>(hit);
}

}  // namespace

bool XmlParser::Parse(const char* lpText, size_t nText) {
  // Only the error and the cursors are set here. m_pParent, m_pPrev and m_bHaveRoot start from
  // their member initialisers, so each text needs a new parser object.
  m_error = XmlParseError();
  m_pBegin = m_p = lpText;
  m_pEnd = lpText + strnlen(lpText, nText);
  // The readers pass lengths to InsertNode as int; this bound keeps those casts from overflowing.
  if (static_cast<size_t>(m_pEnd - m_pBegin) > static_cast<size_t>(INT_MAX)) return Fail(m_p, "text too long");
  for (;;) {
    SkipSpace();
    // The end is accepted only between constructs with no element open. A text that is empty or
    // all white space therefore succeeds and adds no nodes.
    if (m_p == m_pEnd) return m_pParent ? Fail(m_p, "element not closed at the end of the text") : true;
    bool ok;
    if (*m_p != '<')
      ok = ReadText();
    else if (m_p + 1 < m_pEnd && m_p[1] == '/')
      ok = ReadEndTag();
    else if (StartsWith(m_p, m_pEnd, "<!--", 4, false))
      ok = ReadDelimited(4, "-->", XMLNODE_COMMENT);
    else if (StartsWith(m_p, m_pEnd, "<![CDATA[", 9, true))
      ok = ReadDelimited(9, "]]>", XMLNODE_CDATA);
    else
      ok = ReadTag();
    if (!ok) return false;
  }
}

void XmlParser::SkipSpace() {
  while (m_p < m_pEnd && xmltext::IsSpace(*m_p)) ++m_p;
}

bool XmlParser::Fail(const char* p, const char* lpszReason) {
  m_error.bFailed = true;
  m_error.lpszReason = lpszReason;
  m_error.nOffset = static_cast<size_t>(p - m_pBegin);
  m_error.nLine = 1;
  const char* pLineStart = m_pBegin;
  for (const char* q = m_pBegin; q < p; ++q) {
    if (*q == '\n') {
      ++m_error.nLine;
      pLineStart = q + 1;
    }
  }
  m_error.nColumn = static_cast<int>(p - pLineStart) + 1;
  return false;
}

const char* XmlParser::Decode(const char* p, size_t n, std::string& scratch, size_t& nOut) {
  // Without '&' the result points into the input and has no NUL at its end, so callers must go by
  // nOut. Otherwise it points into scratch and lasts only until that string is next changed.
  if (!std::memchr(p, '&', n)) {
    nOut = n;
    return p;
  }
  xmltext::Unescape(scratch, p, n);
  nOut = scratch.size();
  return scratch.c_str();
}

bool XmlParser::ReadText() {
  const char* pStart = m_p;
  const char* pLt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<size_t>(m_pEnd - m_p)));
  if (!pLt) return Fail(pStart, "text runs to the end");
  if (!m_pParent) return Fail(pStart, "text outside the root element");
  // Parse has already skipped the leading blanks; the trailing ones go here, before decoding, so
  // that a blank written as a character reference is kept.
  const char* pStop = pLt;
  while (pStop > pStart && xmltext::IsSpace(pStop[-1])) --pStop;
  size_t n;
  const char* pText = Decode(pStart, static_cast<size_t>(pStop - pStart), m_value, n);
  XMLNODE* pNode = m_tree.InsertNode(m_pParent, m_pPrev, pText, static_cast<int>(n), XMLNODE_TEXT);
  if (!pNode) return Fail(pStart, "out of memory");
  m_pPrev = pNode;
  m_p = pLt;
  return true;
}

bool XmlParser::ReadEndTag() {
  const char* pTag = m_p;
  m_p += 2;
  SkipSpace();
  if (m_p == m_pEnd || *m_p == '>') return Fail(pTag, "end tag without a name");
  const char* pGt = static_cast<const char*>(std::memchr(m_p, '>', static_cast<size_t>(m_pEnd - m_p)));
  if (!pGt) return Fail(pTag, "end tag not closed");
  const char* pStop = pGt;
  while (pStop > m_p && xmltext::IsSpace(pStop[-1])) --pStop;
  size_t n;
  // The name is everything up to '>' less the outer blanks, so "</a b>" does not close "a". The
  // comparison folds ASCII case: "</ITEM>" closes "<Item>".
  const char* pName = Decode(m_p, static_cast<size_t>(pStop - m_p), m_name, n);
  if (!m_pParent) return Fail(pTag, "end tag without an open element");
  if (!xmltext::NameEqualN(m_tree.GetNodeName(m_pParent), pName, n)) return Fail(pTag, "end tag does not match");
  // The closed element becomes the previous sibling of whatever follows, so it must be saved
  // before m_pParent moves up.
  m_pPrev = m_pParent;
  m_pParent = m_tree.GetParentNode(m_pParent);
  m_p = pGt + 1;
  return true;
}

bool XmlParser::ReadDelimited(size_t nOpen, const char* lpszClose, DWORD dwType) {
  const char* pTag = m_p;
  // The search starts after the opening marker, so the dashes of "<!-->" cannot also serve as the
  // closing ones. The body is stored without decoding, as the writer puts it out without escaping.
  const char* pBody = m_p + nOpen;
  size_t nClose = std::strlen(lpszClose);
  const char* pStop = FindText(pBody, m_pEnd, lpszClose, nClose);
  if (!pStop) return Fail(pTag, dwType == XMLNODE_COMMENT ? "comment not closed" : "CDATA section not closed");
  XMLNODE* pNode = m_tree.InsertNode(m_pParent, m_pPrev, pBody, static_cast<int>(pStop - pBody), dwType);
  if (!pNode) return Fail(pTag, "out of memory");
  m_pPrev = pNode;
  m_p = pStop + nClose;
  return true;
}

bool XmlParser::ReadTag() {
  const char* pTag = m_p;
  bool bDecl = m_p + 1 < m_pEnd && m_p[1] == '?';
  m_p += bDecl ? 2 : 1;
  SkipSpace();
  const char* pName = m_p;
  while (m_p < m_pEnd && !IsDelimiter(*m_p)) ++m_p;
  if (m_p == pName) return Fail(pTag, "tag without a name");
  if (m_p == m_pEnd) return Fail(pTag, "tag not closed");
  // A second top-level element would be merged into the root and empty it; refusing the
  // document keeps its content from being lost without a word.
  if (!bDecl && !m_pParent && m_bHaveRoot) return Fail(pTag, "second top-level element");
  size_t n;
  const char* pDecoded = Decode(pName, static_cast<size_t>(m_p - pName), m_name, n);
  // A name made only of references that decode to nothing could not be written back.
  if (n == 0) return Fail(pTag, "tag without a name");
  // The node goes into the tree before its attributes are read, since they are attached to it. It
  // stays pending until the end of the tag shows which kind of element it is.
  XMLNODE* pNode = m_tree.InsertNode(m_pParent, m_pPrev, pDecoded, static_cast<int>(n),
                                     bDecl ? XMLNODE_DECLARATION : XMLNODE_PENDING);
  if (!pNode) return Fail(pTag, "out of memory");
  // Set once and kept after the root closes, so "<a/><b/>" is refused at offset 4. Declarations do
  // not count as the root.
  if (!bDecl && !m_pParent) m_bHaveRoot = true;
  if (!ReadAttributes(pNode)) return false;
  SkipSpace();
  if (m_p == m_pEnd) return Fail(pTag, "tag not closed");
  if (m_p + 1 < m_pEnd && m_p[0] == '?' && m_p[1] == '>') {
    if (!bDecl) return Fail(m_p, "\"?>\" ends an element");
    m_pPrev = pNode;
    m_p += 2;
  } else if (m_p + 1 < m_pEnd && m_p[0] == '/' && m_p[1] == '>') {
    if (bDecl) return Fail(m_p, "declaration not ended by \"?>\"");
    m_tree.SetNodeType(pNode, XMLNODE_EMPTY);
    m_pPrev = pNode;
    m_p += 2;
  } else if (*m_p == '>') {
    if (bDecl) return Fail(m_p, "declaration not ended by \"?>\"");
    m_tree.SetNodeType(pNode, XMLNODE_ELEMENT);
    // Later nodes become children of this element, and the null m_pPrev makes the next one its
    // first child. The "/>" and "?>" endings leave m_pParent alone.
    m_pParent = pNode;
    m_pPrev = nullptr;
    m_p += 1;
  } else {
    return Fail(m_p, "bad end of tag");
  }
  return true;
}

bool XmlParser::ReadAttributes(XMLNODE* pNode) {
  XMLATTRIB* pLast = nullptr;
  for (;;) {
    SkipSpace();
    // Any delimiter ends the list without an error; ReadTag then decides whether it is a valid end
    // of tag.
    if (m_p == m_pEnd || IsDelimiter(*m_p)) return true;
    const char* pAttr = m_p;
    while (m_p < m_pEnd && !IsDelimiter(*m_p)) ++m_p;
    if (m_p == m_pEnd) return Fail(pAttr, "attribute not ended");
    const char* pNameEnd = m_p;
    SkipSpace();
    if (m_p == m_pEnd || *m_p != '=') return Fail(pAttr, "attribute without '='");
    ++m_p;
    SkipSpace();
    if (m_p == m_pEnd || (*m_p != '"' && *m_p != '\'')) return Fail(pAttr, "attribute value not quoted");
    char quote = *m_p++;
    const char* pQuote = static_cast<const char*>(std::memchr(m_p, quote, static_cast<size_t>(m_pEnd - m_p)));
    if (!pQuote) return Fail(pAttr, "attribute value not closed");
    size_t nName, nValue;
    const char* pName = Decode(pAttr, static_cast<size_t>(pNameEnd - pAttr), m_name, nName);
    if (nName == 0) return Fail(pAttr, "attribute without a name");
    // SetAttribNameValue gets no lengths, so text that still points into the input is copied to
    // get its NUL. Name and value use separate scratch strings because both must be valid at that
    // call.
    if (pName != m_name.c_str()) m_name.assign(pName, nName);
    const char* pValue = Decode(m_p, static_cast<size_t>(pQuote - m_p), m_value, nValue);
    if (pValue != m_value.c_str()) m_value.assign(pValue, nValue);
    XMLATTRIB* pAttrib = m_tree.AllocAttrib(pNode, pLast);
    if (!pAttrib) return Fail(pAttr, "out of memory");
    m_tree.SetAttribNameValue(pAttrib, m_name.c_str(), m_value.c_str());
    pLast = pAttrib;
    m_p = pQuote + 1;
  }
}
