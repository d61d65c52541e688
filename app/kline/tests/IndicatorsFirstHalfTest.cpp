// MACD, KDJ, RSI, BIAS, DMA, OBV, ROC, MTM, CR, DMI and BRAR on the cases that show their rules.
#include "kline/SixDecimals.h"

#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace etrade {
namespace {

using namespace test;

TEST(IndicatorsFirstHalfTest, MacdOnConstantClosesDecaysFromItsStartValue) {
    const IndicatorFrame f = run(constant(40, 10), kMACD);
    float dea = 0.00001f;
    for (int j = 0; j < 40; ++j) {
        const zb_Unit& r = f.m_ZbData[j];
        EXPECT_EQ(r.macd_Short, 10);
        EXPECT_EQ(r.macd_Long, 10);
        if (j > 0) dea = (dea * 8 + 0 * 2) / 10;
        EXPECT_EQ(r.macd_DIF, j == 0 ? 0.00001f : 0.0f);
        EXPECT_EQ(r.macd_DEF, dea);
        if (j > 0) {
            EXPECT_LT(r.macd_MACD, 0);
        }
    }
    EXPECT_EQ(f.m_ZbData[0].macd_MACD, 0);
    EXPECT_EQ(f.m_MaxZb, 0.001f);
    EXPECT_EQ(f.m_MinZb, -0.001f);
}

TEST(IndicatorsFirstHalfTest, MacdScanEndsAtTheLastBar) {
    IndicatorFrame f;
    f.m_ZbData.assign(100, zb_Unit{});
    f.m_ZbData[80].macd_DIF = 50;  // a stale record past the bars
    f.calZB(rising(60), 60, kMACD, windowOf(40, 50));
    EXPECT_LT(f.m_MaxZb, 50);
}

Bars kdjBars(int count) {
    Bars bars;
    for (int i = 0; i < count; ++i) bars.push_back(bar(9.5f + i, 10.0f + i, 9.0f + i));
    bars.back().closep = bars.back().highp;
    return bars;
}

TEST(IndicatorsFirstHalfTest, KdjFirstFullWindow) {
    // Highs 10 .. 18, lows 9 .. 17, last close 18.
    const IndicatorFrame f = run(kdjBars(9), kKDJ);
    EXPECT_EQ(f.m_ZbData[8].kdj_RSV, 100);
    // With exactly nine bars read the extremes run from bar 1: high 11 and low 9 at bar 1.
    EXPECT_EQ(f.m_ZbData[1].kdj_RSV, 75);
    // With ten bars bar 1 has no window yet and takes its own range.
    const IndicatorFrame ten = run(kdjBars(10), kKDJ);
    EXPECT_EQ(ten.m_ZbData[1].kdj_RSV, 50);
}

TEST(IndicatorsFirstHalfTest, KdjBarWithoutRangeAndFlatWindow) {
    Bars bars = randomWalk(12);
    bars[3] = bar(10, 10, 10);
    const IndicatorFrame f = run(bars, kKDJ);
    EXPECT_EQ(f.m_ZbData[3].kdj_RSV, 0);
    const IndicatorFrame flat = run(constant(20, 7), kKDJ);
    EXPECT_EQ(flat.m_ZbData[15].kdj_RSV, 50);
    EXPECT_EQ(flat.m_ZbData[0].kdj_K, 0);
    EXPECT_EQ(flat.m_ZbData[15].kdj_J, 3 * flat.m_ZbData[15].kdj_K - 2 * flat.m_ZbData[15].kdj_D);
}

TEST(IndicatorsFirstHalfTest, RsiRisesToAHundredAndFallsToZero) {
    const IndicatorFrame up = run(fromCloses({10, 11, 12}), kRSI);
    EXPECT_EQ(up.m_ZbData[0].rsi_RSI1, 0);
    for (int j : {1, 2}) {
        EXPECT_EQ(up.m_ZbData[j].rsi_RSI1, 100);
        EXPECT_EQ(up.m_ZbData[j].rsi_RSI2, 100);
        EXPECT_EQ(up.m_ZbData[j].rsi_RSI3, 100);
    }
    const IndicatorFrame down = run(fromCloses({10, 9}), kRSI);
    EXPECT_EQ(down.m_ZbData[1].rsi_RSI1, 0);
}

// Single-precision rounding can put the quotient of equal averages a hair above 100; a
// steady rise must still read 100, not drop to 0.
TEST(IndicatorsFirstHalfTest, RsiOfASteadyRiseStaysAHundred) {
    bool roundedOff = false;
    for (float step : {0.03f, 0.09f, 0.11f, 0.33f}) {
        std::vector<float> closes;
        closes.reserve(120);
        for (int i = 0; i < 120; ++i) closes.push_back(10 + step * static_cast<float>(i));
        const IndicatorFrame f = run(fromCloses(closes), kRSI);
        for (int j = 1; j < 120; ++j) {
            const zb_Unit& r = f.m_ZbData[j];
            ASSERT_EQ(r.rsi_RSI1, 100) << step << " bar " << j;
            ASSERT_EQ(r.rsi_RSI2, 100) << step << " bar " << j;
            ASSERT_EQ(r.rsi_RSI3, 100) << step << " bar " << j;
            roundedOff = roundedOff || r.rsi_max6 * 100 / r.rsi_abs6 != 100 || r.rsi_max24 * 100 / r.rsi_abs24 != 100;
        }
    }
    EXPECT_TRUE(roundedOff) << "the fixture no longer shows the rounding";
    // With one fall in the history the line is an ordinary quotient below 100.
    const IndicatorFrame dip = run(fromCloses({10, 9.9f, 10, 10.1f, 10.2f}), kRSI);
    EXPECT_GT(dip.m_ZbData[4].rsi_RSI1, 40);
    EXPECT_LT(dip.m_ZbData[4].rsi_RSI1, 100);
}

TEST(IndicatorsFirstHalfTest, RsiWithoutAnyMoveIsZeroNotANumber) {
    const IndicatorFrame f = run(constant(30), kRSI);
    for (int j = 0; j < 30; ++j) EXPECT_EQ(f.m_ZbData[j].rsi_RSI1, 0) << j;
    EXPECT_EQ(f.m_MaxZb, 0);
}

TEST(IndicatorsFirstHalfTest, RsiClearsRecordZeroEvenWithoutBars) {
    IndicatorFrame f;
    f.m_ZbData.assign(5, zb_Unit{});
    f.m_ZbData[0].rsi_RSI1 = f.m_ZbData[0].rsi_RSI2 = f.m_ZbData[0].rsi_RSI3 = 42;
    f.calZB({}, 0, kRSI, windowOf(0, 5));
    EXPECT_EQ(f.m_ZbData[0].rsi_RSI1, 0);
    EXPECT_EQ(f.m_ZbData[0].rsi_RSI3, 0);
}

TEST(IndicatorsFirstHalfTest, BiasLinesStartAtTheirWindows) {
    const Bars bars = rising(20);
    const IndicatorFrame f = run(bars, kBIAS);
    for (int j = 0; j < 20; ++j) {
        const zb_Unit& r = f.m_ZbData[j];
        EXPECT_EQ(r.bias_Twf, 0);
        EXPECT_EQ(r.bias_BIAS3, 0);
        if (j < 5) {
            EXPECT_EQ(r.bias_BIAS1, 0);
        }
        if (j < 11) {
            EXPECT_EQ(r.bias_BIAS2, 0);
        }
    }
    float sum = 0;
    for (int k = 0; k <= 5; ++k) sum += bars[k].closep;
    const float six = sum / 6;
    EXPECT_EQ(f.m_ZbData[5].bias_Six, six);
    EXPECT_EQ(f.m_ZbData[5].bias_BIAS1, (bars[5].closep - six) * 100 / six);
    EXPECT_EQ(f.m_ZbData[11].bias_Twe, (f.m_ZbData[11].bias_Six + f.m_ZbData[5].bias_Six) * 0.5f);
    EXPECT_NE(f.m_ZbData[11].bias_BIAS2, 0);
}

TEST(IndicatorsFirstHalfTest, BiasOverZeroPricesIsZero) {
    const IndicatorFrame f = run(constant(30, 0), kBIAS);
    for (int j = 0; j < 30; ++j) EXPECT_EQ(f.m_ZbData[j].bias_BIAS3, 0);
}

TEST(IndicatorsFirstHalfTest, DmaWithFewerThanFiftyBars) {
    const Bars bars = randomWalk(30);
    const IndicatorFrame f = run(bars, kDMA);
    Series close;
    for (const auto& b : bars) close.push_back(sixDecimals(b.closep));
    Series ma10 = close;
    CalcZb::SMA(ma10, 30, 10);
    for (int j = 0; j < 30; ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, sixDecimals(ma10[j] - close[j])) << j;
    const IndicatorFrame few = run(randomWalk(9), kDMA);
    for (int j = 0; j < 9; ++j) EXPECT_EQ(few.m_ZbData[j].zb_1, 0);
}

TEST(IndicatorsFirstHalfTest, ObvSignsTheVolumeByTheMove) {
    Bars bars = fromCloses({10, 10.005f, 10.02f});
    bars[0].volumn = 100;
    bars[1].volumn = 200;
    bars[2].volumn = 300;
    const IndicatorFrame f = run(bars, kOBV);
    EXPECT_EQ(f.m_ZbData[0].zb_1, 0);
    EXPECT_EQ(f.m_ZbData[1].zb_1, 200);  // half a cent is a move
    EXPECT_EQ(f.m_ZbData[2].zb_1, 500);
    EXPECT_EQ(f.m_ZbData[2].zb_2, 500);  // fewer bars than the average's length: OBV itself
    bars[2].closep = 9;
    EXPECT_EQ(run(bars, kOBV).m_ZbData[2].zb_1, -100);
    bars[2].closep = bars[1].closep;
    EXPECT_EQ(run(bars, kOBV).m_ZbData[2].zb_1, 200);
}

TEST(IndicatorsFirstHalfTest, ObvKeepsSinglePrecisionTotals) {
    Bars bars = fromCloses({10, 11});
    bars[1].volumn = 20'000'001;
    EXPECT_EQ(run(bars, kOBV).m_ZbData[1].zb_1, 20'000'000);
}

TEST(IndicatorsFirstHalfTest, ObvDropsTheDecimalsOfItsAverage) {
    const Bars bars = fromCloses(std::vector<float>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39},
                                 1);
    const IndicatorFrame f = run(bars, kOBV);
    EXPECT_EQ(f.m_ZbData[29].zb_1, 29);
    EXPECT_EQ(f.m_ZbData[1].zb_2, 0);  // 0.5
    EXPECT_EQ(f.m_ZbData[2].zb_2, 1);  // 1.0
    EXPECT_EQ(f.m_ZbData[29].zb_2, 14);  // 14.5
}

