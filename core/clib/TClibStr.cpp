#include "clib/TClibStr.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibVerify.h"
#include "clib/TClibFixedAlloc.h"

#include <cstring>
#include <new>

namespace {

// The shared empty buffer: never counted, freed or written.
struct EmptyBuffer {
  TClibStrData header;
  char text[4];
};
EmptyBuffer g_emptyBuffer = {{-1, 0, 0}, {0, 0, 0, 0}};

char* EmptyText() { return g_emptyBuffer.text; }

TClibFixedAlloc* AllocatorFor(int nCapacity) {
  switch (nCapacity) {
  case 64: return &clibStringAlloc80();
  case 128: return &clibStringAlloc144();
  case 256: return &clibStringAlloc272();
  case 512: return &clibStringAlloc528();
  default: return nullptr;
  }
}

int CapacityFor(int nLength) {
  if (nLength <= 64) return 64;
  if (nLength <= 128) return 128;
  if (nLength <= 256) return 256;
  if (nLength <= 512) return 512;
  return nLength;
}

void FreeTextBlock(TClibStrData* pData) {
  TClibFixedAlloc* alloc = AllocatorFor(pData->nAllocLength);
  if (alloc)
    alloc->Free(pData);
  else
    clibFree(pData, "", 0);
}

int SafeLength(LPCSTR lpsz) { return lpsz ? static_cast<int>(std::strlen(lpsz)) : 0; }

}  // namespace

const TClibStr& clibGetEmptyString() {
  static const TClibStr empty;
  return empty;
}

void TClibStr::Init() { m_pchData = EmptyText(); }

bool TClibStr::IsEmptyBuffer() const { return m_pchData == EmptyText(); }

LONG TClibStr::GetRefCount() const { return __atomic_load_n(&GetData()->nRefs, __ATOMIC_ACQUIRE); }

bool TClibStr::AllocBuffer(int nLength) {
  if (nLength <= 0) {
    Init();
    return true;
  }
  int capacity = CapacityFor(nLength);
  TClibStrData* pData;
  if (TClibFixedAlloc* alloc = AllocatorFor(capacity)) {
    pData = static_cast<TClibStrData*>(alloc->Alloc());  // reports "pPlex != NULL" itself
  } else {
    pData = static_cast<TClibStrData*>(clibMalloc(static_cast<size_t>(capacity) + sizeof(TClibStrData) + 1, "", 0));
    CLIBVERIFY(pData != NULL);
  }
  if (!pData) {
    Init();
    return false;
  }
  pData->nRefs = 1;
  pData->nDataLength = nLength;
  pData->nAllocLength = capacity;
  pData->data()[nLength] = '\0';
  m_pchData = pData->data();
  return true;
}

void TClibStr::ReleaseData(TClibStrData* pData) {
  if (reinterpret_cast<char*>(pData + 1) == EmptyText()) return;
  if (InterlockedDecrement(&pData->nRefs) <= 0) FreeTextBlock(pData);
}

void TClibStr::DropBuffer() {
  ReleaseData(GetData());
  Init();
}

bool TClibStr::Reallocate(int nLength, int nCopy) {
  TClibStrData* old = GetData();
  if (!AllocBuffer(nLength)) {
    m_pchData = old->data();  // keep the old text rather than lose it
    return false;
  }
  if (nCopy > 0) std::memcpy(m_pchData, old->data(), static_cast<size_t>(nCopy));
  ReleaseData(old);
  return true;
}

void TClibStr::MakeBufferPrivate() {
  if (!IsShared()) return;
  int length = GetLength();
  if (Reallocate(length, length)) m_pchData[length] = '\0';
}

void TClibStr::PrepareForOverwrite(int nLength) {
  if (IsShared() || GetData()->nAllocLength < nLength) {
    DropBuffer();
    AllocBuffer(nLength);
  }
}

void TClibStr::SetLengthInPlace(int nLength) {
  if (IsEmptyBuffer()) return;
  GetData()->nDataLength = nLength;
  m_pchData[nLength] = '\0';
}

TClibStr::TClibStr() { Init(); }

