/*
 * Checks CalcZb's series operations against small hand-worked tables and, over long seeded series,
 * against plain loops or separate calls. Static operations such as SMA and EMA change the first n
 * entries of a series in place; member operations such as SUM and HHV read an input and write an
 * output, bounded by the data count that calcFor sets. Expected series include the entries an
 * operation must leave alone, so a write too early or too far fails like a wrong value.
 * Comparisons are exact, which is why expected quotients go through sixDecimals.
 */
#include "kline/CalcZb.h"

#include "kline/SixDecimals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace etrade {
namespace {

// SumTable shows its size: 1 + M gives 7654322. A float holds whole numbers of that size exactly,
// so such sums can be compared with ==.
constexpr float M = kMissingValue;

CalcZb calcFor(int dataNum) {
    CalcZb calc;
    calc.setM_nDataNum(dataNum);
    return calc;
}

// The standard fixes what mt19937 yields but not how the distribution maps it to floats, so the
// values may differ between libraries. Tests on them therefore compare two computations, not fixed
// numbers.
Series randomSeries(int count, unsigned seed, float low = 1, float high = 30) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(low, high);
    Series s(static_cast<std::size_t>(count));
    for (float& v : s) v = sixDecimals(dist(gen));
    return s;
}

// Where n is below the input's length, expected also holds the entries from n on, unchanged.
struct InPlaceCase {
    const char* name;
    Series input;
    int n;
    int len;
    Series expected;
};

