#pragma once
// Hash set of keys: m_nHashTableSize slots (17 unless InitHashTable says otherwise), each a
// chain of associations carved from blocks; the newest key of a slot comes first. The table
// never grows. Emptying the set by removal gives back the table and every block. It saves
// itself to and loads itself from a profile section as "ITEM" children with "KEY".

#include "clib/ClibContainer.h"

template <typename K>
class TClibSet {
  using E = TClibElement<K>;
  using H = TClibKey<K>;

 public:
  struct CAssoc {
    CAssoc* pNext;
    K key;
  };

  explicit TClibSet(int nBlockSize = 10, int nKeyShift = 0) : m_nKeyShift(nKeyShift), m_nBlockSize(nBlockSize) {}
  ~TClibSet() { RemoveAll(); }
  TClibSet(const TClibSet&) = delete;
  TClibSet& operator=(const TClibSet&) = delete;

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(K key) const { return Find(key) != nullptr; }
  BOOL Contains(K key) const { return Lookup(key); }
  CAssoc* GetAssocAt(K key, UINT& nHash) const {
    nHash = Slot(key);
    return m_pHashTable ? Find(key) : nullptr;
  }
  void Add(K key);
  BOOL RemoveKey(K key);
  void RemoveAll();
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* pAssoc);
  POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION& pos, K& key) const;
  BOOL Exchange(IProfileSection& section);

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  int m_nKeyShift;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  BOOL m_bAutoFree = TRUE;

 private:
  UINT Slot(K key) const { return H::Hash(key, static_cast<UINT>(m_nKeyShift)) % m_nHashTableSize; }
  CAssoc* Find(K key) const {
    if (!m_pHashTable) return nullptr;
    for (CAssoc* a = m_pHashTable[Slot(key)]; a; a = a->pNext)
      if (a->key == key) return a;
    return nullptr;
  }
};

template <typename K>
void TClibSet<K>::Add(K key) {
  UINT slot = Slot(key);
  if (m_pHashTable) {
    for (CAssoc* a = m_pHashTable[slot]; a; a = a->pNext)
      if (a->key == key) return;
  } else {
    InitHashTable(m_nHashTableSize, TRUE);
  }
  CAssoc* a = NewAssoc();
  a->key = key;
  a->pNext = m_pHashTable[slot];
  m_pHashTable[slot] = a;
}

template <typename K>
BOOL TClibSet<K>::RemoveKey(K key) {
  if (!m_pHashTable) return FALSE;
  for (CAssoc** link = &m_pHashTable[Slot(key)]; *link; link = &(*link)->pNext) {
    CAssoc* a = *link;
    if (a->key == key) {
      *link = a->pNext;
      FreeAssoc(a);
      return TRUE;
    }
  }
  return FALSE;
}

template <typename K>
void TClibSet<K>::RemoveAll() {
  if (m_pHashTable) {
    for (UINT i = 0; i < m_nHashTableSize; ++i)
      for (CAssoc* a = m_pHashTable[i]; a; a = a->pNext) E::Destruct(&a->key, 1);
    std::free(m_pHashTable);
    m_pHashTable = nullptr;
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  clibFreeBucketChain(m_pBlocks);
  m_pBlocks = nullptr;
}

template <typename K>
void TClibSet<K>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
  std::free(m_pHashTable);
  m_pHashTable = nullptr;
  m_nHashTableSize = nHashSize;
  if (bAllocNow)
    m_pHashTable = reinterpret_cast<CAssoc**>(clib::detail::AllocHashTable(nHashSize, "m_pHashTable!=NULL"));
}

template <typename K>
typename TClibSet<K>::CAssoc* TClibSet<K>::NewAssoc() {
  CAssoc* a = clib::detail::PopFree(&m_pBlocks, &m_pFreeList, m_nBlockSize);
  ++m_nCount;
  E::Construct(&a->key, 1);
  return a;
}

template <typename K>
void TClibSet<K>::FreeAssoc(CAssoc* pAssoc) {
  E::Destruct(&pAssoc->key, 1);
  pAssoc->pNext = m_pFreeList;
  m_pFreeList = pAssoc;
  --m_nCount;
  if (m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename K>
void TClibSet<K>::GetNextAssoc(POSITION& pos, K& key) const {
  const CAssoc* a =
      clib::detail::StepChains(pos, m_pHashTable, m_nHashTableSize, [this](const CAssoc& x) { return Slot(x.key); });
  if (a) key = a->key;  // an empty set hands out nothing
}

template <typename K>
BOOL TClibSet<K>::Exchange(IProfileSection& section) {
  if (section.IsStoring()) {
    POSITION pos = GetStartPosition();
    section.EnumChildren("ITEM", m_nCount, [&](IProfileSection& item) {
      if (!pos) return FALSE;
      K key{};
      GetNextAssoc(pos, key);
      ExchangeElement(&key, item, "KEY");
      return TRUE;
    });
  } else {
    RemoveAll();
    section.EnumChildren("ITEM", -1, [&](IProfileSection& item) {
      K key{};
      ExchangeElement(&key, item, "KEY");
      Add(key);
      return TRUE;
    });
  }
  return TRUE;
}
