/*
 * Checks the quote snapshot, the figures derived from it, the number parser and the finance
 * record's defaults. A snapshot owns its book lists, so copies can be changed or emptied
 * independently. The fill functions write their results into the snapshot they are given, so
 * prices, volume and book must be set before the call. Unusable input, such as a close of 0 or
 * NAN, has to end as 0 and not as an infinite or undefined figure.
 */
#include "records/FinanceData.h"
#include "records/SinHqDerived.h"
#include "records/SinHqInfo.h"
#include "records/TextNumber.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace etrade;

TEST(SinHqInfo, FreshSnapshotAndItsCopy) {
    const SinHqInfo fresh;
    // A new snapshot starts at -1 because 0 is a code that filled snapshots use.
    EXPECT_EQ(fresh.setcode, -1);
    EXPECT_TRUE(fresh.buyP.empty() && fresh.buyV.empty() && fresh.sellP.empty() && fresh.sellV.empty());
    EXPECT_FALSE(fresh.zsflag);
    EXPECT_EQ(fresh.nowP, 0.0f);
    EXPECT_EQ(fresh.dspectype, 0u);
    EXPECT_TRUE(fresh.gpcode.empty() && fresh.gpname.empty());
    const SinHqInfo copy = fresh.deepCopy();
    EXPECT_EQ(copy.setcode, -1);
    EXPECT_TRUE(copy.buyP.empty());
    EXPECT_EQ(copy, fresh);
}

TEST(SinHqInfo, DeepCopyHasBookListsOfItsOwn) {
    SinHqInfo info;
    info.setcode = 1;
    info.gpcode = "600000";
    info.gpname = "浦发银行";
    info.buyP = {"10.00", "9.99", "9.98", "9.97", "9.96"};
    info.sellP = {"10.01", "10.02", "10.03"};
    info.zqflag = 0x4000;
    info.fphvol = 1200;
    SinHqInfo copy = info.deepCopy();
    EXPECT_EQ(copy, info);
    EXPECT_EQ(copy.sellP, (std::vector<std::string>{"10.01", "10.02", "10.03"}));
    // The copy is changed after the comparison; a list shared with the original would shrink there
    // too.
    copy.buyP.clear();
    copy.gpname = "x";
    EXPECT_EQ(info.buyP.size(), 5u);
    EXPECT_EQ(info.gpname, "浦发银行");
}

// Each figure gets a nonzero value in the source first, so a zero in the result means it was not
// carried over. The change percentage zaf and liangbi are carried, although zad and zef beside
// them are not.
TEST(SinHqInfo, InitWithInfoLeavesTheTwelveFiguresAtZero) {
    SinHqInfo src;
    src.setcode = 0;
    src.nowP = 10.5f;
    src.zaf = 2.5f;
    src.zad = 0.25f;
    src.zef = 3.0f;
    src.exchange = 1.5f;
    src.J_zgb = 1000;
    src.ActiveCapital = 800;
    src.J_jly = 1;
    src.J_jzc = 2;
    src.J_HalfYearFlag = 3;
    src.J_addr = 4;
    src.J_hy = 5;
    src.J_zsz = 6;
    src.J_syl = 7;
    src.liangbi = 1.1f;
    src.buyP = {"10.50"};
    src.sellV = {"300"};
    src.gpcode = "000001";

    const SinHqInfo made = SinHqInfo::initWithInfo(src);
    EXPECT_EQ(made.nowP, 10.5f);
    EXPECT_EQ(made.zaf, 2.5f);
    EXPECT_EQ(made.liangbi, 1.1f);
    EXPECT_EQ(made.buyP, src.buyP);
    EXPECT_EQ(made.sellV, src.sellV);
    EXPECT_EQ(made.gpcode, "000001");
    EXPECT_EQ(made.setcode, 0);
    // These nine values and the three checks after the loop make up the twelve.
    for (float v : {made.zad, made.zef, made.exchange, made.J_zgb, made.ActiveCapital, made.J_jly, made.J_jzc,
                    made.J_zsz, made.J_syl})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(made.J_HalfYearFlag, 0);
    EXPECT_EQ(made.J_addr, 0);
    EXPECT_EQ(made.J_hy, 0);
}

TEST(SinHqInfo, ReleaseAllStringEmptiesOnlyThisSnapshotsBook) {
    SinHqInfo info;
    info.buyP = {"1"};
    info.buyV = {"2"};
    info.sellP = {"3"};
    info.sellV = {"4"};
    const SinHqInfo kept = info;
    info.releaseAllString();
    EXPECT_TRUE(info.buyP.empty() && info.buyV.empty() && info.sellP.empty() && info.sellV.empty());
    EXPECT_EQ(kept.sellV.size(), 1u);
}

// The rate is a plain fraction, not a percentage: 50000 / 100000 gives 0.5. Setting zsflag must
// overwrite that 0.5 with 0 although volume and capital are unchanged.
TEST(SinHqDerived, TurnoverRate) {
    SinHqInfo info;
    info.volume = 50000;
    info.ActiveCapital = 100000;
    fillSinHqExchange(info);
    EXPECT_FLOAT_EQ(info.exchange, 0.5f);

    info.zsflag = true;
    fillSinHqExchange(info);
    EXPECT_EQ(info.exchange, 0.0f);

    info.zsflag = false;
    info.ActiveCapital = 0;
    fillSinHqExchange(info);
    EXPECT_EQ(info.exchange, 0.0f);
    // NAN compares false with everything, so a test for capital equal to or below 0 would let it
    // through.
    info.ActiveCapital = NAN;
    fillSinHqExchange(info);
    EXPECT_EQ(info.exchange, 0.0f);
}

