/*
 * Binds a document to one node, looked up once at construction, and offers counting, rendering and
 * replacing on that node. A failed lookup is kept as a null node, and the operations test IsValid
 * first, so such a handle yields 0, FALSE or empty text. Both ways of getting XML go through
 * Render; GetXmlText keeps the result in m_strXml, while GetXml fills the caller's string and
 * leaves that cache alone.
 */
#include "docs/CXMLItemRef.h"

#include "clib/ClibVerify.h"
#include "docs/XmlText.h"

#include <cstring>

CXMLItemRef::CXMLItemRef(CXML* pDoc) : m_pDoc(pDoc), m_pNode(pDoc ? pDoc->GetRootNode() : nullptr) {}

CXMLItemRef::CXMLItemRef(CXML* pDoc, XMLNODE* pNode) : m_pDoc(pDoc), m_pNode(pNode) {}

// The document is tested here although Resolve tests it too, because the root argument is
// evaluated before Resolve runs.
CXMLItemRef::CXMLItemRef(CXML* pDoc, const CXMLItemKey& key)
    : m_pDoc(pDoc), m_pNode(key.Resolve(pDoc, pDoc ? pDoc->GetRootNode() : nullptr)) {}

CXMLItemRef::CXMLItemRef(CXML* pDoc, XMLNODE* pNode, const CXMLItemKey& key)
    : m_pDoc(pDoc), m_pNode(key.Resolve(pDoc, pNode)) {}

CXMLItemRef::CXMLItemRef(CXML* pDoc, LPCSTR lpszPath)
    : m_pDoc(pDoc), m_pNode(pDoc ? pDoc->FindPath(pDoc->GetRootNode(), lpszPath, TRUE) : nullptr) {}

CXMLItemRef::CXMLItemRef(CXML* pDoc, XMLNODE* pNode, LPCSTR lpszPath, BOOL bCreate) : m_pDoc(pDoc) {
  if (bCreate && (!lpszPath || !*lpszPath)) clibVerifyFailed("", 0, "!bCreateIfNotExist||(*pszName)!='\\0'");
  m_pNode = pDoc && pNode ? pDoc->FindPath(pNode, lpszPath, bCreate) : nullptr;
}

CXMLItemRef::CXMLItemRef(const CXMLItemRef& item, const CXMLItemKey& key)
    : m_pDoc(item.m_pDoc), m_pNode(key.Resolve(item.m_pDoc, item.m_pNode)) {}

CXMLItemRef::CXMLItemRef(const CXMLItemRef& other) : m_pDoc(other.m_pDoc), m_pNode(other.m_pNode) {}

CXMLItemRef& CXMLItemRef::operator=(const CXMLItemRef& other) {
  if (this == &other) return *this;
  m_pDoc = other.m_pDoc;
  m_pNode = other.m_pNode;
  // Assignment, unlike the copy constructor, takes the cached text along with the node; otherwise
  // the text of the previously held element would stay in the cache.
  m_strXml = other.m_strXml;
  return *this;
}

int CXMLItemRef::GetChildCount(LPCSTR lpszName) const {
  if (!IsValid()) return 0;
  int n = 0;
  for (XMLNODE* p = m_pDoc->GetFirstChildNode(m_pNode); p; p = m_pDoc->GetNextSiblingNode(p)) {
    // This filter comes before the name test, so nodes without a name are left out even when a
    // null name asks for all children.
    if (!XmlIsNamed(m_pDoc->GetNodeType(p))) continue;
    if (!lpszName || xmltext::NameEqual(m_pDoc->GetNodeName(p), lpszName)) ++n;
  }
  return n;
}

BOOL CXMLItemRef::HasChildElements() const {
  if (!IsValid()) return FALSE;
  for (XMLNODE* p = m_pDoc->GetFirstChildNode(m_pNode); p; p = m_pDoc->GetNextSiblingNode(p)) {
    DWORD t = m_pDoc->GetNodeType(p);
    if (t == XMLNODE_DECLARATION || t == XMLNODE_EMPTY || t == XMLNODE_ELEMENT) return TRUE;
  }
  return FALSE;
}

BOOL CXMLItemRef::Render(TClibStr& strOut, int nCodePage) {
  strOut.Empty();
  if (!IsValid()) return FALSE;
  // Measured first, so that an element of any size renders whole.
  int nNeeded = 0;
  // A null buffer of size 0 makes this first pass report only the size, in nNeeded; a size of 0 or
  // less counts as failure.
  if (!m_pDoc->RenderDocument(m_pNode, nullptr, 0, &nNeeded, nCodePage, nCodePage) || nNeeded <= 0) return FALSE;
  LPSTR p = strOut.GetBuffer(nNeeded);
  int nLength = 0;
  if (!m_pDoc->RenderDocument(m_pNode, p, nNeeded, &nLength, nCodePage, nCodePage)) {
    // The buffer taken above has to be released on this path too; length 0 leaves the caller an
    // empty string instead of a partly written one.
    strOut.ReleaseBuffer(0);
    return FALSE;
  }
  strOut.ReleaseBuffer(nLength);
  return TRUE;
}

const TClibStr& CXMLItemRef::GetXmlText() {
  if (!IsValid()) {
    m_strXml.Empty();
    return m_strXml;
  }
  // Empty text doubles as the mark for "not rendered yet". A failed Render leaves the string
  // empty, so the next call tries again.
  if (m_strXml.IsEmpty()) Render(m_strXml, XMLCP_UTF8);
  return m_strXml;
}

BOOL CXMLItemRef::GetXml(TClibStr& strXml, int nCodePage) { return Render(strXml, nCodePage); }

// A null text or an invalid handle changes nothing. The merge's result is not passed on, since the
// return value is the handle itself, for chaining calls.
CXMLItemRef& CXMLItemRef::SetXml(LPCSTR lpszXml) {
  if (IsValid() && lpszXml)
    m_pDoc->MergeText(m_pNode, lpszXml, static_cast<int>(std::strlen(lpszXml)), XMLCP_GBK, nullptr, FALSE, TRUE);
  return *this;
}
