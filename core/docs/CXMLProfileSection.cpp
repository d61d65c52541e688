// Opening sections, the profile's settings seen through a section, imports, and what the
// runtime library's containers use.
#include "docs/CXMLProfileSection.h"

#include "clib/ClibVerify.h"
#include "docs/CXMLProfileEnumerator.h"

#include <cstring>
#include <strings.h>

namespace {

// A null text is not a path, so it goes on to the lookup by plain name.
bool IsPath(LPCSTR lpszText) { return lpszText && std::strchr(lpszText, '/') != nullptr; }

}  // namespace

CXMLProfileSection::CXMLProfileSection(CXMLProfile* pPX)
    : m_pPX(pPX), m_hNode(pPX ? pPX->m_hRoot : nullptr), m_hDefaultsNode(pPX ? pPX->GetDefaultsNode() : nullptr) {
  // Called only for its report of a missing profile; the members already hold null in that case.
  Profile();
}

CXMLProfileSection::CXMLProfileSection(CXMLProfile* pPX, XMLNODE* hNode, XMLNODE* hDefaultsNode)
    : m_pPX(pPX), m_hNode(hNode), m_hDefaultsNode(hDefaultsNode) {}

CXMLProfileSection::CXMLProfileSection(CXMLProfile* pPX, LPCSTR lpszNameOrPath, DWORD dwFlags)
    : m_pPX(pPX), m_hNode(nullptr), m_hDefaultsNode(nullptr) {
  if (!Profile()) return;
  // Without a root element the lookup works on the document's top level.
  if (!m_pPX->m_hRoot) clibVerifyFailed("", 0, "m_hRoot!=NULL");
  // One decision serves both lookups, so the element and its defaults counterpart are searched for
  // in the same way.
  bool bPath = IsPath(lpszNameOrPath);
  m_hNode = OpenChild(m_pPX->m_hRoot, lpszNameOrPath, bPath, dwFlags);
  m_hDefaultsNode = FindDefaultsChild(m_pPX->GetDefaultsNode(), lpszNameOrPath, bPath);
}

// The defaults lookup does not depend on the parent having an element, so a child of an empty
// section can still read defaults. A '/' in the name gets no path treatment here, unlike in the
// constructor that starts at the root.
CXMLProfileSection::CXMLProfileSection(const CXMLProfileSection& parent, LPCSTR lpszName, DWORD dwFlags)
    : m_pPX(parent.m_pPX), m_hNode(nullptr), m_hDefaultsNode(nullptr) {
  if (!Profile()) return;
  if (parent.m_hNode) m_hNode = OpenChild(parent.m_hNode, lpszName, false, dwFlags);
  m_hDefaultsNode = FindDefaultsChild(parent.m_hDefaultsNode, lpszName, false);
}

// The node is taken from hPosition before the body overwrites it with the next match. As the next
// position is already known, the caller may remove this section's element, but not the following
// one, and continue the walk. Such sections have no defaults element.
CXMLProfileSection::CXMLProfileSection(const CXMLProfileEnumerator& enumerator, XMLNODE*& hPosition)
    : m_pPX(enumerator.GetProfile()), m_hNode(hPosition), m_hDefaultsNode(nullptr) {
  hPosition = enumerator.NextPosition(hPosition);
}

// Each access through a missing profile is reported; the callers then return a neutral value
// instead of using the null pointer.
CXMLProfile* CXMLProfileSection::Profile() const {
  if (!m_pPX) clibVerifyFailed("", 0, "m_pPX!=NULL");
  return m_pPX;
}

