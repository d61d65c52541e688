#include "clib/TTree.h"

#include <cstring>

BOOL ExchangeElement(TTREEITEM* pElement, IProfileSection& section, LPCSTR lpszName) {
  LPCSTR name = lpszName ? lpszName : "VALUE";
  if (section.IsStoring()) {
    section.SetAttribute(name, "NotSupport");
  } else {
    char ignored[16];
    section.ReadString(name, ignored, sizeof(ignored), "");
    std::memset(pElement, 0, sizeof(*pElement));
  }
  return TRUE;
}

TTree::TTree() : m_pItems(new TClibList<TTREEITEM>(10)) {}

TTree::~TTree() {
  for (POSITION pos = m_pItems->GetHeadPosition(); pos;) {
    TTREEITEM& item = m_pItems->GetNext(pos);
    clibFree(item.pszText, "", 0);
  }
  delete m_pItems;
}

HTREEITEM TTree::InsertItem(LPCSTR lpszText, DWORD dwData, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  if (hParent == TVI_ROOT) hParent = nullptr;
  HTREEITEM hPrev = nullptr;  // the sibling the item follows; null: first
  if (hInsertAfter == TVI_LAST) {
    for (HTREEITEM h = FirstChildOf(hParent); h; h = h->hNext) hPrev = h;
  } else if (hInsertAfter && hInsertAfter != TVI_FIRST) {
    HTREEITEM h = FirstChildOf(hParent);
    while (h && h != hInsertAfter) h = h->hNext;
    if (!h) return nullptr;  // not a child of that parent
    hPrev = h;
  }
  TTREEITEM fields{};
  m_pItems->AddTail(fields);
  HTREEITEM hItem = &m_pItems->GetTail();
  hItem->pszText = lpszText ? clibStrdupFileLine(lpszText, "", 0) : nullptr;
  hItem->dwData = dwData;
  hItem->hParent = hParent;
  if (hPrev) {
    hItem->hNext = hPrev->hNext;
    hPrev->hNext = hItem;
  } else {
    hItem->hNext = FirstChildOf(hParent);
    SetFirstChildOf(hParent, hItem);
  }
  OnInsertItem(hItem, hItem);
  return hItem;
}

HTREEITEM TTree::LastDescendant(HTREEITEM hItem) const {
  for (;;) {
    HTREEITEM h = hItem->hChild;
    if (!h) return hItem;
    while (h->hNext) h = h->hNext;
    hItem = h;
  }
}

HTREEITEM TTree::GetNextItem(HTREEITEM hItem, UINT nCode) const {
  if (!hItem) return nullptr;
  if (hItem == TVI_ROOT) {
    switch (nCode) {
    case TVGN_CHILD:
    case TVGN_NEXTVISIBLE: return m_hRootItem;
    case TVGN_PREVIOUSVISIBLE: {
      HTREEITEM h = m_hRootItem;
      if (!h) return nullptr;
      while (h->hNext) h = h->hNext;
      return LastDescendant(h);
    }
    default: return nullptr;
    }
  }
  switch (nCode) {
  case TVGN_ROOT:
    while (hItem->hParent) hItem = hItem->hParent;
    return hItem;
  case TVGN_NEXT: return hItem->hNext;
  case TVGN_PREVIOUS: {
    HTREEITEM h = FirstChildOf(hItem->hParent);
    if (h == hItem) return nullptr;
    while (h && h->hNext != hItem) h = h->hNext;
    return h;
  }
  case TVGN_PARENT: return hItem->hParent;
  case TVGN_CHILD: return hItem->hChild;
  case TVGN_NEXTVISIBLE:
    if (hItem->hChild) return hItem->hChild;
    for (HTREEITEM h = hItem; h; h = h->hParent)
      if (h->hNext) return h->hNext;
    return nullptr;
  case TVGN_PREVIOUSVISIBLE: {
    HTREEITEM prev = GetNextItem(hItem, TVGN_PREVIOUS);
    return prev ? LastDescendant(prev) : hItem->hParent;
  }
  default: return nullptr;
  }
}

BOOL TTree::ItemHasChildren(HTREEITEM hItem) const {
  if (!hItem) return FALSE;
  return FirstChildOf(hItem == TVI_ROOT ? nullptr : hItem) != nullptr;
}

int TTree::GetChildCount(HTREEITEM hItem) const {
  if (!hItem) return 0;
  int n = 0;
  for (HTREEITEM h = FirstChildOf(hItem); h; h = h->hNext) ++n;
  return n;
}

TTREEITEM* TTree::GetItemInfo(HTREEITEM hItem) const { return IsReal(hItem) ? hItem : nullptr; }

