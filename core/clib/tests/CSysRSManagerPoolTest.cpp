/*
 * Exercises the pooled-memory side of CSysRSManager: five tier heaps sized from one base item
 * size, the buffer calls that choose among them, and the general heap lists with their statistics,
 * limits and load level. A buffer is described by three caller-held values, tier, pointer and
 * size, which the alloc, shrink, grow, realloc, move and free calls update together. Tier 0 to 4
 * means a pooled heap, 10000 means system memory, and -1 means no buffer. The base size has to be
 * set before the tier heaps are created, and changed tier counts take effect when the tiers are
 * reset.
 */
#include "clib/CSysRSManager.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A manager with base item size 8192 and its five tier heaps.
class TieredManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The item sizes come from this value, so it is set first; 8192 gives tiers of 128, 512, 2048,
    // 8192 and 16384 bytes.
    manager.SetBaseItemSize(8192);
    ASSERT_TRUE(manager.CreateTierHeaps());
  }
  void Fill(LPVOID p, UINT n) {
    // The pattern starts 1, 8, 15 and wraps at a byte, so i = 37 gives 260 - 256 = 4. Since 7 is
    // odd, it repeats only after 256 bytes, which exposes a copy shifted by a smaller amount.
    for (UINT i = 0; i < n; ++i) static_cast<BYTE*>(p)[i] = static_cast<BYTE>(i * 7 + 1);
  }
  bool Holds(LPVOID p, UINT n) {
    for (UINT i = 0; i < n; ++i)
      if (static_cast<BYTE*>(p)[i] != static_cast<BYTE>(i * 7 + 1)) return false;
    return true;
  }
  CSysRSManager manager;
};

// Records each load-level callback as an (old, new) pair, so a test can check the order of the
// changes as well as the final level.
class LoadWatcher : public CSysRSManager {
 public:
  void OnLoadLevelChanged(int nOld, int nNew) override { changes.push_back({nOld, nNew}); }
  std::vector<std::pair<int, int>> changes;
};

// The expected sizes are base/64, base/16, base/4, base and base*2. The first four are rounded up
// to a multiple of 4 with a floor of 16, while the last is left as it is. For 1089 the integer
// quotients 17, 68 and 272 become 20, 68 and 272, the base becomes 1092, and the double stays
// 2178. Base 0 therefore yields 16 four times and then 0.
TEST(CSysRSManagerTiers, ItemSizesFollowTheBaseSize) {
  struct Case {
    UINT base;
    UINT sizes[5];
  } cases[] = {
      {8192, {128, 512, 2048, 8192, 16384}}, {0, {16, 16, 16, 16, 0}},          {16, {16, 16, 16, 16, 32}},
      {68, {16, 16, 20, 68, 136}},           {1000, {16, 64, 252, 1000, 2000}}, {1089, {20, 68, 272, 1092, 2178}},
  };
  for (const Case& c : cases) {
    CSysRSManager manager;
    manager.SetBaseItemSize(c.base);
    EXPECT_EQ(manager.GetBaseItemSize(), c.base);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(manager.GetTierItemSize(t), c.sizes[t]) << c.base << " tier " << t;
    // Tier numbers just outside 0 to 4 report size 0.
    EXPECT_EQ(manager.GetTierItemSize(5), 0u);
    EXPECT_EQ(manager.GetTierItemSize(-1), 0u);
  }
}

TEST_F(TieredManager, TierHeapsAreSpreadHeapsOnTheSecondaryManager) {
  const char* names[] = {"spread-small", "spread-medium", "spread-large", "spread-huge", "spread-swap"};
  // Items per block fall as items grow: 512 * 128 bytes is 64 KB, while 128 * 8192 and 64 * 16384
  // are both 1 MB.
  int expectedPerBlock[] = {512, 512, 512, 128, 64};
  for (int t = 0; t < 5; ++t) {
    IHeapList* heap = manager.GetTierHeap(t);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), names[t]);
    EXPECT_EQ(heap->GetFlags(), 18u);
    EXPECT_EQ(heap->GetBlockCount(), 0);
    EXPECT_EQ(manager.GetTierHeapItemSize(t), manager.GetTierItemSize(t));
    // A heap starts without blocks, so the capacity seen here is that of one block obtained by the
    // first Alloc. Free keeps the block, which is why the usage below still counts it.
    LPVOID p = heap->Alloc();
    EXPECT_EQ(heap->GetCapacity(), expectedPerBlock[t]) << t;
    heap->Free(p);
  }
  // 10000 marks system memory, which has no heap behind it.
  EXPECT_EQ(manager.GetTierHeap(10000), nullptr);
  EXPECT_EQ(manager.GetPrimaryHeapUsedMB(), 0);
  EXPECT_EQ(manager.GetSecondaryHeapUsedMB(), 3);  // 64 KB + 256 KB + 1 MB + 1 MB + 1 MB
  EXPECT_EQ(manager.GetPrimaryHeapLimit(), 512);
  EXPECT_EQ(manager.GetSecondaryHeapLimit(), 1024);
}

