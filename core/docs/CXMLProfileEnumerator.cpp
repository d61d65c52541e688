/*
 * Selects children of one element by name or wildcard and, when storing, first lays out the
 * elements to be written. The constructors differ only in where the parent comes from and then
 * share Init, which replaces children before it counts them, so the count includes the new ones.
 * GetStartPosition and NextPosition both search through FirstMatchFrom. No list is kept: a walk
 * follows the live sibling links, so the node at the current position must still exist when the
 * walk advances.
 */
#include "docs/CXMLProfileEnumerator.h"

#include "clib/ClibTextUtil.h"
#include "clib/ClibVerify.h"
#include "docs/XmlText.h"

#include <cstring>

CXMLProfileEnumerator::CXMLProfileEnumerator(CXMLProfile* pPX, LPCSTR lpszPattern, int nCount)
    : m_pPX(pPX), m_hParent(pPX ? pPX->m_hRoot : nullptr) {
  Init(lpszPattern, nCount);
}

CXMLProfileEnumerator::CXMLProfileEnumerator(CXMLProfile* pPX, XMLNODE* hParent, LPCSTR lpszPattern, int nCount)
    : m_pPX(pPX), m_hParent(hParent) {
  Init(lpszPattern, nCount);
}

CXMLProfileEnumerator::CXMLProfileEnumerator(const CXMLProfileSection& section, LPCSTR lpszPattern, int nCount)
    : m_pPX(section.GetProfile()), m_hParent(section.GetNode()) {
  Init(lpszPattern, nCount);
}

void CXMLProfileEnumerator::Init(LPCSTR lpszPattern, int nCount) {
  if (!m_pPX) clibVerifyFailed("", 0, "m_pPX!=NULL");
  if (lpszPattern) {
    size_t n = std::strlen(lpszPattern);
    // A longer pattern is cut to leave room for the terminator. A null pattern leaves the
    // zero-filled buffer as it is, which acts as an empty pattern.
    if (n > sizeof(m_szPattern) - 1) n = sizeof(m_szPattern) - 1;
    std::memcpy(m_szPattern, lpszPattern, n);
    m_szPattern[n] = '\0';
  }
  m_bLikeCompare = std::strpbrk(m_szPattern, "*?") != nullptr;
  m_nCount = 0;
  if (m_pPX && m_pPX->IsStoring()) {
    // Storing uses the pattern as the name of the new elements, so a wildcard is reported here.
    if (m_bLikeCompare) clibVerifyFailed("", 0, "m_pPX->IsLoading()||!m_bLikeCompare");
    // Without an element there is nothing to replace: the top level holds the root only.
    if (nCount >= 0 && m_hParent) ReplaceChildren(nCount);
  }
  if (!m_hParent || !m_pPX || !m_pPX->GetXML()) return;
  CXML* pXML = m_pPX->GetXML();
  // An empty pattern bypasses Matches, so comments and CDATA sections are counted as well. A
  // negative count while storing skips the replacement, and the existing children are counted.
  for (XMLNODE* p = pXML->GetFirstChildNode(m_hParent); p; p = pXML->GetNextSiblingNode(p))
    if (!m_szPattern[0] || Matches(p)) ++m_nCount;
}

void CXMLProfileEnumerator::ReplaceChildren(int nCount) {
  CXML* pXML = m_pPX->GetXML();
  if (!pXML) return;
  pXML->RemoveChildNodes(m_hParent, m_szPattern);
  // Storing an empty array ends here, with the old records removed and none added.
  if (nCount == 0) return;
  // The first insertion makes the parent an element that has content; the rest go straight
  // after the previous one, so storing n records costs n steps, not n walks to the end.
  XMLNODE* pLast = pXML->InsertChildNode(m_hParent, m_szPattern, XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
  int nName = static_cast<int>(std::strlen(m_szPattern));
  // Starts at 1 because the first element already exists: for nCount 3 the loop adds two more. A
  // failed insertion makes pLast null and ends the loop with fewer elements, which the count in
  // Init then reflects.
  for (int i = 1; i < nCount && pLast; ++i)
    pLast = pXML->InsertNode(m_hParent, pLast, m_szPattern, nName, XMLNODE_ELEMENT);
}

bool CXMLProfileEnumerator::Matches(XMLNODE* hNode) const {
  CXML* pXML = m_pPX->GetXML();
  DWORD dwType = pXML->GetNodeType(hNode);
  if (dwType == XMLNODE_COMMENT || dwType == XMLNODE_CDATA) return false;
  LPCSTR lpszName = pXML->GetNodeName(hNode);
  // Equality is tried first, even for a wildcard pattern. It ignores letter case, whereas the
  // wildcard match does not: "item" finds "ITEM", but "item*" does not find "ITEM1".
  if (xmltext::NameEqual(lpszName, m_szPattern)) return true;
  return m_bLikeCompare && clibWildcardMatch(lpszName, m_szPattern);
}

// The given node is itself a candidate, which is why NextPosition passes the following sibling;
// passing the current node would return it again and again.
XMLNODE* CXMLProfileEnumerator::FirstMatchFrom(XMLNODE* hNode) const {
  CXML* pXML = m_pPX->GetXML();
  for (XMLNODE* p = hNode; p; p = pXML->GetNextSiblingNode(p))
    if (Matches(p)) return p;
  return nullptr;
}

XMLNODE* CXMLProfileEnumerator::GetStartPosition() const {
  if (!m_hParent || !m_pPX || !m_pPX->GetXML()) return nullptr;
  return FirstMatchFrom(m_pPX->GetXML()->GetFirstChildNode(m_hParent));
}

XMLNODE* CXMLProfileEnumerator::NextPosition(XMLNODE* hNode) const {
  if (!hNode || !m_pPX || !m_pPX->GetXML()) return nullptr;
  return FirstMatchFrom(m_pPX->GetXML()->GetNextSiblingNode(hNode));
}
