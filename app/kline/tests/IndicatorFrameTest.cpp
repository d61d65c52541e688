/*
 * Checks how IndicatorFrame fills its records and the value range for the bars on screen, and how
 * the window scans find that range. calZB computes an indicator's lines into m_ZbData and sets
 * m_MaxZb and m_MinZb; calZBWindow moves the window and may reuse the lines when holdsLines says
 * they fit. A frame keeps records and range between calls, so many tests call it twice and look at
 * what stayed. The scan tests skip the indicators and use records whose values are their own
 * indices.
 */
#include "kline/IndicatorFrame.h"
#include "kline/WindowScan.h"

#include "BarFixtures.h"
#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace etrade {
namespace {

using test::Bars;

ZbWindow window(int left, int draw) {
    ZbWindow w;
    w.m_LeftNum = left;
    w.m_DrawNum = draw;
    return w;
}

// The position in this list is the index calZB takes, and tests below pass plain numbers such as 4
// and 5. The loop runs to kIndicatorCount, so names needs an entry for each indicator.
TEST(IndicatorFrameTest, ListsTheIndicatorsInIndexOrder) {
    const char* names[] = {"MACD(平滑异同平均)",   "KDJ(经典版KDJ)",    "RSI(相对强弱指标)", "BIAS(乖离率)",
                           "DMA(趋向指标)",        "OBV(累积能量线)",   "ROC(变动率指标)",   "MTM(动量线)",
                           "CR(带状能量线)",       "DMI(趋向指标)",     "BRAR(情绪指标)",    "VR(成交量变动率)",
                           "TRIX(三重指数平均线)", "EMV(简易波动指标)", "WR(威廉指标)",      "CCI(商品路径指标)",
                           "PSY(心理线)",          "DPO(区间震荡线)",   "BOLL(布林线)",      "ASI(振动升降指标)",
                           "SAR(抛物线指标)"};
    for (int i = 0; i < kIndicatorCount; ++i) EXPECT_EQ(std::string(indicatorList()[i].listEntry), names[i]);
}

TEST(IndicatorFrameTest, RecordsCoverReadNumAndBarsBeyondTheHeldOnesKeepZeros) {
    const Bars bars = test::randomWalk(120);
    IndicatorFrame frame;
    frame.calZB(bars, 280, 4, window(0, 50));
    ASSERT_EQ(frame.m_ZbData.size(), 280u);
    EXPECT_NE(frame.m_ZbData[119].zb_1, 0);
    for (int i = 120; i < 280; ++i) EXPECT_EQ(frame.m_ZbData[i], zb_Unit{}) << i;
}

// A shorter read leaves the records from 200 on as the longer one made them, so the list's size
// does not tell how many bars were last computed.
TEST(IndicatorFrameTest, RecordListIsNeverShrunk) {
    const Bars bars = test::randomWalk(300);
    IndicatorFrame frame;
    frame.calZB(bars, 300, 5, window(250, 50));
    const zb_Unit old = frame.m_ZbData[250];
    frame.calZB(bars, 200, 5, window(150, 50));
    ASSERT_EQ(frame.m_ZbData.size(), 300u);
    EXPECT_EQ(frame.m_ZbData[250], old);
}

TEST(IndicatorFrameTest, NoRecordsWithoutBarsToRead) {
    IndicatorFrame frame;
    frame.calZB({}, 0, 0, window(0, 0));
    EXPECT_TRUE(frame.m_ZbData.empty());
    // A planted value, to show that a read count below zero leaves the range alone as well as the
    // records.
    frame.m_MaxZb = 3;
    frame.calZB({}, -5, 2, window(0, 0));
    EXPECT_TRUE(frame.m_ZbData.empty());
    EXPECT_EQ(frame.m_MaxZb, 3);
}

TEST(IndicatorFrameTest, IndexOutsideTheListChangesNothing) {
    const Bars bars = test::randomWalk(60);
    IndicatorFrame frame;
    frame.calZB(bars, 60, 4, window(10, 50));
    const auto records = frame.m_ZbData;
    const float maxZb = frame.m_MaxZb, minZb = frame.m_MinZb;
    // 21 is the first index past the list. The bars and window differ from those of the first
    // call, so a computation by mistake would show.
    for (int index : {21, -1, 1000}) {
        frame.calZB(test::rising(60), 60, index, window(0, 10));
        EXPECT_EQ(frame.m_ZbData, records);
        EXPECT_EQ(frame.m_MaxZb, maxZb);
        EXPECT_EQ(frame.m_MinZb, minZb);
    }
}

// Indicators write their own fields of shared records, and a new computation does not clear the
// others.
TEST(IndicatorFrameTest, SwitchingIndicatorsLeavesTheOtherFieldsInPlace) {
    const Bars bars = test::randomWalk(80);
    IndicatorFrame frame;
    frame.calZB(bars, 80, 1, window(30, 50));
    const float k = frame.m_ZbData[40].kdj_K;
    frame.calZB(bars, 80, 0, window(30, 50));
    EXPECT_EQ(frame.m_ZbData[40].kdj_K, k);
}

TEST(IndicatorFrameTest, ReadNumBelowTheBarCountBoundsTheBarsComputed) {
    const Bars bars = test::randomWalk(100);
    IndicatorFrame frame;
    // Makes record 60 exist beforehand; a read of 60 bars need not create it, and the last check
    // reads it.
    frame.m_ZbData.assign(100, zb_Unit{});
    frame.calZB(bars, 60, 0, window(0, 50));
    EXPECT_NE(frame.m_ZbData[59].macd_Short, 0);
    EXPECT_EQ(frame.m_ZbData[60].macd_Short, 0);
}

// A context over hand-made records, so that the scan's reach shows in the range.
struct ScanFixture {
    std::vector<Analyse_Unit> bars;
    std::vector<zb_Unit> records;
    CalcZb calc;
    // Starting values outside those of the records, so a range that still holds them was not
    // written.
    float maxZb = -1000, minZb = 1000;
    TrendList positions;

