#pragma once
// What the runtime library's containers share: iteration positions, how each element kind
// is made, destroyed, copied and compared, how keys find their slot, the out-of-memory
// report, and the exchange of single elements with a profile section.

#include "clib/ClibBuffer.h"
#include "clib/IProfileSection.h"
#include "clib/TClibStr.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

struct CLIB_POSITION_TAG;
// A list node, a set or map association, or BEFORE_START_POSITION; null is the end.
using POSITION = CLIB_POSITION_TAG*;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<DWORD_PTR>(-1)))

namespace clib::detail {
// Reports the failed allocation and gives up the operation: a container cannot go on
// without the memory and must not pretend it did.
[[noreturn]] void ContainerOutOfMemory(LPCSTR lpszExpr);
// A zero-filled slot array from the system allocator; reported with lpszExpr on failure.
void** AllocHashTable(UINT nSlots, LPCSTR lpszExpr);
// Takes a block of nBlockSize items of cbItem bytes, links it into *ppBlocks and threads its
// items onto *ppFree (each item's first field is its next pointer) so that item 0 is on top.
void TakeBlock(void** ppBlocks, void** ppFree, int nBlockSize, size_t cbItem);

// The next free item (list node or association), carving a new block when none is left.
template <typename A>
A* PopFree(void** ppBlocks, A** ppFree, int nBlockSize) {
  if (!*ppFree) {
    void* free = nullptr;
    TakeBlock(ppBlocks, &free, nBlockSize, sizeof(A));
    *ppFree = static_cast<A*>(free);
  }
  A* a = *ppFree;
  *ppFree = a->pNext;
  return a;
}

// The head of the first non-empty chain at or after slot i; null when there is none.
template <typename A>
A* FirstChainFrom(A* const* pTable, UINT i, UINT nSlots) {
  for (; pTable && i < nSlots; ++i)
    if (pTable[i]) return pTable[i];
  return nullptr;
}

// One step of a walk over a table of chains in slot order: the association at pos (the first
// of the table for BEFORE_START_POSITION), with pos moved on to the next one or to null after
// the last; null (and pos null) when the table holds none. slotOf gives an association's slot.
template <typename A, typename SlotOf>
A* StepChains(POSITION& pos, A* const* pTable, UINT nSlots, SlotOf slotOf) {
  A* a = pos == BEFORE_START_POSITION ? FirstChainFrom(pTable, 0, nSlots) : reinterpret_cast<A*>(pos);
  if (!a) {
    pos = nullptr;
    return nullptr;
  }
  A* next = a->pNext;
  if (!next) next = FirstChainFrom(pTable, slotOf(*a) + 1, nSlots);
  pos = reinterpret_cast<POSITION>(next);
  return a;
}
}  // namespace clib::detail

// ---- Element kinds --------------------------------------------------------------------

// Plain values: made and destroyed by zeroing, copied byte for byte, equal by value.
template <typename T>
struct TClibElement {
  static_assert(std::is_trivially_copyable_v<T>, "plain elements are copied byte for byte");
  using Arg = T;  // how a value is passed in
  using Result = T;  // how a stored value is handed out by value
  static void Construct(T* p, int n) {
    if (n > 0) std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(n));
  }
  static void Destruct(T* p, int n) { Construct(p, n); }
  static void Assign(T& dest, Arg value) { dest = value; }
  static bool Equal(const T& a, Arg b) {
    if constexpr (std::is_scalar_v<T>)
      return a == b;
    else
      return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
  static Result Out(const T& v) { return v; }
  static Result Missing() { return Result(); }
};

// Strings: made empty, released on destruction, assigned (sharing buffers), equal by text.
template <>
struct TClibElement<TClibStr> {
  using Arg = LPCSTR;
  using Result = LPCSTR;
  static void Construct(TClibStr* p, int n) { ConstructElements(p, n); }
  static void Destruct(TClibStr* p, int n) { DestructElements(p, n); }
  static void Assign(TClibStr& dest, Arg value) { dest = value ? value : ""; }
  static bool Equal(const TClibStr& a, Arg b) { return std::strcmp(a, b ? b : "") == 0; }
  static Result Out(const TClibStr& v) { return v; }
  static Result Missing() { return nullptr; }
};

// ---- Key kinds ------------------------------------------------------------------------

// The number before the modulo that picks a key's slot.
template <typename K>
struct TClibKey {
  static_assert(std::is_integral_v<K> && sizeof(K) <= 4, "16- and 32-bit number keys");
  static DWORD Hash(K key, UINT nShift) { return static_cast<DWORD>(key) >> (nShift & 31u); }
};
template <>
struct TClibKey<DWORD_PTR> {
  static DWORD Hash(DWORD_PTR key, UINT nShift) {
    return static_cast<DWORD>(static_cast<UINT64>(key) >> (nShift & 63u));
  }
};
template <>
struct TClibKey<LPVOID> {  // the low 4 bits of an address carry no information
  static DWORD Hash(LPVOID key, UINT) { return static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(key) >> 4); }
};
template <>
struct TClibKey<TClibStr> {
  static DWORD Hash(LPCSTR key, UINT nShift) {
    DWORD h = 0;
    for (const char* p = key ? key : ""; *p; ++p)
      h = h * 33 + static_cast<DWORD>(static_cast<int>(static_cast<signed char>(*p)));
    return h >> (nShift & 31u);
  }
};

// ---- Element exchange -----------------------------------------------------------------
// One element with one attribute of the section (a null name means "VALUE"). Storing
// writes the element's text, loading reads it or the element kind's default. Always TRUE.

BOOL ExchangeElement(BYTE* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(WORD* pElement, IProfileSection& section, LPCSTR lpszName);
// UINT, DWORD and ULONG: written as a signed 32-bit number, so 4294967295 is "-1".
BOOL ExchangeElement(UINT* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(LPVOID* pElement, IProfileSection& section, LPCSTR lpszName);
// At most 4095 bytes either way.
BOOL ExchangeElement(TClibStr* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(char* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(short* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(int* pElement, IProfileSection& section, LPCSTR lpszName);
// INT64 and long, then UINT64, DWORD_PTR and unsigned long.
BOOL ExchangeElement(long* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(long long* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(unsigned long* pElement, IProfileSection& section, LPCSTR lpszName);
BOOL ExchangeElement(unsigned long long* pElement, IProfileSection& section, LPCSTR lpszName);

namespace clib::detail {
// Saves a map's pairs as "ITEM" children with "KEY" and "VALUE", or replaces its content
// with the loaded pairs through SetAt (a repeated key keeps its last value).
template <typename K, typename V, typename M>
BOOL ExchangeMapItems(M& map, IProfileSection& section) {
  if (section.IsStoring()) {
    POSITION pos = map.GetStartPosition();
    section.EnumChildren("ITEM", map.GetCount(), [&](IProfileSection& item) {
      if (!pos) return FALSE;
      K key{};
      V value{};
      map.GetNextAssoc(pos, key, value);
      ExchangeElement(&key, item, "KEY");
      ExchangeElement(&value, item, "VALUE");
      return TRUE;
    });
  } else {
    map.RemoveAll();
    section.EnumChildren("ITEM", -1, [&](IProfileSection& item) {
      K key{};
      V value{};
      ExchangeElement(&key, item, "KEY");
      ExchangeElement(&value, item, "VALUE");
      map.SetAt(key, value);
      return TRUE;
    });
  }
  return TRUE;
}
}  // namespace clib::detail
