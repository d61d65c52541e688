/*
 * Turns bytes in several encodings into the node tree and the tree back into bytes. ParseBuffer
 * picks the encoding from a byte-order mark or the XML declaration, settles the text in one code
 * page and hands it to RunParser, noting code pages and version in members. RenderBytes takes the
 * version from there, but the code pages of text and output from its caller. RenderDocument fits
 * the result into the caller's buffer or reports the size needed.
 */
#include "docs/CXML.h"

#include "docs/XmlParser.h"
#include "docs/XmlText.h"
#include "docs/XmlWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool IsUtf16(int nCodePage) { return nCodePage == CP_UTF16LE || nCodePage == CP_UTF16BE; }
bool IsUtf7Or8(int nCodePage) { return nCodePage == XMLCP_UTF7 || nCodePage == XMLCP_UTF8; }

int ClampInt(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

CXML::CXML(LPCSTR lpszRootName, int nDocCodePage) : CXMLCore(lpszRootName), m_nDocCodePage(nDocCodePage) {}

XMLNODE* CXML::GetRootNode() { return FirstRootCandidate(); }

BOOL CXML::Clear() { return RemoveChildNodes(nullptr, nullptr); }

BOOL CXML::ClearRootChildren() {
  XMLNODE* pRoot = GetRootNode();
  return pRoot ? RemoveChildNodes(pRoot, nullptr) : TRUE;
}

// ---- Reading ----------------------------------------------------------------------------

BOOL CXML::ParseBuffer(LPCSTR lpText, int nLength, int nTargetCodePage) {
  m_parseError = XmlParseError();
  // The old tree goes before the input is looked at, so a failed parse does not bring it back.
  RemoveChildNodes(nullptr, nullptr);
  auto fail = [this](const char* lpszReason) {
    m_parseError.bFailed = true;
    m_parseError.lpszReason = lpszReason;
    RemoveChildNodes(nullptr, nullptr);
    return FALSE;
  };
  if (!lpText) return fail("no text");
  size_t n = nLength < 0 ? std::strlen(lpText) : static_cast<size_t>(nLength);
  const auto* b = reinterpret_cast<const BYTE*>(lpText);
  std::string text;
  int nTextCodePage, nDeclared;
  float fVersion;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    if (!xmlcp::Convert(lpText + 3, n - 3, XMLCP_UTF8, nTargetCodePage, text))
      return fail("the text cannot be converted to the target code page");
    // The declaration still names the encoding of the original bytes, although the text is already
    // converted; it must agree with the mark.
    xmlcp::Declaration decl = xmlcp::ScanDeclaration(text.c_str());
    if (decl.nCodePage != XMLCP_UTF8) return fail("a UTF-8 byte-order mark needs a UTF-8 declaration");
    nTextCodePage = nTargetCodePage;
    nDeclared = XMLCP_UTF8;
    fVersion = decl.fVersion;
  } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    bool bBigEndian = b[0] == 0xFE;
    // An odd last byte is dropped: 7 bytes hold the mark and 2 units. The bytes FE FF 00 41 give
    // lo 0x00 and hi 0x41, which are swapped to form 0x0041.
    std::u16string wide((n - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      BYTE lo = b[2 + 2 * i], hi = b[3 + 2 * i];
      if (bBigEndian) std::swap(lo, hi);
      wide[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    if (!xmlcp::FromWide(wide.data(), wide.size(), nTargetCodePage, text))
      return fail("the text cannot be converted to the target code page");
    xmlcp::Declaration decl = xmlcp::ScanDeclaration(text.c_str());
    if (!IsUtf16(decl.nCodePage)) return fail("a UTF-16 byte-order mark needs a UTF-16 declaration");
    nTextCodePage = nTargetCodePage;
    nDeclared = decl.nCodePage;
    fVersion = decl.fVersion;
  } else {
    // Without a mark the text also ends at the first NUL byte, even when nLength covers more.
    text.assign(lpText, strnlen(lpText, n));
    xmlcp::Declaration decl = xmlcp::ScanDeclaration(text.c_str());
    nDeclared = decl.nCodePage;
    fVersion = decl.fVersion;
    if (IsUtf7Or8(nDeclared)) {
      std::string converted;
      if (!xmlcp::Convert(text.data(), text.size(), nDeclared, nTargetCodePage, converted))
        return fail("the text cannot be converted to the target code page");
      text.swap(converted);
      nTextCodePage = nTargetCodePage;
    } else if (IsUtf16(nDeclared)) {
      return fail("a UTF-16 declaration without a byte-order mark");
    } else {
      // Text in another declared code page keeps it; nTargetCodePage is not applied, and
      // GetTextCodePage then reports the declared page.
      nTextCodePage = nDeclared;
    }
  }
  xmlcp::AdjustGbkBig5(text, nTextCodePage, m_nDocCodePage);
  // Reached after the conversions and declaration checks, so a failure there leaves the former
  // values; a syntax error below does not undo them.
  m_nTextCodePage = nTextCodePage;
  m_nDeclaredCodePage = nDeclared;
  m_fVersion = fVersion;
  if (!RunParser(text.data(), text.size())) {
    RemoveChildNodes(nullptr, nullptr);
    return FALSE;
  }
  return TRUE;
}

bool CXML::RunParser(const char* lpText, size_t nText) {
  RemoveNode(XmlWholeDocument());
  XmlParser parser(*this);
  bool ok = parser.Parse(lpText, nText);
  m_parseError = parser.Error();
  return ok;
}

// ---- Writing ----------------------------------------------------------------------------

bool CXML::RenderBytes(XMLNODE* pStart, int nTextCodePage, int nOutCodePage, std::string& out, size_t& nTextLength) {
  out.clear();
  // Rendering the whole document changes the tree: its declaration is created or updated with the
  // version and output encoding, even when the caller just asks for the size.
  if (!pStart || pStart == GetRootNode()) {
    if (XMLNODE* pDecl = CreateNodeByPath("xml", XMLNODE_DECLARATION, XMLINSERT_HEAD)) {
      SetDeclarationItem(pDecl, "version", xmltext::Format("%.1f", static_cast<double>(m_fVersion)).c_str());
      SetDeclarationItem(pDecl, "encoding", xmlcp::WrittenName(nOutCodePage));
    }
    pStart = m_pFirstNode;
  }
  std::string text;
  xmlwriter::Render(pStart, text);
  nTextLength = text.size();
  xmlcp::AdjustGbkBig5(text, m_nDocCodePage, nOutCodePage);
  if (IsUtf16(nOutCodePage)) {
    std::u16string wide;
    if (!xmlcp::ToWide(text.data(), text.size(), nTextCodePage, wide)) return false;
    bool bBigEndian = nOutCodePage == CP_UTF16BE;
    out.reserve(2 * wide.size() + 2);
    out += bBigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : wide) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      // The unit 0x4E2D goes out as 2D 4E in little-endian order and as 4E 2D in big-endian.
      out += bBigEndian ? hi : lo;
      out += bBigEndian ? lo : hi;
    }
    return true;
  }
  if (IsUtf7Or8(nOutCodePage)) return xmlcp::Convert(text.data(), text.size(), nTextCodePage, nOutCodePage, out);
  out.swap(text);
  return true;
}

