#pragma once
// Names a child below an element: a relative path ("a/b/c"), or a name and an index among
// the children of that name; says whether missing elements may be created.

#include "clib/TClibStr.h"
#include "docs/CXML.h"

class CXMLItemKey {
 public:
  // The index form; a negative index or a create flag with an empty name is reported.
  CXMLItemKey(LPCSTR lpszName, int nIndex, BOOL bCreateIfNotExist);
  // The path form (index -1).
  CXMLItemKey(LPCSTR lpszName, BOOL bCreateIfNotExist);
  CXMLItemKey(const CXMLItemKey& other) = default;
  CXMLItemKey& operator=(const CXMLItemKey& other) = default;
  ~CXMLItemKey() = default;

  // The element the key names below a node of a document; null when either is null or
  // the element is missing and may not be created.
  XMLNODE* Resolve(CXML* pDoc, XMLNODE* pNode) const;

  TClibStr m_strName;
  int m_nIndex;
  BOOL bCreateIfNotExist;
};
