#pragma once
// A doubly linked list whose nodes come from blocks of m_nBlockSize and are recycled
// through a free chain; with auto-free set, every block goes back when the list empties.
// Elements may be holders (IJobPtr, a link holder): a node's element is constructed empty
// when the node is taken and destroyed (releasing what it holds) when the node is freed.
// When no block could be had the failure is reported and the list stays as it was.
// No locks: the owner guards it. Positions are node handles; null means none.

#include "session/ExContainerCore.h"

#include <new>
#include <utility>

template <typename T>
class TClibListEx {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    T data;
  };
  using Position = CNode*;

  explicit TClibListEx(int nBlockSize = 10, bool bAutoFree = true, IExAllocator* pAlloc = nullptr)
      : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 1), m_bAutoFree(bAutoFree),
        m_pAlloc(pAlloc ? pAlloc : SystemExAllocator()) {}
  ~TClibListEx() {
    RemoveAll();
    exdetail::Verify(m_nCount == 0, "m_nCount==0");
  }
  TClibListEx(const TClibListEx&) = delete;
  TClibListEx& operator=(const TClibListEx&) = delete;

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  bool HasBlocks() const { return m_pBlocks != nullptr; }
  Position GetHeadPosition() const { return m_pNodeHead; }
  T& GetHead() { return m_pNodeHead->data; }
  T& GetNext(Position& pos) {
    CNode* pNode = pos;
    pos = pNode->pNext;
    return pNode->data;
  }

  // A node with an empty element linked between nothing yet; null when no block was had.
  CNode* NewNode(CNode* pPrev, CNode* pNext);
  void FreeNode(CNode* pNode);

  // The new node, or null (the list unchanged) when no node could be had.
  Position AddTail(const T& element) { return Link(NewNode(m_pNodeTail, nullptr), element); }
  Position AddTail(T&& element) { return Link(NewNode(m_pNodeTail, nullptr), std::move(element)); }
  // Moves the head element out; false for an empty list.
  bool RemoveHead(T* pOut);
  void RemoveAll();

 private:
  template <typename U>
  Position Link(CNode* pNode, U&& element) {
    if (!pNode) return nullptr;
    pNode->data = std::forward<U>(element);
    if (m_pNodeTail)
      m_pNodeTail->pNext = pNode;
    else
      m_pNodeHead = pNode;
    m_pNodeTail = pNode;
    return pNode;
  }

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int m_nCount = 0;
  CNode* m_pNodeFree = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  bool m_bAutoFree;
  IExAllocator* m_pAlloc;
};

template <typename T>
typename TClibListEx<T>::CNode* TClibListEx<T>::NewNode(CNode* pPrev, CNode* pNext) {
  if (!m_pNodeFree) {
    void* pFree = nullptr;
    if (exdetail::TakeBlock(m_pAlloc, &m_pBlocks, &pFree, m_nBlockSize, sizeof(CNode)))
      m_pNodeFree = static_cast<CNode*>(pFree);
  }
  exdetail::Verify(m_pNodeFree != nullptr, "m_pNodeFree!=NULL");
  exdetail::Verify(m_nCount < 0x7FFFFFFF, "m_nCount>0");
  if (!m_pNodeFree || m_nCount == 0x7FFFFFFF) return nullptr;
  CNode* pNode = m_pNodeFree;
  m_pNodeFree = m_pNodeFree->pNext;
  pNode->pPrev = pPrev;
  pNode->pNext = pNext;
  new (&pNode->data) T();
  ++m_nCount;
  return pNode;
}

template <typename T>
void TClibListEx<T>::FreeNode(CNode* pNode) {
  exdetail::Verify(m_nCount > 0, "m_nCount>0");
  if (m_nCount <= 0 || !pNode) return;
  pNode->data.~T();
  pNode->pPrev = nullptr;
  pNode->pNext = m_pNodeFree;
  m_pNodeFree = pNode;
  if (--m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename T>
bool TClibListEx<T>::RemoveHead(T* pOut) {
  exdetail::Verify(m_pNodeHead != nullptr, "m_pNodeHead!=NULL");
  if (!m_pNodeHead) return false;
  CNode* pOld = m_pNodeHead;
  if (pOut) *pOut = std::move(pOld->data);
  m_pNodeHead = pOld->pNext;
  if (m_pNodeHead)
    m_pNodeHead->pPrev = nullptr;
  else
    m_pNodeTail = nullptr;
  FreeNode(pOld);
  return true;
}

template <typename T>
void TClibListEx<T>::RemoveAll() {
  // Detached first: an element's destructor may reach back into its owner.
  CNode* pNode = std::exchange(m_pNodeHead, nullptr);
  m_pNodeTail = nullptr;
  for (; pNode; pNode = pNode->pNext) pNode->data.~T();
  m_nCount = 0;
  m_pNodeFree = nullptr;
  exdetail::FreeBlocks(m_pAlloc, &m_pBlocks);
}
