#pragma once
// The in-memory XML tree: nodes with names, attributes and text, linked as parent, first
// child and next sibling, allocated from the fixed-item heaps shared by every document.
// Its virtual operations are the only way the rest of the system touches the tree.
//
// Invariants: siblings and attributes keep insertion order; the tree owns every node,
// attribute and string in it; outside a parse there is always a root element (the first
// top-level node that is not a declaration, comment or CDATA section), and insertions at
// the top level never add a second one. Names compare with ASCII letters folded.
// One thread at a time uses a tree; the shared heaps lock themselves.

#include "clib/THeapList.h"
#include "docs/XmlRecords.h"

class CXMLCore {
 public:
  // A null name gives "ROOT"; the name is cut to 255 characters.
  explicit CXMLCore(LPCSTR lpszRootName = nullptr);
  virtual ~CXMLCore();
  CXMLCore(const CXMLCore&) = delete;
  CXMLCore& operator=(const CXMLCore&) = delete;

  virtual DWORD GetNodeType(XMLNODE* pNode);
  virtual LPCSTR GetNodeName(XMLNODE* pNode);
  // The content of the first child when that child is a text node, else null.
  virtual LPCSTR GetNodeText(XMLNODE* pNode);
  virtual XMLNODE* GetParentNode(XMLNODE* pNode);
  // For a null node, the first top-level node.
  virtual XMLNODE* GetFirstChildNode(XMLNODE* pNode);
  virtual XMLNODE* GetNextSiblingNode(XMLNODE* pNode);
  // First child (top-level node for a null parent), comments and CDATA passed over, whose
  // name equals the name; a null or empty name matches the first such child.
  virtual XMLNODE* FindChildNode(XMLNODE* pParent, LPCSTR lpszName);
  // Finds or creates a child element; see XMLINSERT_*. Null when refused.
  virtual XMLNODE* InsertChildNode(XMLNODE* pParent, LPCSTR lpszName, DWORD dwType, DWORD dwFlags);
  // Creates a node of any type right after pAfter (at the head when null); its name holds
  // exactly nLength bytes of the text.
  virtual XMLNODE* InsertNode(XMLNODE* pParent, XMLNODE* pAfter, LPCSTR lpszText, int nLength, DWORD dwType);
  virtual XMLNODE* CreateNodeByPath(LPCSTR lpszPath, DWORD dwType, DWORD dwFlags);
  virtual XMLNODE* FindNodeByPath(LPCSTR lpszPath);
  // XmlWholeDocument() removes every node and leaves none.
  virtual BOOL RemoveNode(XMLNODE* pNode);
  virtual BOOL RemoveChildNodes(XMLNODE* pParent, LPCSTR lpszName);
  virtual BOOL RemoveChildNodesByAttrib(XMLNODE* pParent, LPCSTR lpszName, LPCSTR lpszAttribName,
                                        LPCSTR lpszAttribValue);
  virtual BOOL SetNodeText(XMLNODE* pNode, LPCSTR lpszText);
  virtual BOOL SetNodeType(XMLNODE* pNode, DWORD dwType);
  virtual LPCSTR GetAttribName(XMLATTRIB* pAttrib);
  virtual LPCSTR GetAttribValue(XMLATTRIB* pAttrib);
  virtual LPCSTR GetAttribValueByName(XMLNODE* pNode, LPCSTR lpszName);
  virtual XMLATTRIB* GetFirstAttrib(XMLNODE* pNode);
  virtual XMLATTRIB* GetNextAttrib(XMLATTRIB* pAttrib);
  virtual XMLATTRIB* FindAttrib(XMLNODE* pNode, LPCSTR lpszName);
  // The attribute, appended when missing; its value reset to "" in both cases.
  virtual XMLATTRIB* AddAttrib(XMLNODE* pNode, LPCSTR lpszName);
  // A blank attribute linked after pPrev (or first when the node has none).
  virtual XMLATTRIB* AllocAttrib(XMLNODE* pNode, XMLATTRIB* pPrev);
  virtual BOOL SetAttribNameValue(XMLATTRIB* pAttrib, LPCSTR lpszName, LPCSTR lpszValue);
  virtual BOOL SetAttribValueByName(XMLNODE* pNode, LPCSTR lpszName, LPCSTR lpszValue);
  virtual BOOL RemoveAttrib(XMLNODE* pNode, LPCSTR lpszName);
  virtual BOOL RemoveAllAttribs(XMLNODE* pNode);
  // Replaces the node by its children; false for a top-level node.
  virtual BOOL RemoveNodeKeepChildren(XMLNODE* pNode);
  virtual BOOL SetNodeName(XMLNODE* pNode, LPCSTR lpszName);
  virtual BOOL SetAttribName(XMLATTRIB* pAttrib, LPCSTR lpszName);
  virtual BOOL SetAttribValue(XMLATTRIB* pAttrib, LPCSTR lpszValue);

  LPCSTR GetRootName() const { return m_szRootName; }
  // True when the tree allocates from the process-wide heaps.
  bool UsesSharedHeaps() const { return m_bSharedHeaps; }

 protected:
  // Sets the root name from n bytes of a text (cut to 255 characters).
  void SetRootName(LPCSTR lpszName, int nLength);
  XMLNODE* FirstRootCandidate() const;
  // Stores n bytes (plus a terminator) in the slot, releasing what it held.
  bool AssignStr(XmlStr& str, LPCSTR lpText, size_t nLength);

  IHeapList* m_pheapXmlNodes = nullptr;
  IHeapList* m_pheapXmlAttribs = nullptr;
  IHeapList* m_pheapXmlSmallStrs = nullptr;
  XMLNODE* m_pFirstNode = nullptr;
  char m_szRootName[256] = {};

 private:
  XMLNODE* CreateNode(XMLNODE* pParent, XMLNODE* pAfter);
  XMLATTRIB* NewAttrib();
  void ReleaseStr(XmlStr& str);
  void ReleaseAttribs(XMLNODE* pNode);
  // Releases a node that is already unlinked, with its whole subtree.
  void ReleaseSubtree(XMLNODE* pNode);
  XMLNODE*& HeadOf(XMLNODE* pParent) { return pParent ? pParent->pFirstChild : m_pFirstNode; }
  void EnsureRoot();
  template <class Pred>
  void RemoveChildrenIf(XMLNODE* pParent, Pred pred);
  XMLNODE* WalkPath(LPCSTR lpszPath, bool bCreate, DWORD dwType, DWORD dwFlags);
  XMLNODE* CreatePathNode(XMLNODE* pParent, LPCSTR lpszName, size_t nName, DWORD dwType, DWORD dwFlags);

  bool m_bSharedHeaps = false;
};
