#pragma once
// The portable core's system resource manager: a registry of indicators updated once a
// second with a few system figures, memory-pool tiers and named heap lists charged to two
// heap managers, and the thread services of light threads with the control thread that runs
// the once-a-second daemon. The transaction engine and the TC client model derive from it.

#include "clib/CLiteThread.h"
#include "clib/ClibIndicator.h"
#include "clib/ISysRSManager6.h"
#include "clib/THeapList.h"
#include "clib/THeapManager.h"
#include "clib/TClibList.h"
#include "clib/TClibStr.h"

#include <atomic>

class CSysRSManager : public ISysRSManager6 {
 public:
  static constexpr int kVersion = 6;
  static constexpr int kBuiltinLevels = 9;
  static constexpr int kBuiltinFlows = 8;

  // The home path (at most 259 characters) names the disk the daemon measures. The control
  // thread is not started here.
  explicit CSysRSManager(LPCSTR lpszHomePath = nullptr);
  ~CSysRSManager() override;
  CSysRSManager(const CSysRSManager&) = delete;
  CSysRSManager& operator=(const CSysRSManager&) = delete;

  // Indicators
  POSITION AddIndicator(INDICATOR* pIndicator) override;
  void RemoveIndicator(INDICATOR* pIndicator) override;
  INDICATOR* GetIndicator(LPCSTR lpszName) override;
  POSITION FindIndicator(LPCSTR lpszName) override;
  POSITION GetFirstIndicatorPosition() override;
  INDICATOR* GetNextIndicator(POSITION& pos) override;
  // Tier configuration
  void SetBaseItemSize(UINT nSize) override;
  void SetTierCounts(int nPrealloc, int nMaxItems) override;
  void SetTierCount(int nTier, int nPrealloc, int nMaxItems) override;
  void SetPrimaryHeapLimit(int nLimitMB) override;
  void SetSecondaryHeapLimit(int nLimitMB) override;
  void ResetTiers() override;
  // Control thread
  BOOL StartControlThread() override;
  BOOL StopControlThread(int nSeconds) override;
  // Figures
  BOOL IsServerMode() override { return m_bServerMode; }
  void GetProcessorFigures(WORD* pSample, LONG* pChange) override;
  void GetMemoryFigures(UINT64* pPhysical, UINT64* pAvailable, WORD* pSample, LONG* pChange) override;
  void GetDiskFigures(UINT64* pTotalMB, UINT64* pUsedMB, WORD* pPercent) override;
  // Heap limits and tiers
  int GetPrimaryHeapLimit() override { return m_primaryHeap.GetLimitMB(); }
  int GetPrimaryHeapUsedMB() override;
  int GetSecondaryHeapLimit() override { return m_secondaryHeap.GetLimitMB(); }
  int GetSecondaryHeapUsedMB() override;
  INT64 GetExternalMemory() override;
  UINT GetBaseItemSize() override { return m_nBaseItemSize; }
  BOOL FindTier(UINT nSize, int* pTier) override;
  UINT GetTierItemSize(int nTier) override;
  UINT GetTierHeapItemSize(int nTier) override;
  BOOL GetTierStatistics(int nTier, int* pUsed, int* pFree, int* pMaxItems) override;
  IHeapList* GetTierHeap(int nTier) override;
  BOOL UpdateLoadLevel() override;
  void DumpTierHeaps(LPCSTR lpszPathPrefix) override;
  IHeapList* CreateHeapList(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize,
                            int nMaxItems) override;
  void DestroyHeapList(IHeapList* pHeap) override;
  int GetHeapStatistics(HEAPSTAT* pStats, int nCapacity) override;
  void AddExternalMemory(int nBytes) override;
  void SubExternalMemory(int nBytes) override;
  // Threads
  BOOL CreateThread(THDINFO* pInfo, LPCLIB_THREAD_ROUTINE lpRoutine, void* lpParam) override;
  void SetThreadIdle(IThdCtx* pCtx) override;
  void TouchThread(IThdCtx* pCtx) override;
  void BeginThreadWork(IThdCtx* pCtx, WORD wCode, LPCSTR lpszLabel) override;
  void EndThreadWork(IThdCtx* pCtx) override;
  void AbandonThread(THDINFO* pInfo, int nExitCode) override;
  void JoinThread(THDINFO* pInfo) override;
  POSITION GetFirstThreadPosition() override;
  THDINFO* GetNextThread(POSITION& pos) override;
  void OnThreadError(int) override {}
  int GetVersion() override { return kVersion; }
  BOOL AddThreadHook(LPCSTR lpszName, void* lpUserData, LPCLIB_THREAD_HOOK lpBegin, LPCLIB_THREAD_HOOK lpEnd) override;
  BOOL RemoveThreadHook(LPCSTR lpszName) override;
  void ThreadBegin(IThdCtx* pCtx) override;
  void ThreadEnd(IThdCtx* pCtx) override;
  void AddClosingHandle(CLIBTHREAD hThread, int nExitCode) override;
  void PauseThread(UINT64 nThreadId) override;
  void MarkThread(UINT64 nThreadId) override;
  void ResumeThread(UINT64 nThreadId) override;
  // Tiered buffers
  BOOL FindTierForSize(UINT nSize, int* pTier) override;
  LPVOID AllocFromTier(int nTier, UINT* pItemSize) override;
  LPVOID AllocBuffer(UINT nSize, int* pTier, UINT* pBufferSize) override;
  void FreeBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize) override;
  BOOL MoveBufferToTier(int* pTier, LPVOID* ppBuffer, UINT* pSize, int nNewTier, UINT nCopy) override;
  BOOL ReallocBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nCopy) override;
  BOOL GrowBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nNewSize, UINT nKeep) override;
  BOOL ShrinkBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, UINT nLength) override;
  int Reserved() override { return 0; }
  BOOL CreateTierHeaps() override;
  void DestroyTierHeaps() override;
  void OnLoadLevelChanged(int, int) override {}

  // One pass of the daemon's work: indicators, system figures, ended abandoned threads.
  void DaemonTick();
  int GetLoadLevel();
  int GetClosingHandleCount();
  LPCSTR GetHomePath() const { return m_szHomePath; }
  CLiteThread& GetControlThread() { return m_ctlThread; }

 protected:
  // Only the construction value is used in this system; derived owners may change it.
  BYTE m_bServerMode = 0;

 private:
  struct THREADHOOK {
    TClibStr strName;
    void* lpUserData;
    LPCLIB_THREAD_HOOK lpBegin;
    LPCLIB_THREAD_HOOK lpEnd;
  };

  static void* DaemonRoutine(void* lpParam);
  void UpdateIndicators();
  void UpdateSystemFigures();
  void CheckServerIndicators();
  void DropEndedThreads();
  INDICATOR_LV* KindIndicator(int nKind);
  THREADHOOK* FindHook(LPCSTR lpszName, POSITION* pPos);
  THDINFO* FindMonitoredThread(UINT64 nThreadId);
  BOOL MoveBuffer(int* pTier, LPVOID* ppBuffer, UINT* pSize, int nNewTier, UINT nNewSize, UINT nCopy);
  LPVOID AllocTierItem(int nTier, UINT* pSize);
  void ReleaseBuffer(int nTier, LPVOID pBuffer);

  char m_szHomePath[MAX_PATH] = {};

  // System figures: written by the control thread, read by any.
  std::atomic<WORD> m_nProcessorSample{0};
  std::atomic<LONG> m_nProcessorChange{0};
  std::atomic<UINT64> m_nPhysMemory{0};
  std::atomic<UINT64> m_nAvailMemory{0};
  std::atomic<WORD> m_nMemorySample{0};
  std::atomic<LONG> m_nMemoryChange{0};
  std::atomic<UINT64> m_nDiskTotalMB{0};
  std::atomic<UINT64> m_nDiskUsedMB{0};
  std::atomic<WORD> m_nDiskPercent{0};

  TClibList<LPVOID> m_lstIndicators{10};
  INDICATOR_LV m_aLevels[kBuiltinLevels];
  INDICATOR_FLOW m_aFlows[kBuiltinFlows];

  CRITICAL_SECTION m_csMain;  // not recursive

  // Pool configuration
  UINT m_nSpreadBudget = 1048576;
  BYTE m_bLoadLevelEnabled = 1;
  int m_nLoadLevel = -1;
  UINT m_nBaseItemSize = 0;
  UINT m_anTierItemSize[RSM_TIER_COUNT] = {};
  int m_anTierPrealloc[RSM_TIER_COUNT] = {};
  int m_anTierMaxItems[RSM_TIER_COUNT] = {};
  IHeapList* m_apTierHeaps[RSM_TIER_COUNT] = {};
  BYTE m_bOversizeAllowed = 1;
  int m_nOversizeLimit = 5242880;

  TClibList<LPVOID> m_lstHeaps{1024};
  THeapManager m_primaryHeap{512};
  THeapManager m_secondaryHeap{1024};
  INT64 m_nExternalMemory = 0;

  TClibList<LPVOID> m_lstThreads{1024};
  TClibList<LPVOID> m_lstHooks{1024};
  TClibList<LPVOID> m_lstClosing{10};
  CLiteThread m_ctlThread;
};
