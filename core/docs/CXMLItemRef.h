#pragma once
// A handle to one element of a document, found or created through a key or a path. It can
// count its children, render itself as XML text or take new content from XML text. It does
// not keep the document alive: it must not outlive it, nor be used once its element has
// been removed.

#include "clib/TClibStr.h"
#include "docs/CXMLItemKey.h"

class CXMLItemRef {
 public:
  explicit CXMLItemRef(CXML* pDoc);  // the root element
  CXMLItemRef(CXML* pDoc, XMLNODE* pNode);  // the node itself
  CXMLItemRef(CXML* pDoc, const CXMLItemKey& key);  // below the root
  CXMLItemRef(CXML* pDoc, XMLNODE* pNode, const CXMLItemKey& key);  // below the node
  CXMLItemRef(CXML* pDoc, LPCSTR lpszPath);  // created below the root
  CXMLItemRef(CXML* pDoc, XMLNODE* pNode, LPCSTR lpszPath, BOOL bCreate);
  CXMLItemRef(const CXMLItemRef& item, const CXMLItemKey& key);  // below the item
  // The copy starts with an empty XML text cache.
  CXMLItemRef(const CXMLItemRef& other);
  CXMLItemRef& operator=(const CXMLItemRef& other);
  virtual ~CXMLItemRef() = default;

  static XMLNODE* Find(CXML* pDoc, XMLNODE* pNode, const CXMLItemKey& key) { return key.Resolve(pDoc, pNode); }

  CXML* GetDocument() const { return m_pDoc; }
  XMLNODE* GetNode() const { return m_pNode; }
  bool IsValid() const { return m_pDoc && m_pNode; }

  // Children of that name (comments and CDATA passed over), or every child for null.
  int GetChildCount(LPCSTR lpszName) const;
  // True when a child is a declaration, an empty element or an element.
  BOOL HasChildElements() const;
  // The element (with the siblings after it) as UTF-8 XML, rendered once and then kept.
  const TClibStr& GetXmlText();
  const TClibStr& GetCachedXml() const { return m_strXml; }
  // Renders into the caller's string with the code page as text and output code page.
  BOOL GetXml(TClibStr& strXml, int nCodePage);
  // Replaces the element's name, attributes and children by those of the text's root.
  CXMLItemRef& SetXml(LPCSTR lpszXml);

 private:
  BOOL Render(TClibStr& strOut, int nCodePage);

  CXML* m_pDoc = nullptr;
  XMLNODE* m_pNode = nullptr;
  TClibStr m_strXml;
};