XMLNODE* CXMLProfileSection::OpenChild(XMLNODE* hParent, LPCSTR lpszNameOrPath, bool bPath, DWORD dwFlags) const {
  CXML* pXML = m_pPX->GetXML();
  if (!pXML) return nullptr;
  // Loading without bit 0 only searches, so it never adds elements. Flags 2 while loading
  // therefore end in FindChildNode, whereas 0x13 has bit 0 set (0x13 & 1 is 1) and reaches the
  // insertion below in both directions, as storing does with any flags.
  if (m_pPX->IsLoading() && !(dwFlags & kCreateAlways)) {
    if (bPath) return pXML->FindPath(hParent, lpszNameOrPath, FALSE);
    return pXML->FindChildNode(hParent, lpszNameOrPath);
  }
  if (bPath) return pXML->CreatePath(hParent, lpszNameOrPath, XMLNODE_ELEMENT, dwFlags);
  return pXML->InsertChildNode(hParent, lpszNameOrPath, XMLNODE_ELEMENT, dwFlags);
}

// Only searches, in either direction, so the defaults document gains no elements even while
// storing. A missing defaults parent gives null, which carries on to sections opened below this
// one.
XMLNODE* CXMLProfileSection::FindDefaultsChild(XMLNODE* hDefaultsParent, LPCSTR lpszNameOrPath, bool bPath) const {
  CXML* pDefaults = m_pPX->GetDefaultsXML();
  if (!pDefaults || !hDefaultsParent) return nullptr;
  if (bPath) return pDefaults->FindPath(hDefaultsParent, lpszNameOrPath, FALSE);
  return pDefaults->FindChildNode(hDefaultsParent, lpszNameOrPath);
}

// ---- The profile ------------------------------------------------------------------------

BOOL CXMLProfileSection::IsLoading() const { return Profile() ? m_pPX->IsLoading() : TRUE; }
// Without a profile a section counts as loading and not storing, so exchange code takes its
// reading branch and falls back to the caller's default.
BOOL CXMLProfileSection::IsStoring() const { return Profile() ? m_pPX->IsStoring() : FALSE; }
DWORD CXMLProfileSection::GetOptions() const { return Profile() ? m_pPX->GetOptions() : 0; }
DWORD CXMLProfileSection::SetOptions(DWORD dwOptions) { return Profile() ? m_pPX->SetOptions(dwOptions) : 0; }
DWORD CXMLProfileSection::ModifyOptions(DWORD dwRemove, DWORD dwAdd) {
  return Profile() ? m_pPX->ModifyOptions(dwRemove, dwAdd) : 0;
}
BOOL CXMLProfileSection::HandlesDefaults() const { return Profile() ? m_pPX->HandlesDefaults() : FALSE; }
CXML* CXMLProfileSection::GetXML() const { return Profile() ? m_pPX->GetXML() : nullptr; }
CXML* CXMLProfileSection::GetDefaultsXML() const { return Profile() ? m_pPX->GetDefaultsXML() : nullptr; }

// ---- The element ------------------------------------------------------------------------

LPCSTR CXMLProfileSection::GetName() const {
  CXML* pXML = GetXML();
  // Gives an empty string, not null, when there is no element. Otherwise the pointer is the
  // document's own, so copy the name before changing the element.
  return pXML && m_hNode ? pXML->GetNodeName(m_hNode) : "";
}

BOOL CXMLProfileSection::Clear() {
  CXML* pXML = GetXML();
  return pXML ? pXML->ClearNode(m_hNode) : FALSE;
}

BOOL CXMLProfileSection::RemoveChildren() {
  CXML* pXML = GetXML();
  // The null name selects children of every name, where the enumerator passes its pattern to
  // remove only the matching ones.
  return pXML && m_hNode ? pXML->RemoveChildNodes(m_hNode, nullptr) : FALSE;
}

// ---- Imports ------------------------------------------------------------------------------

BOOL CXMLProfileSection::MergeFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTargetCodePage, LPCSTR lpszSourcePath,
                                   BOOL bAsChild) {
  CXML* pXML = GetXML();
  return pXML ? pXML->LoadAndMerge(m_hNode, lpszPath, nullptr, 0, lpszKey, nTargetCodePage, lpszSourcePath, bAsChild)
              : FALSE;
}

