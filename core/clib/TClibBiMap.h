/*
 * Each association sits in two indexes at once, the chain of its key slot and the group of its
 * value, and both must change together. SetAt and RemoveKey do this by calling DetachValue while
 * the old value is still in place and AttachValue once the new one is stored. The associations
 * come from pooled blocks through a free list and are given back to the system together by
 * RemoveAll. Both slot tables have the same size and are created and freed as a pair.
 */
#pragma once
// Map from 32-bit keys to 32-bit values that also indexes the values: every key that maps to
// a value can be listed. Keys sit in key slot chains as in TClibMap; the associations of one
// value form a group whose head alone is chained into its value slot, the other members
// hanging from the head through pLink, the most recently added first.

#include "clib/ClibContainer.h"
#include "clib/ClibVerify.h"

template <typename K, typename V>
class TClibBiMap {
  // Keys and values are shifted, reduced to a slot number and reset to 0 as plain integers, which
  // other types would not allow.
  static_assert(std::is_same_v<K, DWORD> && std::is_same_v<V, DWORD>,
                "the value index is built for 32-bit keys and values");

 public:
  struct CAssoc {
    CAssoc* pNext;  // next association of the same key slot
    CAssoc* pNextValue;  // next group head of the same value slot (heads only)
    CAssoc* pLink;  // next association of the same value group
    K key;
    V value;
  };

  explicit TClibBiMap(int nBlockSize = 10, UINT nKeyShift = 0, UINT nValueShift = 0)
      : m_nKeyShift(nKeyShift), m_nValueShift(nValueShift), m_nBlockSize(nBlockSize) {}
  ~TClibBiMap() { RemoveAll(); }
  TClibBiMap(const TClibBiMap&) = delete;
  TClibBiMap& operator=(const TClibBiMap&) = delete;

  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(K key, V& rValue) const {
    UINT slot;
    CAssoc* a = GetAssocAt(key, slot);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  // nHash is set even when there is no table or no match, so that SetAt can chain a new
  // association without computing the slot again.
  CAssoc* GetAssocAt(K key, UINT& nHash) const {
    nHash = KeySlot(key);
    if (!m_pKeyHashTable) return nullptr;
    for (CAssoc* a = m_pKeyHashTable[nHash]; a; a = a->pNext)
      if (a->key == key) return a;
    return nullptr;
  }
  CAssoc* GetValueAssocAt(V value, UINT& nHash) const {
    nHash = ValueSlot(value);
    if (!m_pValueHashTable) return nullptr;
    for (CAssoc* h = m_pValueHashTable[nHash]; h; h = h->pNextValue)
      if (h->value == value) return h;
    return nullptr;
  }
  // The position is the address of the group's head, or null if no key has this value. It belongs
  // with GetNextKey only; GetNextAssoc uses positions from GetStartPosition.
  POSITION GetKeyStartPosition(V value) const {
    UINT slot;
    return reinterpret_cast<POSITION>(GetValueAssocAt(value, slot));
  }
  void GetNextKey(POSITION& pos, K& rKey) const {
    // pos must not be null. The next position is read from the association itself, so the one pos
    // stands for must not be removed before this call.
    CAssoc* a = reinterpret_cast<CAssoc*>(pos);
    rKey = a->key;
    pos = reinterpret_cast<POSITION>(a->pLink);
  }
  BOOL SetAt(K key, V value);
  BOOL RemoveKey(K key);
  void RemoveAll();
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);
  CAssoc* NewAssoc();
  void FreeAssoc(CAssoc* pAssoc);
  POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
  void GetNextAssoc(POSITION& pos, K& rKey, V& rValue) const;
  BOOL Exchange(IProfileSection& section);

  CAssoc** m_pKeyHashTable = nullptr;
  CAssoc** m_pValueHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  UINT m_nKeyShift;
  UINT m_nValueShift;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  void* m_pBlocks = nullptr;
  int m_nBlockSize;
  // When set, removing the last association also frees the tables and blocks; clear it to keep
  // them for a map that often runs empty.
  BOOL m_bAutoFree = TRUE;

 private:
  // The mask keeps the shift within 0 to 31, where it is defined for 32 bits. Key 0x1234 with
  // shift 4 gives 0x123 = 291, and 291 % 17 = slot 2. The table size must never be 0.
  UINT KeySlot(K key) const { return (key >> (m_nKeyShift & 31u)) % m_nHashTableSize; }
  UINT ValueSlot(V value) const { return (value >> (m_nValueShift & 31u)) % m_nHashTableSize; }
  // Takes p out of its value group; false (reported) when the index does not hold it.
  bool DetachValue(CAssoc* p);
  void AttachValue(CAssoc* p);
};

template <typename K, typename V>
bool TClibBiMap<K, V>::DetachValue(CAssoc* p) {
  // The slot is computed from p->value, so this has to run before the value is overwritten.
  // Walking by the address of the link lets the first head of a slot and a later one be replaced
  // in the same way.
  CAssoc** headLink = &m_pValueHashTable[ValueSlot(p->value)];
  while (*headLink && (*headLink)->value != p->value) headLink = &(*headLink)->pNextValue;
  CAssoc* head = *headLink;
  if (!head) {
    clibVerifyFailed("", 0, "pAssocValue!=NULL");
    return false;
  }
  if (head == p) {
    if (p->pLink) {  // the first follower takes over the group
      // Only heads are chained in the value slot, so the follower inherits the link to the next
      // head. Removing 1 from the group 1, 3, 2 leaves 3 as head, followed by 2.
      p->pLink->pNextValue = p->pNextValue;
      *headLink = p->pLink;
    } else {
      *headLink = p->pNextValue;
    }
  } else {
    CAssoc* before = head;
    while (before->pLink && before->pLink != p) before = before->pLink;
    if (!before->pLink) {
      clibVerifyFailed("", 0, "pLink!=NULL");
      return false;
    }
    before->pLink = p->pLink;
  }
  // Cleared so that AttachValue gets an association without leftovers of its old group.
  p->pLink = p->pNextValue = nullptr;
  return true;
}

