#pragma once
// The records an XML tree is made of. Nodes, attributes and short strings are items of
// fixed-size heaps; a tree links them by raw pointers and owns everything it links.

#include "clib/ClibTypes.h"

#include <cstdint>

// Node types, stored in every node.
constexpr DWORD XMLNODE_DECLARATION = 0;  // "<?target pseudo-attributes?>"
constexpr DWORD XMLNODE_EMPTY = 1;  // an element without content
constexpr DWORD XMLNODE_ELEMENT = 2;  // an element that has or may have content
constexpr DWORD XMLNODE_TEXT = 3;  // character data, held in the name slot
constexpr DWORD XMLNODE_PENDING = 4;  // an element whose start tag is being read
constexpr DWORD XMLNODE_COMMENT = 5;  // comment text, held in the name slot
constexpr DWORD XMLNODE_CDATA = 6;  // raw CDATA content, held in the name slot

// Flags of CXMLCore::InsertChildNode. Callers pass 2 for find-or-append and 10 for
// always-append; the bit 2 has no meaning of its own.
constexpr DWORD XMLINSERT_FIND = 2;
constexpr DWORD XMLINSERT_HEAD = 4;
constexpr DWORD XMLINSERT_ALWAYS = 8;
constexpr DWORD XMLINSERT_CLEAR = 16;

// Strings shorter than this come from the small-string heap.
constexpr int XMLSMALLSTR_SIZE = 16;

struct XmlStr {
  LPSTR m_pStr;  // NUL-terminated; null when unset
  BYTE m_bSmall;  // 1: an item of the small-string heap, 0: a general allocation
};

struct XMLATTRIB {
  XMLATTRIB* pNext;
  XmlStr name;
  XmlStr value;
};

struct XMLNODE {
  XMLNODE* pParent;  // null for a top-level node
  XMLNODE* pNext;
  XMLNODE* pFirstChild;
  XmlStr name;  // the content for text, comment and CDATA nodes
  XMLATTRIB* pFirstAttrib;
  DWORD dwType;
};

// The handle that stands for the whole document in CXMLCore::RemoveNode. Heap items are
// pointer-aligned, so an odd value can never be a real node.
inline XMLNODE* XmlWholeDocument() { return reinterpret_cast<XMLNODE*>(static_cast<std::uintptr_t>(0xFFFFFFFFu)); }

// Elements in the wide sense: empty, element, pending, and any type above CDATA.
inline bool XmlIsElementType(DWORD dwType) {
  return dwType == XMLNODE_EMPTY || dwType == XMLNODE_ELEMENT || dwType == XMLNODE_PENDING || dwType > XMLNODE_CDATA;
}

// The root element is the first top-level node of a type other than these.
inline bool XmlIsRootCandidate(DWORD dwType) {
  return dwType != XMLNODE_DECLARATION && dwType != XMLNODE_COMMENT && dwType != XMLNODE_CDATA;
}

// Name lookups pass over comments and CDATA sections.
inline bool XmlIsNamed(DWORD dwType) { return dwType != XMLNODE_COMMENT && dwType != XMLNODE_CDATA; }