LPCSTR TTree::GetItemText(HTREEITEM hItem) const {
  if (!IsReal(hItem) || !hItem->pszText) return "";
  return hItem->pszText;
}

BOOL TTree::SetItemText(HTREEITEM hItem, LPCSTR lpszText) {
  if (!IsReal(hItem)) return FALSE;
  LPSTR copy = lpszText ? clibStrdupFileLine(lpszText, "", 0) : nullptr;
  clibFree(hItem->pszText, "", 0);
  hItem->pszText = copy;
  return TRUE;
}

DWORD TTree::GetItemData(HTREEITEM hItem) const { return IsReal(hItem) ? static_cast<DWORD>(hItem->dwData) : 0; }

BOOL TTree::SetItemData(HTREEITEM hItem, DWORD dwData) {
  if (!IsReal(hItem)) return FALSE;
  hItem->dwData = dwData;
  return TRUE;
}

DWORD_PTR TTree::GetItemParam(HTREEITEM hItem) const { return IsReal(hItem) ? hItem->lParam : 0; }

BOOL TTree::DeleteItem(HTREEITEM hItem) {
  if (!IsReal(hItem)) return FALSE;
  OnDeleteItem(hItem, hItem);
  while (hItem->hChild) DeleteItem(hItem->hChild);
  if (FirstChildOf(hItem->hParent) == hItem) {
    SetFirstChildOf(hItem->hParent, hItem->hNext);
  } else if (HTREEITEM prev = GetNextItem(hItem, TVGN_PREVIOUS)) {
    prev->hNext = hItem->hNext;
  }
  clibFree(hItem->pszText, "", 0);
  hItem->pszText = nullptr;
  m_pItems->RemoveElementAt(hItem);
  return TRUE;
}

BOOL TTree::DeleteChildren(HTREEITEM hItem) {
  if (!hItem) return FALSE;
  if (hItem == TVI_ROOT) {
    DeleteAllItems();
    return TRUE;
  }
  while (hItem->hChild) DeleteItem(hItem->hChild);
  return TRUE;
}

void TTree::DeleteAllItems() {
  for (POSITION pos = m_pItems->GetHeadPosition(); pos;) {
    TTREEITEM& item = m_pItems->GetNext(pos);
    OnDeleteItem(&item, &item);
    clibFree(item.pszText, "", 0);
    item.pszText = nullptr;
  }
  m_pItems->RemoveAll();
  m_hRootItem = nullptr;
}

int TTree::WalkChildren(LPTREEWALKPROC lpfnProc, void* lpContext, HTREEITEM hParent, DWORD nValue) {
  for (HTREEITEM h = FirstChildOf(hParent); h;) {
    HTREEITEM next = h->hNext;  // read first: a callback may not delete, but be safe on order
    if (Walk(lpfnProc, lpContext, h, nValue) == 3) return 3;
    h = next;
  }
  return 1;
}

int TTree::Walk(LPTREEWALKPROC lpfnProc, void* lpContext, HTREEITEM hStart, DWORD nValue) {
  if (!lpfnProc) return 1;
  if (!hStart || hStart == TVI_ROOT) return WalkChildren(lpfnProc, lpContext, nullptr, nValue);
  int code = lpfnProc(this, hStart, lpContext, &nValue);
  if (code == 2 || code == 3) return code;
  return WalkChildren(lpfnProc, lpContext, hStart, nValue);
}

BOOL TTree::Exchange(HTREEITEM hItem, IProfileSection& section) {
  if (section.IsStoring()) {
    if (!hItem) {
      section.EnumChildren("ITEM", 0, [](IProfileSection&) { return FALSE; });
      return TRUE;
    }
    HTREEITEM parent = hItem == TVI_ROOT ? nullptr : hItem;
    HTREEITEM child = FirstChildOf(parent);
    section.EnumChildren("ITEM", GetChildCount(hItem), [&](IProfileSection& item) {
      if (!child) return FALSE;
      if (child->pszText) item.SetAttribute("TEXT", child->pszText);
      OnExchangeItem(child, item);
      Exchange(child, item);
      child = child->hNext;
      return TRUE;
    });
    return TRUE;
  }
  DeleteChildren(hItem);
  section.EnumChildren("ITEM", -1, [&](IProfileSection& item) {
    char text[4096];
    BOOL has = item.ReadString("TEXT", text, sizeof(text), nullptr);
    HTREEITEM h = InsertItem(has ? text : nullptr, 0, hItem, TVI_LAST);
    if (!h) return FALSE;
    OnExchangeItem(h, item);
    Exchange(h, item);
    return TRUE;
  });
  return TRUE;
}
