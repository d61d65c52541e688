#pragma once
// Doubly linked list whose nodes are carved from blocks of m_nBlockSize and recycled
// through a free list; the list gives every block back when a removal empties it. It saves
// itself to and loads itself from a profile section as "ITEM" children with "VALUE".
// Positions are node handles; null means none. Positions are not checked.

#include "clib/ClibContainer.h"

#include <cstddef>

template <typename T>
class TClibList {
  using E = TClibElement<T>;

 public:
  using Arg = typename E::Arg;
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    T data;
  };

  explicit TClibList(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
  ~TClibList() { RemoveAll(); }
  TClibList(const TClibList&) = delete;
  TClibList& operator=(const TClibList&) = delete;

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  T& GetHead() { return m_pNodeHead->data; }
  T& GetTail() { return m_pNodeTail->data; }
  T& GetAt(POSITION pos) { return Node(pos)->data; }
  const T& GetAt(POSITION pos) const { return Node(pos)->data; }
  T& GetNext(POSITION& pos) {
    CNode* node = Node(pos);
    pos = Pos(node->pNext);
    return node->data;
  }
  T& GetPrev(POSITION& pos) {
    CNode* node = Node(pos);
    pos = Pos(node->pPrev);
    return node->data;
  }

  void RemoveAll();
  CNode* NewNode(CNode* pPrev, CNode* pNext);
  void FreeNode(CNode* pNode);

  POSITION AddHead(Arg value);
  POSITION AddTail(Arg value);
  // String lists: the element shares the string's buffer instead of copying its text.
  // A member template, so that lists of other types never instantiate it.
  template <class U = T>
  requires std::is_same_v<U, TClibStr> POSITION AddHead(const TClibStr& value) {
    POSITION pos = AddHead(static_cast<LPCSTR>(nullptr));
    Node(pos)->data = value;
    return pos;
  }
  // A member template, so that lists of other types never instantiate it.
  template <class U = T>
  requires std::is_same_v<U, TClibStr> POSITION AddTail(const TClibStr& value) {
    POSITION pos = AddTail(static_cast<LPCSTR>(nullptr));
    Node(pos)->data = value;
    return pos;
  }
  void AddHeadList(const TClibList& other);
  void AddTailList(const TClibList& other);
  T RemoveHead();
  T RemoveTail();
  POSITION InsertBefore(POSITION pos, Arg value);
  POSITION InsertAfter(POSITION pos, Arg value);
  void RemoveAt(POSITION pos);
  void RemoveElementAt(T* pElement);
  POSITION FindIndex(int nIndex) const;
  POSITION Find(Arg value, POSITION startAfter = nullptr) const;
  BOOL Remove(Arg value);
  BOOL Exchange(IProfileSection& section);

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int m_nCount = 0;
  CNode* m_pNodeFree = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  BOOL m_bAutoFree = TRUE;

 private:
  static POSITION Pos(CNode* p) { return reinterpret_cast<POSITION>(p); }
  static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }
  // A node holding a copy of the value; the value may live in this list.
  CNode* MakeNode(CNode* pPrev, CNode* pNext, Arg value) {
    if constexpr (std::is_same_v<T, TClibStr>) {
      TClibStr keep(value);
      CNode* node = NewNode(pPrev, pNext);
      node->data = keep;
      return node;
    } else {
      CNode* node = NewNode(pPrev, pNext);
      node->data = value;
      return node;
    }
  }
  void Unlink(CNode* node) {
    if (node == m_pNodeHead)
      m_pNodeHead = node->pNext;
    else
      node->pPrev->pNext = node->pNext;
    if (node == m_pNodeTail)
      m_pNodeTail = node->pPrev;
    else
      node->pNext->pPrev = node->pPrev;
  }
};

template <typename T>
void TClibList<T>::RemoveAll() {
  for (CNode* node = m_pNodeHead; node; node = node->pNext) E::Destruct(&node->data, 1);
  m_nCount = 0;
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  clibFreeBucketChain(m_pBlocks);
  m_pBlocks = nullptr;
}

template <typename T>
typename TClibList<T>::CNode* TClibList<T>::NewNode(CNode* pPrev, CNode* pNext) {
  CNode* node = clib::detail::PopFree(&m_pBlocks, &m_pNodeFree, m_nBlockSize);
  node->pPrev = pPrev;
  node->pNext = pNext;
  ++m_nCount;
  E::Construct(&node->data, 1);
  return node;
}

