#include "clib/THeapList.h"

#include "clib/CAutoLock.h"
#include "clib/ClibVerify.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr UINT kUsedSetSlots = 1024;
}

IHeapList* THeapList::Create(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize,
                             int nMaxItems, BOOL bPooled, IHeapManager* pManager) {
  return new THeapList(lpszName, dwFlags, nInitBlocks, nItemsPerBlock, nItemSize, nMaxItems, bPooled, pManager);
}

void THeapList::Destroy(IHeapList* pHeap) { delete pHeap; }

// A block of 0 items would hand out nothing and loop forever asking for more; a 0-byte item
// would give every item one address. Both are raised to 1 for carving; the configured item
// size is still what the list reports and charges.
THeapList::THeapList(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize, int nMaxItems,
                     BOOL bPooled, IHeapManager* pManager)
    : m_dwFlags(dwFlags), m_nItemsPerBlock(nItemsPerBlock > 0 ? nItemsPerBlock : 1),
      m_nItemSize(nItemSize > 0 ? nItemSize : 0), m_nMaxItems(nMaxItems), m_bPooled(bPooled), m_pManager(pManager),
      m_lstBlocks(m_nItemsPerBlock), m_lstFree(m_nItemsPerBlock) {
  InitializeCriticalSection(&m_cs);
  // Emptying the free list or the used set must not give their memory back: a pooled list
  // touches no system allocator once its blocks exist.
  m_lstFree.m_bAutoFree = FALSE;
  m_setUsed.m_bAutoFree = FALSE;
  if (lpszName) std::snprintf(m_szName, sizeof(m_szName), "%s", lpszName);
  if (m_bPooled) {
    for (int i = 0; i < nInitBlocks; ++i) {
      LPVOID pBlock = AddBlock();
      // The check is logged by its text; keep that text as it stands.
      // clang-format off
      CLIBVERIFY(pBlock!=NULL);  // a refused block is skipped: the list starts smaller
      // clang-format on
    }
    if (m_nMaxItems > 0) m_nMaxItems = (m_nMaxItems + m_nItemsPerBlock - 1) / m_nItemsPerBlock * m_nItemsPerBlock;
  }
  m_setUsed.InitHashTable(kUsedSetSlots);
}

THeapList::~THeapList() {
  while (!m_lstBlocks.IsEmpty()) {
    LPVOID pBlock = m_lstBlocks.RemoveHead();
    if (m_pManager) m_pManager->Uncharge(BlockBytes());
    clibFree(pBlock, __FILE__, __LINE__);
  }
  // A plain list's items still in use are its own allocations: give them back too rather
  // than leak them.
  if (!m_bPooled) {
    POSITION pos = m_setUsed.GetStartPosition();
    while (pos) {
      LPVOID pItem = nullptr;
      m_setUsed.GetNextAssoc(pos, pItem);
      if (m_pManager) m_pManager->Uncharge(static_cast<UINT64>(m_nItemSize));
      clibFree(pItem, __FILE__, __LINE__);
    }
  }
  DeleteCriticalSection(&m_cs);
}

UINT64 THeapList::BlockBytes() const {
  return static_cast<UINT64>(m_nItemsPerBlock) * static_cast<UINT64>(m_nItemSize);
}

LPVOID THeapList::AddBlock() {
  UINT64 nBytes = BlockBytes();
  size_t nStride = m_nItemSize > 0 ? static_cast<size_t>(m_nItemSize) : 1;
  if (m_pManager && !m_pManager->Charge(nBytes)) return nullptr;
  auto* pBlock = static_cast<BYTE*>(clibMalloc(nStride * static_cast<size_t>(m_nItemsPerBlock), __FILE__, __LINE__));
  if (!pBlock) {
    if (m_pManager) m_pManager->Uncharge(nBytes);
    return nullptr;
  }
  m_lstBlocks.AddTail(pBlock);
  for (int k = 0; k < m_nItemsPerBlock; ++k) m_lstFree.AddTail(pBlock + static_cast<size_t>(k) * nStride);
  return pBlock;
}

void THeapList::AddHandedOut(LPVOID pItem) {
  ++m_nUsedCount;
  m_setUsed.Add(pItem);
}

LPVOID THeapList::Alloc() {
  CAutoLock lock(&m_cs);
  if (m_bPooled) {
    if (m_lstFree.IsEmpty()) {
      if (m_nMaxItems > 0 && m_nUsedCount >= m_nMaxItems) return nullptr;
      if (!AddBlock()) return nullptr;
    }
    LPVOID pItem = m_lstFree.RemoveHead();
    AddHandedOut(pItem);
    return pItem;
  }
  if (m_nMaxItems > 0 && m_nUsedCount >= m_nMaxItems) return nullptr;
  if (m_pManager && !m_pManager->Charge(static_cast<UINT64>(m_nItemSize))) return nullptr;
  LPVOID pItem = clibMalloc(m_nItemSize > 0 ? static_cast<size_t>(m_nItemSize) : 1, __FILE__, __LINE__);
  if (!pItem) {
    if (m_pManager) m_pManager->Uncharge(static_cast<UINT64>(m_nItemSize));
    return nullptr;
  }
  AddHandedOut(pItem);
  return pItem;
}

void THeapList::Free(LPVOID pItem) {
  if (!pItem) return;
  CAutoLock lock(&m_cs);
  // An item that is not in use here (a stranger or a second free) must not be recycled or
  // freed: that would hand one item to two owners or free foreign memory.
  if (!m_setUsed.RemoveKey(pItem)) {
    CLIBVERIFY(!"item not in use in this heap");
    return;
  }
  --m_nUsedCount;
  if (m_bPooled) {
    m_lstFree.AddTail(pItem);
    return;
  }
  if (m_pManager) m_pManager->Uncharge(static_cast<UINT64>(m_nItemSize));
  clibFree(pItem, __FILE__, __LINE__);
}

int THeapList::DumpToFile(LPCSTR lpszPath) {
  if (!lpszPath) return -1;
  std::FILE* fp = std::fopen(lpszPath, "wb");
  if (!fp) return -1;
  size_t nBytes = static_cast<size_t>(BlockBytes());
  bool bWritten = true;
  {
    CAutoLock lock(&m_cs);
    for (POSITION pos = m_lstBlocks.GetHeadPosition(); pos;) {
      LPVOID pBlock = m_lstBlocks.GetNext(pos);
      if (nBytes && std::fwrite(pBlock, 1, nBytes, fp) != nBytes) bWritten = false;
    }
  }
  int nClose = std::fclose(fp);
  return bWritten && nClose == 0 ? 0 : -1;
}

int THeapList::GetBlockCount() {
  CAutoLock lock(&m_cs);
  return m_lstBlocks.GetCount();
}

int THeapList::GetCapacity() {
  CAutoLock lock(&m_cs);
  return m_nItemsPerBlock * m_lstBlocks.GetCount();
}

int THeapList::GetUsedCount() {
  CAutoLock lock(&m_cs);
  return m_nUsedCount;
}

int THeapList::GetFreeCount() {
  CAutoLock lock(&m_cs);
  return m_lstFree.GetCount();
}

POSITION THeapList::GetFirstUsedPosition() {
  CAutoLock lock(&m_cs);
  return m_nUsedCount > 0 ? BEFORE_START_POSITION : nullptr;
}

LPVOID THeapList::GetNextUsed(POSITION& pos) {
  CAutoLock lock(&m_cs);
  LPVOID pItem = nullptr;
  m_setUsed.GetNextAssoc(pos, pItem);
  return pItem;
}