TClibStr::TClibStr(const TClibStr& other) {
  if (other.GetRefCount() >= 0) {
    m_pchData = other.m_pchData;
    InterlockedIncrement(&GetData()->nRefs);
  } else {
    Init();
    *this = other.m_pchData;  // locked: a private copy up to the first NUL
  }
}

TClibStr::TClibStr(TClibStr&& other) noexcept : m_pchData(other.m_pchData) { other.Init(); }

TClibStr::TClibStr(char ch, int nRepeat) {
  Init();
  if (nRepeat > 0 && AllocBuffer(nRepeat)) std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
}

TClibStr::TClibStr(LPCSTR lpsz) {
  Init();
  int n = SafeLength(lpsz);
  if (n > 0 && AllocBuffer(n)) std::memcpy(m_pchData, lpsz, static_cast<size_t>(n));
}

TClibStr::TClibStr(const unsigned char* lpsz) : TClibStr(reinterpret_cast<LPCSTR>(lpsz)) {}

TClibStr::TClibStr(LPCSTR lpch, int nLength) {
  Init();
  if (lpch && nLength > 0 && AllocBuffer(nLength)) std::memcpy(m_pchData, lpch, static_cast<size_t>(nLength));
}

TClibStr::TClibStr(LPCWSTR lpsz) {
  Init();
  *this = lpsz;
}

TClibStr::TClibStr(LPCWSTR lpch, int nLength) {
  Init();
  if (!lpch || nLength <= 0 || !AllocBuffer(nLength * 2)) return;
  int n = WideCharToMultiByte(CP_ACP, 0, lpch, nLength, m_pchData, nLength * 2);
  if (n <= 0) {
    DropBuffer();
    return;
  }
  SetLengthInPlace(n);
}

TClibStr::TClibStr(STRPLH, LPCSTR lpszFormat, ...) {
  Init();
  va_list args;
  va_start(args, lpszFormat);
  FormatV(lpszFormat, args);
  va_end(args);
}

TClibStr::TClibStr(STRPLH, int nDecimals, double dValue) {
  Init();
  if (nDecimals > 0) {
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%df", nDecimals);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    Format(format, dValue);
#pragma GCC diagnostic pop
  } else {
    Format("%f", dValue);
  }
}

TClibStr::TClibStr(STRPLH, int nValue) {
  Init();
  Format("%d", nValue);
}

TClibStr::~TClibStr() { ReleaseData(GetData()); }

TClibStr& TClibStr::operator=(const TClibStr& other) {
  if (this == &other || m_pchData == other.m_pchData) return *this;
  if ((GetRefCount() < 0 && !IsEmptyBuffer()) || other.GetRefCount() < 0) {
    AssignBytes(other.GetLength(), other.m_pchData);
  } else {
    InterlockedIncrement(&other.GetData()->nRefs);
    ReleaseData(GetData());
    m_pchData = other.m_pchData;
  }
  return *this;
}

TClibStr& TClibStr::operator=(TClibStr&& other) noexcept {
  if (this == &other) return *this;
  if (GetRefCount() < 0 && !IsEmptyBuffer()) {
    *this = static_cast<const TClibStr&>(other);  // a locked buffer keeps its place
    return *this;
  }
  ReleaseData(GetData());
  m_pchData = other.m_pchData;
  other.Init();
  return *this;
}

TClibStr& TClibStr::operator=(LPCSTR lpsz) {
  AssignBytes(SafeLength(lpsz), lpsz);
  return *this;
}

TClibStr& TClibStr::operator=(const unsigned char* lpsz) { return *this = reinterpret_cast<LPCSTR>(lpsz); }

TClibStr& TClibStr::operator=(char ch) {
  if (IsShared() || GetData()->nAllocLength < 1) {
    DropBuffer();
    if (!AllocBuffer(1)) return *this;
  }
  m_pchData[0] = ch;
  SetLengthInPlace(1);
  return *this;
}

