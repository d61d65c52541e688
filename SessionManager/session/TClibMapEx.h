#pragma once
// A chained hash map whose associations come from blocks of m_nBlockSize and are recycled
// through a free chain; with auto-free set, every block and the table go back when the map
// empties. Keys: texts (hashed with signed bytes), pointers and interface holders (by
// address), integers. Values are constructed empty (records zeroed) and destroyed
// (holders release) when their association is freed. When memory for the table or a block
// could not be had the failure is reported and the map stays as it was.
// No locks: the owner guards it.

#include "session/ExContainerCore.h"

#include <new>
#include <utility>

template <typename K, typename V>
class TClibMapEx {
  using Keys = exdetail::KeyTraits<K>;

 public:
  struct CAssoc {
    CAssoc* pNext;
    K key;
    V value;
  };
  // An iteration position: null is the end.
  using Position = const void*;

  explicit TClibMapEx(int nBlockSize = 10, UINT nHashTableSize = 17, IExAllocator* pAlloc = nullptr)
      : m_nHashTableSize(nHashTableSize ? nHashTableSize : 17), m_nBlockSize(nBlockSize > 0 ? nBlockSize : 1),
        m_pAlloc(pAlloc ? pAlloc : SystemExAllocator()) {}
  ~TClibMapEx() { RemoveAll(); }
  TClibMapEx(const TClibMapEx&) = delete;
  TClibMapEx& operator=(const TClibMapEx&) = delete;

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  bool HasTable() const { return m_pHashTable != nullptr; }
  bool HasBlocks() const { return m_pBlocks != nullptr; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }
  UINT BucketOf(const K& key) const { return Keys::Hash(key, m_nHashShift) % m_nHashTableSize; }

  // Drops the current table (callers do this on an empty map); allocates one now when asked.
  bool InitHashTable(UINT nHashSize, bool bAllocNow = true);
  CAssoc* GetAssocAt(const K& key, UINT* pnBucket) const;
  // The value slot of the key, inserted empty when missing; null when no memory was had.
  V* SetAt(const K& key);
  bool SetAt(const K& key, const V& value) {
    V* pSlot = SetAt(key);
    if (pSlot) *pSlot = value;
    return pSlot != nullptr;
  }
  bool Lookup(const K& key, V& out) const {
    const CAssoc* pAssoc = GetAssocAt(key, nullptr);
    if (pAssoc) out = pAssoc->value;
    return pAssoc != nullptr;
  }
  // The stored value or null; valid until the key is removed.
  V* FindValue(const K& key) const {
    CAssoc* pAssoc = GetAssocAt(key, nullptr);
    return pAssoc ? &pAssoc->value : nullptr;
  }
  bool RemoveKey(const K& key);
  void RemoveAll();
  // The first association, in table order, for which fn(key, value) answers true, or null;
  // nothing is copied on the way. fn must not change the map.
  template <typename F>
  CAssoc* FindIf(F&& fn) const {
    for (UINT i = 0; m_pHashTable && i < m_nHashTableSize; ++i)
      for (CAssoc* pAssoc = m_pHashTable[i]; pAssoc; pAssoc = pAssoc->pNext)
        if (fn(static_cast<const K&>(pAssoc->key), pAssoc->value)) return pAssoc;
    return nullptr;
  }

  // The first position: the start marker when the map holds anything, else null (the end).
  Position GetStartPosition() const { return m_nCount ? kBeforeStart : nullptr; }
  void GetNextAssoc(Position& pos, K& key, V& value) const;

 private:
  static inline const Position kBeforeStart = reinterpret_cast<Position>(static_cast<uintptr_t>(-1));

  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* pAssoc);
  CAssoc* FirstFrom(UINT nBucket) const {
    for (; m_pHashTable && nBucket < m_nHashTableSize; ++nBucket)
      if (m_pHashTable[nBucket]) return m_pHashTable[nBucket];
    return nullptr;
  }

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize;
  int m_nHashShift = 0;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  bool m_bAutoFree = true;
  IExAllocator* m_pAlloc;
};

template <typename K, typename V>
bool TClibMapEx<K, V>::InitHashTable(UINT nHashSize, bool bAllocNow) {
  if (nHashSize == 0) nHashSize = 17;
  CAssoc** pTable = nullptr;
  if (bAllocNow) {
    // The table holds pointers to entries, so its slots are pointer-sized.
    if (static_cast<size_t>(nHashSize) <= SIZE_MAX / sizeof(CAssoc*))  // NOLINT(bugprone-sizeof-expression)
      pTable = static_cast<CAssoc**>(m_pAlloc->Allocate(sizeof(CAssoc*) * nHashSize));  // NOLINT(bugprone-sizeof-*)
    exdetail::Verify(pTable != nullptr, "m_pHashTable!=NULL");
    if (!pTable) return false;
    for (UINT i = 0; i < nHashSize; ++i) pTable[i] = nullptr;
  }
  if (m_pHashTable) m_pAlloc->Free(m_pHashTable);
  m_pHashTable = pTable;
  m_nHashTableSize = nHashSize;
  return true;
}