TEST_F(TieredManager, PreallocationAndLimitsApplyAtTheNextCreation) {
  manager.SetTierCounts(1, 0);
  // Overrides tier 0 after the call for the whole set, so the order matters. Preallocating 600
  // items takes two blocks of 512, and the limit of 700 is likewise raised to whole blocks, giving
  // 1024.
  manager.SetTierCount(0, 600, 700);
  manager.SetTierCount(9, 1, 1);  // ignored
  manager.ResetTiers();
  EXPECT_EQ(manager.GetTierHeap(0)->GetBlockCount(), 2);
  EXPECT_EQ(manager.GetTierHeap(1)->GetBlockCount(), 1);
  // Starting from -1 shows that the zeros expected below were really written, also by the failing
  // call.
  int used = -1, free = -1, limit = -1;
  EXPECT_TRUE(manager.GetTierStatistics(0, &used, &free, &limit));
  EXPECT_EQ(used, 0);
  EXPECT_EQ(free, 1024);
  EXPECT_EQ(limit, 1024);
  EXPECT_FALSE(manager.GetTierStatistics(7, &used, &free, &limit));
  EXPECT_EQ(used, 0);
  EXPECT_EQ(free, 0);
  EXPECT_EQ(limit, 0);
}

// A size must fit with a tenth to spare in the small tiers: 117 * 11 / 10 is 128 in integers and
// fits the 128-byte item, but 118 gives 129 and goes to tier 1. The tier of the base size accepts
// an exact fit of 8192. FindTier stops there, so 9000 is not given the 16384-byte tier, while
// FindTierForSize falls back to system memory for sizes below 5 MB (5,242,880).
TEST_F(TieredManager, TierChoiceAtTheEdges) {
  struct Case {
    UINT size;
    BOOL found;
    int tier;
    BOOL foundForSize;
    int tierForSize;
  } cases[] = {
      {100, TRUE, 0, TRUE, 0},
      {117, TRUE, 0, TRUE, 0},
      {118, TRUE, 1, TRUE, 1},
      {8000, TRUE, 3, TRUE, 3},
      {8192, TRUE, 3, TRUE, 3},
      {9000, FALSE, -1, TRUE, 10000},
      {5242879, FALSE, -1, TRUE, 10000},
      {5242880, FALSE, -1, FALSE, -1},
      // 390,451,573 × 11 wraps round in 32 bits; it must not land in a small tier.
      {390451573u, FALSE, -1, FALSE, -1},
      {0xFFFFFFFFu, FALSE, -1, FALSE, -1},
  };
  for (const Case& c : cases) {
    int tier = -1;
    EXPECT_EQ(manager.FindTier(c.size, &tier), c.found) << c.size;
    if (c.found) {
      EXPECT_EQ(tier, c.tier) << c.size;
    }
    // Cleared so that the second lookup cannot pass on the result of the first.
    tier = -1;
    EXPECT_EQ(manager.FindTierForSize(c.size, &tier), c.foundForSize) << c.size;
    if (c.foundForSize) {
      EXPECT_EQ(tier, c.tierForSize) << c.size;
    }
  }
  EXPECT_FALSE(manager.FindTier(1, nullptr));
}

