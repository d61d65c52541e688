/*
 * Keeps one copied value per 16-bit id in a growing slot array and finds an id by scanning the
 * used slots from the front. Storing finds or appends the slot and then puts a fresh copy in it;
 * reading goes through the same scan. Single ids are not removed, so a slot keeps its number until
 * RemoveAll, and the iteration positions rest on that.
 */
#include "ix/CWtCache.h"

#include <cstring>

CWtCache::~CWtCache() { RemoveAll(); }

void CWtCache::RemoveAll() {
  m_pSlots.reset();
  m_wCount = 0;
  m_wCapacity = 0;
}

int CWtCache::FindIndex(WORD wID) const {
  for (int i = 0; i < m_wCount; ++i) {
    if (m_pSlots[i].wID == wID) return i;
  }
  return -1;
}

int CWtCache::FindOrAdd(WORD wID) {
  const int found = FindIndex(wID);
  if (found >= 0) return found;
  if (m_wCount == m_wCapacity) {
    if (m_wCapacity == 0xFFFF) return -1;
    // The sum is unsigned because a WORD would wrap: capacity goes 50, 100 and so on to 65,500,
    // where the next sum, 65,550, is cut to 65,535.
    const unsigned grown = m_wCapacity + kGrowth;
    const WORD capacity = static_cast<WORD>(grown > 0xFFFF ? 0xFFFF : grown);
    std::unique_ptr<Slot[]> slots(new Slot[capacity]);
    for (int i = 0; i < m_wCount; ++i) slots[i] = std::move(m_pSlots[i]);
    m_pSlots = std::move(slots);
    m_wCapacity = capacity;
  }
  m_pSlots[m_wCount].wID = wID;
  return m_wCount++;
}

bool CWtCache::SetValue(WORD wID, const void* pData, WORD wLength) {
  if (wLength > 0 && !pData) return false;
  const int index = FindOrAdd(wID);
  if (index < 0) return false;
  Slot& slot = m_pSlots[index];
  std::unique_ptr<BYTE[]> value;
  if (wLength > 0) {
    value.reset(new BYTE[wLength]);
    std::memcpy(value.get(), pData, wLength);
  }
  // The copy is finished before the old value is freed, so pData may point into the value being
  // replaced.
  slot.pValue = std::move(value);
  slot.wLength = wLength;
  return true;
}

bool CWtCache::GetValue(WORD wID, WORD wDestSize, void* pDest, WORD* pwLength) const {
  const int index = FindIndex(wID);
  if (index < 0) return false;
  const Slot& slot = m_pSlots[index];
  if (wDestSize < slot.wLength || (slot.wLength > 0 && !pDest)) return false;
  if (slot.wLength > 0) std::memcpy(pDest, slot.pValue.get(), slot.wLength);
  if (pwLength) *pwLength = slot.wLength;
  return true;
}

// Positions are slot numbers + 1 in pointer form, so that a stale or foreign one is caught.
POSITION CWtCache::PositionOf(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_wCount) return nullptr;
  return reinterpret_cast<POSITION>(static_cast<UINT_PTR>(nIndex) + 1);
}

int CWtCache::IndexOf(POSITION pos) const {
  const UINT_PTR value = reinterpret_cast<UINT_PTR>(pos);
  if (value == 0 || value > m_wCount) return -1;
  return static_cast<int>(value - 1);
}

POSITION CWtCache::GetFirstPosition() const { return PositionOf(0); }

WORD CWtCache::GetNextKey(POSITION& pos) const {
  const int index = IndexOf(pos);
  if (index < 0) {
    pos = nullptr;
    return 0;
  }
  // After the last slot the next index equals the count, which PositionOf turns into null.
  pos = PositionOf(index + 1);
  return m_pSlots[index].wID;
}
