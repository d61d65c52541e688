/*
 * Maps configuration addresses onto an XML document: for getters and setters the section is an
 * element path, the key an attribute and the index picks one of several elements with the same
 * name. DeleteKey, DeleteData and GetDataCount instead take the key as the name of child elements.
 * Element resolves the addresses, and its Create mode decides how much of a missing path is added.
 * m_bHasRoot tells whether a real document is present; without one, reads give defaults and writes
 * do nothing. Changes stay in memory until a flush.
 */
#include "appcore/CCfgXML.h"

#include "appcore/CfgValueText.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "docs/CXMLAttrRef.h"
#include "docs/CXMLPro.h"

#include <cstring>

using qor::mobile::kCfgOk;
using qor::mobile::kCfgParseFailed;

namespace {

constexpr int kGbk = 936;
constexpr int kUtf8 = 65001;
// Holds the leading "//" and the terminator too, which leaves 45 characters for the section path.
constexpr int kPathBuffer = 48;
constexpr LPCSTR kLoadFailedAtStart = "\xbc\xd3\xd4\xd8XML(%s)\xca\xa7\xb0\xdc";  // 加载XML(%s)失败
constexpr LPCSTR kLoadFailed =
    "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe(%s)\xbc\xd3\xd4\xd8\xca\xa7\xb0\xdc";  // 配置文件(%s)加载失败

}  // namespace

CCfgXML::CCfgXML(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave)
    : CLocalCfgBase(nType, lpszPath, bEncrypt, bNoSave) {
  CAutoLock lock(&m_csLock);
  m_pCXMLPro = std::make_unique<CXMLPro>("XMLPro");
  if (!LoadCfgFile()) MLOG_ERR(0, kLoadFailedAtStart, m_szPath);
}

// Clears the document without saving, so changes that were not flushed are lost; the JSON kind
// saves at this point.
CCfgXML::~CCfgXML() {
  CAutoLock lock(&m_csLock);
  m_pCXMLPro->Clear();
}

bool CCfgXML::ParseLoaded(LPCSTR lpText, int nLength) {
  // An empty text or one that does not parse leaves the object without a document (the
  // document layer keeps a stand-in root element, which must not receive values).
  m_bHasRoot = nLength > 0 && m_pCXMLPro->ParseBuffer(lpText, nLength, kGbk) && m_pCXMLPro->GetRootNode();
  // Also drops what a failed parse may have left behind, so the former document does not survive a
  // bad text.
  if (!m_bHasRoot) m_pCXMLPro->Clear();
  return m_bHasRoot;
}

// Without an index the whole path is looked up. With one, the path is split at its last slash:
// "a/b" with index 2 becomes "//a/b", then parent "//a" and child "b" at index 2. Create::Repeated
// may add that child but not its parent, Create::All adds both, and Create::None adds nothing.
XMLNODE* CCfgXML::Element(LPCSTR lpszSection, int nIndex, Create create) {
  XMLNODE* pRoot = m_bHasRoot ? m_pCXMLPro->GetRootNode() : nullptr;
  if (!pRoot) return nullptr;
  char szPath[kPathBuffer] = {};
  clibSafeFormat(szPath, sizeof szPath, "//%s", lpszSection ? lpszSection : "");
  if (nIndex < 0) return m_pCXMLPro->FindPath(pRoot, szPath, create != Create::None ? TRUE : FALSE);
  // Cannot be null, since the path starts with "//". A section without a slash, such as "b",
  // leaves "/" as the parent path.
  char* pSlash = strrchr(szPath, '/');
  std::string last = pSlash + 1;
  *pSlash = 0;
  XMLNODE* pParent = m_pCXMLPro->FindPath(pRoot, szPath, create == Create::All ? TRUE : FALSE);
  if (!pParent) return nullptr;
  return m_pCXMLPro->FindChildByIndex(pParent, last.c_str(), nIndex, create != Create::None ? TRUE : FALSE);
}

// Returns false without touching value when the element or the attribute cannot be had, which lets
// callers apply their own default.
bool CCfgXML::ReadAttr(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, Create create, std::string& value) {
  XMLNODE* pNode = Element(lpszSection, nIndex, create);
  if (!pNode) return false;
  CXMLAttrRef attr(m_pCXMLPro.get(), pNode, lpszKey ? lpszKey : "");
  attr.Ensure(0);
  if (!attr.GetAttrib()) return false;
  value = attr.AsStr();
  return true;
}