TEST(IndicatorsFirstHalfTest, RocAndMtmCompareWithTwelveBarsEarlier) {
    std::vector<float> closes;
    closes.reserve(20);
    for (int i = 0; i < 20; ++i) closes.push_back(10.0f + static_cast<float>(i));
    const IndicatorFrame roc = run(fromCloses(closes), kROC);
    const IndicatorFrame mtm = run(fromCloses(closes), kMTM);
    for (int j = 0; j < 12; ++j) {
        EXPECT_EQ(roc.m_ZbData[j].zb_1, 0);
        EXPECT_EQ(mtm.m_ZbData[j].zb_1, 0);
    }
    EXPECT_EQ(roc.m_ZbData[12].zb_1, 120);
    for (int j = 12; j < 20; ++j) EXPECT_EQ(mtm.m_ZbData[j].zb_1, 12);
    EXPECT_EQ(mtm.m_ZbData[12].zb_2, 2);
}

TEST(IndicatorsFirstHalfTest, RocAgainstAZeroCloseIsZero) {
    std::vector<float> closes(20, 5.0f);
    closes[2] = 0;
    const IndicatorFrame f = run(fromCloses(closes), kROC);
    EXPECT_EQ(f.m_ZbData[14].zb_1, 0);
    EXPECT_TRUE(std::isfinite(f.m_MaxZb));
}