TClibStr& TClibStr::operator=(LPCWSTR lpsz) {
  int units = 0;
  if (lpsz)
    while (lpsz[units]) ++units;
  if (units == 0) {
    Empty();
    return *this;
  }
  PrepareForOverwrite(units * 2);
  if (IsEmptyBuffer()) return *this;  // out of memory, already reported
  int n = WideCharToMultiByte(CP_ACP, 0, lpsz, units, m_pchData, units * 2);
  m_pchData[n > 0 ? n : 0] = '\0';
  SetLengthInPlace(static_cast<int>(std::strlen(m_pchData)));
  return *this;
}

void TClibStr::AssignBytes(int nLength, LPCSTR lpch) {
  if (nLength < 0) nLength = 0;
  if (IsShared() || GetData()->nAllocLength < nLength) {
    // The source may lie in the buffer being replaced: copy before releasing it.
    TClibStrData* old = GetData();
    if (!AllocBuffer(nLength)) {
      m_pchData = old->data();
      return;
    }
    if (nLength > 0) std::memcpy(m_pchData, lpch, static_cast<size_t>(nLength));
    ReleaseData(old);
    return;
  }
  if (nLength > 0) std::memmove(m_pchData, lpch, static_cast<size_t>(nLength));
  SetLengthInPlace(nLength);
}

void TClibStr::SetString(LPCSTR lpch, int nLength) {
  if (!lpch || nLength <= 0) {
    Empty();
    return;
  }
  if (lpch >= m_pchData && lpch <= m_pchData + GetLength()) {
    TClibStr copy(lpch, nLength);  // the source lies in this string's own buffer
    *this = copy;
    return;
  }
  LPSTR pszBuf = GetBuffer(nLength + 1);
  CLIBVERIFY(pszBuf != NULL);
  if (!pszBuf || GetData()->nAllocLength < nLength) return;
  std::memcpy(pszBuf, lpch, static_cast<size_t>(nLength));
  SetLengthInPlace(nLength);
}

LPSTR TClibStr::GetBuffer(int nMinBufLength) {
  if (nMinBufLength < 0) nMinBufLength = 0;
  if (!IsShared() && GetData()->nAllocLength >= nMinBufLength) return m_pchData;
  int length = GetLength();
  int size = length > nMinBufLength ? length : nMinBufLength;
  if (Reallocate(size, length)) SetLengthInPlace(length);
  return m_pchData;
}

void TClibStr::ReleaseBuffer(int nNewLength) {
  MakeBufferPrivate();
  if (nNewLength == -1) nNewLength = static_cast<int>(std::strlen(m_pchData));
  if (nNewLength < 0) nNewLength = 0;
  if (nNewLength > GetData()->nAllocLength) nNewLength = GetData()->nAllocLength;
  SetLengthInPlace(nNewLength);
}

LPSTR TClibStr::GetBufferSetLength(int nNewLength) {
  if (nNewLength < 0) nNewLength = 0;
  GetBuffer(nNewLength);
  if (GetData()->nAllocLength >= nNewLength) SetLengthInPlace(nNewLength);
  return m_pchData;
}

void TClibStr::FreeExtra() {
  int length = GetLength();
  if (length == GetData()->nAllocLength) return;
  if (length == 0) {
    DropBuffer();
    return;
  }
  if (Reallocate(length, length)) SetLengthInPlace(length);
}

LPSTR TClibStr::LockBuffer() {
  LPSTR p = GetBuffer(0);
  if (!IsEmptyBuffer()) __atomic_store_n(&GetData()->nRefs, -1, __ATOMIC_RELEASE);
  return p;
}

void TClibStr::UnlockBuffer() {
  if (!IsEmptyBuffer()) __atomic_store_n(&GetData()->nRefs, 1, __ATOMIC_RELEASE);
}

void TClibStr::SetAt(int nIndex, char ch) {
  MakeBufferPrivate();
  if (nIndex < 0 || nIndex >= GetLength()) return;
  m_pchData[nIndex] = ch;
}

void TClibStr::Empty() {
  if (GetLength() == 0) return;
  if (GetRefCount() >= 0)
    DropBuffer();
  else
    SetLengthInPlace(0);
}