void CXML::SetDeclarationItem(XMLNODE* pDecl, LPCSTR lpszName, LPCSTR lpszValue) {
  // A declaration that names an item twice is read by its last one; written, it names
  // only the value it is written with.
  int nCount = 0;
  for (XMLATTRIB* a = GetFirstAttrib(pDecl); a; a = GetNextAttrib(a))
    nCount += xmltext::NameEqual(GetAttribName(a), lpszName);
  if (nCount > 1) RemoveAttrib(pDecl, lpszName);
  SetAttribValueByName(pDecl, lpszName, lpszValue);
}

BOOL CXML::RenderDocument(XMLNODE* pStart, LPSTR lpBuffer, int nSize, int* pnLength, int nTextCodePage,
                          int nOutCodePage) {
  std::string bytes;
  size_t nText = 0;
  bool ok = RenderBytes(pStart, nTextCodePage, nOutCodePage, bytes, nText);
  if (!lpBuffer || nSize == 0) {
    // Estimated from the unconverted text length: 10 bytes ask for 24 in UTF-16 (mark, up to 10
    // units, terminator) and at least 22 in UTF-7 or UTF-8. The query returns TRUE even when the
    // conversion failed, so it does not promise that a write will succeed.
    size_t nNeeded;
    if (IsUtf16(nOutCodePage))
      nNeeded = 2 * (nText + 1) + 2;
    else if (IsUtf7Or8(nOutCodePage))
      nNeeded = std::max(2 * nText + 2, ok ? bytes.size() + 2 : 0);
    else
      nNeeded = nText + 1;
    if (pnLength) *pnLength = ClampInt(nNeeded);
    return TRUE;
  }
  if (nSize < 0 || !ok) return FALSE;
  size_t nRoom = static_cast<size_t>(nSize);
  if (IsUtf16(nOutCodePage)) {
    // Room for the mark, the units and a two-byte terminator.
    if (bytes.size() + 2 > nRoom) return FALSE;
    std::memcpy(lpBuffer, bytes.data(), bytes.size());
    lpBuffer[bytes.size()] = lpBuffer[bytes.size() + 1] = '\0';
  } else if (IsUtf7Or8(nOutCodePage)) {
    // Asks for one byte more than text and terminator use: 10 bytes need a buffer of 12, which the
    // +2 in the size query covers.
    if (bytes.size() + 1 >= nRoom) return FALSE;
    std::memcpy(lpBuffer, bytes.data(), bytes.size());
    lpBuffer[bytes.size()] = '\0';
  } else {
    // A text cut short by the buffer is a failure, not a document.
    size_t nCopy = std::min(bytes.size(), nRoom - 1);
    // nSize is at least 1 here, so nRoom - 1 cannot wrap. A 10-byte text in a buffer of 8 leaves 7
    // bytes and a NUL, reports 10 and returns FALSE; the UTF branches instead fail without
    // touching the buffer or *pnLength.
    std::memcpy(lpBuffer, bytes.data(), nCopy);
    lpBuffer[nCopy] = '\0';
    if (pnLength) *pnLength = ClampInt(bytes.size());
    return nCopy == bytes.size() ? TRUE : FALSE;
  }
  if (pnLength) *pnLength = ClampInt(bytes.size());
  return TRUE;
}

BOOL CXML::SaveToBuffer(LPSTR lpBuffer, int nSize, int* pnLength, int nTextCodePage, int nOutCodePage) {
  return RenderDocument(nullptr, lpBuffer, nSize, pnLength, nTextCodePage, nOutCodePage);
}