// Each rule picks a reference price. zad is that price minus the close, zaf is zad as a percentage
// of the close, and zef is the high minus the low as a percentage of the close. Without a usable
// reference price or close the figures are 0.
TEST(SinHqDerived, ChangeValuesByRule) {
    struct Case {
        const char* what;
        SinHqRefRule rule;
        float closeP, nowP, maxP, minP;
        std::vector<std::string> buyP, sellP;
        float zad, zaf, zef;
    };
    using R = SinHqRefRule;
    // In the first row 10.5 - 10 = 0.5, which is 5 percent of 10, and (10.8 - 9.9) / 10 gives 9
    // percent. With no last price, LastOrMatchedBook accepts the book when bid and ask are equal:
    // 10.00 - 9.5 = 0.5, or 5.263 percent; 10.00 against 10.01 gives nothing. LastOrBid takes the
    // bid alone, so 9.00 - 10 = -1. LastOnly ignores the book.
    const Case cases[] = {
        {"last price", R::LastOrMatchedBook, 10.0f, 10.5f, 10.8f, 9.9f, {}, {}, 0.5f, 5.0f, 9.0f},
        {"before the first trade, matched book",
         R::LastOrMatchedBook,
         9.5f,
         0,
         0,
         0,
         {"10.00"},
         {"10.00"},
         0.5f,
         5.2631578f,
         0},
        {"before the first trade, open book", R::LastOrMatchedBook, 9.5f, 0, 0, 0, {"10.00"}, {"10.01"}, 0, 0, 0},
        {"no book at all", R::LastOrMatchedBook, 9.5f, 0, 0, 0, {}, {}, 0, 0, 0},
        {"last price at 0.01 is no price", R::LastOrMatchedBook, 9.5f, 0.01f, 0, 0, {}, {}, 0, 0, 0},
        {"close of 0", R::LastOrMatchedBook, 0, 10.0f, 11.0f, 9.0f, {}, {}, 0, 0, 0},
        {"combined: last price", R::LastOrBid, 10.0f, 11.0f, 11.0f, 10.0f, {"10.9"}, {}, 1.0f, 10.0f, 10.0f},
        {"combined: bid only", R::LastOrBid, 10.0f, 0, 0, 0, {"9.00"}, {}, -1.0f, -10.0f, 0},
        {"combined: nothing", R::LastOrBid, 10.0f, 0, 0, 0, {}, {}, 0, 0, 0},
        {"combined: close of 0", R::LastOrBid, 0, 5.0f, 5.0f, 5.0f, {}, {}, 0, 0, 0},
        {"masked: last price", R::LastOnly, 20.0f, 19.0f, 20.0f, 18.0f, {}, {}, -1.0f, -5.0f, 10.0f},
        {"masked: no trade, book ignored", R::LastOnly, 20.0f, 0, 0, 0, {"20.00"}, {"20.00"}, 0, 0, 0},
        {"masked: close of 0", R::LastOnly, 0, 19.0f, 20.0f, 18.0f, {}, {}, 0, 0, 0},
        {"negative close", R::LastOrMatchedBook, -1.0f, 10.0f, 11.0f, 9.0f, {}, {}, 0, 0, 0},
        {"garbage close", R::LastOrMatchedBook, NAN, 10.0f, 11.0f, 9.0f, {}, {}, 0, 0, 0},
        {"infinite close", R::LastOrBid, INFINITY, 10.0f, 11.0f, 9.0f, {}, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SinHqInfo info;
        info.closeP = c.closeP;
        info.nowP = c.nowP;
        info.maxP = c.maxP;
        info.minP = c.minP;
        info.buyP = c.buyP;
        info.sellP = c.sellP;
        info.zad = info.zaf = info.zef = 99.0f;  // stale values from elsewhere are replaced
        fillSinHqDerived(info, c.rule);
        EXPECT_TRUE(std::isfinite(info.zad) && std::isfinite(info.zaf) && std::isfinite(info.zef));
        EXPECT_NEAR(info.zad, c.zad, 1e-5);
        // The percentages are a ratio times 100, so their float rounding error is larger and the
        // tolerance is wider than for zad.
        EXPECT_NEAR(info.zaf, c.zaf, 1e-4);
        EXPECT_NEAR(info.zef, c.zef, 1e-4);
    }
}

// Leading blanks, one sign and an exponent are accepted, and reading stops at the first character
// that does not fit, so "-2.25x" gives -2.25. Text without a number at its start, such as "--1",
// gives 0 and no error.
TEST(TextNumber, LeadingNumberOfAText) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"10.00", 10.0}, Case{" 9.5", 9.5}, Case{"+3", 3.0}, Case{"-2.25x", -2.25}, Case{"", 0.0},
                          Case{"abc", 0.0}, Case{"1e3", 1000.0}, Case{".5", 0.5}, Case{"--1", 0.0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(textDoubleValue(c.text), c.value);
        EXPECT_FLOAT_EQ(textFloatValue(c.text), static_cast<float>(c.value));
    }
}

TEST(FinanceData, FreshRecordIsZero) {
    const FinanceData data;
    EXPECT_EQ(data.J_gxrq, 0);
    EXPECT_EQ(data.J_HalfYearFlag, 0.0f);
    EXPECT_EQ(data.dkflag, 0);
    EXPECT_EQ(data, FinanceData{});
}