TEST_F(TieredManager, BuffersComeFromTheTierOrTheSystem) {
  int tier = 0;
  UINT size = 0;
  LPVOID small = manager.AllocBuffer(100, &tier, &size);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(tier, 0);
  EXPECT_EQ(size, 128u);
  // FreeBuffer takes the addresses of the three values and resets them to -1, null and 0, leaving
  // no stale pointer with the caller.
  manager.FreeBuffer(&tier, &small, &size);
  EXPECT_EQ(tier, -1);
  EXPECT_EQ(small, nullptr);
  EXPECT_EQ(size, 0u);

  LPVOID big = manager.AllocBuffer(9000, &tier, &size);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(tier, 10000);
  // System memory is reported at the requested size, whereas a pooled buffer reports the full item
  // size, such as 128 for a request of 100.
  EXPECT_EQ(size, 9000u);
  manager.FreeBuffer(&tier, &big, &size);

  EXPECT_EQ(manager.AllocBuffer(5242880, &tier, &size), nullptr);
  EXPECT_EQ(tier, -1);
  EXPECT_EQ(size, 0u);

  UINT itemSize = 1;
  LPVOID item = manager.AllocFromTier(2, &itemSize);
  EXPECT_EQ(itemSize, 2048u);
  manager.GetTierHeap(2)->Free(item);
  // Neither the system marker nor -1 names a pooled tier, so no item is handed out and the size is
  // cleared.
  EXPECT_EQ(manager.AllocFromTier(10000, &itemSize), nullptr);
  EXPECT_EQ(itemSize, 0u);
  EXPECT_EQ(manager.AllocFromTier(-1, &itemSize), nullptr);
}

TEST_F(TieredManager, ShrinkKeepsTierZeroAndMovesOthersDown) {
  int tier = -1;
  UINT size = 0;
  LPVOID p = manager.AllocBuffer(50, &tier, &size);
  LPVOID before = p;
  // Tier 0 is the smallest, so there is nowhere lower to go; the call succeeds and the pointer
  // stays the same.
  EXPECT_TRUE(manager.ShrinkBuffer(&tier, &p, &size, 10));
  EXPECT_EQ(p, before);
  manager.FreeBuffer(&tier, &p, &size);

  p = manager.AllocBuffer(300, &tier, &size);
  ASSERT_EQ(tier, 1);
  Fill(p, 300);
  // 300 bytes need tier 1 and 50 fit tier 0, so the data moves and the old item goes back to its
  // heap, as the used count of 0 shows.
  EXPECT_TRUE(manager.ShrinkBuffer(&tier, &p, &size, 50));
  EXPECT_EQ(tier, 0);
  EXPECT_EQ(size, 128u);
  EXPECT_TRUE(Holds(p, 50));
  EXPECT_EQ(manager.GetTierHeap(1)->GetUsedCount(), 0);
  EXPECT_FALSE(manager.ShrinkBuffer(&tier, &p, &size, static_cast<UINT>(-1)));
  EXPECT_FALSE(manager.ShrinkBuffer(nullptr, &p, &size, 10));
  manager.FreeBuffer(&tier, &p, &size);
}

TEST_F(TieredManager, GrowKeepsTheKeepLength) {
  int tier = -1;
  UINT size = 0;
  LPVOID p = manager.AllocBuffer(1000, &tier, &size);
  ASSERT_EQ(tier, 2);
  Fill(p, 600);
  // The last argument is the keep length. It outweighs the smaller requested size of 10, so the
  // tier is picked for 600 bytes.
  EXPECT_TRUE(manager.GrowBuffer(&tier, &p, &size, 10, 600));
  EXPECT_EQ(tier, 2);  // the tier for 600 bytes: unchanged, nothing to move
  EXPECT_TRUE(manager.ShrinkBuffer(&tier, &p, &size, 100));
  ASSERT_EQ(tier, 0);
  Fill(p, 100);
  // The buffer now sits in a 128-byte item, so keeping 600 bytes forces a move up to tier 2. The
  // first 100 bytes must survive although the requested size is only 10.
  EXPECT_TRUE(manager.GrowBuffer(&tier, &p, &size, 10, 600));
  EXPECT_EQ(tier, 2);
  EXPECT_EQ(size, 2048u);
  EXPECT_TRUE(Holds(p, 100));
  EXPECT_FALSE(manager.GrowBuffer(&tier, &p, &size, static_cast<UINT>(-1), 0));
  manager.FreeBuffer(&tier, &p, &size);
}

