/*
 * Checks an allocator for items of one fixed size, in its pooled form, which cuts items out of
 * blocks, and its plain form, which allocates each item by itself. A list can have its own item
 * limit and can charge its memory to a manager with a limit in megabytes. The tests follow the
 * block, used and free counts through allocating, freeing, refusals and destruction. Where a
 * manager is used, it is declared before the list, because the list gives its bytes back when
 * destroyed.
 */
#include "clib/THeapList.h"
#include "DebugSinkCapture.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Lists come from THeapList::Create and go back through Destroy, so the smart pointer must not use
// plain delete.
struct HeapDeleter {
  void operator()(IHeapList* p) const { THeapList::Destroy(p); }
};
using HeapPtr = std::unique_ptr<IHeapList, HeapDeleter>;

// Builds a pooled list with fixed name and flags; nMax 0 sets no item limit, and a null manager
// leaves the memory uncharged.
HeapPtr MakePooled(int nInitBlocks, int nPerBlock, int nItemSize, int nMax = 0, IHeapManager* pManager = nullptr) {
  return HeapPtr(THeapList::Create("test", 5, nInitBlocks, nPerBlock, nItemSize, nMax, TRUE, pManager));
}

}  // namespace

TEST(THeapList, InitialBlocksGiveCapacityAndFreeItems) {
  HeapPtr heap = MakePooled(2, 128, 16);
  EXPECT_STREQ(heap->GetName(), "test");
  EXPECT_EQ(heap->GetFlags(), 5u);
  EXPECT_EQ(heap->GetBlockCount(), 2);
  EXPECT_EQ(heap->GetCapacity(), 256);
  EXPECT_EQ(heap->GetFreeCount(), 256);
  EXPECT_EQ(heap->GetUsedCount(), 0);
  EXPECT_EQ(heap->GetFirstUsedPosition(), nullptr);
}

TEST(THeapList, ItemLimitIsRoundedToWholeBlocks) {
  // No block exists at first; they are added on demand. A limit of 25 at 10 items per block
  // becomes 3 blocks, or 30 items.
  HeapPtr heap = MakePooled(0, 10, 8, 25);
  EXPECT_EQ(heap->GetMaxItems(), 30);
  std::vector<LPVOID> items;
  for (int i = 0; i < 30; ++i) {
    items.push_back(heap->Alloc());
    ASSERT_NE(items.back(), nullptr) << i;
  }
  EXPECT_EQ(heap->Alloc(), nullptr);
  EXPECT_EQ(heap->GetBlockCount(), 3);
  heap->Free(items[7]);
  // The list is full, so the item just freed is the one that can be handed out.
  EXPECT_EQ(heap->Alloc(), items[7]);
  for (LPVOID p : items) heap->Free(p);
  EXPECT_EQ(heap->GetUsedCount(), 0);
  EXPECT_EQ(heap->GetFreeCount(), 30);
}

TEST(THeapList, ItemsComeInBlockOrderAndFreedOnesAreReusedLast) {
  HeapPtr heap = MakePooled(1, 4, 32);
  auto* first = static_cast<BYTE*>(heap->Alloc());
  auto* second = static_cast<BYTE*>(heap->Alloc());
  EXPECT_EQ(second, first + 32);
  heap->Free(first);
  auto* third = static_cast<BYTE*>(heap->Alloc());
  // Free items are handed out in queue order: the freed one goes behind the two that haven't been
  // used yet.
  EXPECT_EQ(third, first + 64);  // not the item just freed
  EXPECT_NE(third, first);
  heap->Free(second);
  heap->Free(third);
}

TEST(THeapList, UsedItemsAreEnumerated) {
  HeapPtr heap = MakePooled(1, 64, 24);
  std::set<LPVOID> expected;
  for (int i = 0; i < 40; ++i) expected.insert(heap->Alloc());
  heap->Free(*expected.begin());
  expected.erase(expected.begin());
  std::set<LPVOID> seen;
  POSITION pos = heap->GetFirstUsedPosition();
  // The walk starts from a marker in front of the first item, not from an item; GetNextUsed moves
  // pos on and sets it to null at the end.
  ASSERT_EQ(pos, BEFORE_START_POSITION);
  while (pos) seen.insert(heap->GetNextUsed(pos));
  EXPECT_EQ(seen, expected);
  for (LPVOID p : expected) heap->Free(p);
}

TEST(THeapList, ManagerLimitOfOneGrantsBelowTwoMegabytes) {
  THeapManager manager(1);
  // Blocks of 8 items of 64 KB: 512 KB each. 0.5, 1 and 1.5 MB stay at 1 whole MB; 2 MB not.
  HeapPtr heap = MakePooled(0, 8, 65536, 0, &manager);
  std::vector<LPVOID> items;
  // Allocates until the manager refuses a fourth block: 3 blocks of 8 items give 24.
  for (LPVOID p; (p = heap->Alloc()) != nullptr;) items.push_back(p);
  EXPECT_EQ(items.size(), 24u);
  EXPECT_EQ(heap->GetBlockCount(), 3);
  EXPECT_EQ(manager.GetUsedBytes(), 3u * 524288u);
  heap->Free(items[0]);
  EXPECT_NE(heap->Alloc(), nullptr);  // free items stay usable after a refusal
  EXPECT_EQ(heap->Alloc(), nullptr);
  // Items are still in use here; destroying the list must return their blocks to the manager as
  // well.
  heap.reset();
  EXPECT_EQ(manager.GetUsedBytes(), 0u);
}

