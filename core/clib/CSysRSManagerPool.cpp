// Memory-pool tiers, the heap registry, tiered buffers and the load level.
#include "clib/CSysRSManager.h"

#include "clib/CAutoLock.h"
#include "clib/ClibVerify.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTierHeapNames[RSM_TIER_COUNT] = {"spread-small", "spread-medium", "spread-large", "spread-huge",
                                                        "spread-swap"};
constexpr const char* kTierDumpSuffixes[RSM_TIER_COUNT] = {"-r-small", "-r-medium", "-r-large", "-r-huge", "-r-swap"};

bool IsPooledTier(int nTier) { return nTier >= 0 && nTier < RSM_TIER_COUNT; }

UINT RoundUp4(UINT x) { return (x + 3) & ~3u; }

}  // namespace

// ---- Configuration ----------------------------------------------------------------------

void CSysRSManager::SetBaseItemSize(UINT n) {
  m_nBaseItemSize = n;
  m_anTierItemSize[RSM_TIER_SWAP] = 2 * n;
  m_anTierItemSize[RSM_TIER_HUGE] = n <= 16 ? 16 : RoundUp4(n);
  m_anTierItemSize[RSM_TIER_LARGE] = n <= 67 ? 16 : RoundUp4(n / 4);
  m_anTierItemSize[RSM_TIER_MEDIUM] = n <= 271 ? 16 : RoundUp4(n / 16);
  m_anTierItemSize[RSM_TIER_SMALL] = n <= 1087 ? 16 : RoundUp4(n / 64);
}

void CSysRSManager::SetTierCounts(int nPrealloc, int nMaxItems) {
  for (int i = 0; i < RSM_TIER_COUNT; ++i) SetTierCount(i, nPrealloc, nMaxItems);
}

void CSysRSManager::SetTierCount(int nTier, int nPrealloc, int nMaxItems) {
  if (!IsPooledTier(nTier)) return;
  m_anTierPrealloc[nTier] = nPrealloc;
  m_anTierMaxItems[nTier] = nMaxItems;
}

void CSysRSManager::SetPrimaryHeapLimit(int nLimitMB) { m_primaryHeap.SetLimitMB(nLimitMB); }
void CSysRSManager::SetSecondaryHeapLimit(int nLimitMB) { m_secondaryHeap.SetLimitMB(nLimitMB); }

int CSysRSManager::GetPrimaryHeapUsedMB() { return static_cast<int>(m_primaryHeap.GetUsedBytes() >> 20); }

int CSysRSManager::GetSecondaryHeapUsedMB() { return static_cast<int>(m_secondaryHeap.GetUsedBytes() >> 20); }

void CSysRSManager::AddExternalMemory(int nBytes) {
  CAutoLock lock(&m_csMain);
  m_nExternalMemory += nBytes;
}

void CSysRSManager::SubExternalMemory(int nBytes) {
  CAutoLock lock(&m_csMain);
  m_nExternalMemory -= nBytes;
}

INT64 CSysRSManager::GetExternalMemory() {
  CAutoLock lock(&m_csMain);
  return m_nExternalMemory;
}

// ---- Heap registry ----------------------------------------------------------------------

IHeapList* CSysRSManager::CreateHeapList(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock,
                                         int nItemSize, int nMaxItems) {
  if (dwFlags & RSM_HEAP_LOAD) dwFlags |= RSM_HEAP_SPREAD;
  IHeapManager* pManager = (dwFlags & RSM_HEAP_PRIMARY) ? static_cast<IHeapManager*>(&m_primaryHeap) : &m_secondaryHeap;
  IHeapList* pHeap =
      THeapList::Create(lpszName, dwFlags, nInitBlocks, nItemsPerBlock, nItemSize, nMaxItems, TRUE, pManager);
  if (!pHeap) return nullptr;
  CAutoLock lock(&m_csMain);
  m_lstHeaps.AddTail(pHeap);
  return pHeap;
}

void CSysRSManager::DestroyHeapList(IHeapList* pHeap) {
  if (!pHeap) return;
  {
    CAutoLock lock(&m_csMain);
    m_lstHeaps.Remove(pHeap);
  }
  THeapList::Destroy(pHeap);
}

