#pragma once
// What the session layer's containers share: the failed-check report, node blocks taken
// from an allocator, and how a key finds its bucket. A text key hashes its bytes as signed
// values on every platform (char is unsigned on ARM), so buckets match wherever the map was
// filled; a pointer key hashes its address.

#include "session/ExAllocator.h"
#include "clib/ClibTypes.h"
#include "clib/TClibStr.h"

#include <cstdint>
#include <type_traits>

namespace exdetail {

// Reports a failed check through the runtime library's verification report; never stops.
void Verify(bool bCondition, LPCSTR lpszExpr);

// A block of nCount items of cbItem bytes behind one link word, linked at the head of
// *ppBlocks, its items threaded onto *ppFree so that item 0 comes out first (each item's
// first field is its next pointer). False, with nothing changed, when no memory was had.
bool TakeBlock(IExAllocator* pAlloc, void** ppBlocks, void** ppFree, int nCount, size_t cbItem);
void FreeBlocks(IExAllocator* pAlloc, void** ppBlocks);

// h = h * 33 + (signed) byte over the text, in unsigned 32 bits, then shifted right.
UINT HashText(LPCSTR lpszText, int nShift);

template <typename K>
struct KeyTraits {
  static UINT Hash(const K& key, int nShift) {
    if constexpr (std::is_pointer_v<K>) {
      return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4) >> (static_cast<unsigned>(nShift) & 31u);
    } else if constexpr (std::is_integral_v<K>) {
      return static_cast<UINT>(static_cast<uint64_t>(key)) >> (static_cast<unsigned>(nShift) & 31u);
    } else {
      // Holders of an interface pointer hash by the address they hold.
      return KeyTraits<decltype(key.Get())>::Hash(key.Get(), nShift);
    }
  }
  static bool Equal(const K& a, const K& b) { return a == b; }
};

template <>
struct KeyTraits<TClibStr> {
  static UINT Hash(const TClibStr& key, int nShift) { return HashText(key.GetString(), nShift); }
  static bool Equal(const TClibStr& a, const TClibStr& b) { return a == b; }
};

}  // namespace exdetail
