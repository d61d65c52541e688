/*
 * These tests pin down what the quote records guarantee when they are created, copied and stored
 * in bulk. Compile-time checks cover the types that vectors move as raw memory. Run-time cases
 * then check that fresh records are blank, that a deep copy equals its source yet shares no state
 * with it, and that a large bar vector copies by value. TradeSite is the exception to plain
 * copying, because its deepcopy puts the search marks back to their fresh values.
 */
#include "records/Analyse_Unit.h"
#include "records/F10Title_Unit.h"
#include "records/GBBQInfo.h"
#include "records/GridCellInfo.h"
#include "records/GridInfo.h"
#include "records/InfoUnit.h"
#include "records/MineInfo.h"
#include "records/Minute_Unit.h"
#include "records/ProcessInfo.h"
#include "records/StockInfo.h"
#include "records/TickInfo.h"
#include "records/TradeSite.h"
#include "records/zb_Unit.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

using namespace etrade;

// Bars, minutes, ticks and indicator rows are plain values that vectors keep contiguously
// and copy with memcpy.
static_assert(std::is_trivially_copyable_v<Minute_Unit>);
static_assert(std::is_trivially_copyable_v<Analyse_Unit>);
static_assert(std::is_trivially_copyable_v<zb_Unit>);
static_assert(std::is_trivially_copyable_v<TickInfo>);
static_assert(std::is_trivially_copyable_v<GBBQInfo>);
// The struct must be exactly 34 floats with no padding, 136 bytes where a float takes 4. Adding,
// dropping or widening a field stops the build here.
static_assert(sizeof(zb_Unit) == 34 * sizeof(float));

TEST(QuoteRecords, FreshRecordsAreEmpty) {
    EXPECT_EQ(Minute_Unit{}, (Minute_Unit{0, 0, 0, 0, 0}));
    const Analyse_Unit bar;
    EXPECT_EQ(bar.date, 0);
    EXPECT_EQ(bar.volumn, 0);
    EXPECT_EQ(bar.maSxn, 0.0f);
    EXPECT_EQ(zb_Unit{}.zb_6, 0.0f);
    EXPECT_EQ(zb_Unit{}.vol_Five, 0.0f);
    EXPECT_TRUE(F10Title_Unit{}.sTitle.empty());
    EXPECT_EQ(F10Title_Unit{}.nLength, 0);
    const StockInfo stock;
    EXPECT_EQ(stock.setcode, 0);
    EXPECT_TRUE(stock.gpcode.empty() && stock.gpname.empty() && stock.gpspell.empty());
    const GridCellInfo cell;
    EXPECT_EQ(cell.cellSortID, 0);
    EXPECT_FALSE(cell.cellShowFlag);
    EXPECT_FALSE(cell.cellFixFlag);
    EXPECT_EQ(cell.cellMarktet, 0);
    EXPECT_EQ(ProcessInfo{}.typeID, 0);
    EXPECT_EQ(ProcessInfo{}.paraOne, 0);
    EXPECT_EQ(TickInfo{}, (TickInfo{0, 0, 0, 0, 0}));
    EXPECT_EQ(InfoUnit{}.unitID, 0);
    EXPECT_TRUE(MineInfo{}.theContent.empty());
    EXPECT_EQ(MineInfo{}.show_id, 0);
    EXPECT_EQ(GridInfo{}, (GridInfo{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GBBQInfo{}.theType, 0);
}

// The averages hold the missing mark rather than zero, and a deep copy must carry that mark
// through unchanged.
TEST(QuoteRecords, AnalyseDeepCopyKeepsMissingMarksAndIsIndependent) {
    Analyse_Unit bar{20240105,
                     0,
                     10.0f,
                     10.5f,
                     9.8f,
                     10.2f,
                     1.5e7f,
                     1500000,
                     kMissingAverage,
                     kMissingAverage,
                     kMissingAverage,
                     kMissingAverage,
                     1.2f,
                     0.12f};
    Analyse_Unit copy = bar.analyseDeepCopy();
    EXPECT_EQ(copy, bar);
    // Spelling the mark out as a literal pins its value too: if kMissingAverage changed, the
    // equality check above would still pass but this one would fail.
    EXPECT_EQ(copy.maFive, 0.00001f);
    EXPECT_EQ(copy.maSxn, 0.00001f);
    copy.closep = 11.0f;
    copy.maFive = 10.1f;
    EXPECT_EQ(bar.closep, 10.2f);
    EXPECT_EQ(bar.maFive, kMissingAverage);
}

TEST(QuoteRecords, DeepCopiesOfColumnsAndPagingAreIndependent) {
    GridCellInfo cell{14, "涨幅%", 80, -1, true, false, 2};
    GridCellInfo cellCopy = cell.deepcopy();
    EXPECT_EQ(cellCopy, cell);
    cellCopy.cellName += "x";
    EXPECT_EQ(cell.cellName, "涨幅%");

    GridInfo paging{6, 14, 1, 0, 25, 0};
    GridInfo pagingCopy = paging.deepcopy();
    EXPECT_EQ(pagingCopy, paging);
    pagingCopy.startxh = 25;
    EXPECT_EQ(paging.startxh, 0);
}

TEST(QuoteRecords, BarHistoriesOfThousandsAreContiguousValues) {
    std::vector<Analyse_Unit> bars(5000);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        bars[i].date = 20000101 + static_cast<std::int32_t>(i);
        bars[i].closep = static_cast<float>(i);
    }
    std::vector<Analyse_Unit> kept = bars;  // a detail panel keeping its own bars
    bars.back().closep = -1.0f;
    EXPECT_EQ(kept.back().closep, 4999.0f);
    EXPECT_EQ(&bars[1] - &bars[0], 1);
    // The dates are plain integers counted up without calendar rules: 20000101 + 1234 = 20001335,
    // which is no real day.
    EXPECT_EQ(kept[1234].date, 20001335);
}

TEST(TradeSite, DefaultsAndDeepcopyResetTheSearchMarks) {
    const TradeSite fresh;
    EXPECT_EQ(fresh.nport, 0);
    EXPECT_FALSE(fresh.bfindbest);
    EXPECT_EQ(fresh.ntime, -1.0);
    EXPECT_EQ(fresh.stime, -1.0);

    TradeSite measured;
    measured.nport = 7709;
    measured.weight = 3;
    measured.hosttype = 1;
    measured.tradever = true;
    measured.sname = "主站";
    measured.ip = "127.0.0.1";
    measured.yybids = "1,2";
    // All three marks are moved off their fresh values first, so the checks on the copy can tell a
    // reset from a plain copy.
    measured.bfindbest = true;
    measured.ntime = 0.25;
    measured.stime = 0.5;
    const TradeSite copy = measured.deepcopy();
    EXPECT_EQ(copy.nport, 7709);
    EXPECT_EQ(copy.weight, 3);
    EXPECT_EQ(copy.hosttype, 1);
    EXPECT_TRUE(copy.tradever);
    EXPECT_EQ(copy.sname, "主站");
    EXPECT_EQ(copy.ip, "127.0.0.1");
    EXPECT_EQ(copy.yybids, "1,2");
    EXPECT_FALSE(copy.bfindbest);
    EXPECT_EQ(copy.ntime, -1.0);
    EXPECT_EQ(copy.stime, -1.0);
}
