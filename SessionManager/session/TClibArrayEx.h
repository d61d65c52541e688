#pragma once
// A growable array of plain records with checked operations. A dynamic array owns its buffer
// and grows it (one eighth of the size at a time, between 4 and 1024 elements, unless a step
// is set); a fixed array works in a buffer it was given and never grows. A failed check is
// reported and, where the operation cannot go on (a refused allocation, a fixed array asked
// to grow, a bad index), the array is left as it was and the operation answers false.
// No locks: the owner guards it.

#include "session/ExContainerCore.h"

#include <cstring>

template <typename T>
class TClibArrayEx {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied byte for byte");

 public:
  explicit TClibArrayEx(IExAllocator* pAlloc = nullptr) : m_pAlloc(pAlloc ? pAlloc : SystemExAllocator()) {}
  // A fixed array over the caller's buffer of nCapacity elements (not owned).
  TClibArrayEx(T* pBuffer, int nCapacity)
      : m_bDynamic(false), m_pData(pBuffer), m_nMaxSize(pBuffer && nCapacity > 0 ? nCapacity : 0),
        m_pAlloc(SystemExAllocator()) {}
  ~TClibArrayEx() {
    if (m_bDynamic && m_pData) m_pAlloc->Free(m_pData);
  }
  TClibArrayEx(const TClibArrayEx&) = delete;
  TClibArrayEx& operator=(const TClibArrayEx&) = delete;

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  bool IsEmpty() const { return m_nSize == 0; }
  int GetMaxSize() const { return m_nMaxSize; }
  int GetGrowBy() const { return m_nGrowBy; }
  bool IsDynamic() const { return m_bDynamic; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }
  T& operator[](int nIndex) { return m_pData[nIndex]; }
  const T& operator[](int nIndex) const { return m_pData[nIndex]; }

  // nGrowBy -1 keeps the step. False when the size could not be had (nothing changed then).
  bool SetSize(int nNewSize, int nGrowBy = -1);
  bool SetAtGrow(int nIndex, const T& element);
  // The new element's index, or -1.
  int Add(const T& element) { return SetAtGrow(m_nSize, element) ? m_nSize - 1 : -1; }
  // The elements after the removed ones move down; the vacated tail keeps its old bytes.
  bool RemoveAt(int nIndex, int nCount = 1);
  void RemoveAll() { SetSize(0); }
  // The first index at or after nStartAfter + 1 (from 0 when nStartAfter < 0), or -1.
  int Find(const T& element, int nStartAfter = -1) const;

 private:
  // A slot's size; T is often a pointer, and a slot holds the pointer itself.
  static constexpr size_t kSlot = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

  static bool Same(const T& a, const T& b) {
    if constexpr (std::is_scalar_v<T>)
      return a == b;
    else
      return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
  T* Allocate(int nCount) {
    if (nCount <= 0 || static_cast<size_t>(nCount) > SIZE_MAX / kSlot) return nullptr;
    return static_cast<T*>(m_pAlloc->Allocate(kSlot * static_cast<size_t>(nCount)));
  }
  static void Zero(T* p, int nCount) {
    if (nCount > 0) std::memset(static_cast<void*>(p), 0, kSlot * static_cast<size_t>(nCount));
  }

  bool m_bDynamic = true;
  T* m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
  IExAllocator* m_pAlloc;
};

template <typename T>
bool TClibArrayEx<T>::SetSize(int nNewSize, int nGrowBy) {
  exdetail::Verify(nNewSize >= 0, "nNewSize>=0");
  if (nNewSize < 0) return false;
  if (nGrowBy != -1) m_nGrowBy = nGrowBy;
  if (nNewSize == 0) {
    if (m_bDynamic) {
      if (m_pData) m_pAlloc->Free(m_pData);
      m_pData = nullptr;
      m_nMaxSize = 0;
    }
    m_nSize = 0;
    return true;
  }
  if (!m_pData) {
    exdetail::Verify(m_bDynamic, "m_bDynamic");
    if (!m_bDynamic) return false;
    const int nAlloc = nNewSize > m_nGrowBy ? nNewSize : m_nGrowBy;
    T* pData = Allocate(nAlloc);
    exdetail::Verify(pData != nullptr, "m_pData!=NULL");
    if (!pData) return false;
    Zero(pData, nNewSize);
    m_pData = pData;
    m_nSize = nNewSize;
    m_nMaxSize = nAlloc;
    return true;
  }
  if (nNewSize > m_nMaxSize) {
    exdetail::Verify(m_bDynamic, "m_bDynamic");
    if (!m_bDynamic) return false;
    int nStep = m_nGrowBy;
    if (nStep == 0) {
      nStep = m_nSize / 8;
      nStep = nStep < 4 ? 4 : (nStep > 1024 ? 1024 : nStep);
    }
    const INT64 nWanted = static_cast<INT64>(m_nMaxSize) + nStep;
    const INT64 nNewMax64 = nNewSize > nWanted ? nNewSize : nWanted;
    exdetail::Verify(nNewMax64 >= m_nMaxSize && nNewMax64 <= 0x7FFFFFFF, "nNewMax>=m_nMaxSize");
    if (nNewMax64 < m_nMaxSize || nNewMax64 > 0x7FFFFFFF) return false;
    const int nNewMax = static_cast<int>(nNewMax64);
    T* pNewData = Allocate(nNewMax);
    exdetail::Verify(pNewData != nullptr, "pNewData!=NULL");
    if (!pNewData) return false;
    Zero(pNewData, nNewMax);
    std::memcpy(static_cast<void*>(pNewData), m_pData, kSlot * static_cast<size_t>(m_nSize));
    m_pAlloc->Free(m_pData);
    m_pData = pNewData;
    m_nSize = nNewSize;
    m_nMaxSize = nNewMax;
    return true;
  }
  if (nNewSize > m_nSize) Zero(m_pData + m_nSize, nNewSize - m_nSize);
  m_nSize = nNewSize;
  return true;
}

template <typename T>
bool TClibArrayEx<T>::SetAtGrow(int nIndex, const T& element) {
  exdetail::Verify(nIndex >= 0, "nIndex>=0");
  if (nIndex < 0 || nIndex == 0x7FFFFFFF) return false;
  // The element may live in the buffer that growing replaces.
  const T value = element;
  if (nIndex >= m_nSize && !SetSize(nIndex + 1, -1)) return false;
  m_pData[nIndex] = value;
  return true;
}

template <typename T>
bool TClibArrayEx<T>::RemoveAt(int nIndex, int nCount) {
  exdetail::Verify(nIndex >= 0, "nIndex>=0");
  exdetail::Verify(nCount >= 0, "nCount>=0");
  const bool bInside = nIndex >= 0 && nCount >= 0 && static_cast<INT64>(nIndex) + nCount <= m_nSize;
  exdetail::Verify(bInside, "nIndex+nCount<=m_nSize");
  if (!bInside) return false;
  const int nMove = m_nSize - (nIndex + nCount);
  if (nMove > 0)
    std::memmove(static_cast<void*>(m_pData + nIndex), m_pData + nIndex + nCount, kSlot * static_cast<size_t>(nMove));
  m_nSize -= nCount;
  return true;
}

template <typename T>
int TClibArrayEx<T>::Find(const T& element, int nStartAfter) const {
  for (int i = nStartAfter < 0 ? 0 : nStartAfter + 1; i < m_nSize; ++i)
    if (Same(m_pData[i], element)) return i;
  return -1;
}
