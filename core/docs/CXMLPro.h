#pragma once
// The XML document with its document code page fixed to 936 (GBK): the form the app
// core's configuration documents and the XMLMIX rendering use.

#include "docs/CXML.h"

class CXMLPro : public CXML {
 public:
  explicit CXMLPro(LPCSTR lpszRootName = nullptr) : CXML(lpszRootName, XMLCP_GBK) {}
};
