// Indicators that compute a block of bars at a time give, bit for bit, the lines and range of
// the whole series at once, whatever the block size against the bars and windows.
#include "kline/IndicatorFrame.h"

#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <string>

namespace etrade {
namespace {

// A record's fields bit for bit, so that NaN marks and signed zeros compare too.
std::array<std::uint32_t, sizeof(zb_Unit) / sizeof(std::uint32_t)> bitsOf(const zb_Unit& unit) {
    return std::bit_cast<std::array<std::uint32_t, sizeof(zb_Unit) / sizeof(std::uint32_t)>>(unit);
}

using namespace test;

// A walk whose closes are now and then the missing mark, which averages read as 0.
Bars walkWithMissingMarks(int n) {
    Bars bars = randomWalk(n, 31);
    for (int i = 5; i < n; i += 97) bars[static_cast<std::size_t>(i)].closep = kMissingValue;
    return bars;
}

// Unchanged bars whose volume reads as the missing mark open the list: the volume sums open
// with a run of missing values longer than a block.
Bars openingMissingVolumes(int n, int opening) {
    Bars bars = randomWalk(n, 17);
    for (int i = 0; i < opening; ++i) {
        bars[static_cast<std::size_t>(i)] = bars[0];
        bars[static_cast<std::size_t>(i)].volumn = static_cast<std::int32_t>(kMissingValue);
    }
    return bars;
}

struct BlockCase {
    const char* name;
    Bars bars;
    int readNum;
    int block;
};

IndicatorFrame computed(const BlockCase& c, int index, int block) {
    IndicatorFrame frame;
    frame.blockBars = block;
    const int left = std::max(c.readNum - 40, 0);
    frame.calZB(c.bars, c.readNum, index, windowOf(left, 40, 30, 5));
    return frame;
}

TEST(BlockedComputationTest, EveryBlockSizeGivesTheWholeSeriesLines) {
    const BlockCase cases[] = {
        {"fewer bars than one block", randomWalk(700), 700, 1000},
        {"blocks and a part block", randomWalk(2500), 2500, 1000},
        {"read count below the bars held", randomWalk(3000), 2345, 1000},
        {"blocks shorter than the windows", randomWalk(150), 150, 7},
        {"one bar a block", randomWalk(60), 60, 1},
        {"missing marks among the closes", walkWithMissingMarks(1300), 1300, 256},
        {"read count past the bars held", randomWalk(900), 1100, 256},
        {"missing values opening past a block", openingMissingVolumes(300, 40), 300, 16},
    };
    for (const BlockCase& c : cases) {
        for (int index = 0; index < kIndicatorCount; ++index) {
            const std::string what = std::string(c.name) + ", " + indicatorList()[index].listEntry;
            const IndicatorFrame whole = computed(c, index, INT_MAX);
            const IndicatorFrame blocked = computed(c, index, c.block);
            ASSERT_EQ(whole.m_ZbData.size(), blocked.m_ZbData.size()) << what;
            for (std::size_t j = 0; j < whole.m_ZbData.size(); ++j)
                ASSERT_EQ(bitsOf(whole.m_ZbData[j]), bitsOf(blocked.m_ZbData[j])) << what << ", bar " << j;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(whole.m_MaxZb), std::bit_cast<std::uint32_t>(blocked.m_MaxZb))
                << what;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(whole.m_MinZb), std::bit_cast<std::uint32_t>(blocked.m_MinZb))
                << what;
            EXPECT_EQ(whole.positionArray, blocked.positionArray) << what;
        }
    }
}

}  // namespace
}  // namespace etrade
