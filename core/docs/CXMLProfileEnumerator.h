#pragma once
// Walks the child elements of one element whose names match a name (without regard to
// letter case) or a wildcard pattern ('*' any run, '?' any one character, case-sensitive).
// Arrays of records are stored as repeated children of one name: storing with a count of
// 0 or more first replaces every child of that name by that many new empty elements, which
// the writer then visits in order. Loading ignores the count and changes nothing.
//
// The calling pattern: position := GetStartPosition(); while the position is not null,
// construct a CXMLProfileSection from (enumerator, position), which advances it. Comments
// and CDATA sections are never visited.

#include "docs/CXMLProfileSection.h"

class CXMLProfileEnumerator {
 public:
  CXMLProfileEnumerator(CXMLProfile* pPX, LPCSTR lpszPattern, int nCount);
  CXMLProfileEnumerator(CXMLProfile* pPX, XMLNODE* hParent, LPCSTR lpszPattern, int nCount);
  CXMLProfileEnumerator(const CXMLProfileSection& section, LPCSTR lpszPattern, int nCount);
  virtual ~CXMLProfileEnumerator() = default;

  // Matching children; an empty pattern counts every child node.
  int GetCount() const { return m_nCount; }
  XMLNODE* GetStartPosition() const;
  // The first matching sibling after the node, or null.
  XMLNODE* NextPosition(XMLNODE* hNode) const;
  CXMLProfile* GetProfile() const { return m_pPX; }

 private:
  void Init(LPCSTR lpszPattern, int nCount);
  bool Matches(XMLNODE* hNode) const;
  XMLNODE* FirstMatchFrom(XMLNODE* hNode) const;
  void ReplaceChildren(int nCount);

  CXMLProfile* m_pPX;
  XMLNODE* m_hParent;
  char m_szPattern[MAX_PATH] = {};
  BOOL m_bLikeCompare = FALSE;
  int m_nCount = 0;
};
