// Whole series of the library against the literal text-based reference, on every fixture.
#include "kline/IndicatorFrame.h"

#include "BarFixtures.h"
#include "TextReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace etrade {
namespace {

using test::Bars;

// One indicator and the record fields compared for it. The index goes to calZB and
// referenceIndicator and also picks the entry of indicatorList(), so all three must number the
// indicators alike.
struct Checked {
    int index;
    std::vector<ZbField> fields;
};

// Working values such as rsi_max6 are listed beside the drawn lines, so a slip shows where it
// arises. Indices 3, 4, 6, 7, 10, 17 and 19 have no entry and are not compared here.
const std::vector<Checked>& checkedIndicators() {
    // Static, so the list is built once though the test asks for it again for each fixture, and
    // the returned reference stays valid.
    static const std::vector<Checked> list = {
        {0, {&zb_Unit::macd_Short, &zb_Unit::macd_Long, &zb_Unit::macd_DIF, &zb_Unit::macd_DEF, &zb_Unit::macd_MACD}},
        {1, {&zb_Unit::kdj_RSV, &zb_Unit::kdj_K, &zb_Unit::kdj_D, &zb_Unit::kdj_J}},
        {2,
         {&zb_Unit::rsi_max, &zb_Unit::rsi_abs, &zb_Unit::rsi_max6, &zb_Unit::rsi_abs6, &zb_Unit::rsi_max12,
          &zb_Unit::rsi_abs12, &zb_Unit::rsi_max24, &zb_Unit::rsi_abs24, &zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2,
          &zb_Unit::rsi_RSI3}},
        {5, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {8, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3}},
        {9, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4}},
        {11, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {12, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {13, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {14, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {15, {&zb_Unit::zb_1}},
        {16, {&zb_Unit::zb_1, &zb_Unit::zb_2}},
        {18, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3}},
        {20, {&zb_Unit::zb_1}},
    };
    return list;
}

struct Fixture {
    const char* name;
    Bars bars;
};

// The short lengths sit on both sides of a rule's limit: five, six and seven bars around DMI's
// six-bar average, nine and ten around KDJ's first window.
std::vector<Fixture> fixtures() {
    return {
        {"constant", test::constant(60)},
        {"rising", test::rising(60)},
        {"alternating", test::alternating(60)},
        {"outside bars", test::outsideBars(60)},
        {"zero volume", test::zeroVolume(100)},
        {"high equals low", test::flatBars(60)},
        {"random walk", test::randomWalk(600)},
        {"walk in thousandths", test::tickWalk(600, 1000)},
        {"few bars", test::randomWalk(5, 3)},
        {"six bars", test::randomWalk(6, 8)},
        {"seven bars", test::randomWalk(7, 9)},
        {"nine bars", test::randomWalk(9, 4)},
        {"ten bars", test::randomWalk(10, 5)},
        // Either side of where DMI's smoothing of the moves takes over from running means.
        {"fourteen bars", test::randomWalk(14, 10)},
        {"fifteen bars", test::randomWalk(15, 11)},
        // Longer than the blocks that series are built in.
        {"long random walk", test::randomWalk(2600, 6)},
    };
}

// Stricter than ==: 0.0f and -0.0f differ here, while a NaN matches a NaN with the same bits.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(ReferenceSeriesTest, WholeSeriesEqualTheTextReference) {
    for (const Fixture& fx : fixtures()) {
        const int n = static_cast<int>(fx.bars.size());
        for (const Checked& c : checkedIndicators()) {
            test::ReferenceResult ref;
            // A failed ASSERT leaves the whole test, so later indicators and fixtures are not run.
            ASSERT_TRUE(test::referenceIndicator(c.index, fx.bars, ref));
            // A new frame for each pair, so no record or trend carries over from the indicator
            // before.
            IndicatorFrame frame;
            // A window past the bars, so that no scan touches the records.
            frame.calZB(fx.bars, n, c.index, ZbWindow{n, 0, 0, 0});
            const std::string what = std::string(fx.name) + " / " + indicatorList()[c.index].listEntry;
            int mismatches = 0;
            // The limit is checked between bars, so one bar still reports all its wrong fields:
            // four mismatches followed by an RSI bar with eleven give fifteen.
            for (int j = 0; j < n && mismatches < 5; ++j) {
                for (std::size_t f = 0; f < c.fields.size(); ++f) {
                    const float got = frame.m_ZbData[j].*c.fields[f];
                    const float want = ref.records[j].*c.fields[f];
                    if (!sameBits(got, want)) {
                        ADD_FAILURE() << what << ": bar " << j << " line " << f << ": " << got << " != " << want;
                        ++mismatches;
                    }
                }
            }
            // SAR also yields a trend per bar, 0 while rising and 1 while falling. Comparing whole
            // vectors checks the length too.
            if (c.index == 20) {
                const std::vector<int> trend(frame.positionArray.begin(), frame.positionArray.end());
                EXPECT_EQ(trend, ref.positions) << what;
            }
        }
    }
}

}  // namespace
}  // namespace etrade
