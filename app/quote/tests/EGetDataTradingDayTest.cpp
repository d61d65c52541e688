/*
 * Checks the quote hub's calculations on plain values: mapping clock times to minutes of the
 * trading day and back, sorting codes into kinds, working out price limits and tidying texts. The
 * two minute mappings run on a hub object and depend on the session list given to setTimeArray,
 * whose entries are minutes since midnight. The other helpers are static and need no hub. Most
 * tests are tables of input and wanted result, with rows placed at the borders where a rule
 * changes.
 */
#include "HubFixture.h"

#include <cmath>
#include <limits>

using namespace hubtest;

// The index counts from 1 at 9:30 (minute 570), so 9:31 gives 571 - 570 + 1 = 2. The afternoon
// goes on from 121 at 13:00, which makes 13:30 index 151. Times before the open give 1, the lunch
// break stays at 120, and 15:00 or later stays at 240.
TEST_F(HubTest, MinuteIndexOfTheTradingDay) {
    struct Case {
        int h, m, want;
    };
    for (Case c : {Case{9, 0, 1},
                   {9, 30, 1},
                   {9, 31, 2},
                   {10, 0, 31},
                   {11, 29, 120},
                   {11, 30, 120},
                   {12, 0, 120},
                   {12, 59, 120},
                   {13, 0, 121},
                   {13, 30, 151},
                   {14, 59, 240},
                   {15, 0, 240},
                   {16, 0, 240}})
        EXPECT_EQ(hub->getQorMinute(c.h, c.m), c.want) << c.h << ":" << c.m;
}

// With only the 570 to 690 session listed, times inside it still count, but 11:30 and later give 0
// instead of the clamped 120 or 240. An empty list gives 0 from both mappings.
TEST_F(HubTest, MinuteIndexWithAShortList) {
    hub->setTimeArray({"570", "690"});
    EXPECT_EQ(hub->getQorMinute(9, 31), 2);
    EXPECT_EQ(hub->getQorMinute(11, 30), 0);
    EXPECT_EQ(hub->getQorMinute(14, 0), 0);
    hub->setTimeArray({});
    EXPECT_EQ(hub->getQorMinute(9, 0), 0);
    EXPECT_EQ(hub->getMinuteFromFZ(0, 5), 0);
}

// Here a is the zero-based bar and b its length in minutes, so the bar ends (a + 1) * b trading
// minutes after the open. Bar 24 of 5 minutes ends after 125: 120 fill the morning and 5 lead to
// 780 + 5 = 785. Exactly 120 gives 780, the afternoon start, not 690. Bars past the day stop at
// 900.
TEST_F(HubTest, BarEndMinute) {
    struct Case {
        int a, b, want;
    };
    for (Case c : {Case{0, 1, 571},
                   {119, 1, 780},
                   {239, 1, 900},
                   {0, 60, 630},
                   {1, 60, 780},
                   {23, 5, 780},
                   {24, 5, 785},
                   {47, 5, 900},
                   {3, 30, 780},
                   {500, 5, 900}})
        EXPECT_EQ(hub->getMinuteFromFZ(c.a, c.b), c.want) << c.a << "x" << c.b;
}

// The same code can differ by market: 000001 is kind 0 in market 0 and 18 in market 1. Unmatched
// codes fall back to 9 in market 0, even when empty, and to 18 in market 1. The pair 000030 and
// 000031 shows that three leading digits are not enough to decide.
TEST(StockKind, TableOfCodes) {
    struct Case {
        std::int16_t market;
        const char* code;
        std::int16_t kind;
    };
    for (Case c : {Case{0, "000001", 0}, {0, "030001", 1},  {0, "080001", 1},  {0, "010001", 9},  {0, "100001", 2},
                   {0, "110001", 3},     {0, "120001", 4},  {0, "130001", 5},  {0, "140001", 9},  {0, "160105", 19},
                   {0, "170001", 6},     {0, "190001", 9},  {0, "200001", 7},  {0, "300001", 8},  {0, "399001", 9},
                   {0, "400001", 20},    {0, "", 9},        {1, "000001", 18}, {1, "000031", 12}, {1, "000030", 18},
                   {1, "120001", 13},    {1, "110001", 14}, {1, "204001", 15}, {1, "580001", 11}, {1, "510001", 16},
                   {1, "600000", 10},    {1, "688001", 10}, {1, "704001", 12}, {1, "744001", 12}, {1, "733001", 12},
                   {1, "751001", 12},    {1, "771001", 12}, {1, "701001", 18}, {1, "900901", 17}, {1, "999999", 18},
                   {1, "300001", 18},    {1, "880001", 18}, {2, "600000", 0}})
        EXPECT_EQ(EGetData::GetStockType(c.market, c.code), c.kind) << c.market << " " << c.code;
}

