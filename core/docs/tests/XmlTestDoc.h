#pragma once
// An XML document from a test's text, and the names of a node's children in order.

#include "docs/CXML.h"
#include "docs/CXMLCore.h"
#include "docs/XmlCodePages.h"

#include <string>
#include <vector>

namespace docstest {

// False when the text is not a document.
inline bool Parse(CXML& doc, const std::string& text, int nTarget = XMLCP_GBK) {
  return doc.ParseBuffer(text.data(), static_cast<int>(text.size()), nTarget) != FALSE;
}

inline std::vector<std::string> ChildNames(CXMLCore& tree, XMLNODE* parent) {
  std::vector<std::string> names;
  for (XMLNODE* p = tree.GetFirstChildNode(parent); p; p = tree.GetNextSiblingNode(p))
    names.emplace_back(tree.GetNodeName(p));
  return names;
}

}  // namespace docstest
