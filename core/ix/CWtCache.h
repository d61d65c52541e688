#pragma once
// The field cache: the last value of every field the dictionary marks "cache", kept so that
// an answer's values can be written into later requests. Ids keep the order in which they
// were first stored and occur once each. Values are copies owned by the cache.
// One thread at a time uses a cache.

#include "clib/ClibContainer.h"
#include "clib/ClibTypes.h"

#include <memory>

class CWtCache {
 public:
  CWtCache() = default;
  virtual ~CWtCache();
  CWtCache(const CWtCache&) = delete;
  CWtCache& operator=(const CWtCache&) = delete;

  void RemoveAll();
  int FindIndex(WORD wID) const;
  // The slot of the id, appended when absent (the array grows 50 slots at a time); -1 only
  // when 65,535 ids are already held.
  int FindOrAdd(WORD wID);
  // Replaces the id's value with a copy (length 0 stores an empty value).
  bool SetValue(WORD wID, const void* pData, WORD wLength);
  // False when the id is absent or the value does not fit; nothing is copied then.
  bool GetValue(WORD wID, WORD wDestSize, void* pDest, WORD* pwLength) const;
  // Iteration in storing order: null when empty.
  POSITION GetFirstPosition() const;
  // The id at the position; the position moves on, to null after the last. A null or
  // foreign position gives 0 and null.
  WORD GetNextKey(POSITION& pos) const;

  WORD GetCount() const { return m_wCount; }
  WORD GetCapacity() const { return m_wCapacity; }

 private:
  struct Slot {
    WORD wID = 0;
    WORD wLength = 0;
    std::unique_ptr<BYTE[]> pValue;
  };
  static constexpr WORD kGrowth = 50;

  POSITION PositionOf(int nIndex) const;
  int IndexOf(POSITION pos) const;

  std::unique_ptr<Slot[]> m_pSlots;
  WORD m_wCount = 0;
  WORD m_wCapacity = 0;
};
