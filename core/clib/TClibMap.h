#pragma once
// Hash map: m_nHashTableSize slots (17 unless InitHashTable says otherwise), each a chain of
// key/value associations carved from blocks; the newest key of a slot comes first. The table
// never grows. Emptying the map by removal gives back the table and every block. It saves
// itself to and loads itself from a profile section as "ITEM" children with "KEY" and
// "VALUE". String keys and values are passed in as texts (null is the empty text) and the
// map keeps its own copies.

#include "clib/ClibContainer.h"

template <typename K, typename V>
class TClibMap {
  using KE = TClibElement<K>;
  using VE = TClibElement<V>;
  using H = TClibKey<K>;

 public:
  using KArg = typename KE::Arg;
  using VArg = typename VE::Arg;
  using VResult = typename VE::Result;
  struct CAssoc {
    CAssoc* pNext;
    K key;
    V value;
  };

  explicit TClibMap(int nBlockSize = 10, UINT nKeyShift = 0) : m_nKeyShift(nKeyShift), m_nBlockSize(nBlockSize) {}
  ~TClibMap() { RemoveAll(); }
  TClibMap(const TClibMap&) = delete;
  TClibMap& operator=(const TClibMap&) = delete;

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  // Copies the value out (a string value shares the stored text); untouched when absent.
  BOOL Lookup(KArg key, V& rValue) const {
    CAssoc* a = Find(key);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  // The stored value; 0 or null when absent.
  VResult LookupValue(KArg key) const {
    CAssoc* a = Find(key);
    return a ? VE::Out(a->value) : VE::Missing();
  }
  CAssoc* GetAssocAt(KArg key, UINT& nHash) const {
    nHash = Slot(key);
    return Find(key);
  }
  // The stored value; an absent key is added with the empty value first.
  VResult operator[](KArg key) { return VE::Out(Insert(key, nullptr)->value); }
  // TRUE when the key was present and its value replaced, FALSE when it was added.
  BOOL SetAt(KArg key, VArg value);
  BOOL RemoveKey(KArg key);
  void RemoveAll();
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* pAssoc);
  POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION& pos, K& rKey, V& rValue) const;
  BOOL Exchange(IProfileSection& section);

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  UINT m_nKeyShift;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  BOOL m_bAutoFree = TRUE;

 private:
  UINT Slot(KArg key) const { return H::Hash(key, m_nKeyShift) % m_nHashTableSize; }
  CAssoc* Find(KArg key) const {
    if (!m_pHashTable) return nullptr;
    for (CAssoc* a = m_pHashTable[Slot(key)]; a; a = a->pNext)
      if (KE::Equal(a->key, key)) return a;
    return nullptr;
  }
  // The association of the key, added (with the empty value) when absent; *pbFound tells.
  CAssoc* Insert(KArg key, bool* pbFound);
};

template <typename K, typename V>
typename TClibMap<K, V>::CAssoc* TClibMap<K, V>::Insert(KArg key, bool* pbFound) {
  UINT slot = Slot(key);
  if (m_pHashTable) {
    for (CAssoc* a = m_pHashTable[slot]; a; a = a->pNext)
      if (KE::Equal(a->key, key)) {
        if (pbFound) *pbFound = true;
        return a;
      }
  } else {
    InitHashTable(m_nHashTableSize, TRUE);
  }
  CAssoc* a = NewAssoc();
  KE::Assign(a->key, key);
  a->pNext = m_pHashTable[slot];
  m_pHashTable[slot] = a;
  if (pbFound) *pbFound = false;
  return a;
}

template <typename K, typename V>
BOOL TClibMap<K, V>::SetAt(KArg key, VArg value) {
  bool found = false;
  if constexpr (std::is_same_v<V, TClibStr>) {
    TClibStr keep(value);  // the text may be a stored value about to be reassigned
    Insert(key, &found)->value = keep;
  } else {
    Insert(key, &found)->value = value;
  }
  return found ? TRUE : FALSE;
}

template <typename K, typename V>
BOOL TClibMap<K, V>::RemoveKey(KArg key) {
  if (!m_pHashTable) return FALSE;
  for (CAssoc** link = &m_pHashTable[Slot(key)]; *link; link = &(*link)->pNext) {
    CAssoc* a = *link;
    if (KE::Equal(a->key, key)) {
      *link = a->pNext;
      FreeAssoc(a);
      return TRUE;
    }
  }
  return FALSE;
}

template <typename K, typename V>
void TClibMap<K, V>::RemoveAll() {
  if (m_pHashTable) {
    for (UINT i = 0; i < m_nHashTableSize; ++i)
      for (CAssoc* a = m_pHashTable[i]; a; a = a->pNext) {
        KE::Destruct(&a->key, 1);
        VE::Destruct(&a->value, 1);
      }
    std::free(m_pHashTable);
    m_pHashTable = nullptr;
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  clibFreeBucketChain(m_pBlocks);
  m_pBlocks = nullptr;
}

template <typename K, typename V>
void TClibMap<K, V>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
  std::free(m_pHashTable);
  m_pHashTable = nullptr;
  m_nHashTableSize = nHashSize;
  if (bAllocNow)
    m_pHashTable = reinterpret_cast<CAssoc**>(clib::detail::AllocHashTable(nHashSize, "m_pHashTable!=NULL"));
}

template <typename K, typename V>
typename TClibMap<K, V>::CAssoc* TClibMap<K, V>::NewAssoc() {
  CAssoc* a = clib::detail::PopFree(&m_pBlocks, &m_pFreeList, m_nBlockSize);
  ++m_nCount;
  KE::Construct(&a->key, 1);
  VE::Construct(&a->value, 1);
  return a;
}

template <typename K, typename V>
void TClibMap<K, V>::FreeAssoc(CAssoc* pAssoc) {
  KE::Destruct(&pAssoc->key, 1);
  VE::Destruct(&pAssoc->value, 1);
  pAssoc->pNext = m_pFreeList;
  m_pFreeList = pAssoc;
  --m_nCount;
  if (m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename K, typename V>
void TClibMap<K, V>::GetNextAssoc(POSITION& pos, K& rKey, V& rValue) const {
  const CAssoc* a =
      clib::detail::StepChains(pos, m_pHashTable, m_nHashTableSize, [this](const CAssoc& x) { return Slot(x.key); });
  if (!a) return;
  rKey = a->key;
  rValue = a->value;
}

template <typename K, typename V>
BOOL TClibMap<K, V>::Exchange(IProfileSection& section) {
  return clib::detail::ExchangeMapItems<K, V>(*this, section);
}
