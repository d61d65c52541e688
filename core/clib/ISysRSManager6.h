/*
 * Declares a contract and no behaviour: apart from the defaulted destructor, each operation is
 * pure virtual and reached through the virtual table, so callers and the implementing class must
 * be built against the same declaration order. Tiers travel through the calls as plain integers
 * numbered by the RSM_TIER values. Lists are walked with a POSITION that a GetFirst call returns
 * and a GetNext call takes by reference. A tiered buffer is described by three values the caller
 * keeps, its tier, address and size, and the calls that free, move or resize it take all three by
 * pointer.
 */
#pragma once
// The system resource manager's interface: indicators and system figures, memory-pool
// tiers and heap lists, and the thread services of light threads. Operations keep their
// slot order; later versions of the interface only ever add at the end.

#include "clib/ClibCompat.h"
#include "clib/ClibContainer.h"

struct INDICATOR;
struct THDINFO;
class IHeapList;
class IThdCtx;

// Tier numbers; two further values stand where a tier number is expected.
enum {
  // The real tiers run from 0 to 4, so RSM_TIER_COUNT (5) can size an array indexed by tier.
  // RSM_TIER_NONE (-1) and RSM_TIER_SYSTEM (10000) lie outside that range and must be ruled out
  // before a tier number is used as an index.
  RSM_TIER_SMALL = 0,
  RSM_TIER_MEDIUM = 1,
  RSM_TIER_LARGE = 2,
  RSM_TIER_HUGE = 3,
  RSM_TIER_SWAP = 4,
  RSM_TIER_COUNT = 5,
  RSM_TIER_NONE = -1,
  RSM_TIER_SYSTEM = 10000,
};

// Heap flags of CreateHeapList.
enum : DWORD {
  // The values are separate bits to be combined with OR. A primary heap that counts towards the
  // load level carries all three: 0x01 | 0x02 | 0x10 = 0x13.
  RSM_HEAP_PRIMARY = 0x01,  // charged to the primary heap manager
  RSM_HEAP_SPREAD = 0x02,  // set whenever RSM_HEAP_LOAD is given
  RSM_HEAP_LOAD = 0x10,  // with RSM_HEAP_PRIMARY: counts towards the load level
};

struct HEAPSTAT {
  // The name is stored in place, so a terminated name has at most 63 characters.
  char szName[64];
  LONG dwFlags;
  LONG nItemSize;
  LONG nUsedCount;
  LONG nFreeCount;
  LONG nMaxItems;
};

using LPCLIB_THREAD_HOOK = void (*)(void* lpUserData);