// The limit is 10 percent, or 5 percent for names with ST and for code 400001, rounded to xs
// decimals: 3.33 * 1.1 = 3.663 becomes 3.66, and 3.33 * 0.9 = 2.997 becomes 3.00. A name starting
// with N and the two bond rows have no limit and give 0.
TEST(PriceLimit, LimitUpAndDown) {
    struct Case {
        const char* name;
        const char* code;
        std::int16_t market;
        float close;
        int xs;
        float up, down;
    };
    for (Case c :
         {Case{"平安银行", "000001", 0, 10.00f, 2, 11.00f, 9.00f},
          Case{"*ST公司", "000001", 0, 10.00f, 2, 10.50f, 9.50f},
          Case{"SST公司", "600000", 1, 10.00f, 2, 10.50f, 9.50f}, Case{"浦发银行", "600000", 1, 3.33f, 2, 3.66f, 3.00f},
          Case{"ST浦发", "600000", 1, 3.33f, 2, 3.50f, 3.16f}, Case{"浦发银行", "600000", 1, 7.77f, 2, 8.55f, 6.99f},
          Case{"三板", "400001", 0, 10.00f, 2, 10.50f, 9.50f}, Case{"基金", "510001", 1, 1.000f, 3, 1.100f, 0.900f},
          Case{"N新股", "600000", 1, 10.00f, 2, 0, 0}, Case{"债券", "580001", 1, 10.00f, 2, 0, 0},
          Case{"债券", "100001", 0, 10.00f, 2, 0, 0}}) {
        EXPECT_FLOAT_EQ(EGetData::GetTPPrice(c.name, c.code, c.market, c.close, true, c.xs), c.up) << c.name;
        EXPECT_FLOAT_EQ(EGetData::GetTPPrice(c.name, c.code, c.market, c.close, false, c.xs), c.down) << c.name;
    }
}

// Infinity and NaN cannot be rounded to a price, so the result is exactly 0, the same value as for
// no limit.
TEST(PriceLimit, UnreachableCloseGivesZeroNotACrash) {
    EXPECT_EQ(EGetData::GetTPPrice("a", "600000", 1, std::numeric_limits<float>::infinity(), true, 2), 0.0f);
    EXPECT_EQ(EGetData::GetTPPrice("a", "600000", 1, std::numeric_limits<float>::quiet_NaN(), false, 2), 0.0f);
}

TEST(QuoteHelpers, CurrencyUnitAndCutAtNul) {
    EXPECT_EQ(EGetData::GetBzDesc("人民币"), "元");
    EXPECT_EQ(EGetData::GetBzDesc("美元"), "美元");
    EXPECT_EQ(EGetData::GetBzDesc("港币"), "港元");
    EXPECT_EQ(EGetData::GetBzDesc("欧元"), "欧元");
    // The explicit length keeps the NUL and the bytes behind it in the string; built from the
    // literal alone, it would already end at abc.
    EXPECT_EQ(EGetData::trim(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(EGetData::trim(""), "");
    EXPECT_EQ(EGetData::trim("http://a/b"), "http://a/b");
    // Non-ASCII text stays readable.
    EXPECT_EQ(EGetData::trim(std::string("公告\0x", 8)), "公告");
}