BOOL CXMLProfileSection::MergeText(LPCSTR lpText, int nLength, int nTargetCodePage, LPCSTR lpszSourcePath,
                                   BOOL bAsChild) {
  CXML* pXML = GetXML();
  return pXML ? pXML->MergeText(m_hNode, lpText, nLength, nTargetCodePage, lpszSourcePath, bAsChild, FALSE) : FALSE;
}

BOOL CXMLProfileSection::MergeNode(CXML* pSource, LPCSTR lpszSourcePath, BOOL bAsChild) {
  CXML* pXML = GetXML();
  return pXML ? pXML->Merge(m_hNode, pSource, nullptr, 0, lpszSourcePath, bAsChild, FALSE) : FALSE;
}

// A section without an element gets FALSE from the import, but only after the file has been read,
// since the node is checked in ImportIni.
BOOL CXMLProfileSection::ImportIniFile(LPCSTR lpszPath, int nCodePage) {
  CXML* pXML = GetXML();
  return pXML ? pXML->ImportIniFile(m_hNode, lpszPath, nCodePage) : FALSE;
}

BOOL CXMLProfileSection::ImportIniText(LPCSTR lpText, int nLength, int nCodePage) {
  CXML* pXML = GetXML();
  return pXML ? pXML->ImportIni(m_hNode, lpText, nLength, nCodePage) : FALSE;
}

// ---- What the containers use -------------------------------------------------------------

BOOL CXMLProfileSection::GetAttribute(LPCSTR lpszName, TClibStr& strText) const {
  CXML* pXML = GetXML();
  LPCSTR lpszValue = pXML && m_hNode ? pXML->GetAttribValueByName(m_hNode, lpszName) : nullptr;
  if (!lpszValue) return FALSE;
  strText = lpszValue;
  return TRUE;
}

BOOL CXMLProfileSection::GetDefaultAttribute(LPCSTR lpszName, TClibStr& strText) const {
  CXML* pDefaults = GetDefaultsXML();
  LPCSTR lpszValue =
      pDefaults && m_hDefaultsNode ? pDefaults->GetAttribValueByName(m_hDefaultsNode, lpszName) : nullptr;
  if (!lpszValue) return FALSE;
  // The comparison ignores letter case, and without an option bit the text passes as an ordinary
  // value. ExchangeKind relies on this method for the default it compares with: if the caller's
  // default is 5 and the defaults document says 7, then under an option bit a value of 7 is
  // handled as the default and 5 is written out.
  if (HandlesDefaults() && strcasecmp(lpszValue, "[default]") == 0) return FALSE;
  strText = lpszValue;
  return TRUE;
}

void CXMLProfileSection::SetAttribute(LPCSTR lpszName, LPCSTR lpszText) { SetText(lpszName, lpszText); }

// Does nothing without an element; the defaults document is not touched, so a later read can still
// find a value there.
void CXMLProfileSection::RemoveAttribute(LPCSTR lpszName) {
  CXML* pXML = GetXML();
  if (pXML && m_hNode) pXML->RemoveAttrib(m_hNode, lpszName);
}

void CXMLProfileSection::EnumChildren(LPCSTR lpszName, int nCount, const std::function<BOOL(IProfileSection&)>& visit) {
  // While storing with nCount of 0 or more, this construction already replaces the matching
  // children, so visit receives new, empty elements. While loading, nCount has no effect and the
  // existing children are visited.
  CXMLProfileEnumerator enumerator(*this, lpszName, nCount);
  XMLNODE* hPosition = enumerator.GetStartPosition();
  while (hPosition) {
    // The constructor moves hPosition on, so the loop needs no step of its own; without that it
    // would never end.
    CXMLProfileSection item(enumerator, hPosition);
    // FALSE from visit ends the walk early. When storing, the elements not yet reached stay in the
    // document, empty as they were created.
    if (!visit(item)) return;
  }
}