int CSysRSManager::GetHeapStatistics(HEAPSTAT* pStats, int nCapacity) {
  CAutoLock lock(&m_csMain);
  if (!pStats) return m_lstHeaps.GetCount();
  int nFilled = 0;
  for (POSITION pos = m_lstHeaps.GetHeadPosition(); pos;) {
    auto* pHeap = static_cast<IHeapList*>(m_lstHeaps.GetNext(pos));
    if (nFilled >= nCapacity) return -1;
    HEAPSTAT& stat = pStats[nFilled++];
    std::memset(&stat, 0, sizeof(stat));
    std::snprintf(stat.szName, sizeof(stat.szName), "%s", pHeap->GetName());
    stat.dwFlags = static_cast<LONG>(pHeap->GetFlags());
    stat.nItemSize = pHeap->GetItemSize();
    stat.nUsedCount = pHeap->GetUsedCount();
    stat.nFreeCount = pHeap->GetFreeCount();
    stat.nMaxItems = pHeap->GetMaxItems();
  }
  return nFilled;
}

BOOL CSysRSManager::UpdateLoadLevel() {
  if (!m_bLoadLevelEnabled) return FALSE;
  int nOld;
  int nNew;
  {
    CAutoLock lock(&m_csMain);
    int nMaxPercent = 0;
    for (POSITION pos = m_lstHeaps.GetHeadPosition(); pos;) {
      auto* pHeap = static_cast<IHeapList*>(m_lstHeaps.GetNext(pos));
      DWORD dwFlags = pHeap->GetFlags();
      int nLimit = pHeap->GetMaxItems();
      if (!(dwFlags & RSM_HEAP_PRIMARY) || !(dwFlags & RSM_HEAP_LOAD) || nLimit <= 0) continue;
      int nPercent = static_cast<int>(static_cast<INT64>(pHeap->GetUsedCount()) * 100 / nLimit);
      if (nPercent > nMaxPercent) nMaxPercent = nPercent;
    }
    nNew = nMaxPercent / 20;
    if (nNew > 5) nNew = 5;
    if (nNew == m_nLoadLevel) return FALSE;
    nOld = m_nLoadLevel;
    m_nLoadLevel = nNew;
  }
  OnLoadLevelChanged(nOld, nNew);
  return TRUE;
}

int CSysRSManager::GetLoadLevel() {
  CAutoLock lock(&m_csMain);
  return m_nLoadLevel;
}

// ---- Tiers ------------------------------------------------------------------------------

BOOL CSysRSManager::CreateTierHeaps() {
  for (int i = 0; i < RSM_TIER_COUNT; ++i) {
    UINT nSize = m_anTierItemSize[i];
    UINT nPer = m_nSpreadBudget / (nSize > 1 ? nSize : 1);
    if (nPer < 1) nPer = 1;
    if (nPer > 512) nPer = 512;
    int nItemsPerBlock = 1;
    while (static_cast<UINT>(nItemsPerBlock) < nPer) nItemsPerBlock <<= 1;
    int nPrealloc = m_anTierPrealloc[i] > 0 ? m_anTierPrealloc[i] : 0;
    int nInitBlocks = static_cast<int>((static_cast<INT64>(nItemsPerBlock) + nPrealloc - 1) / nItemsPerBlock);
    if (m_apTierHeaps[i]) {
      DestroyHeapList(m_apTierHeaps[i]);
      m_apTierHeaps[i] = nullptr;
    }
    m_apTierHeaps[i] = CreateHeapList(kTierHeapNames[i], RSM_HEAP_LOAD, nInitBlocks, nItemsPerBlock,
                                      static_cast<int>(nSize), m_anTierMaxItems[i]);
  }
  return TRUE;
}

void CSysRSManager::DestroyTierHeaps() {
  for (IHeapList*& pHeap : m_apTierHeaps) {
    if (pHeap) DestroyHeapList(pHeap);
    pHeap = nullptr;
  }
}

void CSysRSManager::ResetTiers() {
  DestroyTierHeaps();
  CreateTierHeaps();
}

UINT CSysRSManager::GetTierItemSize(int nTier) { return IsPooledTier(nTier) ? m_anTierItemSize[nTier] : 0; }

UINT CSysRSManager::GetTierHeapItemSize(int nTier) {
  IHeapList* pHeap = GetTierHeap(nTier);
  return pHeap ? static_cast<UINT>(pHeap->GetItemSize()) : 0;
}

