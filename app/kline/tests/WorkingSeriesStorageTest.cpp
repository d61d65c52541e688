#include "kline/CalcZb.h"
#include "kline/SeriesAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace etrade {
namespace {

TEST(SeriesAllocator, ADroppedSeriesLendsItsStorageToTheNextOfItsSize) {
    // Measured while a is held: earlier tests may have left a block of its size kept.
    std::size_t whileHeld = 0;
    const float* first = nullptr;
    {
        Series a(10'000, 1.0f);
        first = a.data();
        whileHeld = SeriesBlocks::keptBytes();
    }
    EXPECT_GT(SeriesBlocks::keptBytes(), whileHeld);
    Series b(9'000, 2.0f);  // same size class
    EXPECT_EQ(b.data(), first);
    EXPECT_EQ(SeriesBlocks::keptBytes(), whileHeld);
    EXPECT_EQ(b[8'999], 2.0f);
}

// The cases of the pool's own workings each take a pool of their own: the process's is shared
// with every other case and never unmaps, so what they need (none mapped, the cap not reached)
// would depend on which cases ran before.

TEST(SeriesAllocator, KeepsNeitherHugeBlocksNorMoreThanItsLimit) {
    SeriesBlockPool pool;
    const std::size_t before = pool.keptBytes();
    void* huge = pool.take(SeriesBlocks::kLargestKept + 1);
    pool.give(huge, SeriesBlocks::kLargestKept + 1);
    EXPECT_EQ(pool.keptBytes(), before);

    // More of the largest kept blocks than the limit holds.
    const std::size_t count = SeriesBlocks::kKeptLimit / SeriesBlocks::kLargestKept + 2;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(pool.take(SeriesBlocks::kLargestKept));
    for (void* block : blocks) pool.give(block, SeriesBlocks::kLargestKept);
    EXPECT_LE(pool.keptBytes(), SeriesBlocks::kKeptLimit);
    EXPECT_LE(pool.regionBytes(), SeriesBlocks::kKeptLimit);
    EXPECT_GT(pool.keptBytes(), before);
}

TEST(SeriesAllocator, ASeriesDroppedOnAnotherThreadIsKeptForAll) {
    Series made(3'000, 4.0f);
    const float* storage = made.data();
    std::thread worker([moved = std::move(made)]() mutable { Series gone = std::move(moved); });
    worker.join();
    Series next(3'000, 5.0f);
    EXPECT_EQ(next.data(), storage);
    EXPECT_EQ(next[2'999], 5.0f);
}

TEST(SeriesAllocator, BlocksOfARegionNeverOverlap) {
    SeriesBlockPool pool;
    const std::size_t sizes[] = {100, 40'000, 300, 65'536, 1'000'000, 4'000, 200'000, 256, 70'000};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        auto* p = static_cast<unsigned char*>(pool.take(sizes[i]));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << i;
        std::memset(p, static_cast<int>(i + 1), sizes[i]);
        blocks.emplace_back(p, sizes[i]);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [p, size] = blocks[i];
        EXPECT_EQ(p[0], i + 1) << i;
        EXPECT_EQ(p[size - 1], i + 1) << i;
    }
    for (const auto& [p, size] : blocks) pool.give(p, size);
    EXPECT_LE(pool.regionBytes(), SeriesBlocks::kKeptLimit);
    EXPECT_EQ(pool.regionBytes() % SeriesBlocks::kRegionBytes, 0u);
}

TEST(SeriesAllocator, ARegionSizedBlockStartsOnAHugePage) {
    SeriesBlockPool pool;
    void* block = pool.take(SeriesBlocks::kRegionBytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % SeriesBlocks::kRegionBytes, 0u);
    pool.give(block, SeriesBlocks::kRegionBytes);
}

// Regions readied ahead are mapped and backed at once: the first computations that take
// blocks from them wait on no page faults.
TEST(SeriesAllocator, ReadiedRegionsAreResidentBeforeUse) {
    constexpr std::size_t kRegion = SeriesBlocks::kRegionBytes;
    SeriesBlockPool pool;
    pool.ready(2 * kRegion);
    EXPECT_EQ(pool.regionBytes(), 2 * kRegion);
    pool.ready(kRegion);  // already there: nothing more is mapped
    EXPECT_EQ(pool.regionBytes(), 2 * kRegion);

    // The older of the two waits whole in the list of its size, the newest on that list.
    void* block = pool.take(kRegion);
    constexpr std::size_t kPage = 4096;
    std::vector<unsigned char> resident(kRegion / kPage);
    ASSERT_EQ(::mincore(block, kRegion, resident.data()), 0);
    std::size_t missing = 0;
    for (unsigned char page : resident) missing += (page & 1u) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0u);
    pool.give(block, kRegion);

    // Past the cap nothing is mapped.
    pool.ready(SeriesBlocks::kKeptLimit + kRegion);
    EXPECT_LE(pool.regionBytes(), SeriesBlocks::kKeptLimit);
}

TEST(SeriesAllocator, PastTheCapASmallerBlockIsCutFromALargerKeptOne) {
    SeriesBlockPool pool;
    void* large = pool.take(SeriesBlocks::kLargestKept);
    std::vector<void*> filler;
    while (pool.regionBytes() < SeriesBlocks::kKeptLimit) filler.push_back(pool.take(SeriesBlocks::kRegionBytes));
    pool.give(large, SeriesBlocks::kLargestKept);

    const std::size_t keptBefore = pool.keptBytes();
    const std::size_t asked = 3 << 20;  // a 4 MiB block
    void* cut = pool.take(asked);
    EXPECT_EQ(pool.keptBytes(), keptBefore - (std::size_t{4} << 20));
    std::memset(cut, 7, asked);
    EXPECT_EQ(pool.regionBytes(), SeriesBlocks::kKeptLimit);

    pool.give(cut, asked);
    for (void* block : filler) pool.give(block, SeriesBlocks::kRegionBytes);
}

#if defined(__SANITIZE_ADDRESS__)
// The regions are not the sanitizer's heap; it must still see a read past a series' end.
TEST(SeriesAllocatorDeathTest, AReadPastASeriesEndIsCaught) {
    EXPECT_DEATH(
        {
            Series s(1'000, 1.0f);
            const volatile float* past = s.data() + s.size();
            [[maybe_unused]] const float v = *past;
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace etrade