void CCfgXML::WriteAttr(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, LPCSTR lpszValue) {
  XMLNODE* pNode = Element(lpszSection, nIndex, Create::All);
  if (!pNode) return;
  CXMLAttrRef attr(m_pCXMLPro.get(), pNode, lpszKey ? lpszKey : "");
  // Assigning to the reference object sets the attribute in the document; a null value is stored
  // as an empty text.
  attr = lpszValue ? lpszValue : "";
}

void CCfgXML::FlushIf(bool bFlush) {
  if (bFlush) FlushCfg(false);
}

// Appends an element named by the key behind those already there and returns its position: with 2
// present, index 2 is requested with creation on and the answer is 2. The answer is also 0 when no
// element could be added.
int CCfgXML::DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  int nPosition = 0;
  XMLNODE* pSection = Element(lpszSection, -1, Create::All);
  if (pSection && lpszKey && *lpszKey) {
    const int nCount = CXMLItemRef(m_pCXMLPro.get(), pSection).GetChildCount(lpszKey);
    if (m_pCXMLPro->FindChildByIndex(pSection, lpszKey, nCount, TRUE)) nPosition = nCount;
  }
  FlushIf(bFlush);
  return nPosition;
}

int CCfgXML::AddArrayItem(LPCSTR, LPCSTR, bool) { return 0; }

// Looks up without creating, so a missing element is not added just to be cleared. A negative
// index means the first element of that name.
void CCfgXML::DeleteData(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  XMLNODE* pSection = Element(lpszSection, -1, Create::None);
  XMLNODE* pNode = pSection
      ? m_pCXMLPro->FindChildByIndex(pSection, lpszKey ? lpszKey : "", nIndex < 0 ? 0 : nIndex, FALSE)
      : nullptr;
  if (pNode) m_pCXMLPro->ClearNode(pNode);
  FlushIf(bFlush);
}

int CCfgXML::GetDataCount(LPCSTR lpszSection, LPCSTR lpszKey, bool bReload) {
  CAutoLock lock(&m_csLock);
  if (bReload) ReloadCfg(false);
  XMLNODE* pSection = Element(lpszSection, -1, Create::None);
  if (!pSection) return 0;
  // An empty key is passed on as null, so it is not taken for an element name.
  return CXMLItemRef(m_pCXMLPro.get(), pSection).GetChildCount(lpszKey && *lpszKey ? lpszKey : nullptr);
}

void CCfgXML::SetString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChange(this, lpszSection, lpszKey, lpszValue);
  WriteAttr(lpszSection, lpszKey, nIndex, lpszValue);
  FlushIf(bFlush);
}

void CCfgXML::SetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChangeInt(this, lpszSection, lpszKey, nValue);
  WriteAttr(lpszSection, lpszKey, nIndex, CfgIntText(nValue).c_str());
  FlushIf(bFlush);
}

void CCfgXML::SetFloat(LPCSTR lpszSection, LPCSTR lpszKey, float fValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChangeFloat(this, lpszSection, lpszKey, fValue);
  WriteAttr(lpszSection, lpszKey, nIndex, CfgFloatText(fValue).c_str());
  FlushIf(bFlush);
}

LPSTR CCfgXML::GetString(LPCSTR lpszSection, LPCSTR lpszKey, LPSTR lpszBuffer, WORD nSize, int nIndex, bool bReload) {
  return GetStringDef(lpszSection, lpszKey, "", lpszBuffer, nSize, nIndex, bReload);
}

// Reading is not free of side effects: Create::Repeated may add the addressed element to the tree
// in memory, though this call does not save it.
LPSTR CCfgXML::GetStringDef(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszBuffer, WORD nSize,
                            int nIndex, bool bReload) {
  CAutoLock lock(&m_csLock);
  if (bReload) ReloadCfg(false);
  std::string value;
  if (!ReadAttr(lpszSection, lpszKey, nIndex, Create::Repeated, value)) value = lpszDefault ? lpszDefault : "";
  return CfgCopyText(CfgVisibleText(value).c_str(), lpszBuffer, nSize);
}

// bDefault only selects how much of the path may be created; the default value itself is applied
// by the caller when this returns false.
bool CCfgXML::ReadNumberText(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload, bool bDefault,
                             std::string& value) {
  CAutoLock lock(&m_csLock);
  if (bReload) ReloadCfg(false);
  // The plain getters also create the parent path of a repeated element.
  return ReadAttr(lpszSection, lpszKey, nIndex, bDefault ? Create::Repeated : Create::All, value);
}