IHeapList* CSysRSManager::GetTierHeap(int nTier) { return IsPooledTier(nTier) ? m_apTierHeaps[nTier] : nullptr; }

BOOL CSysRSManager::GetTierStatistics(int nTier, int* pUsed, int* pFree, int* pMaxItems) {
  if (pUsed) *pUsed = 0;
  if (pFree) *pFree = 0;
  if (pMaxItems) *pMaxItems = 0;
  IHeapList* pHeap = GetTierHeap(nTier);
  if (!pHeap) return FALSE;
  if (pUsed) *pUsed = pHeap->GetUsedCount();
  if (pFree) *pFree = pHeap->GetFreeCount();
  if (pMaxItems) *pMaxItems = pHeap->GetMaxItems();
  return TRUE;
}

void CSysRSManager::DumpTierHeaps(LPCSTR lpszPathPrefix) {
  for (int i = 0; i < RSM_TIER_COUNT; ++i) {
    if (!m_apTierHeaps[i]) continue;
    char szPath[MAX_PATH];
    std::snprintf(szPath, sizeof(szPath), "%s%s", lpszPathPrefix ? lpszPathPrefix : "", kTierDumpSuffixes[i]);
    m_apTierHeaps[i]->DumpToFile(szPath);
  }
}

// ---- Tier choice ------------------------------------------------------------------------

BOOL CSysRSManager::FindTier(UINT nSize, int* pTier) {
  if (!pTier) return FALSE;
  // The item must be at least 10 % larger than asked. Computed in 64 bits: in 32 bits a
  // request above about 390 MB wraps round and would be given a small item.
  UINT64 m = static_cast<UINT64>(nSize) * 11 / 10;
  for (int i = RSM_TIER_SMALL; i <= RSM_TIER_HUGE; ++i) {
    if (m_anTierItemSize[i] >= m) {
      *pTier = i;
      return TRUE;
    }
  }
  if (m_anTierItemSize[RSM_TIER_HUGE] >= nSize) {
    *pTier = RSM_TIER_HUGE;
    return TRUE;
  }
  return FALSE;
}

BOOL CSysRSManager::FindTierForSize(UINT nSize, int* pTier) {
  if (!pTier) return FALSE;
  if (FindTier(nSize, pTier)) return TRUE;
  if (m_bOversizeAllowed && static_cast<INT64>(nSize) < m_nOversizeLimit) {
    *pTier = RSM_TIER_SYSTEM;
    return TRUE;
  }
  return FALSE;
}

// ---- Tiered buffers ---------------------------------------------------------------------

LPVOID CSysRSManager::AllocFromTier(int nTier, UINT* pItemSize) {
  if (pItemSize) *pItemSize = 0;
  IHeapList* pHeap = GetTierHeap(nTier);
  if (!pHeap) return nullptr;
  LPVOID pItem = pHeap->Alloc();
  if (pItem && pItemSize) *pItemSize = static_cast<UINT>(pHeap->GetItemSize());
  return pItem;
}

LPVOID CSysRSManager::AllocBuffer(UINT nSize, int* pTier, UINT* pBufferSize) {
  if (pTier) *pTier = RSM_TIER_NONE;
  if (pBufferSize) *pBufferSize = 0;
  if (!pTier || !pBufferSize) return nullptr;
  int nTier = RSM_TIER_NONE;
  if (!FindTierForSize(nSize, &nTier)) return nullptr;
  if (nTier == RSM_TIER_SYSTEM) {
    LPVOID pBuffer = std::malloc(nSize);
    if (!pBuffer) return nullptr;
    *pTier = RSM_TIER_SYSTEM;
    *pBufferSize = nSize;
    return pBuffer;
  }
  UINT nItemSize = 0;
  LPVOID pBuffer = AllocFromTier(nTier, &nItemSize);
  if (!pBuffer) return nullptr;
  *pTier = nTier;
  *pBufferSize = nItemSize;
  return pBuffer;
}

void CSysRSManager::ReleaseBuffer(int nTier, LPVOID pBuffer) {
  if (!pBuffer || nTier == RSM_TIER_NONE) return;
  if (nTier == RSM_TIER_SYSTEM) {
    std::free(pBuffer);
    return;
  }
  if (IHeapList* pHeap = GetTierHeap(nTier)) pHeap->Free(pBuffer);
}

