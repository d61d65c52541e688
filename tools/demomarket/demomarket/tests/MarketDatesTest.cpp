// The demo market's days by the calendar: a date is the same day in every market that shows
// it, the next date runs on from it, and another date is another day.
#include "demomarket/DemoMarket.h"
#include "demomarket/IntradayPath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using demomarket::DayPrices;
using demomarket::DemoMarket;
using demomarket::Security;

constexpr std::size_t kLast = DemoMarket::kHistoryDays - 1;

struct DatePair {
    std::int32_t date;
    std::int32_t next;  // the trading day after it
};
// Across the reference trade date, before and after it, over a weekend and far from it.
constexpr DatePair kPairs[] = {
    {20240411, 20240412}, {20240412, 20240415}, {20231016, 20231017},
    {20221230, 20230102}, {20261215, 20261216}, {20300315, 20300318},
};

void expectSameDay(const DayPrices& a, const DayPrices& b) {
    EXPECT_FLOAT_EQ(a.prevClose, b.prevClose);
    EXPECT_FLOAT_EQ(a.open, b.open);
    EXPECT_FLOAT_EQ(a.close, b.close);
}

// The market of the next date has the same history but one more day: its day before the trade
// date is the other's trade date, its previous close the other's close, and its minutes of
// that day the other's minutes of the trade date.
TEST(MarketDates, TheNextDateRunsOnFromTheDayBefore) {
    for (const DatePair& p : kPairs) {
        SCOPED_TRACE(p.date);
        const DemoMarket day(p.date), next(p.next);
        ASSERT_EQ(day.tradeDate(), p.date);
        ASSERT_EQ(next.tradeDate(), p.next);
        int moved = 0, listed = 0, n = 0;
        for (int setcode : {0, 1})
            for (const Security& s : day.securities(setcode)) {
                // Every third security in code order (each kind's codes run together) keeps the
                // walks few.
                if (s.isIndex() || n++ % 3 != 0) continue;
                SCOPED_TRACE(s.code);
                const Security& t = *next.find(setcode, s.code);
                const std::vector<DayPrices> a = DemoMarket::walk(s), b = DemoMarket::walk(t);
                for (std::size_t d = 1; d <= kLast; ++d) {
                    SCOPED_TRACE(d);
                    expectSameDay(a[d], b[d - 1]);
                    if (::testing::Test::HasFailure()) return;
                }
                EXPECT_FLOAT_EQ(DemoMarket::book(t).prevClose, DemoMarket::book(s).last);
                EXPECT_FLOAT_EQ(DemoMarket::book(t, 1).last, DemoMarket::book(s).last);
                demomarket::MinutePrices today{}, yesterday{};
                demomarket::minutePrices(demomarket::minuteCurves(), s, static_cast<int>(kLast), a[kLast], today);
                demomarket::minutePrices(demomarket::minuteCurves(), t, static_cast<int>(kLast - 1), b[kLast - 1],
                                         yesterday);
                EXPECT_EQ(today, yesterday);
                ++listed;
                if (b[kLast].close != a[kLast].close) ++moved;
            }
        // Another date is another day: nearly every security closes elsewhere.
        EXPECT_GT(moved, listed * 9 / 10);
    }
}

// A date is one day wherever it is built, a weekend the Friday before, and two dates' trade
// dates two days with minutes of their own.
TEST(MarketDates, ADateIsAlwaysTheSameDayAndAnotherDateAnother) {
    const DemoMarket friday(20240419), saturday(20240420), again(20240419), thursday(20240418);
    EXPECT_EQ(saturday.tradeDate(), 20240419);
    const Security& s = *friday.tradable("600000");
    for (const DemoMarket* same : {&saturday, &again}) {
        const Security& t = *same->tradable("600000");
        const std::vector<DayPrices> a = DemoMarket::walk(s), b = DemoMarket::walk(t);
        for (std::size_t d = 0; d <= kLast; ++d) expectSameDay(a[d], b[d]);
        EXPECT_EQ(demomarket::tradeDatePath(s).minutes, demomarket::tradeDatePath(t).minutes);
    }
    const Security& other = *thursday.tradable("600000");
    EXPECT_NE(demomarket::tradeDatePath(s).minutes, demomarket::tradeDatePath(other).minutes);
    EXPECT_NE(DemoMarket::book(s).last, DemoMarket::book(other).last);
}

}  // namespace
