#pragma once
// The IX module's small read-only XML reader: it copies a document, builds a tree of
// declarations, elements, attributes and texts over the copy in one scan and answers
// lookups by slash-separated paths. Names (elements, attributes, path steps) compare with
// ASCII letters folded. It knows no entities, comments, CDATA or document types (they make
// the scan fail) and decodes nothing: values are the bytes between their quotes.
//
// Unlike a full XML reader it keeps apart an empty element ("<a/>") and an element with
// content ("<a>...</a>"); the dictionary and mapper readers rely on that.
//
// Pointers handed out point into the reader and stay valid until the next load or Clear.
// One thread at a time uses a reader.

#include "clib/ClibTypes.h"

#include <deque>
#include <memory>

// Node kinds.
constexpr int TINYXML_DECLARATION = 0;  // "<?name ...?>"
constexpr int TINYXML_EMPTY = 1;  // "<name .../>"
constexpr int TINYXML_ELEMENT = 2;  // "<name ...>" ... "</name>"
constexpr int TINYXML_TEXT = 3;  // character data; its text is the name

struct TINYATTRIB {
  TINYATTRIB* pNext;  // next attribute of the same node
  LPCSTR lpszName;
  LPCSTR lpszValue;
};

struct TINYNODE {
  TINYNODE* pParent;  // null at the top level
  TINYNODE* pNext;
  TINYNODE* pFirstChild;
  LPCSTR lpszName;  // for a text node, its text
  int nNameLen;
  TINYATTRIB* pFirstAttrib;
  int nKind;
};

class CTinyXML {
 public:
  CTinyXML() = default;
  virtual ~CTinyXML();
  CTinyXML(const CTinyXML&) = delete;
  CTinyXML& operator=(const CTinyXML&) = delete;

  void Clear();
  // Reads the whole file (at most 64 MiB) and parses it. False when the file cannot be read
  // or does not parse; the reader is then empty.
  bool LoadFile(LPCSTR lpszPath);
  // Parses a copy of nLength bytes (a NUL among them ends the document). Length 0 gives an
  // empty document. False for a null text, a negative length or a failed scan (the reader
  // is then empty).
  bool LoadBuffer(LPCSTR lpText, int nLength);

  // The node at a path such as "root/fields/field": the first match of each step. Leading,
  // doubled and trailing slashes are ignored; null when a step matches nothing.
  TINYNODE* FindNode(LPCSTR lpszPath) const;
  // The first child (top-level node for a null node) that is not text, with that name.
  TINYNODE* FindChild(const TINYNODE* pNode, LPCSTR lpszName) const;
  // The text of a node whose first child is a text node; null otherwise.
  LPCSTR GetText(LPCSTR lpszPath) const;
  LPCSTR GetNodeText(const TINYNODE* pNode) const;
  LPCSTR GetAttrib(const TINYNODE* pNode, LPCSTR lpszName) const;
  LPCSTR GetAttribByPath(LPCSTR lpszPath, LPCSTR lpszName) const;
  TINYATTRIB* FindAttrib(const TINYNODE* pNode, LPCSTR lpszName) const;
  TINYATTRIB* GetFirstAttrib(const TINYNODE* pNode) const { return pNode ? pNode->pFirstAttrib : nullptr; }
  TINYATTRIB* GetNextAttrib(const TINYATTRIB* pAttrib) const { return pAttrib ? pAttrib->pNext : nullptr; }
  // The first child, or for null the first top-level node.
  TINYNODE* GetFirstChild(const TINYNODE* pNode) const;
  TINYNODE* GetNextSibling(const TINYNODE* pNode) const { return pNode ? pNode->pNext : nullptr; }

  int GetLength() const { return m_nLength; }
  // Whether a node's name equals a text, ASCII letters folded.
  static bool NameIs(const TINYNODE* pNode, LPCSTR lpszName);

 private:
  class Scanner;

  std::unique_ptr<char[]> m_lpszXmls;
  int m_nLength = 0;
  // Creation order; deques keep the addresses the tree links by.
  std::deque<TINYNODE> m_nodes;
  std::deque<TINYATTRIB> m_attribs;
};