void CSysRSManager::FreeBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize) {
  if (!pTier || !ppBuffer || !*ppBuffer || *pTier == RSM_TIER_NONE) return;
  ReleaseBuffer(*pTier, *ppBuffer);
  *pTier = RSM_TIER_NONE;
  *ppBuffer = nullptr;
  if (pSize) *pSize = 0;
}

LPVOID CSysRSManager::AllocTierItem(int nTier, UINT* pSize) {
  IHeapList* pHeap = GetTierHeap(nTier);
  if (!pHeap) return nullptr;
  LPVOID pItem = pHeap->Alloc();
  if (pItem) *pSize = static_cast<UINT>(pHeap->GetItemSize());
  return pItem;
}

BOOL CSysRSManager::MoveBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, int nNewTier, UINT nNewSize, UINT nCopy) {
  int t = *pTier;
  LPVOID p = *ppBuffer;
  UINT z = *pSize;
  if (t == nNewTier) {
    if (t == RSM_TIER_NONE && !p) return TRUE;
    if (t == RSM_TIER_SYSTEM && z >= nNewSize) return TRUE;
    if (IsPooledTier(t) && p) return TRUE;
  }
  LPVOID pNew = nullptr;
  UINT nNewBufferSize = 0;
  if (nNewTier == RSM_TIER_SYSTEM) {
    LPVOID pBuf = std::malloc(nNewSize ? nNewSize : 1);
    CLIBVERIFY(pBuf != NULL);
    if (!pBuf) return FALSE;
    pNew = pBuf;
    nNewBufferSize = nNewSize;
  } else if (nNewTier != RSM_TIER_NONE) {
    IHeapList* pHeap = GetTierHeap(nNewTier);
    if (!pHeap) return FALSE;
    if (p && static_cast<UINT>(pHeap->GetItemSize()) < nCopy) return FALSE;
    pNew = AllocTierItem(nNewTier, &nNewBufferSize);
    if (!pNew) return FALSE;
  }
  if (p) {
    // Never copy more than either buffer holds: a copy length beyond them would read or
    // write past an item.
    UINT nBytes = nCopy;
    if (nBytes > z) nBytes = z;
    if (nBytes > nNewBufferSize) nBytes = nNewBufferSize;
    if (pNew && nBytes) std::memcpy(pNew, p, nBytes);
    ReleaseBuffer(t, p);
  }
  *ppBuffer = pNew;
  *pSize = nNewBufferSize;
  *pTier = nNewTier;
  return TRUE;
}

BOOL CSysRSManager::MoveBufferToTier(int* pTier, LPVOID* ppBuffer, UINT* pSize, int nNewTier, UINT nCopy) {
  if (!pTier || !ppBuffer || !pSize) return FALSE;
  if (nNewTier != RSM_TIER_NONE && nNewTier != RSM_TIER_SYSTEM && !IsPooledTier(nNewTier)) return FALSE;
  UINT nNewSize = nNewTier == RSM_TIER_SYSTEM ? *pSize : GetTierItemSize(nNewTier);
  return MoveBuffer(pTier, ppBuffer, pSize, nNewTier, nNewSize, nCopy);
}

BOOL CSysRSManager::ReallocBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nCopy) {
  if (!pTier || !ppBuffer || !pSize) return FALSE;
  int nNewTier = RSM_TIER_NONE;
  if (!FindTierForSize(nNewSize, &nNewTier)) return FALSE;
  UINT nTargetSize = nNewTier == RSM_TIER_SYSTEM ? nNewSize : GetTierItemSize(nNewTier);
  return MoveBuffer(pTier, ppBuffer, pSize, nNewTier, nTargetSize, nCopy);
}

BOOL CSysRSManager::GrowBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nKeep) {
  if (!pTier || !ppBuffer || !pSize || nNewSize == static_cast<UINT>(-1)) return FALSE;
  return ReallocBuffer(pTier, ppBuffer, pSize, nNewSize > nKeep ? nNewSize : nKeep, nKeep);
}

BOOL CSysRSManager::ShrinkBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nLength) {
  if (!pTier || !ppBuffer || !pSize || nLength == static_cast<UINT>(-1)) return FALSE;
  if (*pTier == RSM_TIER_SMALL) return TRUE;
  return ReallocBuffer(pTier, ppBuffer, pSize, nLength, nLength);
}
