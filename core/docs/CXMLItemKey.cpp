/*
 * Turns a stored name and index into a node. The constructors only record and check their
 * arguments; the document is first touched in Resolve.
 */
#include "docs/CXMLItemKey.h"

#include "clib/ClibVerify.h"

CXMLItemKey::CXMLItemKey(LPCSTR lpszName, int nIndex, BOOL bCreate)
    : m_strName(lpszName ? lpszName : ""), m_nIndex(nIndex), bCreateIfNotExist(bCreate) {
  if (nIndex < 0) clibVerifyFailed("", 0, "nIndex>=0");
  if (bCreate && m_strName.IsEmpty()) clibVerifyFailed("", 0, "!bCreateIfNotExist||(*pszName)!='\\0'");
}

CXMLItemKey::CXMLItemKey(LPCSTR lpszName, BOOL bCreate)
    : m_strName(lpszName ? lpszName : ""), m_nIndex(-1), bCreateIfNotExist(bCreate) {
  if (bCreate && m_strName.IsEmpty()) clibVerifyFailed("", 0, "!bCreateIfNotExist||(*pszName)!='\\0'");
}

XMLNODE* CXMLItemKey::Resolve(CXML* pDoc, XMLNODE* pNode) const {
  if (!pDoc || !pNode) return nullptr;
  // The sign of m_nIndex picks the lookup: -1, set by the path constructor, goes to FindPath,
  // while 0 or more selects among the children of that name.
  if (m_nIndex < 0) return pDoc->FindPath(pNode, m_strName, bCreateIfNotExist);
  return pDoc->FindChildByIndex(pNode, m_strName, m_nIndex, bCreateIfNotExist);
}
