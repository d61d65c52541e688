#include "clib/ClibContainer.h"

#include "clib/ClibVerify.h"

namespace clib::detail {

void ContainerOutOfMemory(LPCSTR lpszExpr) {
  clibVerifyFailed("", 0, lpszExpr);
  throw std::bad_alloc();
}

void** AllocHashTable(UINT nSlots, LPCSTR lpszExpr) {
  void* p = std::calloc(nSlots ? nSlots : 1, sizeof(void*));
  if (!p) ContainerOutOfMemory(lpszExpr);
  return static_cast<void**>(p);
}

void TakeBlock(void** ppBlocks, void** ppFree, int nBlockSize, size_t cbItem) {
  DWORD n = nBlockSize > 0 ? static_cast<DWORD>(nBlockSize) : 1;
  void* block = cbItem <= 0xFFFFFFFFu ? clibAllocBucket(ppBlocks, n, static_cast<DWORD>(cbItem)) : nullptr;
  if (!block) throw std::bad_alloc();  // clibAllocBucket has reported it
  BYTE* items = static_cast<BYTE*>(block) + 8;
  for (DWORD i = n; i-- > 0;) {
    void* item = items + i * cbItem;
    *static_cast<void**>(item) = *ppFree;
    *ppFree = item;
  }
}

}  // namespace clib::detail

namespace {
LPCSTR NameOr(LPCSTR lpszName) { return lpszName ? lpszName : "VALUE"; }
}  // namespace

// NOLINTBEGIN(bugprone-macro-parentheses): T is a type
#define CLIB_EXCHANGE_PLAIN(T)                                                                                         \
  BOOL ExchangeElement(T* pElement, IProfileSection& section, LPCSTR lpszName) {                                       \
    section.Exchange(NameOr(lpszName), *pElement, static_cast<T>(0));                                                  \
    return TRUE;                                                                                                       \
  }
// NOLINTEND(bugprone-macro-parentheses)
CLIB_EXCHANGE_PLAIN(BYTE)
CLIB_EXCHANGE_PLAIN(WORD)
CLIB_EXCHANGE_PLAIN(UINT)
CLIB_EXCHANGE_PLAIN(char)
CLIB_EXCHANGE_PLAIN(short)
CLIB_EXCHANGE_PLAIN(int)
CLIB_EXCHANGE_PLAIN(long)
CLIB_EXCHANGE_PLAIN(long long)
CLIB_EXCHANGE_PLAIN(unsigned long)
CLIB_EXCHANGE_PLAIN(unsigned long long)
#undef CLIB_EXCHANGE_PLAIN

BOOL ExchangeElement(LPVOID* pElement, IProfileSection& section, LPCSTR lpszName) {
  section.Exchange(NameOr(lpszName), *pElement, nullptr);
  return TRUE;
}

BOOL ExchangeElement(TClibStr* pElement, IProfileSection& section, LPCSTR lpszName) {
  char buffer[4096];
  if (section.IsStoring()) {
    int n = pElement->GetLength() < 4095 ? pElement->GetLength() : 4095;
    std::memcpy(buffer, pElement->GetString(), static_cast<size_t>(n));
    buffer[n] = '\0';
    section.Exchange(NameOr(lpszName), buffer, sizeof(buffer), "");
  } else {
    section.Exchange(NameOr(lpszName), buffer, sizeof(buffer), "");
    *pElement = buffer;
  }
  return TRUE;
}
