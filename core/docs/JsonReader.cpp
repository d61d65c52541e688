/*
 * Turns JSON text into a CJsonVariant tree by recursive descent over one cursor, m_p. ReadRoot
 * takes a bracketed root or a scalar; for brackets ReadMembers loops over ReadMember, which sends
 * nested brackets through ReadNested back into ReadMembers. Reading and building are separate
 * steps: ReadToken fills m_key or m_value, NewValue makes a node from a token, and Add ties it to
 * its container. A failing step returns false through Fail, and ReadRoot then releases the tree
 * built so far. The text is not copied, so it must outlive the reader, and one reader serves one
 * ReadRoot call.
 */
#include "docs/JsonReader.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibVerify.h"

#include <cstring>
#include <strings.h>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII classes: the result never depends on the process locale.
bool IsBareChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Closing(int nType) { return nType == JT_OBJECT ? '}' : ']'; }

}  // namespace

JsonReader::JsonReader(const char* lpText, size_t nText, int nTargetCodePage)
    : m_pBegin(lpText), m_p(lpText), m_pEnd(lpText + nText),
      m_nWideCodePage(nTargetCodePage == static_cast<int>(CP_UTF8) || nTargetCodePage == static_cast<int>(CP_GB18030)
                          ? nTargetCodePage
                          : static_cast<int>(CP_GBK)) {}

bool JsonReader::Fail(const char* lpszReason) {
  if (m_error.bFailed) return false;
  m_error.bFailed = true;
  m_error.lpszReason = lpszReason;
  const char* pAt = m_p < m_pEnd ? m_p : m_pEnd;
  m_error.nOffset = static_cast<size_t>(pAt - m_pBegin);
  m_error.nLine = 1;
  const char* pLine = m_pBegin;
  for (const char* p = m_pBegin; p < pAt; ++p)
    if (*p == '\n') {
      ++m_error.nLine;
      pLine = p + 1;
    }
  m_error.nColumn = static_cast<int>(pAt - pLine) + 1;
  return false;
}

void JsonReader::SkipSpace() {
  while (m_p < m_pEnd && IsSpace(*m_p)) ++m_p;
}

CJsonVariant* JsonReader::ReadRoot() {
  SkipSpace();
  if (AtEnd()) {
    Fail("no value");
    return nullptr;
  }
  CJsonVariant* pRoot = nullptr;
  if (*m_p == '{' || *m_p == '[') {
    pRoot = CJsonVariant::NewNode(*m_p == '{' ? JT_OBJECT : JT_ARRAY);
    if (!pRoot) {
      clibVerifyFailed("", 0, "hJsonVariant!=NULL");
      Fail("out of memory");
      return nullptr;
    }
    ++m_p;
    SkipSpace();
    bool bOk = !AtEnd() || Fail("the text ends inside a bracket");
    bOk = bOk && ReadMembers(pRoot, 1) && CloseContainer(pRoot);
    if (!bOk) {
      // Members hang on the root as soon as they are added, so this one release covers a partly
      // read tree.
      CJsonVariant::Release(pRoot);
      return nullptr;
    }
  } else {
    if (!ReadToken(false, m_value)) return nullptr;
    pRoot = NewValue(m_value);
    if (!pRoot) return nullptr;
    SkipSpace();
  }
  // Both branches have skipped the white space by now, so anything left is extra text.
  if (!AtEnd()) {
    Fail("text after the root value");
    CJsonVariant::Release(pRoot);
    return nullptr;
  }
  return pRoot;
}

bool JsonReader::CloseContainer(CJsonVariant* pContainer) {
  SkipSpace();
  if (AtEnd()) return Fail("the text ends inside a bracket");
  // ReadMembers stops at either kind of closing bracket; this is where "[1}" is refused.
  if (*m_p != Closing(pContainer->Type())) return Fail("the closing bracket does not match");
  ++m_p;
  SkipSpace();
  return true;
}