    ScanFixture(int barCount, int recordCount) : bars(barCount), records(recordCount) {
        // Each value is its record's index, so the minimum and maximum name the first and last
        // record scanned.
        for (int i = 0; i < recordCount; ++i) records[i].zb_1 = records[i].kdj_K = static_cast<float>(i);
    }
    // Scans write the range through the context into this fixture, which must outlive it.
    IndicatorContext context(int left, int draw) {
        return IndicatorContext{
            bars, static_cast<int>(bars.size()), records, calc, window(left, draw), maxZb, minZb, positions};
    }
};

// The range starts from record left - 1, or 0 at the left edge, then takes in the records from
// left up to left + draw, cut at the list's end.
TEST(IndicatorFrameTest, WindowScanSeedsJustLeftOfTheWindow) {
    struct Case {
        int left, draw;
        float min, max;
    } cases[] = {
        {0, 50, 0, 49},  // seed 0, records 0 .. 49
        {1, 10, 0, 10},  // seed 0
        {5, 10, 4, 14},  // seed 4: the value just left of the window widens the range
        {90, 50, 89, 99},  // records past the list are skipped
        {5, 0, 4, 4},  // nothing on screen: the seed alone
    };
    for (const auto& c : cases) {
        ScanFixture f(100, 100);
        auto ctx = f.context(c.left, c.draw);
        EXPECT_TRUE(scanWindow(ctx, {&zb_Unit::zb_1}));
        EXPECT_EQ(f.minZb, c.min) << c.left << "/" << c.draw;
        EXPECT_EQ(f.maxZb, c.max) << c.left << "/" << c.draw;
    }
}

TEST(IndicatorFrameTest, WindowScanKeepsTheRangeWhenTheRecordsFallShort) {
    ScanFixture empty(10, 0);
    auto ctx = empty.context(0, 10);
    EXPECT_FALSE(scanWindow(ctx, {&zb_Unit::zb_1}));
    // The seed for a window at 6 would be record 5, but the last one is 4, so the scan gives up
    // before touching the range.
    ScanFixture few(10, 5);
    auto fewCtx = few.context(6, 10);
    EXPECT_FALSE(scanWindow(fewCtx, {&zb_Unit::zb_1}));
    EXPECT_EQ(few.maxZb, -1000);
    EXPECT_EQ(few.minZb, 1000);
}

TEST(IndicatorFrameTest, WindowScanStopsAtTheBarLimit) {
    ScanFixture f(100, 100);
    auto ctx = f.context(0, 50);
    scanWindow(ctx, {&zb_Unit::zb_1}, 20);
    EXPECT_EQ(f.maxZb, 19);
}

// A window starting before 7 is moved to 7 and keeps its width, so {0, 50} ends at 7 + 50 - 1 =
// 56. The seed is record left - 1 but at least 7, and the records after it start at 8 or later.
TEST(IndicatorFrameTest, KdjScanStartsWhereItsWindowIsFull) {
    struct Case {
        int left, draw;
        float min, max;
    } cases[] = {
        {0, 50, 7, 56},  // seed 7, records 8 .. 56
        {0, 60, 7, 66},   {7, 10, 7, 16},  // from 8 while i < 7 + 10
        {9, 10, 8, 18},  // seed 8, records 9 .. 18
        {95, 50, 94, 99},  // ends at the end of the bars
    };
    for (const auto& c : cases) {
        // More records than bars, so the case at 95 shows that the bars end the scan: it stops at
        // 99, not 119.
        ScanFixture f(100, 120);
        auto ctx = f.context(c.left, c.draw);
        EXPECT_TRUE(scanKdjWindow(ctx, {&zb_Unit::kdj_K}));
        EXPECT_EQ(f.minZb, c.min) << c.left << "/" << c.draw;
        EXPECT_EQ(f.maxZb, c.max) << c.left << "/" << c.draw;
    }
    ScanFixture few(100, 7);
    auto ctx = few.context(0, 50);
    EXPECT_FALSE(scanKdjWindow(ctx, {&zb_Unit::kdj_K}));
}

TEST(IndicatorFrameTest, MacdRangeIsSymmetricAndRounded) {
    struct Case {
        float max, min, bound;
    } cases[] = {
        {0.2f, -0.3f, 0.5f},
        {1.1f, -2.4f, 3},
        {0.01f, -0.01f, 0.01f},
        {0.0004f, -0.0004f, 0.001f},
        {0.5f, 0, 1},
        {0.25f, 0, 0.5f},
        {0.1f, 0, 0.3f},
        {0.05f, 0, 0.1f},
        {0.025f, 0, 0.05f},
        {0.0025f, 0, 0.003f},
        {0.003f, 0, 0.003f},
        {0.001f, 0, 0.003f},
        {0.0009f, -0.0001f, 0.001f},
        {0, -7.5f, 8},
    };
    for (const auto& c : cases) {
        float maxZb = c.max, minZb = c.min;
        symmetricMacdRange(maxZb, minZb);
        EXPECT_EQ(maxZb, c.bound) << c.max << " " << c.min;
        EXPECT_EQ(minZb, -c.bound) << c.max << " " << c.min;
    }
}

// A step over the same bars finds the range of the new window from the lines computed
// before; it must be the range a full computation gives, for every indicator.
TEST(IndicatorFrameTest, AWindowStepGivesTheRangeOfAFullComputation) {
    const Bars bars = test::randomWalk(400);
    const int n = static_cast<int>(bars.size());
    const ZbWindow steps[] = {
        {300, 100, 14, 9},  // the newest bars
        {0, 60, 13, 10},  // the oldest, seeds absent
        {150, 1, 12, 11},  // one bar
        {380, 50, 15, 8},  // reaching past the bars
    };
    for (int index = 0; index < kIndicatorCount; ++index) {
        IndicatorFrame stepped;
        // One frame takes all the steps in turn, so each starts from what the step before left
        // behind, while the frame compared with it is new for each window.
        stepped.calZB(bars, n, index, ZbWindow{200, 80, 13, 10});
        for (const ZbWindow& w : steps) {
            stepped.calZBWindow(bars, n, index, w);
            IndicatorFrame full;
            full.calZB(bars, n, index, w);
            const std::string what = std::string(indicatorList()[index].listEntry) + " at " +
                std::to_string(w.m_LeftNum) + "+" + std::to_string(w.m_DrawNum);
            EXPECT_EQ(stepped.m_MaxZb, full.m_MaxZb) << what;
            EXPECT_EQ(stepped.m_MinZb, full.m_MinZb) << what;
            // What is drawn; off screen BOLL keeps the bands it gave its first bars when shown.
            for (int j = w.m_LeftNum; j < std::min(w.m_LeftNum + w.m_DrawNum, n); ++j)
                ASSERT_EQ(stepped.m_ZbData[j], full.m_ZbData[j]) << what << ", bar " << j;
        }
    }
}

// The frame first holds MACD lines over all 200 bars. For each case holdsLines must refuse them,
// the step must then give the range of a full computation, and afterwards the frame must hold
// lines that fit the new request.
TEST(IndicatorFrameTest, AWindowStepComputesWhenTheLinesHeldAreNotForIt) {
    const Bars bars = test::randomWalk(200);
    const Bars fewer(bars.begin(), bars.begin() + 150);
    const int n = static_cast<int>(bars.size());
    struct Case {
        const char* what;
        int index;  // asked for after MACD over all bars
        int readNum;
        const Bars* list;
        bool clearRecords;
    } cases[] = {
        {"another indicator", test::kKDJ, n, &bars, false},
        {"another bar count", test::kMACD, 180, &bars, false},
        {"another bar list", test::kMACD, 150, &fewer, false},
        {"records dropped", test::kMACD, n, &bars, true},
    };
    for (const Case& c : cases) {
        IndicatorFrame frame;
        frame.calZB(bars, n, test::kMACD, window(100, 50));
        // The records are open to callers, so holdsLines cannot rely on the index, count and list
        // alone; it must notice that they are gone.
        if (c.clearRecords) frame.m_ZbData.clear();
        EXPECT_FALSE(frame.holdsLines(*c.list, c.readNum, c.index)) << c.what;
        frame.calZBWindow(*c.list, c.readNum, c.index, window(20, 50));
        IndicatorFrame full;
        full.calZB(*c.list, c.readNum, c.index, window(20, 50));
        EXPECT_EQ(frame.m_MaxZb, full.m_MaxZb) << c.what;
        EXPECT_EQ(frame.m_MinZb, full.m_MinZb) << c.what;
        EXPECT_TRUE(frame.holdsLines(*c.list, c.readNum, c.index)) << c.what;
    }
}

}  // namespace
}  // namespace etrade
