// Indicators of a security quoted in 0.001 (an exchange fund at half a yuan), whose closes
// mostly move by less than a cent: every line must read the moves as they are.
#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace etrade {
namespace {

using namespace test;

TEST(TickSizeTest, ObvCountsEveryMoveOfATick) {
    // 510050's closes of six days: no move of a cent or more after the first.
    const float closes[] = {0.530f, 0.527f, 0.518f, 0.525f, 0.517f, 0.515f, 0.515f, 0.516f};
    Bars bars;
    for (std::size_t i = 0; i < std::size(closes); ++i)
        bars.push_back(bar(closes[i], closes[i] + 0.003f, closes[i] - 0.003f, 100 * static_cast<int>(i + 1)));
    const IndicatorFrame f = run(bars, kOBV);
    const float obv[] = {0, -200, -500, -100, -600, -1200, -1200, -400};
    for (std::size_t j = 0; j < std::size(obv); ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, obv[j]) << j;
    // PSY on the same days counts the two rises, which no other bar adds.
    const IndicatorFrame psy = run(bars, kPSY);
    EXPECT_FLOAT_EQ(psy.m_ZbData[7].zb_1, 2.0f / 12 * 100);
}

// A line's power of the price: a line in price units (an average's difference, a band, a
// stop) grows with the prices; a ratio, a percentage or a sum of volumes does not.
struct Lines {
    int index;
    std::vector<ZbField> fields;
    int pricePower;
};

const std::vector<ZbField> kGeneral = {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3,
                                       &zb_Unit::zb_4, &zb_Unit::zb_5, &zb_Unit::zb_6};

std::vector<Lines> everyIndicator() {
    std::vector<Lines> out = {
        {kMACD, {&zb_Unit::macd_DIF, &zb_Unit::macd_DEF, &zb_Unit::macd_MACD}, 1},
        {kKDJ, {&zb_Unit::kdj_K, &zb_Unit::kdj_D, &zb_Unit::kdj_J}, 0},
        {kRSI, {&zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2, &zb_Unit::rsi_RSI3}, 0},
        {kBIAS, {&zb_Unit::bias_BIAS1, &zb_Unit::bias_BIAS2, &zb_Unit::bias_BIAS3}, 0},
    };
    for (int index = kDMA; index <= kSAR; ++index) {
        const bool inPrices =
            index == kDMA || index == kMTM || index == kDPO || index == kBOLL || index == kASI || index == kSAR;
        out.push_back({index, kGeneral, inPrices ? 1 : 0});
    }
    return out;
}

TEST(TickSizeTest, EveryIndicatorReadsMovesBelowACent) {
    // One walk of ticks priced in 0.001 and in 0.125: a rule that compares prices at two
    // decimals misses the moves of the first and sees those of the second, where the same
    // moves are 12.5 cents and more. Eighths are exact in floats, so the second walk has
    // no rounding that could break a tie of two moves the other way.
    const int n = 300;
    const Bars fund = tickWalk(n, 1000);
    const Bars stock = tickWalk(n, 8);
    int subCentMoves = 0;
    for (int j = 1; j < n; ++j) {
        const float move = std::fabs(fund[j].closep - fund[j - 1].closep);
        subCentMoves += static_cast<int>(move > 0 && move < 0.0095f);
    }
    ASSERT_GT(subCentMoves, n / 2);
    for (const Lines& l : everyIndicator()) {
        const std::string name = indicatorList()[static_cast<std::size_t>(l.index)].listEntry;
        const IndicatorFrame small = run(fund, l.index);
        const IndicatorFrame large = run(stock, l.index);
        const float scale = l.pricePower == 1 ? 125.0f : 1.0f;
        for (ZbField field : l.fields) {
            // Within a hundredth of the line's reach: the six-decimal rounding of small prices
            // and the start values of the smoothings stay far below that.
            float reach = 0;
            for (int j = 0; j < n; ++j) reach = std::max(reach, std::fabs(large.m_ZbData[j].*field));
            int mismatches = 0;
            for (int j = 0; j < n && mismatches < 3; ++j) {
                const float want = large.m_ZbData[j].*field;
                const float got = small.m_ZbData[j].*field * scale;
                if (!(std::fabs(got - want) <= reach * 0.01f)) {
                    ADD_FAILURE() << name << " bar " << j << ": " << got << " in 0.001 ticks against " << want
                                  << " in 0.125 ticks";
                    ++mismatches;
                }
            }
        }
    }
}

}  // namespace
}  // namespace etrade
