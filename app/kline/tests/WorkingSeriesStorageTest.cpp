#include "kline/CalcZb.h"
#include "kline/SeriesAllocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace etrade {
namespace {

TEST(SeriesAllocator, ADroppedSeriesLendsItsStorageToTheNextOfItsSize) {
    const std::size_t before = SeriesBlocks::keptBytes();
    const float* first = nullptr;
    {
        Series a(10'000, 1.0f);
        first = a.data();
    }
    EXPECT_GT(SeriesBlocks::keptBytes(), before);
    Series b(9'000, 2.0f);  // same size class
    EXPECT_EQ(b.data(), first);
    EXPECT_EQ(SeriesBlocks::keptBytes(), before);
    EXPECT_EQ(b[8'999], 2.0f);
}

TEST(SeriesAllocator, KeepsNeitherHugeBlocksNorMoreThanItsLimit) {
    const std::size_t before = SeriesBlocks::keptBytes();
    void* huge = SeriesBlocks::take(SeriesBlocks::kLargestKept + 1);
    SeriesBlocks::give(huge, SeriesBlocks::kLargestKept + 1);
    EXPECT_EQ(SeriesBlocks::keptBytes(), before);

    // More of the largest kept blocks than the limit holds.
    const std::size_t count = SeriesBlocks::kKeptLimit / SeriesBlocks::kLargestKept + 2;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(SeriesBlocks::take(SeriesBlocks::kLargestKept));
    for (void* block : blocks) SeriesBlocks::give(block, SeriesBlocks::kLargestKept);
    EXPECT_LE(SeriesBlocks::keptBytes(), SeriesBlocks::kKeptLimit);
    EXPECT_GT(SeriesBlocks::keptBytes(), before);
}

TEST(SeriesAllocator, EachThreadKeepsItsOwnBlocks) {
    std::size_t keptThere = 0;
    std::thread worker([&] {
        { Series s(1'000, 0.0f); }
        keptThere = SeriesBlocks::keptBytes();
    });
    worker.join();
    EXPECT_GE(keptThere, 1'000 * sizeof(float));
}

}  // namespace
}  // namespace etrade
