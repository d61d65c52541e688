/*
 * Binds a document, a node and an attribute name into a handle that reads as a value and writes
 * through on assignment. The attribute is looked up on construction and its pointer kept; the
 * readers use that pointer to choose between the stored value and an empty or zero default.
 * Assigning a value goes through Ensure, which adds a missing attribute, and the numeric forms end
 * in the string form.
 */
#include "docs/CXMLAttrRef.h"

#include "docs/XmlText.h"

CXMLAttrRef::CXMLAttrRef(const CXMLItemRef& item, LPCSTR lpszName)
    : CXMLAttrRef(item.GetDocument(), item.GetNode(), lpszName) {}

CXMLAttrRef::CXMLAttrRef(CXML* pDoc, XMLNODE* pNode, LPCSTR lpszName)
    : m_pDoc(pDoc), m_pNode(pNode), m_strName(lpszName ? lpszName : "") {
  if (CanLookUp()) m_pAttrib = m_pDoc->FindAttrib(m_pNode, m_strName);
}

CXMLAttrRef::CXMLAttrRef(const CXMLAttrRef& other)
    : m_pDoc(other.m_pDoc), m_pNode(other.m_pNode), m_strName(other.m_strName), m_pAttrib(other.m_pAttrib) {
  // A miss is looked up again, as the attribute may have been added since.
  if (!m_pAttrib && CanLookUp()) m_pAttrib = m_pDoc->FindAttrib(m_pNode, m_strName);
}

// Rebinds this handle to the other's attribute; no value is written to the document, unlike the
// assignments from text or numbers.
CXMLAttrRef& CXMLAttrRef::operator=(const CXMLAttrRef& other) {
  if (this == &other) return *this;
  m_pDoc = other.m_pDoc;
  m_pNode = other.m_pNode;
  m_strName = other.m_strName;
  m_pAttrib = other.m_pAttrib;
  return *this;
}

void CXMLAttrRef::Ensure(int bCreate) {
  if (m_pAttrib || !CanLookUp()) return;
  m_pAttrib = m_pDoc->FindAttrib(m_pNode, m_strName);
  if (!m_pAttrib && bCreate == 1) m_pAttrib = m_pDoc->AddAttrib(m_pNode, m_strName);
}

LPCSTR CXMLAttrRef::AsStr() const {
  if (!m_pAttrib || !m_pDoc) return "";
  LPCSTR lpszValue = m_pDoc->GetAttribValueByName(m_pNode, m_strName);
  return lpszValue ? lpszValue : "";
}

bool CXMLAttrRef::AsBool() const {
  if (!m_pAttrib || !m_pDoc) return false;
  LPCSTR lpszValue = m_pDoc->GetAttribValueByName(m_pNode, m_strName);
  return lpszValue && xmltext::ParseLong(lpszValue) != 0;
}

long CXMLAttrRef::AsInteger() const { return m_pAttrib ? xmltext::ParseLong(AsStr()) : 0; }

double CXMLAttrRef::AsDouble() const { return m_pAttrib ? xmltext::ParseDouble(AsStr()) : 0.0; }

CXMLAttrRef& CXMLAttrRef::operator=(LPCSTR lpszValue) {
  Ensure(1);
  if (m_pAttrib) m_pDoc->SetAttribValue(m_pAttrib, lpszValue ? lpszValue : "");
  return *this;
}

CXMLAttrRef& CXMLAttrRef::operator=(BYTE value) {
  return *this = xmltext::Format("%d", static_cast<int>(value)).c_str();
}

CXMLAttrRef& CXMLAttrRef::operator=(int value) { return *this = xmltext::Format("%d", value).c_str(); }

// %f keeps six decimals: 0.1 is stored as 0.100000 and 0.0000001 as 0.000000.
CXMLAttrRef& CXMLAttrRef::operator=(double value) { return *this = xmltext::Format("%f", value).c_str(); }