TEST_F(TieredManager, CopyNeverExceedsTheOldBuffer) {
  int tier = -1;
  UINT size = 0;
  LPVOID p = manager.AllocBuffer(100, &tier, &size);
  // Fills the whole 128-byte item, beyond the 100 bytes asked for, so the check after the move
  // covers everything the old item could hold.
  Fill(p, 128);
  // A keep length beyond the 128-byte item: only what the item holds is copied.
  EXPECT_TRUE(manager.GrowBuffer(&tier, &p, &size, 20000, 20000));
  EXPECT_EQ(tier, 10000);
  EXPECT_EQ(size, 20000u);
  EXPECT_TRUE(Holds(p, 128));
  manager.FreeBuffer(&tier, &p, &size);
}

TEST_F(TieredManager, ReallocIntoTheSystemTierKeepsALargeEnoughBuffer) {
  int tier = -1;
  UINT size = 0;
  LPVOID p = manager.AllocBuffer(9000, &tier, &size);
  LPVOID before = p;
  // 8500 bytes also belong to system memory and fit in the existing 9000, so pointer and size
  // remain unchanged.
  EXPECT_TRUE(manager.ReallocBuffer(&tier, &p, &size, 8500, 8500));
  EXPECT_EQ(p, before);
  EXPECT_EQ(size, 9000u);
  Fill(p, 9000);
  EXPECT_TRUE(manager.ReallocBuffer(&tier, &p, &size, 12000, 9000));
  EXPECT_EQ(tier, 10000);
  EXPECT_EQ(size, 12000u);
  EXPECT_TRUE(Holds(p, 9000));
  // 6,000,000 is above the 5,242,880 bound, so no new buffer can be had.
  EXPECT_FALSE(manager.ReallocBuffer(&tier, &p, &size, 6000000, 0));
  EXPECT_EQ(size, 12000u);  // a failed move leaves the buffer as it was
  manager.FreeBuffer(&tier, &p, &size);
}

