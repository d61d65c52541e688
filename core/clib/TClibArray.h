/*
 * Keeps its elements in raw malloc memory and runs construction and release by hand through
 * TClibElement. SetSize is the centre: appending, copying, inserting, growing on assignment and
 * loading all call it for room, then fill the slots it made. Only the first m_nSize slots count as
 * live elements; what lies between them and m_nMaxSize must be constructed before use. Strings are
 * copied element by element where two owners result, while elements that merely change place are
 * moved as bytes.
 */
#pragma once
// Growable array: one contiguous buffer from the system allocator that grows by a computed
// step, keeps its capacity when it shrinks, clears what it drops, and saves itself to and
// loads itself from a profile section as "ITEM" children with a "VALUE" attribute.
// Indexes are not checked: the owners read m_pData and m_nSize directly.

#include "clib/ClibContainer.h"

template <typename T>
class TClibArray {
  using E = TClibElement<T>;

 public:
  using Arg = typename E::Arg;

  explicit TClibArray(int nGrowBy = 0) : m_nGrowBy(nGrowBy) {}
  ~TClibArray() { SetSize(0); }
  TClibArray(const TClibArray&) = delete;
  TClibArray& operator=(const TClibArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  int GetCapacity() const { return m_nMaxSize; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }
  T& operator[](int nIndex) { return m_pData[nIndex]; }
  const T& operator[](int nIndex) const { return m_pData[nIndex]; }
  T& ElementAt(int nIndex) { return m_pData[nIndex]; }
  void SetAt(int nIndex, Arg value) { E::Assign(m_pData[nIndex], value); }

  void SetSize(int nNewSize, int nGrowBy = -1);
  int Append(const TClibArray& src) { return AppendData(src.m_pData, src.m_nSize); }
  int AppendData(const T* pData, int nCount);
  void Copy(const TClibArray& src) { CopyData(src.m_pData, src.m_nSize); }
  void CopyData(const T* pData, int nCount);
  void FreeExtra();
  void SetAtGrow(int nIndex, Arg value);
  void InsertAt(int nIndex, Arg value, int nCount = 1);
  void InsertAt(int nIndex, const TClibArray& other);
  int Find(Arg value, int nStartAfter = -1) const;
  void RemoveAt(int nIndex, int nCount = 1);
  BOOL Exchange(IProfileSection& section);

  // m_nSize never exceeds m_nMaxSize, and m_pData is null exactly when m_nMaxSize is 0. An array
  // emptied by RemoveAt still has its buffer, so a null test on m_pData does not tell whether the
  // array is empty.
  T* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;

 private:
  static T* Allocate(int nCount, LPCSTR lpszExpr) {
    // At least one element is requested because malloc(0) may return null, which would look like a
    // lack of memory.
    void* p = std::malloc(sizeof(T) * static_cast<size_t>(nCount > 0 ? nCount : 1));
    if (!p) clib::detail::ContainerOutOfMemory(lpszExpr);
    return static_cast<T*>(p);
  }
  // Moves elements without making or releasing anything (a string is one pointer).
  static void RawMove(T* pDest, const T* pSrc, int nCount) {
    if (nCount > 0)
      std::memmove(static_cast<void*>(pDest), static_cast<const void*>(pSrc), sizeof(T) * static_cast<size_t>(nCount));
  }
  static void CopyInto(T* pDest, const T* pSrc, int nCount) {
    // Copying a string's bytes would leave two arrays holding one pointer without either knowing,
    // so strings go through CopyElements.
    if constexpr (std::is_same_v<T, TClibStr>)
      CopyElements(pDest, pSrc, nCount);
    else
      RawMove(pDest, pSrc, nCount);
  }
};

template <typename T>
void TClibArray<T>::SetSize(int nNewSize, int nGrowBy) {
  // The default of -1 keeps the present step; 0 selects the computed one.
  if (nGrowBy != -1) m_nGrowBy = nGrowBy;
  // Size 0 gives the buffer back as well, whereas shrinking to any positive size keeps the
  // capacity.
  if (nNewSize <= 0) {
    if (m_pData) {
      E::Destruct(m_pData, m_nSize);
      std::free(m_pData);
      m_pData = nullptr;
    }
    m_nSize = m_nMaxSize = 0;
    return;
  }
  if (!m_pData) {
    // The first allocation takes the larger of step and size: with a step of 16, SetSize(3)
    // reserves 16 slots and constructs 3.
    int capacity = m_nGrowBy > nNewSize ? m_nGrowBy : nNewSize;
    m_pData = Allocate(capacity, "m_pData!=NULL");
    E::Construct(m_pData, nNewSize);
    m_nSize = nNewSize;
    m_nMaxSize = capacity;
    return;
  }
  if (nNewSize <= m_nMaxSize) {
    if (nNewSize > m_nSize)
      E::Construct(m_pData + m_nSize, nNewSize - m_nSize);
    else if (nNewSize < m_nSize)
      E::Destruct(m_pData + nNewSize, m_nSize - nNewSize);
    m_nSize = nNewSize;
    return;
  }
  int step = m_nGrowBy;
  if (step == 0) {
    // A full array of 10 grows to 14 and one of 100 to 112 (100 / 8 = 12); from 8192 elements on
    // the step stays at 1024. A larger request wins over the step: from 10, SetSize(50) reserves
    // 50.
    step = m_nSize < 32 ? 4 : m_nSize / 8;
    if (step > 1024) step = 1024;
  }
  int capacity = m_nMaxSize + step;
  if (capacity < nNewSize) capacity = nNewSize;
  T* pNew = Allocate(capacity, "pNewData!=NULL");
  // CopyElements needs constructed strings as its targets, so the new buffer is constructed first
  // and the old strings are released after the copy. Other types are moved as bytes, and only the
  // added slots are constructed.
  if constexpr (std::is_same_v<T, TClibStr>) {
    E::Construct(pNew, capacity);
    CopyElements(pNew, m_pData, m_nSize);
    E::Destruct(m_pData, m_nSize);
  } else {
    RawMove(pNew, m_pData, m_nSize);
    E::Construct(pNew + m_nSize, nNewSize - m_nSize);
  }
  std::free(m_pData);
  m_pData = pNew;
  m_nSize = nNewSize;
  m_nMaxSize = capacity;
}

template <typename T>
int TClibArray<T>::AppendData(const T* pData, int nCount) {
  // The old size is the index of the first appended element: adding 3 to an array of 5 fills slots
  // 5 to 7 and returns 5.
  int old = m_nSize;
  if (nCount <= 0) return old;
  SetSize(old + nCount);
  CopyInto(m_pData + old, pData, nCount);
  return old;
}

template <typename T>
void TClibArray<T>::CopyData(const T* pData, int nCount) {
  if (pData == m_pData && nCount == m_nSize) return;  // copying an array onto itself
  SetSize(nCount);
  if (nCount > 0) CopyInto(m_pData, pData, nCount);
}

template <typename T>
void TClibArray<T>::FreeExtra() {
  // An array of 10 with room for 14 ends with room for 10; an empty one loses its buffer
  // altogether.
  if (m_nSize == m_nMaxSize) return;
  T* pNew = nullptr;
  if (m_nSize > 0) {
    pNew = Allocate(m_nSize, "pNewData!=NULL");
    RawMove(pNew, m_pData, m_nSize);  // the elements change place; nothing is released
  }
  std::free(m_pData);
  m_pData = pNew;
  m_nMaxSize = m_nSize;
}

template <typename T>
void TClibArray<T>::SetAtGrow(int nIndex, Arg value) {
  if constexpr (std::is_same_v<T, TClibStr>) {
    // The text may be one of this array's elements, which the growth may move.
    TClibStr keep(value);
    // Writing past the end also creates the slots between: with 3 elements, index 6 makes the size
    // 7 and leaves 3 to 5 freshly constructed.
    if (nIndex >= m_nSize) SetSize(nIndex + 1);
    m_pData[nIndex] = keep;
  } else {
    if (nIndex >= m_nSize) SetSize(nIndex + 1);
    m_pData[nIndex] = value;
  }
}

template <typename T>
void TClibArray<T>::InsertAt(int nIndex, Arg value, int nCount) {
  if (nCount <= 0) return;
  [[maybe_unused]] TClibStr keep;
  if constexpr (std::is_same_v<T, TClibStr>) {
    keep = value;  // see SetAtGrow
    value = keep;
  }
  if (nIndex < m_nSize) {
    int old = m_nSize;
    SetSize(old + nCount);
    // SetSize has constructed the new end slots, which the move is about to overwrite, so they are
    // released first. With 5 elements, inserting 3 at index 2 moves slots 2 to 4 into 5 to 7.
    // Slots 2 to 4 then still hold the bytes of elements that now live elsewhere, so they are
    // constructed anew and not released, which would free the moved strings.
    E::Destruct(m_pData + old, nCount);
    RawMove(m_pData + nIndex + nCount, m_pData + nIndex, old - nIndex);
    E::Construct(m_pData + nIndex, nCount);
  } else {
    SetSize(nIndex + nCount);
  }
  for (int i = 0; i < nCount; ++i) E::Assign(m_pData[nIndex + i], value);
}

template <typename T>
void TClibArray<T>::InsertAt(int nIndex, const TClibArray& other) {
  if (other.m_nSize <= 0 || &other == this) return;
  // The first element serves as a filler to open a gap of the right length; the copy below then
  // puts the real values in.
  InsertAt(nIndex, other.m_pData[0], other.m_nSize);
  CopyInto(m_pData + nIndex, other.m_pData, other.m_nSize);
}

template <typename T>
int TClibArray<T>::Find(Arg value, int nStartAfter) const {
  // To look for further matches, pass the last hit: after 4 the search resumes at 5. Any negative
  // start searches from 0.
  for (int i = nStartAfter < 0 ? 0 : nStartAfter + 1; i < m_nSize; ++i)
    if (E::Equal(m_pData[i], value)) return i;
  return -1;
}

template <typename T>
void TClibArray<T>::RemoveAt(int nIndex, int nCount) {
  if (nCount <= 0) return;
  E::Destruct(m_pData + nIndex, nCount);
  int tail = m_nSize - (nIndex + nCount);
  // With 8 elements, removing 3 at index 2 moves slots 5 to 7 down to 2 to 4. The bytes left
  // behind belong to the moved elements and must not be released again. The caller must keep
  // nIndex + nCount within the size.
  if (tail > 0) RawMove(m_pData + nIndex, m_pData + nIndex + nCount, tail);
  m_nSize -= nCount;
}

template <typename T>
BOOL TClibArray<T>::Exchange(IProfileSection& section) {
  if (section.IsStoring()) {
    int i = 0;
    section.EnumChildren("ITEM", m_nSize, [&](IProfileSection& item) {
      // Guards against reading past the end should the callback run more often than there are
      // elements.
      if (i >= m_nSize) return FALSE;
      ExchangeElement(&m_pData[i++], item, "VALUE");
      return TRUE;
    });
  } else {
    // Loading replaces the contents. Each child then adds one slot and reads into it, so the size
    // follows the number of children found.
    SetSize(0);
    section.EnumChildren("ITEM", -1, [&](IProfileSection& item) {
      SetSize(m_nSize + 1);
      ExchangeElement(&m_pData[m_nSize - 1], item, "VALUE");
      return TRUE;
    });
  }
  return TRUE;
}