bool JsonReader::ReadMembers(CJsonVariant* pContainer, int nDepth) {
  if (nDepth > kMaxDepth) return Fail("nesting too deep");
  // The loop goes on to the next member with or without a comma, so {a 1 b 2} reads as a:1 and
  // b:2.
  for (;;) {
    SkipSpace();
    if (AtEnd() || *m_p == ']' || *m_p == '}') return true;
    if (!ReadMember(pContainer, nDepth)) return false;
    SkipSpace();
    if (!AtEnd() && *m_p == ',') {
      ++m_p;
      SkipSpace();
      if (AtEnd() || *m_p == ']' || *m_p == '}') return Fail("a comma before the closing bracket");
    }
  }
}

// Reads the first token as a key before it is known to be one: for [7] the 7 lands in m_key and
// becomes the element when the bracket follows. The cursor must not be at the end on entry.
bool JsonReader::ReadMember(CJsonVariant* pContainer, int nDepth) {
  Token& key = m_key;
  key.bPresent = false;
  char c = *m_p;
  if (c != ',' && c != ':' && c != '[' && c != '{') {
    if (!ReadToken(true, key)) return false;
    SkipSpace();
  }
  if (!AtEnd() && *m_p == ':') {
    ++m_p;
    SkipSpace();
  }
  if (AtEnd() || *m_p == ',' || *m_p == ']' || *m_p == '}') {
    // No value: an array takes the key as its element, an object a null member.
    if (pContainer->Type() == JT_ARRAY) {
      CJsonVariant* pChild = NewValue(key);
      return pChild && Add(pContainer, pChild, Token());
    }
    CJsonVariant* pChild = NewValue(Token());
    return pChild && Add(pContainer, pChild, key);
  }
  if (*m_p == '{' || *m_p == '[') return ReadNested(pContainer, key, nDepth);
  if (!ReadToken(false, m_value)) return false;
  CJsonVariant* pChild = NewValue(m_value);
  return pChild && Add(pContainer, pChild, key);
}

bool JsonReader::ReadNested(CJsonVariant* pContainer, Token& key, int nDepth) {
  // The root's members are at depth 1, so 512 containers may be nested, the root included; the
  // 513th is refused before its node is made.
  if (nDepth >= kMaxDepth) return Fail("nesting too deep");
  CJsonVariant* pChild = CJsonVariant::NewNode(*m_p == '{' ? JT_OBJECT : JT_ARRAY);
  if (!pChild) {
    clibVerifyFailed("", 0, "hJsonVariant!=NULL");
    return Fail("out of memory");
  }
  // Added before its members are read, so that it is released with the tree on failure.
  if (!Add(pContainer, pChild, key)) return false;
  // key refers to the shared m_key, which the nested ReadMember calls reuse, so it must not be
  // used from here on.
  ++m_p;
  SkipSpace();
  if (AtEnd()) return Fail("the text ends inside a bracket");
  return ReadMembers(pChild, nDepth + 1) && CloseContainer(pChild);
}

// Takes charge of pChild: on failure it is released here, so callers must not touch it after a
// false result.
bool JsonReader::Add(CJsonVariant* pContainer, CJsonVariant* pChild, const Token& key) {
  if (key.bPresent) pChild->m_strKey.SetString(key.text.data(), static_cast<int>(key.text.size()));
  if (CJsonVariant::AddChildRef(pContainer, pChild, true)) return true;
  CJsonVariant::Release(pChild);
  clibVerifyFailed("", 0, "hJsonVariant!=NULL");
  return Fail("out of memory");
}

CJsonVariant* JsonReader::NewValue(const Token& token) {
  int nType = JT_NUMBER;
  const std::string& t = token.text;
  // Tested first, so that a quoted "null" or "true" stays a string.
  if (token.bQuoted)
    nType = JT_STRING;
  else if (!token.bPresent || (t.size() == 4 && strcasecmp(t.c_str(), "null") == 0))
    nType = JT_NULL;
  else if ((t.size() == 4 && strcasecmp(t.c_str(), "true") == 0) ||
           (t.size() == 5 && strcasecmp(t.c_str(), "false") == 0))
    nType = JT_BOOL;
  CJsonVariant* h = CJsonVariant::NewNode(nType);
  if (!h) {
    clibVerifyFailed("", 0, "hJsonVariant!=NULL");
    Fail("out of memory");
    return nullptr;
  }
  // The text is stored as read: TRUE keeps its capitals, and 1.2.3 becomes a number node without a
  // check.
  if (token.bPresent && !token.text.empty())
    h->m_strValue.SetString(token.text.data(), static_cast<int>(token.text.size()));
  return h;
}

