/*
 * Carves nodes out of larger allocations and hashes text keys. TakeBlock chains each block through
 * its first word, and FreeBlocks later follows that chain.
 */
#include "session/ExContainerCore.h"

#include "clib/ClibVerify.h"

namespace exdetail {

void Verify(bool bCondition, LPCSTR lpszExpr) {
  if (!bCondition) clibVerifyFailed("", 0, lpszExpr);
}

bool TakeBlock(IExAllocator* pAlloc, void** ppBlocks, void** ppFree, int nCount, size_t cbItem) {
  const size_t n = nCount > 0 ? static_cast<size_t>(nCount) : 1;
  // Dividing keeps the size sum below from wrapping around.
  if (cbItem == 0 || n > (SIZE_MAX - sizeof(void*)) / cbItem) return false;
  void* pBlock = pAlloc->Allocate(sizeof(void*) + n * cbItem);
  if (!pBlock) return false;
  *static_cast<void**>(pBlock) = *ppBlocks;
  *ppBlocks = pBlock;
  BYTE* pItems = static_cast<BYTE*>(pBlock) + sizeof(void*);
  for (size_t i = n; i-- > 0;) {
    void* pItem = pItems + i * cbItem;
    *static_cast<void**>(pItem) = *ppFree;
    *ppFree = pItem;
  }
  return true;
}

// The items' free list is not reset here, so the caller must drop it too.
void FreeBlocks(IExAllocator* pAlloc, void** ppBlocks) {
  void* p = *ppBlocks;
  while (p) {
    void* pNext = *static_cast<void**>(p);
    pAlloc->Free(p);
    p = pNext;
  }
  *ppBlocks = nullptr;
}

// "ab" gives 97 * 33 + 98 = 3299; a shift of 4 leaves 206. Null hashes like "".
UINT HashText(LPCSTR lpszText, int nShift) {
  UINT h = 0;
  for (const char* p = lpszText ? lpszText : ""; *p; ++p)
    h = h * 33u + static_cast<UINT>(static_cast<int>(static_cast<int8_t>(*p)));
  return h >> (static_cast<unsigned>(nShift) & 31u);
}

}  // namespace exdetail