TEST_F(TieredManager, MoveToATierAndRelease) {
  int tier = -1;
  LPVOID p = nullptr;
  UINT size = 0;
  // With tier -1 and a null pointer there is nothing to copy, so the move acts as a plain
  // allocation from tier 4. This is a way to reach that tier, which lookup by size does not pick.
  EXPECT_TRUE(manager.MoveBufferToTier(&tier, &p, &size, 4, 0));
  EXPECT_EQ(tier, 4);
  EXPECT_EQ(size, 16384u);
  EXPECT_EQ(manager.GetTierHeap(4)->GetUsedCount(), 1);
  // A target of -1 releases the buffer and returns its item to the heap.
  EXPECT_TRUE(manager.MoveBufferToTier(&tier, &p, &size, -1, 0));
  EXPECT_EQ(tier, -1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(manager.GetTierHeap(4)->GetUsedCount(), 0);
  EXPECT_FALSE(manager.MoveBufferToTier(&tier, &p, nullptr, 0, 0));
  // A pooled tier whose item is smaller than the copy length refuses the move.
  p = manager.AllocBuffer(1000, &tier, &size);
  EXPECT_FALSE(manager.MoveBufferToTier(&tier, &p, &size, 0, 1000));
  EXPECT_EQ(tier, 2);
  manager.FreeBuffer(&tier, &p, &size);
}

// The dump suffixes start with "-r-" and differ from the heap names, which start with "spread-";
// only the existence of the five files is checked.
TEST_F(TieredManager, TierHeapDumpsAreNamedBySuffix) {
  platform::test::TempDir dir("tierdump");
  std::string prefix = (dir / "pool").string();
  manager.DumpTierHeaps(prefix.c_str());
  for (const char* suffix : {"-r-small", "-r-medium", "-r-large", "-r-huge", "-r-swap"}) {
    std::string path = prefix + suffix;
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
  }
}

TEST(CSysRSManagerHeaps, StatisticsFillUpToCapacity) {
  CSysRSManager manager;
  IHeapList* a = manager.CreateHeapList("a", 1, 1, 4, 16, 0);
  IHeapList* b = manager.CreateHeapList("b", 16, 0, 4, 32, 0);
  IHeapList* c = manager.CreateHeapList("skep-peers", 1, 1, 129, 8112, 0);
  EXPECT_EQ(a->GetFlags(), 1u);
  // Asked for with flag 16 alone, the heap comes back with 18, so bit value 2 was added; heap "a"
  // with flag 1 keeps its flags.
  EXPECT_EQ(b->GetFlags(), 18u);
  EXPECT_EQ(manager.GetHeapStatistics(nullptr, 0), 3);
  HEAPSTAT stats[3];
  // Too small an array yields -1 but is still filled up to its capacity, so entry 1 is valid here.
  // A null array with capacity 0 asks for the count.
  EXPECT_EQ(manager.GetHeapStatistics(stats, 2), -1);
  EXPECT_STREQ(stats[1].szName, "b");
  EXPECT_EQ(manager.GetHeapStatistics(stats, 3), 3);
  EXPECT_STREQ(stats[2].szName, "skep-peers");
  EXPECT_EQ(stats[2].nItemSize, 8112);
  EXPECT_EQ(stats[2].nFreeCount, 129);
  EXPECT_EQ(stats[0].dwFlags, 1);
  EXPECT_EQ(manager.GetPrimaryHeapUsedMB(), 0);  // 64 + 1,046,448 bytes: below 1 MB
  manager.DestroyHeapList(b);
  manager.DestroyHeapList(nullptr);
  EXPECT_EQ(manager.GetHeapStatistics(nullptr, 0), 2);
  manager.DestroyHeapList(a);
  manager.DestroyHeapList(c);
}

TEST(CSysRSManagerHeaps, LoadLevelFollowsTheFullestCountingHeap) {
  LoadWatcher manager;
  IHeapList* counted = manager.CreateHeapList("counted", 17, 0, 10, 8, 10);
  IHeapList* ignored = manager.CreateHeapList("ignored", 1, 0, 10, 8, 10);  // bit 4 missing
  std::vector<LPVOID> items;
  items.reserve(10);
  for (int i = 0; i < 10; ++i) ignored->Alloc();
  // The first update always has a change to report, since the level starts at -1. Heap "ignored"
  // is full by now yet the level becomes 0.
  EXPECT_TRUE(manager.UpdateLoadLevel());
  EXPECT_EQ(manager.GetLoadLevel(), 0);
  // Six of the ten permitted items give level 3 and all ten give level 5. An update without a
  // change returns FALSE and adds no callback.
  for (int i = 0; i < 6; ++i) items.push_back(counted->Alloc());
  EXPECT_TRUE(manager.UpdateLoadLevel());
  EXPECT_EQ(manager.GetLoadLevel(), 3);
  EXPECT_FALSE(manager.UpdateLoadLevel());
  for (int i = 0; i < 4; ++i) items.push_back(counted->Alloc());
  EXPECT_TRUE(manager.UpdateLoadLevel());
  EXPECT_EQ(manager.GetLoadLevel(), 5);
  EXPECT_EQ(manager.changes, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 3}, {3, 5}}));
  for (LPVOID p : items) counted->Free(p);
  manager.DestroyHeapList(counted);
  manager.DestroyHeapList(ignored);
}

TEST(CSysRSManagerHeaps, ExternalMemoryAndLimits) {
  CSysRSManager manager;
  manager.AddExternalMemory(5000);
  manager.SubExternalMemory(1200);
  // A negative amount is subtracted: 5000 - 1200 - 300 = 3500.
  manager.AddExternalMemory(-300);
  EXPECT_EQ(manager.GetExternalMemory(), 3500);
  manager.SetPrimaryHeapLimit(0);
  manager.SetSecondaryHeapLimit(-1);
  EXPECT_EQ(manager.GetPrimaryHeapLimit(), 0);
  EXPECT_EQ(manager.GetSecondaryHeapLimit(), -1);
  // One block would take 16 * 65536 bytes, or 1 MB, against a primary limit of 0. Nothing is
  // preallocated, so the heap itself is created and the refusal appears at the first Alloc.
  IHeapList* refused = manager.CreateHeapList("big", 1, 0, 16, 65536, 0);
  EXPECT_EQ(refused->Alloc(), nullptr);
  manager.DestroyHeapList(refused);
}

}  // namespace
