/*
 * Hands out blocks of one fixed size, cut from larger chunks and recycled through a free list.
 * Alloc takes the head of that list and fetches a new chunk when it is empty; Free puts a block
 * back at the head, so the last one freed is the first reused. Chunks return to the system only
 * through FreeAll. One critical section per allocator guards both lists, and four shared
 * allocators serve string storage.
 */
#include "clib/TClibFixedAlloc.h"

#include "clib/CAutoLock.h"
#include "clib/ClibVerify.h"

#include <new>

TClibPlex* TClibPlex::Create(TClibPlex*& pHead, UINT nMax, UINT cbElement) {
  // Computed in 64 bits because a 32-bit product can wrap: 65536 elements of 65536 bytes would
  // come out as 0.
  UINT64 bytes = static_cast<UINT64>(nMax) * cbElement + sizeof(TClibPlex);
  if (bytes > SIZE_MAX / 2) return nullptr;
  auto* p = static_cast<TClibPlex*>(clibMalloc(static_cast<size_t>(bytes), "", 0));
  if (!p) return nullptr;
  p->pNext = pHead;
  pHead = p;
  return p;
}

void TClibPlex::FreeChain() {
  TClibPlex* p = this;
  while (p) {
    // The link lies inside the chunk, so it is read before the chunk is freed. The chain includes
    // this object, so the caller must forget its pointer.
    TClibPlex* next = p->pNext;
    clibFree(p, "", 0);
    p = next;
  }
}

// A free block stores its list link in its own first bytes, so a smaller size is raised to that of
// CNode.
TClibFixedAlloc::TClibFixedAlloc(UINT nAllocSize, UINT nBlockSize)
    : m_nAllocSize(static_cast<int>(nAllocSize < sizeof(CNode) ? sizeof(CNode) : nAllocSize)),
      m_nBlockSize(static_cast<int>(nBlockSize < 1 ? 1 : nBlockSize)) {
  InitializeCriticalSection(&m_protect);
}

TClibFixedAlloc::~TClibFixedAlloc() {
  // FreeAll enters the critical section, so this must come before it is deleted.
  FreeAll();
  DeleteCriticalSection(&m_protect);
}

void* TClibFixedAlloc::Alloc() {
  CAutoLock lock(&m_protect);
  if (!m_pNodeFree) {
    TClibPlex* pPlex = TClibPlex::Create(m_pBlocks, static_cast<UINT>(m_nBlockSize), static_cast<UINT>(m_nAllocSize));
    CLIBVERIFY(pPlex != NULL);
    if (!pPlex) return nullptr;
    // Thread the new blocks so that the lowest address is handed out first.
    auto* base = static_cast<char*>(pPlex->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      auto* node = reinterpret_cast<CNode*>(base + static_cast<size_t>(i) * m_nAllocSize);
      node->pNext = m_pNodeFree;
      m_pNodeFree = node;
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  return node;
}

void TClibFixedAlloc::Free(void* p) {
  if (!p) return;
  // p must come from this allocator and be returned once; a second return would make the list hand
  // the same block to two callers.
  CAutoLock lock(&m_protect);
  auto* node = static_cast<CNode*>(p);
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
}

void TClibFixedAlloc::FreeAll() {
  // Blocks still in use lose their memory too, so no caller may hold one at this point.
  CAutoLock lock(&m_protect);
  if (m_pBlocks) m_pBlocks->FreeChain();
  m_pBlocks = nullptr;
  m_pNodeFree = nullptr;
}

namespace {
// Placement in static storage without a destructor: the allocators outlive every static
// string, and their chunks stay reachable for leak checkers.
template <UINT kSize>
TClibFixedAlloc& StringAlloc() {
  alignas(TClibFixedAlloc) static unsigned char storage[sizeof(TClibFixedAlloc)];
  // Each size has its own storage and instance, built on first use, with 64 blocks to a chunk: for
  // 80 bytes that is 5120 bytes plus the chunk header.
  static TClibFixedAlloc* instance = new (storage) TClibFixedAlloc(kSize, 64);
  return *instance;
}
}  // namespace

TClibFixedAlloc& clibStringAlloc80() { return StringAlloc<80>(); }
TClibFixedAlloc& clibStringAlloc144() { return StringAlloc<144>(); }
TClibFixedAlloc& clibStringAlloc272() { return StringAlloc<272>(); }
TClibFixedAlloc& clibStringAlloc528() { return StringAlloc<528>(); }

// Call only when no string still uses these blocks. The allocators themselves stay usable and
// fetch new chunks on demand.
void clibFreeStringMemory() {
  clibStringAlloc80().FreeAll();
  clibStringAlloc144().FreeAll();
  clibStringAlloc272().FreeAll();
  clibStringAlloc528().FreeAll();
}