template <typename K, typename V>
typename TClibMapEx<K, V>::CAssoc* TClibMapEx<K, V>::GetAssocAt(const K& key, UINT* pnBucket) const {
  const UINT nBucket = BucketOf(key);
  if (pnBucket) *pnBucket = nBucket;
  if (!m_pHashTable) return nullptr;
  for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc; pAssoc = pAssoc->pNext)
    if (Keys::Equal(pAssoc->key, key)) return pAssoc;
  return nullptr;
}

template <typename K, typename V>
typename TClibMapEx<K, V>::CAssoc* TClibMapEx<K, V>::NewAssoc() {
  if (!m_pFreeList) {
    void* pFree = nullptr;
    if (exdetail::TakeBlock(m_pAlloc, &m_pBlocks, &pFree, m_nBlockSize, sizeof(CAssoc)))
      m_pFreeList = static_cast<CAssoc*>(pFree);
  }
  exdetail::Verify(m_pFreeList != nullptr, "m_pFreeList!=NULL");
  if (!m_pFreeList) return nullptr;
  CAssoc* pAssoc = m_pFreeList;
  m_pFreeList = m_pFreeList->pNext;
  new (&pAssoc->key) K();
  new (&pAssoc->value) V();
  ++m_nCount;
  return pAssoc;
}

template <typename K, typename V>
void TClibMapEx<K, V>::FreeAssoc(CAssoc* pAssoc) {
  pAssoc->value.~V();
  pAssoc->key.~K();
  pAssoc->pNext = m_pFreeList;
  m_pFreeList = pAssoc;
  exdetail::Verify(m_nCount > 0, "m_nCount>=0");
  if (--m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename K, typename V>
V* TClibMapEx<K, V>::SetAt(const K& key) {
  UINT nBucket = 0;
  if (CAssoc* pFound = GetAssocAt(key, &nBucket)) return &pFound->value;
  // A table made here but left without an association would outlive a refused block: the
  // table is only kept once the association is had.
  const bool bNewTable = m_pHashTable == nullptr;
  if (bNewTable && !InitHashTable(m_nHashTableSize, true)) return nullptr;
  CAssoc* pAssoc = NewAssoc();
  if (!pAssoc) {
    if (bNewTable) InitHashTable(m_nHashTableSize, false);
    return nullptr;
  }
  pAssoc->key = key;
  pAssoc->pNext = m_pHashTable[nBucket];
  m_pHashTable[nBucket] = pAssoc;
  return &pAssoc->value;
}

template <typename K, typename V>
bool TClibMapEx<K, V>::RemoveKey(const K& key) {
  if (!m_pHashTable) return false;
  CAssoc** ppPrev = &m_pHashTable[BucketOf(key)];
  for (CAssoc* pAssoc = *ppPrev; pAssoc; ppPrev = &pAssoc->pNext, pAssoc = pAssoc->pNext) {
    if (Keys::Equal(pAssoc->key, key)) {
      *ppPrev = pAssoc->pNext;
      FreeAssoc(pAssoc);
      return true;
    }
  }
  return false;
}

template <typename K, typename V>
void TClibMapEx<K, V>::RemoveAll() {
  // Detached first: a value's destructor may reach back into its owner.
  CAssoc** pTable = std::exchange(m_pHashTable, nullptr);
  if (pTable) {
    for (UINT i = 0; i < m_nHashTableSize; ++i) {
      for (CAssoc* pAssoc = pTable[i]; pAssoc; pAssoc = pAssoc->pNext) {
        pAssoc->value.~V();
        pAssoc->key.~K();
      }
    }
    m_pAlloc->Free(pTable);
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  exdetail::FreeBlocks(m_pAlloc, &m_pBlocks);
}

template <typename K, typename V>
void TClibMapEx<K, V>::GetNextAssoc(Position& pos, K& key, V& value) const {
  const CAssoc* pAssoc = pos == kBeforeStart ? FirstFrom(0) : static_cast<const CAssoc*>(pos);
  if (!pAssoc) {
    pos = nullptr;
    return;
  }
  key = pAssoc->key;
  value = pAssoc->value;
  pos = pAssoc->pNext ? pAssoc->pNext : FirstFrom(BucketOf(pAssoc->key) + 1);
}
