#pragma once
// Named allocator of fixed-size items. Pooled: items are carved from blocks of a fixed
// number of items, free items wait in a first-in first-out list, and blocks stay until the
// list is destroyed. Plain: every item is its own allocation. Either way the items handed
// out are counted and kept in a set so that they can be enumerated, an optional item limit
// caps growth, and memory may be charged to a heap manager.

#include "clib/ClibCompat.h"
#include "clib/TClibList.h"
#include "clib/TClibSet.h"
#include "clib/THeapManager.h"

class IHeapList {
 public:
  virtual LPCSTR GetName() = 0;
  virtual DWORD GetFlags() = 0;
  virtual LPVOID Alloc() = 0;
  virtual void Free(LPVOID pItem) = 0;
  // 0 after writing every block's raw bytes, -1 when the file cannot be written.
  virtual int DumpToFile(LPCSTR lpszPath) = 0;
  virtual int GetBlockCount() = 0;
  virtual int GetItemSize() = 0;
  virtual int GetCapacity() = 0;
  virtual int GetUsedCount() = 0;
  virtual int GetFreeCount() = 0;
  virtual int GetMaxItems() = 0;
  // BEFORE_START_POSITION when items are in use, null otherwise.
  virtual POSITION GetFirstUsedPosition() = 0;
  virtual LPVOID GetNextUsed(POSITION& pos) = 0;
  virtual ~IHeapList() = default;
};

class THeapList : public IHeapList {
 public:
  static IHeapList* Create(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize,
                           int nMaxItems, BOOL bPooled, IHeapManager* pManager);
  static void Destroy(IHeapList* pHeap);

  LPCSTR GetName() override { return m_szName; }
  DWORD GetFlags() override { return m_dwFlags; }
  LPVOID Alloc() override;
  void Free(LPVOID pItem) override;
  int DumpToFile(LPCSTR lpszPath) override;
  int GetBlockCount() override;
  int GetItemSize() override { return m_nItemSize; }
  int GetCapacity() override;
  int GetUsedCount() override;
  int GetFreeCount() override;
  int GetMaxItems() override { return m_nMaxItems; }
  POSITION GetFirstUsedPosition() override;
  LPVOID GetNextUsed(POSITION& pos) override;
  ~THeapList() override;

 private:
  THeapList(LPCSTR lpszName, DWORD dwFlags, int nInitBlocks, int nItemsPerBlock, int nItemSize, int nMaxItems,
            BOOL bPooled, IHeapManager* pManager);
  THeapList(const THeapList&) = delete;
  THeapList& operator=(const THeapList&) = delete;

  UINT64 BlockBytes() const;
  // Allocates one block under the manager's rule and puts it and its items on the lists.
  LPVOID AddBlock();
  void AddHandedOut(LPVOID pItem);

  CRITICAL_SECTION m_cs;
  char m_szName[64] = {};
  DWORD m_dwFlags;
  int m_nItemsPerBlock;
  int m_nItemSize;
  int m_nMaxItems;
  BOOL m_bPooled;
  IHeapManager* m_pManager;
  int m_nUsedCount = 0;
  TClibList<LPVOID> m_lstBlocks;
  TClibList<LPVOID> m_lstFree;
  TClibSet<LPVOID> m_setUsed{10};
};
