// VR, TRIX, EMV, WR, CCI, PSY, DPO, BOLL, ASI and SAR on the cases that show their rules.
#include "kline/SixDecimals.h"

#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace etrade {
namespace {

using namespace test;

TEST(IndicatorsSecondHalfTest, VrWeighsRisingAgainstFallingVolume) {
    const IndicatorFrame f = run(fromCloses({10, 11, 11, 10, 12}, 100), kVR);
    // Up 0, 100, 0, 0, 100; down 0, 0, 0, 100, 0; unchanged 100, 0, 100, 0, 0.
    EXPECT_EQ(f.m_ZbData[0].zb_1, 100);
    EXPECT_EQ(f.m_ZbData[4].zb_1, 150);
}

TEST(IndicatorsSecondHalfTest, VrOfAClimbWithoutUnchangedBarsIsDrawable) {
    const IndicatorFrame f = run(rising(40), kVR);
    for (int j = 27; j < 40; ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, 0) << j;  // nothing fell or stayed
    EXPECT_TRUE(std::isfinite(f.m_MaxZb));
}

TEST(IndicatorsSecondHalfTest, TrixOfConstantClosesIsZero) {
    const IndicatorFrame f = run(constant(50, 12.34f), kTRIX);
    for (int j = 0; j < 50; ++j) {
        EXPECT_EQ(f.m_ZbData[j].zb_1, 0) << j;
        EXPECT_EQ(f.m_ZbData[j].zb_2, 0) << j;
    }
}

TEST(IndicatorsSecondHalfTest, EmvStartsAtZeroAndSurvivesSuspendedDays) {
    Bars bars = randomWalk(60);
    const IndicatorFrame clean = run(bars, kEMV);
    EXPECT_EQ(clean.m_ZbData[0].zb_1, 0);  // no move on bar 0
    bars[30].volumn = 0;  // suspended: no volume, no range
    bars[30].highp = bars[30].lowp = bars[30].openp = bars[30].closep = bars[29].closep;
    const IndicatorFrame f = run(bars, kEMV);
    for (int j = 0; j < 60; ++j) {
        ASSERT_TRUE(std::isfinite(f.m_ZbData[j].zb_1)) << j;
        ASSERT_TRUE(std::isfinite(f.m_ZbData[j].zb_2)) << j;
    }
    for (int j = 0; j < 30; ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, clean.m_ZbData[j].zb_1) << j;
    EXPECT_NE(f.m_ZbData[40].zb_1, 0);
    const IndicatorFrame silent = run(zeroVolume(40), kEMV);
    for (int j = 0; j < 40; ++j) EXPECT_EQ(silent.m_ZbData[j].zb_1, 0) << j;
}

TEST(IndicatorsSecondHalfTest, WrAtTheHighAndAtTheLow) {
    Bars bars = randomWalk(30);
    bars[20].highp = 100;
    bars[20].closep = 100;
    EXPECT_EQ(run(bars, kWR).m_ZbData[20].zb_1, 0);
    bars[20].highp = bars[20].closep = bars[19].closep;
    bars[20].lowp = bars[20].closep = 0.01f;
    EXPECT_FLOAT_EQ(run(bars, kWR).m_ZbData[20].zb_1, 100);  // within single-precision rounding
}

TEST(IndicatorsSecondHalfTest, WrOnEarlyBarsUsesTheBarsOwnRange) {
    Bars bars = randomWalk(20);
    bars[3] = bar(11, 12, 10);
    const IndicatorFrame f = run(bars, kWR);
    EXPECT_EQ(f.m_ZbData[3].zb_1, 50);
    EXPECT_EQ(f.m_ZbData[3].zb_2, 50);
}

TEST(IndicatorsSecondHalfTest, WrOverBarsWithoutRangeIsZero) {
    const IndicatorFrame f = run(constant(30), kWR);
    for (int j = 0; j < 30; ++j) EXPECT_EQ(f.m_ZbData[j].zb_1, 0) << j;
}

TEST(IndicatorsSecondHalfTest, CciEarlyBarsUseTheTypicalPriceAsDeviation) {
    const Bars bars = randomWalk(30);
    const IndicatorFrame f = run(bars, kCCI);
    Series typ;
    for (const auto& b : bars) typ.push_back(sixDecimals((b.closep + b.lowp + b.highp) / 3));
    Series ma = typ;
    CalcZb::SMA(ma, 30, 14);
    EXPECT_EQ(f.m_ZbData[5].zb_1, static_cast<float>((typ[5] - ma[5]) / (typ[5] * 0.015)));
}

TEST(IndicatorsSecondHalfTest, CciAtItsAverageIsZeroAndAFlatWindowIsZero) {
    // The last 14 typical prices: six of 10, six of 12 and two of 11, the last one 11.
    std::vector<float> closes;
    closes.reserve(41);
    for (int i = 0; i < 39; ++i) closes.push_back(i % 2 == 0 ? 10.0f : 12.0f);
    closes.push_back(11);
    closes.push_back(11);
    const IndicatorFrame f = run(fromCloses(closes), kCCI);
    EXPECT_EQ(f.m_ZbData[40].zb_1, 0);
    const IndicatorFrame flat = run(constant(30), kCCI);
    for (int j = 13; j < 30; ++j) EXPECT_EQ(flat.m_ZbData[j].zb_1, 0) << j;
    EXPECT_TRUE(std::isfinite(flat.m_MaxZb));
}

TEST(IndicatorsSecondHalfTest, PsyCountsRisingBars) {
    const IndicatorFrame up = run(rising(30), kPSY);
    EXPECT_EQ(up.m_ZbData[0].zb_1, 0);  // bar 0 compares with itself
    EXPECT_EQ(up.m_ZbData[1].zb_1, sixDecimals(1.0f / 12 * 100));
    for (int j = 12; j < 30; ++j) EXPECT_EQ(up.m_ZbData[j].zb_1, 100) << j;
    const IndicatorFrame creep = run(rising(30, 10, 0.00005f), kPSY);
    for (int j = 0; j < 30; ++j) EXPECT_EQ(creep.m_ZbData[j].zb_1, 0) << j;
}

TEST(IndicatorsSecondHalfTest, DpoOfConstantClosesIsZero) {
    const IndicatorFrame f = run(constant(40, 12.5f), kDPO);
    for (int j = 0; j < 40; ++j) {
        EXPECT_EQ(f.m_ZbData[j].zb_1, 0) << j;
        EXPECT_EQ(f.m_ZbData[j].zb_2, 0) << j;
    }
}

TEST(IndicatorsSecondHalfTest, BollOnConstantClosesAndItsFirstBars) {
    Bars bars = constant(40, 10);
    for (auto& b : bars) {
        b.highp = 10.5f;
        b.lowp = 9.5f;
    }
    const IndicatorFrame f = run(bars, kBOLL, windowOf(0, 40, 10.5f, 9.5f));
    for (int j = 19; j < 40; ++j) {
        EXPECT_EQ(f.m_ZbData[j].zb_1, 10) << j;
        EXPECT_EQ(f.m_ZbData[j].zb_2, 10) << j;
        EXPECT_EQ(f.m_ZbData[j].zb_3, 10) << j;
    }
    // On screen the first 19 bars show their own range as bands.
    for (int j = 0; j <= 18; ++j) {
        EXPECT_EQ(f.m_ZbData[j].zb_2, 10.5f) << j;
        EXPECT_EQ(f.m_ZbData[j].zb_3, 9.5f) << j;
    }
    EXPECT_EQ(f.m_MaxZb, 10.5f);
    EXPECT_EQ(f.m_MinZb, 9.5f);
}

// The pane draws the window's bars and bands and is scaled to them alone: the price area's
// range, with its margins and averages, would squeeze them into a part of it.
TEST(IndicatorsSecondHalfTest, BollScaleIsTheWindowsBandsAndBarsWithoutASeed) {
    const Bars bars = randomWalk(80);
    const IndicatorFrame f = run(bars, kBOLL, windowOf(40, 20, 1000, -1000));
    float high = bars[40].highp;
    float low = bars[40].lowp;
    for (int j = 40; j < 60; ++j) {
        const zb_Unit& r = f.m_ZbData[j];
        high = std::max({high, bars[j].highp, r.zb_1, r.zb_2, r.zb_3});
        low = std::min({low, bars[j].lowp, r.zb_1, r.zb_2, r.zb_3});
    }
    EXPECT_EQ(f.m_MaxZb, high);
    EXPECT_EQ(f.m_MinZb, low);
    EXPECT_LT(f.m_MaxZb, 1000);
    EXPECT_GT(f.m_MinZb, 0);
    // A window without bars keeps the price area's range.
    const IndicatorFrame none = run(bars, kBOLL, windowOf(40, 0, 1000, -1000));
    EXPECT_EQ(none.m_MaxZb, 1000);
    EXPECT_EQ(none.m_MinZb, -1000);
    // A window past the records changes nothing.
    IndicatorFrame g;
    g.m_MaxZb = 5;
    g.calZB(bars, 80, kBOLL, windowOf(81, 20, 1, 0));
    EXPECT_EQ(g.m_MaxZb, 5);
}

TEST(IndicatorsSecondHalfTest, AsiStartsAtZeroAndSkipsBarsWithoutSwing) {
    Bars bars = randomWalk(30);
    const IndicatorFrame f = run(bars, kASI);
    EXPECT_EQ(f.m_ZbData[0].zb_1, 0);
    // A bar identical to a flat previous bar has R = 0: the sum does not move.
    bars[11] = bar(10, 10, 10);
    bars[12] = bar(10, 10, 10);
    const IndicatorFrame g = run(bars, kASI);
    EXPECT_EQ(g.m_ZbData[12].zb_1, g.m_ZbData[11].zb_1);
    const IndicatorFrame one = run(randomWalk(1), kASI);
    EXPECT_EQ(one.m_ZbData[0].zb_1, 0);
    EXPECT_EQ(one.m_ZbData[0].zb_2, 0);
}

// R is taken from the largest of the gaps AA (high to last close), BB (low to last close) and
// CC (high to last low); of equal ones AA goes first, then BB. Prices with exact binary
// fractions, so that the ties are exact.
TEST(IndicatorsSecondHalfTest, AsiTakesRFromTheLargestGap) {
    struct Case {
        const char* name;
        Analyse_Unit last;
        Analyse_Unit current;
        char rule;
    };
    const Case cases[] = {
        {"AA ties CC", bar(10, 10.5f, 10, 100, 10.25f), bar(10.75f, 11, 10.25f, 100, 10.5f), 'A'},
        {"BB largest", bar(10, 10.5f, 9, 100, 9.5f), bar(7.75f, 8, 7.5f, 100, 7.875f), 'B'},
        {"CC largest", bar(10, 10.5f, 9, 100, 9.5f), bar(11.5f, 12, 10.5f, 100, 11), 'C'},
        {"BB ties CC", bar(10, 10.5f, 9.75f, 100, 10.25f), bar(9.875f, 10.125f, 9.625f, 100, 10), 'B'},
    };
    for (const Case& c : cases) {
        const Analyse_Unit& p = c.last;
        const Analyse_Unit& b = c.current;
        const float aa = std::fabs(b.highp - p.closep);
        const float bb = std::fabs(b.lowp - p.closep);
        const float cc = std::fabs(b.highp - p.lowp);
        const float dd = std::fabs(p.closep - p.openp);
        const float r = c.rule == 'A' ? aa + bb / 2 + dd / 4 : c.rule == 'B' ? bb + aa / 2 + dd / 4 : cc + dd / 4;
        const float x = (b.closep - p.closep) + (b.closep - b.openp) / 2 + (p.closep - p.openp);
        const IndicatorFrame f = run(Bars{p, b}, kASI);
        EXPECT_EQ(f.m_ZbData[1].zb_1, sixDecimals(x * 50 / r * std::max(aa, bb) / 6)) << c.name;
    }
}

TEST(IndicatorsSecondHalfTest, SarNeedsFourBars) {
    IndicatorFrame f;
    f.m_MaxZb = 7;
    f.positionArray = {1, 1};
    f.calZB(randomWalk(3), 3, kSAR, windowOf(0, 3));
    EXPECT_TRUE(f.positionArray.empty());
    for (const auto& r : f.m_ZbData) EXPECT_EQ(r.zb_1, 0);
    EXPECT_EQ(f.m_MaxZb, 7);

    const Bars four = randomWalk(4);
    const IndicatorFrame g = run(four, kSAR);
    float high4 = four[0].highp;
    for (const auto& b : four) high4 = std::max(high4, b.highp);
    ASSERT_EQ(g.positionArray, (TrendList{0, 0, 0, 0}));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g.m_ZbData[j].zb_1, high4);
}