class ISysRSManager6 {
 public:
  // Indicators
  virtual POSITION AddIndicator(INDICATOR* pIndicator) = 0;
  virtual void RemoveIndicator(INDICATOR* pIndicator) = 0;
  virtual INDICATOR* GetIndicator(LPCSTR lpszName) = 0;
  virtual POSITION FindIndicator(LPCSTR lpszName) = 0;
  virtual POSITION GetFirstIndicatorPosition() = 0;
  // The position is a non-const reference, so the call can move the caller's cursor; keep a copy
  // if the old place is still needed.
  virtual INDICATOR* GetNextIndicator(POSITION& pos) = 0;
  // Tier configuration
  virtual void SetBaseItemSize(UINT nSize) = 0;
  virtual void SetTierCounts(int nPrealloc, int nMaxItems) = 0;
  virtual void SetTierCount(int nTier, int nPrealloc, int nMaxItems) = 0;
  virtual void SetPrimaryHeapLimit(int nLimitMB) = 0;
  virtual void SetSecondaryHeapLimit(int nLimitMB) = 0;
  virtual void ResetTiers() = 0;
  // Control thread
  virtual BOOL StartControlThread() = 0;
  virtual BOOL StopControlThread(int nSeconds) = 0;
  // Figures
  virtual BOOL IsServerMode() = 0;
  virtual void GetProcessorFigures(WORD* pSample, LONG* pChange) = 0;
  virtual void GetMemoryFigures(UINT64* pPhysical, UINT64* pAvailable, WORD* pSample, LONG* pChange) = 0;
  virtual void GetDiskFigures(UINT64* pTotalMB, UINT64* pUsedMB, WORD* pPercent) = 0;
  // Heap limits and tiers
  virtual int GetPrimaryHeapLimit() = 0;
  virtual int GetPrimaryHeapUsedMB() = 0;
  virtual int GetSecondaryHeapLimit() = 0;
  virtual int GetSecondaryHeapUsedMB() = 0;
  virtual INT64 GetExternalMemory() = 0;
  virtual UINT GetBaseItemSize() = 0;
  virtual BOOL FindTier(UINT nSize, int* pTier) = 0;
  virtual UINT GetTierItemSize(int nTier) = 0;
  virtual UINT GetTierHeapItemSize(int nTier) = 0;
  virtual BOOL GetTierStatistics(int nTier, int* pUsed, int* pFree, int* pMaxItems) = 0;
  virtual IHeapList* GetTierHeap(int nTier) = 0;
  virtual BOOL UpdateLoadLevel() = 0;
  virtual void DumpTierHeaps(LPCSTR lpszPathPrefix) = 0;
  virtual IHeapList* CreateHeapList(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize,
                                    int nMaxItems) = 0;
  virtual void DestroyHeapList(IHeapList* pHeap) = 0;
  virtual int GetHeapStatistics(HEAPSTAT* pStats, int nCapacity) = 0;
  virtual void AddExternalMemory(int nBytes) = 0;
  virtual void SubExternalMemory(int nBytes) = 0;
  // Threads
  virtual BOOL CreateThread(THDINFO* pInfo, LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam) = 0;
  virtual void SetThreadIdle(IThdCtx* pCtx) = 0;
  virtual void TouchThread(IThdCtx* pCtx) = 0;
  virtual void BeginThreadWork(IThdCtx* pCtx, WORD wCode, LPCSTR lpszLabel) = 0;
  virtual void EndThreadWork(IThdCtx* pCtx) = 0;
  virtual void AbandonThread(THDINFO* pInfo, int nExitCode) = 0;
  virtual void JoinThread(THDINFO* pInfo) = 0;
  virtual POSITION GetFirstThreadPosition() = 0;
  virtual THDINFO* GetNextThread(POSITION& pos) = 0;
  virtual void OnThreadError(int nCode) = 0;
  virtual int GetVersion() = 0;
  // One lpUserData is registered for both hooks, so begin and end share their state through it.
  // The name is the only thing RemoveThreadHook takes, so it has to identify the hook.
  virtual BOOL AddThreadHook(LPCSTR lpszName, void* lpUserData, LPCLIB_THREAD_HOOK lpBegin,
                             LPCLIB_THREAD_HOOK lpEnd) = 0;
  virtual BOOL RemoveThreadHook(LPCSTR lpszName) = 0;
  virtual void ThreadBegin(IThdCtx* pCtx) = 0;
  virtual void ThreadEnd(IThdCtx* pCtx) = 0;
  virtual void AddClosingHandle(CLIBTHREAD hThread, int nExitCode) = 0;
  virtual void PauseThread(UINT64 nThreadId) = 0;
  virtual void MarkThread(UINT64 nThreadId) = 0;
  virtual void ResumeThread(UINT64 nThreadId) = 0;
  // Tiered buffers
  virtual BOOL FindTierForSize(UINT nSize, int* pTier) = 0;
  virtual LPVOID AllocFromTier(int nTier, UINT* pItemSize) = 0;
  virtual LPVOID AllocBuffer(UINT nSize, int* pTier, UINT* pBufferSize) = 0;
  // Tier, address and size are passed by pointer so that the callee can update the caller's record
  // of the buffer. Other copies of the address are not updated with it.
  virtual void FreeBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize) = 0;
  // The target tier is passed by value, apart from pTier, which describes where the buffer is now.
  virtual BOOL MoveBufferToTier(int* pTier, LPVOID* ppBuffer, UINT* pSize, int nNewTier, UINT nCopy) = 0;
  virtual BOOL ReallocBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nCopy) = 0;
  virtual BOOL GrowBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nKeep) = 0;
  virtual BOOL ShrinkBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nLength) = 0;
  virtual int Reserved() = 0;
  virtual BOOL CreateTierHeaps() = 0;
  virtual void DestroyTierHeaps() = 0;
  // Being virtual, this lets a delete through the interface pointer run the implementation's
  // destructor. It also takes up room in the virtual table at this point, so moving it would shift
  // the slot of the operation declared after it.
  virtual ~ISysRSManager6() = default;
  virtual void OnLoadLevelChanged(int nOldLevel, int nNewLevel) = 0;
};