TEST(THeapList, ManagerLimitOfZeroRefusesAWholeMegabyte) {
  THeapManager manager(0);
  DebugSinkCapture capture;
  HeapPtr big = MakePooled(2, 16, 65536, 0, &manager);  // 1 MB blocks: refused and reported
  EXPECT_EQ(big->GetBlockCount(), 0);
  auto lines = capture.Lines();
  // One report for each of the two initial blocks; creation itself still succeeds, with an empty
  // list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("EXCEPTION: pBlock!=NULL"), std::string::npos);
  EXPECT_EQ(big->Alloc(), nullptr);
  HeapPtr small = MakePooled(1, 8, 65536, 0, &manager);  // 512 KB: 0 whole MB
  EXPECT_EQ(small->GetBlockCount(), 1);
  // A limit of -1 means none, so even a single block of 4 MB is granted.
  THeapManager unlimited(-1);
  HeapPtr any = MakePooled(1, 16, 65536 * 4, 0, &unlimited);
  EXPECT_EQ(any->GetBlockCount(), 1);
}

TEST(THeapList, PlainListAllocatesEachItemAndCharges) {
  THeapManager manager(-1);
  // Without pooling, the 3 initial blocks of 10 items are ignored and each item is charged by
  // itself, 100 bytes.
  HeapPtr heap(THeapList::Create("plain", 0, 3, 10, 100, 2, FALSE, &manager));
  EXPECT_EQ(heap->GetBlockCount(), 0);
  EXPECT_EQ(heap->GetMaxItems(), 2);  // no rounding when not pooled
  LPVOID a = heap->Alloc();
  LPVOID b = heap->Alloc();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(heap->Alloc(), nullptr);
  EXPECT_EQ(manager.GetUsedBytes(), 200u);
  heap->Free(a);
  EXPECT_EQ(manager.GetUsedBytes(), 100u);
  // A freed item goes straight back to the manager instead of to a free list.
  EXPECT_EQ(heap->GetFreeCount(), 0);
  heap.reset();  // b is still in use: given back with the list
  EXPECT_EQ(manager.GetUsedBytes(), 0u);
}

TEST(THeapList, FreeingAnItemNotInUseIsReportedAndIgnored) {
  HeapPtr heap = MakePooled(1, 4, 16);
  LPVOID item = heap->Alloc();
  int stranger = 0;
  DebugSinkCapture capture;
  heap->Free(&stranger);
  heap->Free(item);
  heap->Free(item);  // second free: must not put the item on the free list twice
  heap->Free(nullptr);
  // The foreign address and the second free are reported; freeing null is silent.
  EXPECT_EQ(capture.Lines().size(), 2u);
  EXPECT_EQ(heap->GetUsedCount(), 0);
  EXPECT_EQ(heap->GetFreeCount(), 4);
}

TEST(THeapList, DumpWritesEveryBlockOrFailsWithMinusOne) {
  HeapPtr heap = MakePooled(2, 4, 8);
  platform::test::TempDir temp("heapdump");
  const std::string dir = temp.path().string();
  std::string path = dir + "/dump.bin";
  EXPECT_EQ(heap->DumpToFile(path.c_str()), 0);
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  std::fseek(fp, 0, SEEK_END);
  // 2 blocks of 4 items of 8 bytes: the dump holds the items alone, without headers.
  EXPECT_EQ(std::ftell(fp), 64);
  std::fclose(fp);
  EXPECT_EQ(heap->DumpToFile((dir + "/missing/dump.bin").c_str()), -1);
}

TEST(THeapList, ConcurrentAllocAndFreeKeepCountsExact) {
  THeapManager manager(-1);
  // Four threads holding 20 items each can need 80 at once, so the list has to grow from its
  // single block while they run.
  HeapPtr heap = MakePooled(1, 32, 16, 0, &manager);
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<LPVOID> mine;
      for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i) mine.push_back(heap->Alloc());
        for (LPVOID p : mine) heap->Free(p);
        mine.clear();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(heap->GetUsedCount(), 0);
  EXPECT_EQ(heap->GetFreeCount(), heap->GetCapacity());
  // How many blocks were added depends on timing, so the charge is checked against the actual
  // count, at 32 * 16 bytes per block.
  EXPECT_EQ(manager.GetUsedBytes(), static_cast<UINT64>(heap->GetBlockCount()) * 32 * 16);
}