TEST(IndicatorsSecondHalfTest, SarAccelerationGrowsToItsCapOnALongRise) {
    const Bars bars = rising(40);
    const IndicatorFrame f = run(bars, kSAR);
    float last = 9.75f;  // the 4-bar low starts the stop
    for (int i = 4; i < 40; ++i) {
        const float sar = f.m_ZbData[i].zb_1;
        const float expectedFactor = std::min(0.02f * static_cast<float>(i - 2), 0.2f);
        EXPECT_NEAR((sar - last) / (bars[i].highp - last), expectedFactor, 1e-4) << i;
        EXPECT_LT(sar, bars[i].lowp);
        EXPECT_EQ(f.positionArray[i], 0);
        last = sixDecimals(sar);
    }
}

// The 4-bar low that starts the stop includes the low of an outside bar that also made the
// high, so the first stop sits under every bar.
TEST(IndicatorsSecondHalfTest, SarStartsBelowAnOutsideBar) {
    Bars bars = {bar(10, 10.2f, 9.8f), bar(10.1f, 10.3f, 9.9f), bar(10, 11, 9), bar(10.5f, 10.8f, 10.2f),
                 bar(10.6f, 10.9f, 10.4f)};
    const IndicatorFrame f = run(bars, kSAR);
    // Rising from the low 9: EP moves to 10.9 with AF 0.04.
    EXPECT_FLOAT_EQ(f.m_ZbData[4].zb_1, 9 + 0.04f * (10.9f - 9));
    EXPECT_EQ(f.positionArray[4], 0);
}