void TClibStr::JoinInto(int nLen1, LPCSTR lpsz1, int nLen2, LPCSTR lpsz2) {
  TClibStrData* old = GetData();
  if (!AllocBuffer(nLen1 + nLen2)) {
    m_pchData = old->data();
    return;
  }
  if (nLen1 > 0) std::memcpy(m_pchData, lpsz1, static_cast<size_t>(nLen1));
  if (nLen2 > 0) std::memcpy(m_pchData + nLen1, lpsz2, static_cast<size_t>(nLen2));
  ReleaseData(old);
}

void TClibStr::AppendBytes(int nLength, LPCSTR lpch) {
  if (!lpch || nLength <= 0) return;
  int length = GetLength();
  if (!IsShared() && GetData()->nAllocLength >= length + nLength) {
    std::memmove(m_pchData + length, lpch, static_cast<size_t>(nLength));
    SetLengthInPlace(length + nLength);
  } else {
    JoinInto(length, m_pchData, nLength, lpch);
  }
}

TClibStr& TClibStr::operator+=(const TClibStr& other) {
  TClibStr keep(other);  // other may be this string
  AppendBytes(keep.GetLength(), keep.m_pchData);
  return *this;
}

TClibStr& TClibStr::operator+=(LPCSTR lpsz) {
  AppendBytes(SafeLength(lpsz), lpsz);
  return *this;
}

TClibStr& TClibStr::operator+=(char ch) {
  AppendBytes(1, &ch);
  return *this;
}

namespace {
TClibStr Concat(int nLen1, LPCSTR lpsz1, int nLen2, LPCSTR lpsz2) {
  TClibStr s;
  if (nLen1 + nLen2 == 0) return s;
  LPSTR p = s.GetBufferSetLength(nLen1 + nLen2);
  if (s.GetLength() != nLen1 + nLen2) return TClibStr();
  if (nLen1 > 0) std::memcpy(p, lpsz1, static_cast<size_t>(nLen1));
  if (nLen2 > 0) std::memcpy(p + nLen1, lpsz2, static_cast<size_t>(nLen2));
  return s;
}
}  // namespace

TClibStr operator+(const TClibStr& a, const TClibStr& b) { return Concat(a.GetLength(), a, b.GetLength(), b); }
TClibStr operator+(const TClibStr& a, LPCSTR b) { return Concat(a.GetLength(), a, SafeLength(b), b); }
TClibStr operator+(LPCSTR a, const TClibStr& b) { return Concat(SafeLength(a), a, b.GetLength(), b); }
TClibStr operator+(const TClibStr& a, char b) { return Concat(a.GetLength(), a, 1, &b); }
TClibStr operator+(char a, const TClibStr& b) { return Concat(1, &a, b.GetLength(), b); }

BOOL operator==(const TClibStr& a, const TClibStr& b) {
  return std::strcmp(a.GetString(), b.GetString()) == 0 ? TRUE : FALSE;
}
BOOL operator==(const TClibStr& a, LPCSTR b) { return std::strcmp(a.GetString(), b ? b : "") == 0 ? TRUE : FALSE; }
BOOL operator!=(const TClibStr& a, const TClibStr& b) { return !(a == b); }

DWORD HashKey(const TClibStr& key, int nShift) {
  DWORD h = 0;
  for (const char* p = key.GetString(); *p; ++p)
    h = h * 33 + static_cast<DWORD>(static_cast<INT64>(static_cast<signed char>(*p)));
  return h >> (static_cast<unsigned>(nShift) & 31u);
}

void ConstructElements(TClibStr* pElements, int nCount) {
  for (int i = 0; i < nCount; ++i) new (&pElements[i]) TClibStr();
}

void DestructElements(TClibStr* pElements, int nCount) {
  for (int i = 0; i < nCount; ++i) pElements[i].~TClibStr();
}

void CopyElements(TClibStr* pDest, const TClibStr* pSrc, int nCount) {
  for (int i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

void AssignElements(TClibStr* pDest, const char** ppSrc, int nCount) {
  for (int i = 0; i < nCount; ++i) pDest[i] = ppSrc[i] ? ppSrc[i] : "";
}

BOOL CompareElements(const TClibStr* pElement1, const TClibStr* pElement2) { return *pElement1 == *pElement2; }