template <typename K, typename V>
void TClibBiMap<K, V>::AttachValue(CAssoc* p) {
  UINT slot;
  CAssoc* head = GetValueAssocAt(p->value, slot);
  if (head) {
    // A newcomer goes right behind the head, which spares changing the slot chain. Keys 1, 2 and 3
    // added in turn with one value are listed as 1, 3, 2.
    p->pLink = head->pLink;
    head->pLink = p;
    p->pNextValue = nullptr;
  } else {
    p->pNextValue = m_pValueHashTable[slot];
    p->pLink = nullptr;
    m_pValueHashTable[slot] = p;
  }
}

template <typename K, typename V>
BOOL TClibBiMap<K, V>::SetAt(K key, V value) {
  UINT slot;
  CAssoc* a = GetAssocAt(key, slot);
  // The result tells whether the key was already there: TRUE for a changed value, FALSE for a new
  // key.
  BOOL found = a != nullptr;
  if (a) {
    DetachValue(a);
  } else {
    // The slot computed above stays valid because the tables are created with the same size it was
    // reduced by.
    if (!m_pKeyHashTable) InitHashTable(m_nHashTableSize, TRUE);
    a = NewAssoc();
    a->key = key;
    a->pNext = m_pKeyHashTable[slot];
    a->pNextValue = nullptr;
    m_pKeyHashTable[slot] = a;
  }
  a->value = value;
  // Setting the same value again still regroups the key: in the group 1, 3, 2, setting key 1 once
  // more gives 3, 1, 2.
  AttachValue(a);
  return found;
}

template <typename K, typename V>
BOOL TClibBiMap<K, V>::RemoveKey(K key) {
  if (!m_pKeyHashTable) return FALSE;
  for (CAssoc** link = &m_pKeyHashTable[KeySlot(key)]; *link; link = &(*link)->pNext) {
    CAssoc* a = *link;
    if (a->key == key) {
      // The order matters: the value group is left while the value is intact, and the key chain is
      // mended before FreeAssoc, which may free the tables and the block holding this association.
      // Nothing of the map may be touched through link or a afterwards.
      DetachValue(a);
      *link = a->pNext;
      FreeAssoc(a);
      return TRUE;
    }
  }
  return FALSE;
}

template <typename K, typename V>
void TClibBiMap<K, V>::RemoveAll() {
  if (m_pKeyHashTable)
    for (UINT i = 0; i < m_nHashTableSize; ++i)
      for (CAssoc* a = m_pKeyHashTable[i]; a; a = a->pNext) a->key = a->value = 0;
  std::free(m_pKeyHashTable);
  std::free(m_pValueHashTable);
  m_pKeyHashTable = m_pValueHashTable = nullptr;
  m_nCount = 0;
  // The free list runs through the blocks released next, so it must be dropped with them. The
  // table size is kept, and the next SetAt builds the tables again.
  m_pFreeList = nullptr;
  clibFreeBucketChain(m_pBlocks);
  m_pBlocks = nullptr;
}

template <typename K, typename V>
void TClibBiMap<K, V>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
  // Only the tables are replaced; associations and count stay as they are. Call this on an empty
  // map, since existing entries would no longer be reachable. Without bAllocNow the tables are
  // made by the first SetAt.
  std::free(m_pKeyHashTable);
  std::free(m_pValueHashTable);
  m_pKeyHashTable = m_pValueHashTable = nullptr;
  m_nHashTableSize = nHashSize;
  if (bAllocNow) {
    m_pKeyHashTable = reinterpret_cast<CAssoc**>(clib::detail::AllocHashTable(nHashSize, "m_pKeyHashTable!=NULL"));
    m_pValueHashTable = reinterpret_cast<CAssoc**>(clib::detail::AllocHashTable(nHashSize, "m_pValueHashTable!=NULL"));
  }
}

template <typename K, typename V>
typename TClibBiMap<K, V>::CAssoc* TClibBiMap<K, V>::NewAssoc() {
  CAssoc* a = clib::detail::PopFree(&m_pBlocks, &m_pFreeList, m_nBlockSize);
  ++m_nCount;
  a->pNext = a->pNextValue = a->pLink = nullptr;
  a->key = a->value = 0;
  return a;
}

template <typename K, typename V>
void TClibBiMap<K, V>::FreeAssoc(CAssoc* pAssoc) {
  pAssoc->key = pAssoc->value = 0;
  pAssoc->pNextValue = pAssoc->pLink = nullptr;
  pAssoc->pNext = m_pFreeList;
  m_pFreeList = pAssoc;
  --m_nCount;
  // RemoveAll frees the block pAssoc lies in, so the pointer is dead after this call when the
  // count reaches 0.
  if (m_nCount == 0 && m_bAutoFree) RemoveAll();
}

template <typename K, typename V>
void TClibBiMap<K, V>::GetNextAssoc(POSITION& pos, K& rKey, V& rValue) const {
  const CAssoc* a = clib::detail::StepChains(pos, m_pKeyHashTable, m_nHashTableSize,
                                             [this](const CAssoc& x) { return KeySlot(x.key); });
  // When the walk yields nothing, the caller's key and value are left unchanged.
  if (!a) return;
  rKey = a->key;
  rValue = a->value;
}

template <typename K, typename V>
BOOL TClibBiMap<K, V>::Exchange(IProfileSection& section) {
  return clib::detail::ExchangeMapItems<K, V>(*this, section);
}
