// The quote server's market of one date against the next date's: the next date's history is
// this one's with one more day, so the terminal's day bars, its previous close and the
// minutes of the day before never mix two days.
#include "quoteserver/MarketData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quoteserver;

struct NextDate {
    std::int32_t date;
    std::int32_t next;  // the trading day after it
};

constexpr int kTradeDateIndex = MarketData::kHistoryDays - 1;

void expectSameBar(const BarValues& a, const BarValues& b) {
    EXPECT_EQ(a.date, b.date);
    EXPECT_FLOAT_EQ(a.openp, b.openp);
    EXPECT_FLOAT_EQ(a.highp, b.highp);
    EXPECT_FLOAT_EQ(a.lowp, b.lowp);
    EXPECT_FLOAT_EQ(a.closep, b.closep);
    EXPECT_FLOAT_EQ(a.amount, b.amount);
    EXPECT_EQ(a.volumn, b.volumn);
}

bool sameMinutes(const std::vector<MinuteValues>& a, const std::vector<MinuteValues>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].minute != b[i].minute || a[i].now != b[i].now || a[i].average != b[i].average ||
            a[i].nowvol != b[i].nowvol)
            return false;
    return true;
}

// The day before the trade date is the trade date of the market of the date before: its
// previous close is that market's close, its day bar that one's, its minutes that day's.
TEST(MarketDates, TheDayBeforeIsThePreviousDatesTradeDate) {
    for (const NextDate& p : {NextDate{20240412, 20240415}, NextDate{20261215, 20261216}}) {
        SCOPED_TRACE(p.date);
        const MarketData day(p.date), next(p.next);
        for (auto [setcode, code] : {std::pair{1, "600000"},
                                     {1, "688001"},
                                     {1, "900901"},
                                     {0, "000001"},
                                     {0, "159901"},
                                     {0, "101905"},
                                     {1, "999999"},
                                     {0, "399006"}}) {
            SCOPED_TRACE(code);
            const Security& s = *day.find(setcode, code);
            const Security& t = *next.find(setcode, code);
            const SnapshotValues today = day.snapshot(s), tomorrow = next.snapshot(t);
            EXPECT_FLOAT_EQ(tomorrow.closeP, today.nowP);
            EXPECT_NE(tomorrow.closeP, today.closeP);
            const std::vector<BarValues> todayBar = day.bars(s, 4, 1), twoBars = next.bars(t, 4, 2);
            ASSERT_EQ(todayBar.size(), 1u);
            ASSERT_EQ(twoBars.size(), 2u);
            EXPECT_EQ(todayBar[0].date, p.date);
            expectSameBar(twoBars[0], todayBar[0]);
            EXPECT_EQ(twoBars[1].date, p.next);
            EXPECT_FLOAT_EQ(twoBars[1].openp, tomorrow.openP);
            EXPECT_TRUE(sameMinutes(next.minutes(t, kTradeDateIndex - 1), day.minutes(s, kTradeDateIndex)));
            // Another date is another day.
            EXPECT_FALSE(sameMinutes(next.minutes(t, kTradeDateIndex), day.minutes(s, kTradeDateIndex)));
        }
    }
}

}  // namespace