Bars crBars(int count) {
    Bars bars;
    for (int j = 0; j < count; ++j) bars.push_back(bar(11.0f + j, 12.0f + j, 10.0f + j));
    return bars;
}

TEST(IndicatorsFirstHalfTest, CrOnAClimb) {
    const IndicatorFrame f = run(crBars(40), kCR);
    EXPECT_EQ(f.m_ZbData[0].zb_1, 100);  // up 1, down 1
    EXPECT_EQ(f.m_ZbData[1].zb_1, 300);  // (1 + 2) / 1
    // From bar 26 on the 26-bar down sum is 0: drawn as 0, not infinity.
    for (int j = 26; j < 40; ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, 0) << j;
    EXPECT_TRUE(std::isfinite(f.m_MaxZb));
}

// Bars without a shifted average show the unshifted one, never the stale prices the
// shift target held.
TEST(IndicatorsFirstHalfTest, CrAveragesOnTheirFirstBars) {
    const Bars bars = randomWalk(60);
    const IndicatorFrame f = run(bars, kCR);
    Series cr;
    for (int j = 0; j < 60; ++j) cr.push_back(sixDecimals(f.m_ZbData[j].zb_1));
    Series a10 = cr;
    CalcZb::SMA(a10, 60, 10);
    Series a20 = a10;
    CalcZb::SMA(a20, 60, 20);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(f.m_ZbData[j].zb_2, a10[j]) << j;
    for (int j = 5; j < 60; ++j) EXPECT_EQ(f.m_ZbData[j].zb_2, a10[j - 5]) << j;
    for (int j = 0; j < 9; ++j) EXPECT_EQ(f.m_ZbData[j].zb_3, a20[j]) << j;
    for (int j = 9; j < 60; ++j) EXPECT_EQ(f.m_ZbData[j].zb_3, a20[j - 9]) << j;
    // The averages stay in the range of CR itself, so they do not widen the scale.
    for (int j = 0; j < 10; ++j) EXPECT_LT(f.m_ZbData[j].zb_2, 1000) << j;
}