// Until len entries exist the divisor is the number seen so far: with length 3, entry 1 is (1 + 2)
// / 2 = 1.5 and entry 3 is (2 + 3 + 4) / 3 = 3. A missing value adds 0 but still counts in the
// divisor, so {2, M} gives 1.
TEST(CalcZbTest, SmaTable) {
    const InPlaceCase cases[] = {
        {"length above count leaves it", {1, 2, 3}, 3, 4, {1, 2, 3}},
        {"no length", {1, 2, 3}, 3, 0, {1, 2, 3}},
        {"no count", {1, 2, 3}, 0, 1, {1, 2, 3}},
        {"length one keeps values, missing becomes 0", {1, M, 3}, 3, 1, {1, 0, 3}},
        {"n = M: running means", {1, 2, 3, 4}, 4, 4, {1, 1.5f, 2, 2.5f}},
        {"growing then full windows", {1, 2, 3, 4, 5}, 5, 3, {1, 1.5f, 2, 3, 4}},
        {"missing adds nothing, still counts", {2, M, 4, 6}, 4, 2, {2, 1, 2, 5}},
        {"count below the series length", {3, 3, 9, 9}, 3, 2, {3, 3, 6, 9}},
        {"six decimals", {1, 1, 2}, 3, 3, {1, 1, sixDecimals(4.0f / 3)}},
    };
    for (const auto& c : cases) {
        Series s = c.input;
        CalcZb::SMA(s, c.n, c.len);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

TEST(CalcZbTest, SmaOverLongSeriesEqualsPlainWindowSums) {
    const Series x = randomSeries(1000, 3);
    for (int len : {1, 6, 7, 20, 50}) {
        Series s = x;
        CalcZb::SMA(s, 1000, len);
        for (int i = 0; i < 1000; ++i) {
            float sum = 0;
            // Adds from the oldest value to the newest. The order matters, because float addition
            // rounds at each step and the match must be exact.
            for (int j = std::max(0, i - len + 1); j <= i; ++j) sum += x[j];
            ASSERT_EQ(s[i], sixDecimals(sum / static_cast<float>(std::min(i + 1, len)))) << len << " " << i;
        }
    }
}

// The new value weighs 1 / len, not the 2 / (len + 1) of EXPMEMA: with length 3, 3 then 6 gives 3
// + (6 - 3) / 3 = 4. The first entry is kept as the start.
TEST(CalcZbTest, EmaTable) {
    const InPlaceCase cases[] = {
        {"weight one half", {10, 20, 30}, 3, 2, {10, 15, 22.5f}},
        {"weight one third", {3, 6}, 2, 3, {3, 4}},
        {"six decimals", {1, 0}, 2, 3, {1, 0.666667f}},
        {"fewer than two bars", {5}, 1, 3, {5}},
        {"no length", {1, 2}, 2, 0, {1, 2}},
        {"count below the series length", {2, 4, 8}, 2, 2, {2, 3, 8}},
    };
    for (const auto& c : cases) {
        Series s = c.input;
        CalcZb::EMA(s, c.n, c.len);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

// Running several passes in one call must round as separate runs do, each pass reading the rounded
// result of the one before. The count of 480 also leaves 20 entries that must stay as they were.
TEST(CalcZbTest, EmaPassesEqualRepeatedRuns) {
    for (int passes : {1, 2, 3, 4, 7}) {
        Series once = randomSeries(500, 5, 0.1f, 20);
        Series fused = once;
        for (int p = 0; p < passes; ++p) CalcZb::EMA(once, 480, 12);
        CalcZb::EMA(fused, 480, 12, passes);
        EXPECT_EQ(once, fused) << passes;
    }
}

// The first len entries become running means, and only then does the weight apply. With length 2
// it is 2 / 3: after the means 2 and 3 come 3 + (6 - 3) * 2 / 3 = 5, then 7 and 9.
TEST(CalcZbTest, ExpmemaTable) {
    const InPlaceCase cases[] = {
        {"fewer bars than its length", {1, 2, 3}, 3, 4, {1, 2, 3}},
        {"exactly its length: running means", {1, 2, 3, 6}, 4, 4, {1, 1.5f, 2, 3}},
        {"weight 2 / (N + 1) after the means", {2, 4, 6, 8, 10}, 5, 2, {2, 3, 5, 7, 9}},
        {"no length", {1, 2}, 2, 0, {1, 2}},
    };
    for (const auto& c : cases) {
        Series s = c.input;
        CalcZb::EXPMEMA(s, c.n, c.len);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

// The counts lie on both sides of the two lengths, 6 and 14, where the running means end and the
// weighted part begins; 3 is too short for either.
TEST(CalcZbTest, ExpmemaGroupAndTwiceEqualSeparateRuns) {
    for (int n : {3, 6, 7, 14, 15, 300}) {
        Series a = randomSeries(300, 11), b = randomSeries(300, 12), c = randomSeries(300, 13);
        Series ga = a, gb = b, gc = c;
        for (Series* s : {&a, &b, &c}) CalcZb::EXPMEMA(*s, n, 14);
        CalcZb::EXPMEMA({&ga, &gb, &gc}, n, 14);
        EXPECT_EQ(a, ga) << n;
        EXPECT_EQ(b, gb) << n;
        EXPECT_EQ(c, gc) << n;

        Series once = randomSeries(300, 14, 0, 100);
        // fusedTwice starts empty, yet must end up equal to a full 300-entry series. The call has
        // to size it and fill the entries past n too, even when n is below the length.
        Series fusedOnce = once, fusedTwice;
        CalcZb::EXPMEMA(once, n, 6);
        Series twice = once;
        CalcZb::EXPMEMA(twice, n, 6);
        CalcZb::EXPMEMA(fusedOnce, fusedTwice, n, 6);
        EXPECT_EQ(once, fusedOnce) << n;
        EXPECT_EQ(twice, fusedTwice) << n;
    }
}

// The output's starting values, mostly 9, show which entries the operation wrote.
struct OutInCase {
    const char* name;
    int dataNum;
    Series output;
    Series input;
    int len;
    Series expected;
};

// The exact type of op also picks the overload: SUM has a second form taking a list of pairs,
// which this signature rules out.
void runTable(const std::vector<OutInCase>& cases, void (CalcZb::*op)(Series&, const Series&, int) const) {
    for (const auto& c : cases) {
        const CalcZb calc = calcFor(c.dataNum);
        Series y = c.output;
        (calc.*op)(y, c.input, c.len);
        EXPECT_EQ(y, c.expected) << c.name;
    }
}

// A shift of 2 puts input entry 0 at output entry 2. Writing ends at the data count or the
// output's end, whichever comes first.
TEST(CalcZbTest, RefTable) {
    runTable(
        {
            {"shift 0 copies", 3, {0, 0, 0}, {1, 2, 3}, 0, {1, 2, 3}},
            {"first entries keep the caller's", 4, {9, 9, 9, 9}, {1, 2, 3, 4}, 2, {9, 9, 1, 2}},
            {"shift at the data count writes nothing", 3, {9, 9, 9}, {1, 2, 3}, 3, {9, 9, 9}},
            {"negative shift writes nothing", 3, {9, 9, 9}, {1, 2, 3}, -1, {9, 9, 9}},
            {"bounded by the data count", 3, {9, 9, 9, 9, 9}, {1, 2, 3, 4, 5}, 1, {9, 1, 2, 9, 9}},
            {"bounded by a short output", 5, {9, 9}, {1, 2, 3, 4, 5}, 1, {9, 1}},
        },
        &CalcZb::REF);
}

// Length 0 totals everything from the first value present; length 2 drops the oldest, so entry 2
// is 2 + 3 = 5. Only the leading missing run is skipped: a later mark is added as the number it
// is.
TEST(CalcZbTest, SumTable) {
    runTable(
        {
            {"running total with length 0", 4, {0, 0, 0, 0}, {1, 2, 3, 4}, 0, {1, 3, 6, 10}},
            {"partial sums, then rolling", 5, {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, 2, {1, 3, 5, 7, 9}},
            {"length at the data count: running total", 3, {0, 0, 0}, {1, 2, 3}, 3, {1, 3, 6}},
            {"starts after the missing run", 4, {9, 9, 0, 0}, {M, M, 1, 2}, 0, {9, 9, 1, 3}},
            {"all missing writes nothing", 2, {9, 9}, {M, M}, 0, {9, 9}},
            {"a missing value inside counts as a number", 3, {0, 0, 0}, {1, M, 1}, 0, {1, 7654322, 7654323}},
            {"bounded by the data count", 2, {9, 9, 9}, {1, 2, 3}, 0, {1, 3, 9}},
            {"six decimals", 2, {0, 0}, {0.1f, 0.2f}, 0, {0.1f, 0.3f}},
        },
        &CalcZb::SUM);
}

TEST(CalcZbTest, SumOfTwentySixKeepsPartialSumsFirst) {
    const CalcZb calc = calcFor(40);
    Series x(40, 1.0f), y(40, 0.0f);
    calc.SUM(y, x, 26);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(y[i], std::min(i + 1, 26)) << i;
}

TEST(CalcZbTest, SumOfSeveralPairsEqualsSeparateSums) {
    const CalcZb calc = calcFor(500);
    const Series a = randomSeries(500, 21), b = randomSeries(500, 22), c = randomSeries(500, 23),
                 d = randomSeries(500, 24);
    for (int pairs = 1; pairs <= 4; ++pairs) {
        Series ya = a, yb = b, yc = c, yd = d, sa = a, sb = b, sc = c, sd = d;
        calc.SUM(sa, a, 26);
        calc.SUM(sb, b, 26);
        calc.SUM(sc, c, 26);
        calc.SUM(sd, d, 26);
        if (pairs == 1) calc.SUM({{&ya, &a}}, 26);
        if (pairs == 2) calc.SUM({{&ya, &a}, {&yb, &b}}, 26);
        if (pairs == 3) calc.SUM({{&ya, &a}, {&yb, &b}, {&yc, &c}}, 26);
        if (pairs == 4) calc.SUM({{&ya, &a}, {&yb, &b}, {&yc, &c}, {&yd, &d}}, 26);
        EXPECT_EQ(ya, sa);
        // Outputs start as copies of their inputs, so a pair left out of the call must still equal
        // its input.
        EXPECT_EQ(yb, pairs >= 2 ? sb : b);
        EXPECT_EQ(yc, pairs >= 3 ? sc : c);
        EXPECT_EQ(yd, pairs >= 4 ? sd : d);
    }
    // Inputs with different missing runs are summed each from its own start.
    const Series m = {M, 1, 2, 3}, p = {1, 2, 3, 4};
    // Entry 0 of ym keeps its 0, as its input is missing there; then come 1, 1 + 2 = 3 and 3 + 3 =
    // 6.
    Series ym(4, 0.0f), yp(4, 0.0f);
    calcFor(4).SUM({{&ym, &m}, {&yp, &p}}, 0);
    EXPECT_EQ(ym, (Series{0, 1, 3, 6}));
    EXPECT_EQ(yp, (Series{1, 3, 6, 10}));
}

// Counts here exceed the series, so each operation has to stop at the real length. EXPMEMA also
// has to weigh its length of 5 against the 2 entries present, not the 10 asked for.
TEST(CalcZbTest, ShortOrEmptySeriesAreSafe) {
    const CalcZb calc = calcFor(10);
    Series empty;
    CalcZb::EMA(empty, 10, 3);
    CalcZb::EMA(empty, 10, 3, 3);
    CalcZb::EXPMEMA(empty, 10, 3);
    Series twice;
    CalcZb::EXPMEMA(empty, twice, 10, 3);
    Series two = {1, 2};
    CalcZb::EXPMEMA(two, 10, 5);
    EXPECT_EQ(two, (Series{1, 2}));  // shorter than the length: left alone
    calc.SUM({}, 3);
    Series y(3, 9.0f);
    const Series missing = {M, M, M}, values = {1, 2, 3};
    Series yv(3, 0.0f);
    calcFor(3).SUM({{&y, &missing}, {&yv, &values}}, 0);
    EXPECT_EQ(y, (Series{9, 9, 9}));
    EXPECT_EQ(yv, (Series{1, 3, 6}));
    calc.HHV(empty, values, 3);
    calc.AVEDEV(empty, values, 2);
    calc.STD(empty, values, 2);
    calc.COUNT(empty, values, 2);
    calc.REF(empty, values, 1);
    EXPECT_TRUE(empty.empty());
}

// Writing starts once the window is full, but at bar 1 at the earliest, even for length 1. A
// window as long as the data gives a running extreme instead: {1, 3, 2, 5} yields 3, 3, 5 from bar
// 1. After two missing values, length 3 first writes at bar 4.
TEST(CalcZbTest, HhvLlvTable) {
    runTable(
        {
            {"length 3", 5, {9, 9, 9, 9, 9}, {1, 3, 2, 0, 1}, 3, {9, 9, 3, 3, 2}},
            {"length 1 from bar 1", 3, {9, 9, 9}, {1, 3, 2}, 1, {9, 3, 2}},
            {"length 2 from bar 1", 4, {9, 9, 9, 9}, {1, 3, 2, 0}, 2, {9, 3, 3, 2}},
            {"length equal to the data count: running", 4, {9, 9, 9, 9}, {1, 3, 2, 5}, 4, {9, 3, 3, 5}},
            {"length 0 means the data count", 4, {9, 9, 9, 9}, {1, 3, 2, 5}, 0, {9, 3, 3, 5}},
            {"after the missing run", 6, {9, 9, 9, 9, 9, 9}, {M, M, 4, 1, 2, 0}, 3, {9, 9, 9, 9, 4, 2}},
            {"longer than the data", 3, {9, 9, 9}, {1, 2, 3}, 5, {9, 9, 9}},
        },
        &CalcZb::HHV);
    runTable(
        {
            {"length 3", 5, {9, 9, 9, 9, 9}, {1, 3, 2, 0, 4}, 3, {9, 9, 1, 0, 0}},
            {"length equal to the data count: running", 4, {9, 9, 9, 9}, {3, 1, 2, 0}, 4, {9, 1, 1, 0}},
        },
        &CalcZb::LLV);
}

// The start value -1 lies below the random range, so an entry still holding it was not written.
TEST(CalcZbTest, HhvOfNineOverThirtyValuesWritesFromBarEight) {
    const CalcZb calc = calcFor(30);
    const Series x = randomSeries(30, 31);
    Series y(30, -1.0f);
    calc.HHV(y, x, 9);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i], -1.0f) << i;
    for (int i = 8; i < 30; ++i) EXPECT_EQ(y[i], *std::max_element(x.begin() + i - 8, x.begin() + i + 1)) << i;
}

TEST(CalcZbTest, HhvLlvOverLongSeriesEqualWindowExtremes) {
    const CalcZb calc = calcFor(2000);
    Series x = randomSeries(2000, 33, 1, 5);
    // With whole values from 1 to 5 a window's extreme often occurs more than once; when one copy
    // leaves, the other must still count.
    for (float& v : x) v = std::round(v);  // many ties
    for (int len : {3, 6, 9, 10, 26}) {
        Series hi(2000, 0.0f), lo(2000, 0.0f);
        calc.HHV(hi, x, len);
        calc.LLV(lo, x, len);
        for (int i = len - 1; i < 2000; ++i) {
            ASSERT_EQ(hi[i], *std::max_element(x.begin() + i - len + 1, x.begin() + i + 1));
            ASSERT_EQ(lo[i], *std::min_element(x.begin() + i - len + 1, x.begin() + i + 1));
        }
    }
}

// Mean distance from the window's mean: {3, 5} has mean 4 and gives 1. Unlike SUM and HHV, length
// 0 writes nothing.
TEST(CalcZbTest, AvedevTable) {
    runTable(
        {
            {"first full window, then moving", 4, {9, 9, 9, 9}, {1, 2, 3, 5}, 2, {9, 0.5f, 0.5f, 1}},
            {"no length", 3, {9, 9, 9}, {1, 2, 3}, 0, {9, 9, 9}},
            {"window past the data", 3, {9, 9, 9}, {1, 2, 3}, 4, {9, 9, 9}},
            {"after the missing run", 4, {9, 9, 9, 9}, {M, 1, 3, 3}, 2, {9, 9, 1, 0}},
            {"constant", 4, {9, 9, 9, 9}, {7, 7, 7, 7}, 3, {9, 9, 0, 0}},
        },
        &CalcZb::AVEDEV);
}

// Partial windows are written too. The two thresholds differ: 0.00005 is above 0.000001 and adds
// one on entering, but is not above 0.0001 and takes nothing off on leaving, so the count stays 1.
TEST(CalcZbTest, CountTable) {
    runTable(
        {
            {"ones among the last 3", 6, {9, 9, 9, 9, 9, 9}, {1, 0, 1, 1, 0, 0}, 3, {1, 1, 2, 2, 2, 1}},
            {"enters above 0.000001, leaves only above 0.0001", 4, {9, 9, 9, 9}, {0.00005f, 0, 0, 0}, 2, {1, 1, 1, 1}},
            {"a one leaves", 4, {9, 9, 9, 9}, {1, 0, 0, 0}, 2, {1, 1, 0, 0}},
            {"length 0 counts everything", 4, {9, 9, 9, 9}, {1, 0, 1, 1}, 0, {1, 1, 2, 3}},
            {"after the missing run", 3, {9, 9, 9}, {M, 1, 1}, 2, {9, 1, 2}},
        },
        &CalcZb::COUNT);
}

// Divides by the window's length, not by one less: 1, 2, 3 gives sqrt(2 / 3), where the sample
// form would give 1.
TEST(CalcZbTest, StdTable) {
    runTable(
        {
            {"constant is 0", 4, {9, 9, 9, 9}, {5, 5, 5, 5}, 3, {9, 9, 0, 0}},
            {"population deviation of 1, 2, 3", 3, {9, 9, 9}, {1, 2, 3}, 3, {9, 9, sixDecimals(std::sqrt(2.0f / 3))}},
            {"moving window", 4, {9, 9, 9, 9}, {1, 3, 3, 5}, 2, {9, 1, 0, 1}},
            {"no length", 3, {9, 9, 9}, {1, 2, 3}, 0, {9, 9, 9}},
            {"window past the data", 3, {9, 9, 9}, {1, 2, 3}, 4, {9, 9, 9}},
        },
        &CalcZb::STD);
}

// Case {3, 4} covers bars 0 to 3 and must not see bar 4, whose 20 and 1 would widen both ends.
// Case {1, 4} asks for more bars than exist and takes bars 0 and 1.
TEST(CalcZbTest, LowHighCoversTheBarsEndingAtTheCurrentOne) {
    auto bar = [](float high, float low) {
        Analyse_Unit b;
        b.highp = high;
        b.lowp = low;
        return b;
    };
    const std::vector<Analyse_Unit> bars = {bar(10, 9), bar(11, 10), bar(12, 8), bar(9, 7), bar(20, 1)};
    struct Case {
        int current, n;
        float low, high;
    } cases[] = {{3, 4, 7, 12}, {1, 4, 9, 11}, {4, 2, 1, 20}, {0, 1, 9, 10}};
    for (const auto& c : cases) {
        float low = -1, high = -1;
        EXPECT_TRUE(CalcZb::LOW_HIGH(bars, c.current, c.n, low, high));
        EXPECT_EQ(low, c.low) << c.current << "/" << c.n;
        EXPECT_EQ(high, c.high) << c.current << "/" << c.n;
    }
    float low = -1, high = -1;
    EXPECT_FALSE(CalcZb::LOW_HIGH({}, 3, 4, low, high));
    EXPECT_EQ(low, -1);
}

// Deliberately unlike a low test that is skipped on a bar raising the high: an outside bar
// sets both ends of the range.
TEST(CalcZbTest, LowHighTakesBothEndsOfAnOutsideBar) {
    std::vector<Analyse_Unit> bars(4);
    // Each pair is high, then low. Bar 2 raises the high from 10.5 to 12 and also lowers the low
    // from 9 to 7.
    const float ranges[4][2] = {{10, 9}, {10.5f, 9.5f}, {12, 7}, {11, 8}};
    for (int i = 0; i < 4; ++i) {
        bars[i].highp = ranges[i][0];
        bars[i].lowp = ranges[i][1];
    }
    float low = 0, high = 0;
    ASSERT_TRUE(CalcZb::LOW_HIGH(bars, 3, 4, low, high));
    EXPECT_EQ(high, 12);
    EXPECT_EQ(low, 7);
}

// Counting stops at the first value present, so the last M of {M, M, 1, M} is left out. The count
// and the series' length both bound it.
TEST(CalcZbTest, LeadingMissingRun) {
    EXPECT_EQ(CalcZb::GetMeanlessNum1({M, M, 1, M}, 4), 2);
    EXPECT_EQ(CalcZb::GetMeanlessNum1({M, M, M, M, M}, 3), 3);
    EXPECT_EQ(CalcZb::GetMeanlessNum1({M, M}, 0), 0);
    EXPECT_EQ(CalcZb::GetMeanlessNum1({M, M}, 5), 2);
    EXPECT_EQ(CalcZb::GetMeanlessNum1({1, M}, 2), 0);
    const float buf[] = {M, 2};
    EXPECT_EQ(CalcZb::GetMeanlessNum(buf, 2), 1);
}

TEST(CalcZbTest, FloatBufferOperations) {
    const CalcZb calc = calcFor(3);
    float buf[5] = {1, 1, 1, 1, 1};
    // With a data count of 3 the marks still reach entry 3, so a buffer needs room for one entry
    // more than the data count.
    calc.SET_NULL(buf, 1, 10);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], M);
    EXPECT_EQ(buf[3], M);
    EXPECT_EQ(buf[4], 1);
    const float a[] = {5, 7, 9}, b[] = {1, 2, 3};
    float r[3] = {};
    CalcZb::SUB(a, b, 2, r);
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(r[1], 5);
    EXPECT_EQ(r[2], 0);
}

// The start comes from the missing run in y, not in the input: y[1] takes 2 as it is, then 2 + (5
// - 2) * 2 / 3 = 4.
TEST(CalcZbTest, ExpmaStartsAfterTheOutputsMissingRun) {
    const CalcZb calc = calcFor(4);
    Series y = {M, 0, 0, 0};
    calc.EXPMA(y, {1, 2, 5, 8}, 2);
    EXPECT_EQ(y, (Series{M, 2, 4, 6.666667f}));
}

// Each result is weight * value + (1 - weight) * the result before: 0.5 * 4 + 0.5 * 3 = 3.5, and
// last 0.25 * 2 + 0.75 * 8 = 6.5. The weight of 2 acts as 1 and gives 8. Without a missing run
// nothing is written.
TEST(CalcZbTest, DmaBlendsAfterTheMissingRunAndOnlyThen) {
    const CalcZb calc = calcFor(4);
    Series y = {3, 3, 3, 3};
    calc.Dma(y, {M, 4, 8, 2}, {M, 0.5f, 2, 0.25f});
    EXPECT_EQ(y, (Series{3, 3.5f, 8, 6.5f}));
    Series untouched = {3, 3, 3};
    calc.Dma(untouched, {1, 2, 3}, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(untouched, (Series{3, 3, 3}));
}

}  // namespace
}  // namespace etrade
