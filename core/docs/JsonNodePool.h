#pragma once
// The process-wide pool of JSON nodes and child lists. Items come from blocks of 1024 that
// stay allocated until the process ends, so building and dropping trees reuses memory
// instead of asking the allocator for every node. One lock guards the pool; allocation
// and release are constant-time (items in use sit on a doubly linked list).
//
// The pool is usable from static initialisation until the process starts to exit; after
// that nodes cannot be created, and nodes released late are destroyed without going back
// to it. The blocks themselves are never freed, so a late release never touches freed
// memory.

#include "clib/ClibTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

class CJsonVariant;

// The children of an object or an array. Large objects also keep an index from key to
// the place of the first member with that key.
struct CJsonChildren {
  std::vector<CJsonVariant*> items;
  std::unique_ptr<std::unordered_map<std::string, int>> index;
};

class JsonNodePool {
 public:
  static constexpr DWORD kValid = 0x5596f9b2;
  static constexpr int kBlockItems = 1024;
  // Child vectors up to this room keep it when they go back to the pool.
  static constexpr size_t kKeptChildren = 32;

  static JsonNodePool& Instance();

  // Null when the pool is not usable or memory runs out (reported).
  CJsonVariant* AllocNode();
  void FreeNode(CJsonVariant* pNode);
  CJsonChildren* AllocChildren();
  void FreeChildren(CJsonChildren* pChildren);

  bool IsValid() const { return m_dwValid == kValid; }
  // Marks the pool unusable (at process exit); counted items are reported.
  void Teardown();
  int GetNodeCount();

 private:
  JsonNodePool() = default;

  // Fixed-size items of one type, carved from blocks. With bKeep, an item is constructed
  // once and kept alive on the free list (the caller resets it), so that what it owns,
  // such as a vector's room, is reused.
  template <class T, bool bKeep>
  class ItemList {
   public:
    T* Alloc();
    // The item goes back to the free list only while bRecycle holds.
    void Free(T* pItem, bool bRecycle);
    int Count() const { return m_nCount; }

   private:
    struct Slot {
      Slot* pPrev;
      Slot* pNext;
      bool bConstructed;
      alignas(T) unsigned char data[sizeof(T)];
    };
    static Slot* SlotOf(T* pItem) {
      return reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(pItem) - offsetof(Slot, data));
    }
    bool AddBlock();

    Slot* m_pUsed = nullptr;
    Slot* m_pFree = nullptr;
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
    int m_nCount = 0;
  };

  std::mutex m_lock;
  std::atomic<DWORD> m_dwValid{kValid};
  ItemList<CJsonVariant, false> m_nodes;
  ItemList<CJsonChildren, true> m_children;
};