int CCfgXML::GetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  std::string value;
  return ReadNumberText(lpszSection, lpszKey, nIndex, bReload, false, value) ? CfgLeadingInt(value.c_str()) : 0;
}

int CCfgXML::GetIntDef(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, int nIndex, bool bReload) {
  std::string value;
  return ReadNumberText(lpszSection, lpszKey, nIndex, bReload, true, value) ? CfgLeadingInt(value.c_str()) : nDefault;
}

float CCfgXML::GetFloat(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  std::string value;
  return ReadNumberText(lpszSection, lpszKey, nIndex, bReload, false, value) ? CfgLeadingFloat(value.c_str()) : 0.0f;
}

float CCfgXML::GetFloatDef(LPCSTR lpszSection, LPCSTR lpszKey, float fDefault, int nIndex, bool bReload) {
  std::string value;
  return ReadNumberText(lpszSection, lpszKey, nIndex, bReload, true, value) ? CfgLeadingFloat(value.c_str()) : fDefault;
}

// Renders twice: the first pass has no buffer and only measures, the second fills a buffer one
// byte larger, which is then cut to the real length. A missing document counts as success with an
// empty text.
bool CCfgXML::Render(int nOutCodePage, std::string& text) {
  text.clear();
  if (!m_bHasRoot) return true;
  int nNeeded = 0;
  if (!m_pCXMLPro->RenderDocument(nullptr, nullptr, 0, &nNeeded, kGbk, nOutCodePage) || nNeeded <= 0) return false;
  text.resize(static_cast<size_t>(nNeeded) + 1);
  int nLength = 0;
  if (!m_pCXMLPro->RenderDocument(nullptr, text.data(), static_cast<int>(text.size()), &nLength, kGbk, nOutCodePage))
    return false;
  text.resize(static_cast<size_t>(nLength));
  return true;
}

// Answers UTF-8 text, whereas GetCfgString uses code page 936. The terminator must fit as well: a
// text of 99 bytes needs nSize 100, and with 99 the answer is 0 and the buffer is left alone.
int CCfgXML::GetCfgText(LPSTR lpBuffer, int nSize) {
  CAutoLock lock(&m_csLock);
  std::string text;
  if (!lpBuffer || nSize <= 0 || !Render(kUtf8, text) || text.size() >= static_cast<size_t>(nSize)) return 0;
  memcpy(lpBuffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

TClibStr CCfgXML::GetCfgString() {
  CAutoLock lock(&m_csLock);
  std::string text;
  Render(kGbk, text);
  return TClibStr(text.c_str());
}

// The text goes through ParseLoaded, so a bad or empty one leaves the object without a document,
// but the file is not written in that case.
int CCfgXML::SetCfgText(LPCSTR lpszText) {
  CAutoLock lock(&m_csLock);
  NotifyReset(this);
  const int nLength = lpszText ? static_cast<int>(strlen(lpszText)) : 0;
  if (!ParseLoaded(lpszText ? lpszText : "", nLength)) {
    MLOG_ERR(0, kLoadFailed, m_szPath);
    return kCfgParseFailed;
  }
  m_bUnparsable = false;
  return SaveCfgFile(nullptr) ? kCfgOk : kCfgSaveFailed;
}

// Called by getters that already hold m_csLock, so the lock must allow nesting; they ignore the
// result and read what document there is.
int CCfgXML::ReloadCfg(bool) {
  CAutoLock lock(&m_csLock);
  if (LoadCfgFile()) return kCfgOk;
  MLOG_ERR(0, kLoadFailed, m_szPath);
  return kCfgParseFailed;
}

// Skipping the save without a document also keeps a file that failed to parse from being
// overwritten with an empty text.
int CCfgXML::FlushCfg(bool) {
  CAutoLock lock(&m_csLock);
  if (!m_bHasRoot) return kCfgOk;  // nothing was stored
  return SaveCfgFile(nullptr) ? kCfgOk : kCfgSaveFailed;
}

// Leaves m_bHasRoot as it is and saves nothing, so the file keeps its content until the next
// flush.
void CCfgXML::ClearCfg() {
  CAutoLock lock(&m_csLock);
  MLOG_MUST(m_pCXMLPro != nullptr, "m_pCXMLPro!=NULL");
  if (m_pCXMLPro) m_pCXMLPro->ClearRootChildren();
}
