#include "docs/JsonNodePool.h"

#include "clib/ClibVerify.h"
#include "docs/CJsonVariant.h"

#include <cstddef>

template <class T, bool bKeep>
bool JsonNodePool::ItemList<T, bKeep>::AddBlock() {
  std::unique_ptr<Slot[]> block(new (std::nothrow) Slot[kBlockItems]);
  if (!block) return false;
  for (int i = kBlockItems - 1; i >= 0; --i) {
    block[i].bConstructed = false;
    block[i].pNext = m_pFree;
    m_pFree = &block[i];
  }
  m_blocks.push_back(std::move(block));
  return true;
}

template <class T, bool bKeep>
T* JsonNodePool::ItemList<T, bKeep>::Alloc() {
  if (!m_pFree && !AddBlock()) {
    clibVerifyFailed("", 0, "m_pNodeFree!=NULL");
    return nullptr;
  }
  Slot* pSlot = m_pFree;
  m_pFree = pSlot->pNext;
  pSlot->pPrev = nullptr;
  pSlot->pNext = m_pUsed;
  if (m_pUsed) m_pUsed->pPrev = pSlot;
  m_pUsed = pSlot;
  ++m_nCount;
  if (bKeep && pSlot->bConstructed) return std::launder(reinterpret_cast<T*>(pSlot->data));
  pSlot->bConstructed = true;
  return new (pSlot->data) T();
}

template <class T, bool bKeep>
void JsonNodePool::ItemList<T, bKeep>::Free(T* pItem, bool bRecycle) {
  Slot* pSlot = SlotOf(pItem);
  if (!bKeep || !bRecycle) {
    pItem->~T();
    pSlot->bConstructed = false;
  }
  if (!bRecycle) return;
  if (m_nCount <= 0) {
    clibVerifyFailed("", 0, "m_nCount>0");
    return;
  }
  if (pSlot->pPrev)
    pSlot->pPrev->pNext = pSlot->pNext;
  else
    m_pUsed = pSlot->pNext;
  if (pSlot->pNext) pSlot->pNext->pPrev = pSlot->pPrev;
  pSlot->pNext = m_pFree;
  m_pFree = pSlot;
  --m_nCount;
}

namespace {

// Marks the pool unusable when static objects are destroyed at exit.
struct PoolLifetime {
  PoolLifetime() { JsonNodePool::Instance(); }
  ~PoolLifetime() { JsonNodePool::Instance().Teardown(); }
} g_poolLifetime;

}  // namespace

JsonNodePool& JsonNodePool::Instance() {
  // Never destroyed: nodes held by static objects may be released after exit begins.
  static JsonNodePool* s_pPool = new JsonNodePool();
  return *s_pPool;
}

CJsonVariant* JsonNodePool::AllocNode() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!IsValid()) return nullptr;
  return m_nodes.Alloc();
}

void JsonNodePool::FreeNode(CJsonVariant* pNode) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_nodes.Free(pNode, IsValid());
}

CJsonChildren* JsonNodePool::AllocChildren() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!IsValid()) return nullptr;
  return m_children.Alloc();
}

void JsonNodePool::FreeChildren(CJsonChildren* pChildren) {
  // A small vector keeps its room for the next container; a large one gives it back.
  if (pChildren->items.capacity() > kKeptChildren)
    std::vector<CJsonVariant*>().swap(pChildren->items);
  else
    pChildren->items.clear();
  pChildren->index.reset();
  std::lock_guard<std::mutex> guard(m_lock);
  m_children.Free(pChildren, IsValid());
}

void JsonNodePool::Teardown() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_dwValid = 0;
  // Nodes of static documents may legitimately still be alive here; the report is for
  // the record only.
  if (m_nodes.Count() != 0 || m_children.Count() != 0) clibVerifyFailed("", 0, "m_nCount==0");
}

int JsonNodePool::GetNodeCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nodes.Count();
}