TEST(IndicatorsFirstHalfTest, DmiWithFourteenBarsSmoothsOnlyItsAverages) {
    const Bars bars = randomWalk(14);
    const IndicatorFrame f = run(bars, kDMI);
    // Unsmoothed: PDI of a bar is its own up move over its own true range.
    for (int j = 1; j < 14; ++j) {
        const float high = bars[j].highp, low = bars[j].lowp, lastClose = bars[j - 1].closep;
        const float tr = std::max({std::fabs(high - lastClose), std::fabs(lastClose - low), high - low});
        const float hd = sixDecimals(high - bars[j - 1].highp), ld = sixDecimals(bars[j - 1].lowp - low);
        const float dmp = hd > ld && hd > 0 ? hd : 0;
        EXPECT_EQ(f.m_ZbData[j].zb_1, dmp * 100 / sixDecimals(tr)) << j;
    }
    // ADX is smoothed (running means over six bars), ADXR smoothed again.
    EXPECT_NE(f.m_ZbData[10].zb_3, f.m_ZbData[10].zb_4);
}

// Before their smoothing starts each bar keeps only one of its moves, so the spread is 100,
// or 0 for an inside bar that moves neither way. ADX averages the spreads from six bars on
// (with six bars exactly too), and only past six does ADXR average ADX again.
TEST(IndicatorsFirstHalfTest, DmiAveragesItsSpreadFromSixBarsOn) {
    const Bars all = {bar(10, 11, 9.5f),    bar(10.5f, 11.5f, 10), bar(10.8f, 11.2f, 10.2f), bar(11, 12, 10.5f),
                      bar(10, 11.5f, 9.8f), bar(10.2f, 10.9f, 10), bar(10.5f, 11, 10.1f)};
    const float spreads[] = {100, 100, 0, 100, 100, 0, 100};
    for (int n : {5, 6, 7}) {
        const IndicatorFrame f = run(Bars(all.begin(), all.begin() + n), kDMI);
        float sum = 0;
        float adxSum = 0;
        for (int j = 0; j < std::min(n, 6); ++j) {
            sum += spreads[j];
            const float adx = n < 6 ? spreads[j] : sum / static_cast<float>(j + 1);
            adxSum += adx;
            EXPECT_EQ(f.m_ZbData[j].zb_3, adx) << n << " bars, bar " << j;
            EXPECT_EQ(f.m_ZbData[j].zb_4, n <= 6 ? adx : adxSum / static_cast<float>(j + 1)) << n << " bars, bar " << j;
        }
    }
}

TEST(IndicatorsFirstHalfTest, DmiOnRisingHighsAndLows) {
    Bars bars = randomWalk(30);
    bars[20] = bar(bars[19].closep + 1, bars[19].highp + 1, bars[19].lowp + 0.5f);
    IndicatorFrame f;
    f.calZB(bars, 21, kDMI, windowOf(0, 21));  // bar 20 is the last, so DMP = HD, DMM = 0 enter last
    EXPECT_GT(f.m_ZbData[20].zb_1, f.m_ZbData[19].zb_1);
    // Bar 0 compares with its own close.
    const IndicatorFrame one = run(Bars{bar(10, 11, 9.5f)}, kDMI);
    EXPECT_EQ(one.m_ZbData[0].zb_1, 100 * 1.0f / 1.5f);
}

TEST(IndicatorsFirstHalfTest, BrarWhenEveryBarOpensAtItsLow) {
    Bars bars = randomWalk(40);
    for (auto& b : bars) b.openp = b.lowp;
    const IndicatorFrame f = run(bars, kBRAR);
    for (int j = 0; j < 40; ++j) EXPECT_EQ(f.m_ZbData[j].zb_2, 0) << j;  // no lower range at all
    bars[39].openp = bars[39].highp - 0.01f;
    const IndicatorFrame one = run(bars, kBRAR);
    EXPECT_GT(one.m_ZbData[39].zb_2, 0);
}

}  // namespace
}  // namespace etrade
