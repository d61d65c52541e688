#pragma once
// The reader that turns XML text into the nodes of a tree. It builds through the tree's
// own operations (InsertNode, AllocAttrib, SetAttribNameValue), never recurses, and sizes
// every decoded name, value and text to its data, so nothing is cut and no nesting depth
// can exhaust the stack. The first fault ends the parse with its position.

#include "docs/CXMLCore.h"
#include "docs/XmlParseError.h"

#include <string>

class XmlParser {
 public:
  explicit XmlParser(CXMLCore& tree) : m_tree(tree) {}

  // Parses into a tree that holds no nodes; stops at the first NUL byte.
  bool Parse(const char* lpText, size_t nText);
  const XmlParseError& Error() const { return m_error; }

 private:
  bool ReadText();
  bool ReadEndTag();
  bool ReadDelimited(size_t nOpen, const char* lpszClose, DWORD dwType);
  bool ReadTag();
  bool ReadAttributes(XMLNODE* pNode);
  bool Fail(const char* p, const char* lpszReason);
  void SkipSpace();
  // The decoded form of n bytes: the bytes themselves when they hold no reference, else
  // the scratch string's.
  const char* Decode(const char* p, size_t n, std::string& scratch, size_t& nOut);

  CXMLCore& m_tree;
  const char* m_pBegin = nullptr;
  const char* m_p = nullptr;
  const char* m_pEnd = nullptr;
  XMLNODE* m_pParent = nullptr;
  XMLNODE* m_pPrev = nullptr;
  bool m_bHaveRoot = false;
  std::string m_name;
  std::string m_value;
  XmlParseError m_error;
};