template <typename T>
void TClibList<T>::FreeNode(CNode* pNode) {
  E::Destruct(&pNode->data, 1);
  pNode->pNext = m_pNodeFree;
  m_pNodeFree = pNode;
  --m_nCount;
  if (m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename T>
POSITION TClibList<T>::AddHead(Arg value) {
  CNode* node = MakeNode(nullptr, m_pNodeHead, value);
  if (m_pNodeHead)
    m_pNodeHead->pPrev = node;
  else
    m_pNodeTail = node;
  m_pNodeHead = node;
  return Pos(node);
}

template <typename T>
POSITION TClibList<T>::AddTail(Arg value) {
  CNode* node = MakeNode(m_pNodeTail, nullptr, value);
  if (m_pNodeTail)
    m_pNodeTail->pNext = node;
  else
    m_pNodeHead = node;
  m_pNodeTail = node;
  return Pos(node);
}

template <typename T>
void TClibList<T>::AddHeadList(const TClibList& other) {
  if (&other == this) return;
  for (CNode* node = other.m_pNodeTail; node; node = node->pPrev) AddHead(node->data);
}

template <typename T>
void TClibList<T>::AddTailList(const TClibList& other) {
  if (&other == this) return;
  for (CNode* node = other.m_pNodeHead; node; node = node->pNext) AddTail(node->data);
}

template <typename T>
T TClibList<T>::RemoveHead() {
  CNode* node = m_pNodeHead;
  T value = node->data;  // a copy made before the node's element is destroyed
  Unlink(node);
  FreeNode(node);
  return value;
}

template <typename T>
T TClibList<T>::RemoveTail() {
  CNode* node = m_pNodeTail;
  T value = node->data;
  Unlink(node);
  FreeNode(node);
  return value;
}

template <typename T>
POSITION TClibList<T>::InsertBefore(POSITION pos, Arg value) {
  if (!pos) return AddHead(value);
  CNode* old = Node(pos);
  CNode* node = MakeNode(old->pPrev, old, value);
  if (old->pPrev)
    old->pPrev->pNext = node;
  else
    m_pNodeHead = node;
  old->pPrev = node;
  return Pos(node);
}

template <typename T>
POSITION TClibList<T>::InsertAfter(POSITION pos, Arg value) {
  if (!pos) return AddTail(value);
  CNode* old = Node(pos);
  CNode* node = MakeNode(old, old->pNext, value);
  if (old->pNext)
    old->pNext->pPrev = node;
  else
    m_pNodeTail = node;
  old->pNext = node;
  return Pos(node);
}

template <typename T>
void TClibList<T>::RemoveAt(POSITION pos) {
  CNode* node = Node(pos);
  Unlink(node);
  FreeNode(node);
}

template <typename T>
void TClibList<T>::RemoveElementAt(T* pElement) {
  if (!pElement) return;
  RemoveAt(Pos(reinterpret_cast<CNode*>(reinterpret_cast<BYTE*>(pElement) - offsetof(CNode, data))));
}

template <typename T>
POSITION TClibList<T>::FindIndex(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (nIndex-- > 0) node = node->pNext;
  return Pos(node);
}

template <typename T>
POSITION TClibList<T>::Find(Arg value, POSITION startAfter) const {
  CNode* node = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
  for (; node; node = node->pNext)
    if (E::Equal(node->data, value)) return Pos(node);
  return nullptr;
}

template <typename T>
BOOL TClibList<T>::Remove(Arg value) {
  POSITION pos = Find(value);
  if (!pos) return FALSE;
  RemoveAt(pos);
  return TRUE;
}

template <typename T>
BOOL TClibList<T>::Exchange(IProfileSection& section) {
  if (section.IsStoring()) {
    CNode* node = m_pNodeHead;
    section.EnumChildren("ITEM", m_nCount, [&](IProfileSection& item) {
      if (!node) return FALSE;
      ExchangeElement(&node->data, item, "VALUE");
      node = node->pNext;
      return TRUE;
    });
  } else {
    RemoveAll();
    section.EnumChildren("ITEM", -1, [&](IProfileSection& item) {
      AddTail(E::Missing());
      ExchangeElement(&m_pNodeTail->data, item, "VALUE");
      return TRUE;
    });
  }
  return TRUE;
}
