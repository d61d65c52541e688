#pragma once
// A handle to one named attribute of an element: read as text, integer or floating-point
// number, assigned from any of them, and created by the first assignment. Like the item
// handle it must not outlive its document or its element.

#include "clib/TClibStr.h"
#include "docs/CXMLItemRef.h"

class CXMLAttrRef {
 public:
  CXMLAttrRef(const CXMLItemRef& item, LPCSTR lpszName);
  CXMLAttrRef(CXML* pDoc, XMLNODE* pNode, LPCSTR lpszName);
  CXMLAttrRef(const CXMLAttrRef& other);
  CXMLAttrRef& operator=(const CXMLAttrRef& other);
  virtual ~CXMLAttrRef() = default;

  // Looks the attribute up; with bCreate 1, adds it (empty) when it is missing.
  void Ensure(int bCreate);
  LPCSTR AsStr() const;
  bool AsBool() const;
  long AsInteger() const;
  double AsDouble() const;

  CXMLAttrRef& operator=(LPCSTR lpszValue);
  CXMLAttrRef& operator=(BYTE value);
  CXMLAttrRef& operator=(int value);
  CXMLAttrRef& operator=(double value);

  XMLATTRIB* GetAttrib() const { return m_pAttrib; }

 private:
  bool CanLookUp() const { return m_pDoc && m_pNode && !m_strName.IsEmpty(); }

  CXML* m_pDoc = nullptr;
  XMLNODE* m_pNode = nullptr;
  TClibStr m_strName;
  XMLATTRIB* m_pAttrib = nullptr;
};
