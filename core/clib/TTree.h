#pragma once
// Tree of text items. Every item has a text, a 32-bit data value, a second pointer-sized
// value, a parent, a first child and a next sibling; TVI_ROOT stands for the invisible root
// above the top-level items. Items live in a pooled list in insertion order; the tree links
// are their own. A derived class may follow insertions, deletions and the exchange of each
// item through the three hooks.

#include "clib/TClibList.h"

struct TTREEITEM;
using HTREEITEM = TTREEITEM*;

struct TTREEITEM {
  HTREEITEM hChild;
  HTREEITEM hParent;
  HTREEITEM hNext;
  LPSTR pszText;
  DWORD_PTR lParam;  // the item value; 0 at insertion
  DWORD_PTR dwData;  // the 32-bit data value
};

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<DWORD_PTR>(0xFFFF0000u)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<DWORD_PTR>(0xFFFF0001u)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<DWORD_PTR>(0xFFFF0002u)))

enum : UINT {
  TVGN_ROOT = 0,
  TVGN_NEXT = 1,
  TVGN_PREVIOUS = 2,
  TVGN_PARENT = 3,
  TVGN_CHILD = 4,
  TVGN_NEXTVISIBLE = 5,  // next item in depth-first order
  TVGN_PREVIOUSVISIBLE = 6,
};

// Items are not saved through the storage list: it writes "NotSupport" and loads zeroed
// items.
BOOL ExchangeElement(TTREEITEM* pElement, IProfileSection& section, LPCSTR lpszName);

class TTree;
// 1 goes on into the item's children, 2 skips them, 3 stops the walk. *pnValue starts as
// the value the parent left; what the callback leaves is what the item's children get.
using LPTREEWALKPROC = int (*)(TTree* pTree, HTREEITEM hItem, void* lpContext, DWORD* pnValue);

class TTree {
 public:
  TTree();
  virtual ~TTree();
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;

  HTREEITEM InsertItem(LPCSTR lpszText, DWORD dwData = 0, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);

  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetRootItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_ROOT); }
  BOOL ItemHasChildren(HTREEITEM hItem) const;
  int GetChildCount(HTREEITEM hItem) const;
  int GetCount() const { return m_pItems->GetCount(); }

  TTREEITEM* GetItemInfo(HTREEITEM hItem) const;
  LPCSTR GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszText);
  DWORD GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD dwData);
  DWORD_PTR GetItemParam(HTREEITEM hItem) const;

  virtual BOOL DeleteItem(HTREEITEM hItem);
  virtual BOOL DeleteChildren(HTREEITEM hItem);
  virtual void DeleteAllItems();
  // Saves or loads the children of the item (TVI_ROOT: the whole tree) as nested "ITEM"
  // elements with a "TEXT" attribute.
  virtual BOOL Exchange(HTREEITEM hItem, IProfileSection& section);

  int Walk(LPTREEWALKPROC lpfnProc, void* lpContext, HTREEITEM hStart, DWORD nValue);

 protected:
  virtual void OnInsertItem(HTREEITEM, TTREEITEM*) {}
  virtual void OnDeleteItem(HTREEITEM, TTREEITEM*) {}
  virtual void OnExchangeItem(HTREEITEM, IProfileSection&) {}

 private:
  static bool IsReal(HTREEITEM h) { return h && h != TVI_ROOT; }
  HTREEITEM FirstChildOf(HTREEITEM hParent) const { return IsReal(hParent) ? hParent->hChild : m_hRootItem; }
  void SetFirstChildOf(HTREEITEM hParent, HTREEITEM hChild) {
    if (IsReal(hParent))
      hParent->hChild = hChild;
    else
      m_hRootItem = hChild;
  }
  HTREEITEM LastDescendant(HTREEITEM hItem) const;
  int WalkChildren(LPTREEWALKPROC lpfnProc, void* lpContext, HTREEITEM hParent, DWORD nValue);

  HTREEITEM m_hRootItem = nullptr;
  TClibList<TTREEITEM>* m_pItems;
};