TEST(IndicatorsSecondHalfTest, SarTurnsWhenThePriceCrossesIt) {
    Bars bars = rising(20);
    for (int i = 20; i < 40; ++i) {
        const float c = 29 - static_cast<float>(i - 20);
        bars.push_back(bar(c, c + 0.5f, c - 0.25f));
    }
    const IndicatorFrame f = run(bars, kSAR);
    ASSERT_EQ(f.positionArray.size(), 40u);
    EXPECT_EQ(f.positionArray[19], 0);
    EXPECT_EQ(f.positionArray[39], 1);
    EXPECT_GT(f.m_ZbData[39].zb_1, bars[39].highp);
}

TEST(IndicatorsSecondHalfTest, SarScaleIsNeverNarrowerThanThePrices) {
    const Bars bars = randomWalk(100);
    const IndicatorFrame wide = run(bars, kSAR, windowOf(50, 30, 1000, -1000));
    EXPECT_EQ(wide.m_MaxZb, 1000);
    EXPECT_EQ(wide.m_MinZb, -1000);
    const IndicatorFrame narrow = run(bars, kSAR, windowOf(50, 30, 1, 0.5f));
    float top = narrow.m_ZbData[49].zb_1;
    for (int i = 50; i < 80; ++i) top = std::max(top, narrow.m_ZbData[i].zb_1);
    EXPECT_EQ(narrow.m_MaxZb, top);
    EXPECT_EQ(narrow.m_MinZb, 0.5f);
}

}  // namespace
}  // namespace etrade
