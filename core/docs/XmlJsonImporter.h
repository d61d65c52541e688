#pragma once
// Reads a JSON text into elements of a document: each member becomes an element named by
// its key, with a scalar value in its "Val" attribute and an object's members as children;
// array items become "ITEM" elements. Keys and values are taken whole, however long.

#include "docs/CXML.h"

#include <string>

class XmlJsonImporter {
 public:
  XmlJsonImporter(CXML& doc, const char* lpText, size_t nText);

  // The node's content is replaced by the text's; false at the first malformed construct,
  // with what was added so far left in place.
  bool Run(XMLNODE* pNode);

 private:
  bool ReadArray(XMLNODE* pParent, bool bWrapInArray);
  bool ReadMembers(XMLNODE* pParent, const char* pEnd, int nDepth);
  bool ReadValue(XMLNODE* pMember, const char* pEnd, int nDepth);
  bool ReadItems(XMLNODE* pParent, const char* pEnd, int nDepth);
  void SkipSpace(const char* pEnd);
  // The quoted string at m_p (on its opening quote); false when it is not closed.
  bool ReadQuoted(const char* pEnd, bool bSkipLeadingSpace, std::string& out);
  // The index of the ']' that closes the '[' at m_p, or null.
  const char* MatchingBracket(const char* pEnd) const;
  void Put(XMLNODE* pNode, const std::string& value);

  CXML& m_doc;
  std::string m_text;
  const char* m_p;
  const char* m_pTextEnd;
};
