/*
 * Turns XML text into a tree of nodes and attributes whose strings point into one private copy of
 * that text. LoadFile reads the bytes and passes them to LoadBuffer, which copies them and runs a
 * Scanner over the copy; the scanner links nodes in document order, and a failed scan leaves the
 * object empty. The lookups then walk the child, sibling and attribute links, comparing names
 * without regard to ASCII case. Results stay valid until the next load, Clear or the end of the
 * object. Entities are not decoded.
 */
#include "ix/CTinyXML.h"

#include "clib/ClibAscii.h"
#include "clib/IXTrace.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using clib::detail::AsciiLower;

namespace {

// The limit also keeps the byte count within int for LoadBuffer.
constexpr long kMaxFileSize = 64L * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDelimiter(char c) { return IsBlank(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"'; }

// Takes lengths because node names are not yet terminated while the scan runs.
bool SameName(LPCSTR a, size_t na, LPCSTR b, size_t nb) {
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

// One scan over the copy. Names end at delimiters that later steps still look at, so every
// terminator is written only once the whole scan has succeeded.
class CTinyXML::Scanner {
 public:
  Scanner(CTinyXML& owner, char* text, size_t length) : m_owner(owner), m_p(text), m_pEnd(text + length) {}

  // Ends at the end of the text or at a NUL between items. Fails on text outside an element and on
  // an element still open at the end. Input without any nodes succeeds.
  bool Run() {
    while (m_p < m_pEnd) {
      SkipBlanks();
      const char c = Peek();
      if (c == '\0') break;
      if (c == '<') {
        if (!Tag()) return false;
      } else if (!m_pParent || !Text()) {
        return false;
      }
    }
    if (m_pParent) return false;
    // In "<a>x</a>" the terminator of x falls on the '<' of the end tag, a character the scan
    // still had to read after x was stored.
    for (char* end : m_terminators) *end = '\0';
    return true;
  }

 private:
  // Returning NUL at the end lets callers test a character without a bounds check of their own.
  char Peek() const { return m_p < m_pEnd ? *m_p : '\0'; }
  char PeekAt(size_t n) const { return m_p + n < m_pEnd ? m_p[n] : '\0'; }
  void SkipBlanks() {
    while (m_p < m_pEnd && IsBlank(*m_p)) ++m_p;
  }

  TINYNODE* NewNode(LPCSTR lpszName, int nLength, int nKind) {
    // Nodes hold pointers to one another, so m_nodes must keep element addresses as it grows; the
    // same goes for m_attribs.
    TINYNODE& node = m_owner.m_nodes.emplace_back();
    node = TINYNODE{m_pParent, nullptr, nullptr, lpszName, nLength, nullptr, nKind};
    if (m_pPrev) {
      m_pPrev->pNext = &node;
    } else if (m_pParent) {
      m_pParent->pFirstChild = &node;
    }
    // A top-level node after a closed top-level element is linked to nothing: the reader
    // was always used on documents with one root, and lookups never reach it.
    return &node;
  }

  bool Text() {
    char* start = m_p;
    while (m_p < m_pEnd && *m_p != '<' && *m_p != '\0') ++m_p;
    if (Peek() != '<') return false;
    char* end = m_p;
    while (end > start && IsBlank(end[-1])) --end;
    if (end == start) return true;
    m_pPrev = NewNode(start, static_cast<int>(end - start), TINYXML_TEXT);
    m_terminators.push_back(end);
    return true;
  }

  bool EndTag() {
    m_p += 2;
    SkipBlanks();
    if (Peek() == '>' || Peek() == '\0') return false;
    char* start = m_p;
    while (m_p < m_pEnd && *m_p != '>' && *m_p != '\0') ++m_p;
    if (Peek() != '>') return false;
    char* end = m_p;
    while (end > start && IsBlank(end[-1])) --end;
    ++m_p;
    // Only the innermost open element can be closed, so "<a><b></a>" fails here.
    if (!m_pParent ||
        !SameName(start, static_cast<size_t>(end - start), m_pParent->lpszName,
                  static_cast<size_t>(m_pParent->nNameLen)))
      return false;
    TINYNODE* closed = m_pParent;
    m_pParent = closed->pParent;
    // Inside a parent, the closed element becomes the previous sibling of whatever follows it.
    m_pPrev = m_pParent ? closed : nullptr;
    return true;
  }

  // The name at the position; false when it is empty or ended by NUL, CR or LF.
  bool Name(char*& start, char*& end) {
    start = m_p;
    while (m_p < m_pEnd && *m_p != '\0' && !IsDelimiter(*m_p)) ++m_p;
    end = m_p;
    const char c = Peek();
    return end != start && c != '\0' && c != '\r' && c != '\n';
  }

  // Stops at the first delimiter and leaves it for Tag to judge. Either quote may enclose a value,
  // which may then hold the other quote, '<' or '>'.
  bool Attributes(TINYNODE* node) {
    TINYATTRIB* last = nullptr;
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c == '\0' || IsDelimiter(c)) return true;
      char* nameStart = nullptr;
      char* nameEnd = nullptr;
      if (!Name(nameStart, nameEnd)) return false;
      SkipBlanks();
      if (Peek() != '=') return false;
      ++m_p;
      SkipBlanks();
      const char quote = Peek();
      if (quote != '"' && quote != '\'') return false;
      ++m_p;
      char* value = m_p;
      while (m_p < m_pEnd && *m_p != quote && *m_p != '\0') ++m_p;
      if (Peek() != quote) return false;
      m_terminators.push_back(nameEnd);
      m_terminators.push_back(m_p);
      ++m_p;
      TINYATTRIB& attrib = m_owner.m_attribs.emplace_back();
      attrib = TINYATTRIB{nullptr, nameStart, value};
      if (last) {
        last->pNext = &attrib;
      } else {
        node->pFirstAttrib = &attrib;
      }
      last = &attrib;
    }
  }

  bool Tag() {
    if (PeekAt(1) == '/') return EndTag();
    const bool declaration = PeekAt(1) == '?';
    m_p += declaration ? 2 : 1;
    SkipBlanks();
    char* nameStart = nullptr;
    char* nameEnd = nullptr;
    if (!Name(nameStart, nameEnd)) return false;
    m_terminators.push_back(nameEnd);
    TINYNODE* node =
        NewNode(nameStart, static_cast<int>(nameEnd - nameStart), declaration ? TINYXML_DECLARATION : TINYXML_ELEMENT);
    if (!Attributes(node)) return false;
    SkipBlanks();
    if (declaration) {
      if (Peek() != '?' || PeekAt(1) != '>') return false;
      m_p += 2;
      // Keeping the declaration as the previous node makes the root its sibling, so lookups that
      // start at the first node reach the root.
      m_pPrev = node;
    } else if (Peek() == '/' && PeekAt(1) == '>') {
      m_p += 2;
      node->nKind = TINYXML_EMPTY;
      m_pPrev = node;
    } else if (Peek() == '>') {
      ++m_p;
      // From here new nodes go inside this element, and a cleared m_pPrev makes the next one its
      // first child.
      m_pParent = node;
      m_pPrev = nullptr;
    } else {
      return false;
    }
    return true;
  }

  CTinyXML& m_owner;
  char* m_p;
  char* m_pEnd;
  TINYNODE* m_pParent = nullptr;
  TINYNODE* m_pPrev = nullptr;
  std::vector<char*> m_terminators;
};

CTinyXML::~CTinyXML() { Clear(); }

void CTinyXML::Clear() {
  m_nodes.clear();
  m_attribs.clear();
  m_lpszXmls.reset();
  m_nLength = 0;
}

bool CTinyXML::LoadFile(LPCSTR lpszPath) {
  Clear();
  if (!lpszPath) return false;
  FILE* file = std::fopen(lpszPath, "rb");
  if (!file) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || size > kMaxFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  // Only the bytes really read are parsed. An empty file passes zero bytes, which LoadBuffer
  // accepts as an empty tree.
  const size_t read = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
  std::fclose(file);
  return LoadBuffer(bytes.data(), static_cast<int>(read));
}

// A null text or negative length leaves the loaded tree alone. lpText must not point into this
// object's own text, because Clear frees that before the copy.
bool CTinyXML::LoadBuffer(LPCSTR lpText, int nLength) {
  if (!lpText || nLength < 0) return false;
  Clear();
  m_lpszXmls.reset(new (std::nothrow) char[static_cast<size_t>(nLength) + 1]);
  if (!m_lpszXmls) {
    IXVerifyFailed("tinyxml", __LINE__, "m_lpszXmls!=NULL");
    return false;
  }
  std::memcpy(m_lpszXmls.get(), lpText, static_cast<size_t>(nLength));
  m_lpszXmls[static_cast<size_t>(nLength)] = '\0';
  m_nLength = nLength;
  if (!Scanner(*this, m_lpszXmls.get(), static_cast<size_t>(nLength)).Run()) {
    Clear();
    return false;
  }
  return true;
}

// For a text node lpszName is the text itself, so callers that want elements must test nKind too.
bool CTinyXML::NameIs(const TINYNODE* pNode, LPCSTR lpszName) {
  if (!pNode || !lpszName) return false;
  return SameName(pNode->lpszName, static_cast<size_t>(pNode->nNameLen), lpszName, std::strlen(lpszName));
}

TINYNODE* CTinyXML::GetFirstChild(const TINYNODE* pNode) const {
  if (pNode) return pNode->pFirstChild;
  // Nodes are stored in document order, so the front one is the first at the top level.
  return m_nodes.empty() ? nullptr : const_cast<TINYNODE*>(&m_nodes.front());
}

TINYNODE* CTinyXML::FindChild(const TINYNODE* pNode, LPCSTR lpszName) const {
  if (!lpszName) return nullptr;
  for (TINYNODE* child = GetFirstChild(pNode); child; child = child->pNext) {
    if (child->nKind != TINYXML_TEXT && NameIs(child, lpszName)) return child;
  }
  return nullptr;
}

// Takes the first match at each step and does not go back: if the first "a" has no "b", "a/b"
// gives null even when a later "a" has one. Slashes and blanks around steps are ignored, so "/a/b"
// equals "a/b", and a path without steps gives null.
TINYNODE* CTinyXML::FindNode(LPCSTR lpszPath) const {
  if (!lpszPath) return nullptr;
  const std::string path(lpszPath);
  TINYNODE* match = nullptr;
  size_t pos = 0;
  for (;;) {
    while (pos < path.size() && (path[pos] == ' ' || path[pos] == '\t' || path[pos] == '/')) ++pos;
    if (pos >= path.size()) return match;
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    size_t stepEnd = end;
    while (stepEnd > pos && (path[stepEnd - 1] == ' ' || path[stepEnd - 1] == '\t')) --stepEnd;
    TINYNODE* found = nullptr;
    for (TINYNODE* node = match ? match->pFirstChild : GetFirstChild(nullptr); node; node = node->pNext) {
      if (node->nKind != TINYXML_TEXT &&
          SameName(node->lpszName, static_cast<size_t>(node->nNameLen), path.data() + pos, stepEnd - pos)) {
        found = node;
        break;
      }
    }
    if (!found) return nullptr;
    match = found;
    pos = end;
  }
}

LPCSTR CTinyXML::GetNodeText(const TINYNODE* pNode) const {
  // Only a first child that is text counts, so "<a><b/>x</a>" gives null.
  if (!pNode || !pNode->pFirstChild || pNode->pFirstChild->nKind != TINYXML_TEXT) return nullptr;
  return pNode->pFirstChild->lpszName;
}

LPCSTR CTinyXML::GetText(LPCSTR lpszPath) const { return GetNodeText(FindNode(lpszPath)); }

TINYATTRIB* CTinyXML::FindAttrib(const TINYNODE* pNode, LPCSTR lpszName) const {
  if (!pNode || !lpszName) return nullptr;
  const size_t n = std::strlen(lpszName);
  // An attribute given twice yields its first value, as the links follow the order in the text.
  for (TINYATTRIB* attrib = pNode->pFirstAttrib; attrib; attrib = attrib->pNext) {
    if (SameName(attrib->lpszName, std::strlen(attrib->lpszName), lpszName, n)) return attrib;
  }
  return nullptr;
}

LPCSTR CTinyXML::GetAttrib(const TINYNODE* pNode, LPCSTR lpszName) const {
  const TINYATTRIB* attrib = FindAttrib(pNode, lpszName);
  // Null means the attribute is absent; one written as "" gives an empty string.
  return attrib ? attrib->lpszValue : nullptr;
}

LPCSTR CTinyXML::GetAttribByPath(LPCSTR lpszPath, LPCSTR lpszName) const {
  return GetAttrib(FindNode(lpszPath), lpszName);
}