// ---- Tokens --------------------------------------------------------------------------------

bool JsonReader::ReadToken(bool bKeyMode, Token& token) {
  token.bPresent = true;
  token.bQuoted = false;
  token.text.clear();
  if (AtEnd()) return Fail("no value");
  if (*m_p == '"' || *m_p == '\'') return ReadQuoted(bKeyMode, token);
  return ReadBare(token);
}

bool JsonReader::ReadBare(Token& token) {
  const char* pStart = m_p;
  if (!IsBareChar(*m_p)) return Fail("unexpected character");
  while (m_p < m_pEnd && IsBareChar(*m_p)) ++m_p;
  token.text.assign(pStart, static_cast<size_t>(m_p - pStart));
  return true;
}

// When the closing quote is missing, the cursor goes back to the opening one, so that the error
// points at the start of the string. Keys lose the white space at both ends before their escapes
// are resolved: in " a\t " the outer spaces go and the escaped tab stays.
bool JsonReader::ReadQuoted(bool bKeyMode, Token& token) {
  const char* pOpen = m_p;
  char quote = *m_p++;
  if (bKeyMode) SkipSpace();
  const char* pStart = m_p;
  for (;;) {
    if (AtEnd()) {
      m_p = pOpen;
      return Fail("the string is not closed");
    }
    char c = *m_p;
    if (c == quote) break;
    ++m_p;
    if (c != '\\') continue;
    if (AtEnd()) {
      m_p = pOpen;
      return Fail("the string is not closed");
    }
    // The escaped character cannot close the string.
    if (!IsSpace(*m_p)) ++m_p;
  }
  const char* pStop = m_p++;
  if (bKeyMode) {
    while (pStart < pStop && IsSpace(*pStart)) ++pStart;
    while (pStop > pStart && IsSpace(pStop[-1])) --pStop;
  }
  token.bQuoted = true;
  Unescape(pStart, static_cast<size_t>(pStop - pStart), token.text);
  return true;
}

void JsonReader::Unescape(const char* p, size_t n, std::string& out) {
  out.clear();
  const char* pEnd = p + n;
  const char* pRun = p;
  while (const char* pSlash = static_cast<const char*>(std::memchr(pRun, '\\', static_cast<size_t>(pEnd - pRun)))) {
    out.append(pRun, static_cast<size_t>(pSlash - pRun));
    const char* q = pSlash + 1;
    if (q >= pEnd) {
      pRun = q;
      break;
    }
    char c = *q++;
    switch (c) {
    case '"':
    case '\'':  // single-quoted strings escape their quote too
    case '/':
    case '\\': out += c; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': {
      // A run of "\uXXXX" goes through UTF-16 as one piece, so that pairs are joined.
      m_wide.clear();
      const char* r = q - 2;
      while (r + 6 <= pEnd && r[0] == '\\' && r[1] == 'u') {
        int a = HexValue(r[2]), b = HexValue(r[3]), d = HexValue(r[4]), e = HexValue(r[5]);
        if (a < 0 || b < 0 || d < 0 || e < 0) break;
        m_wide.push_back(static_cast<char16_t>((a << 12) | (b << 8) | (d << 4) | e));
        r += 6;
      }
      if (m_wide.empty()) {
        out += '?';
        break;
      }
      // A UTF-16 unit takes at most four bytes in the three target code pages; GB18030 can need
      // all four.
      m_encoded.resize(m_wide.size() * 4 + 4);
      int nOut =
          WideCharToMultiByte(static_cast<UINT>(m_nWideCodePage), 0, m_wide.data(), static_cast<int>(m_wide.size()),
                              m_encoded.data(), static_cast<int>(m_encoded.size()));
      if (nOut > 0) out.append(m_encoded.data(), static_cast<size_t>(nOut));
      q = r;
      break;
    }
    // An unknown escape loses its letter too: \q gives a single '?'.
    default: out += '?'; break;
    }
    pRun = q;
  }
  if (pRun < pEnd) out.append(pRun, static_cast<size_t>(pEnd - pRun));
}
