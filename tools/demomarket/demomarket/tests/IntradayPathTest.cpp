// The trade date's trading by the clock: the minutes and after-hours trades made by a time,
// and the book the broker fills against standing at the price the day has come to.
#include "demomarket/IntradayPath.h"

#include "demomarket/MarketClock.h"

#include <gtest/gtest.h>

namespace {

using demomarket::timeOfDay;
using demomarket::TradedSoFar;

constexpr std::int32_t kPathTradeDate = 20261214;

TEST(IntradayPath, TheDayHasTradedWhatItsClockHasReached) {
    struct Case {
        std::int32_t date;
        int time;
        TradedSoFar so;
    };
    const Case cases[] = {
        {kPathTradeDate, timeOfDay(9, 20), {0, 0}},
        {kPathTradeDate, timeOfDay(9, 30, 59), {0, 0}},
        {kPathTradeDate, timeOfDay(9, 31), {1, 0}},  // the minute stamped 09:31 is over
        {kPathTradeDate, timeOfDay(9, 35), {5, 0}},
        {kPathTradeDate, timeOfDay(9, 35, 59), {5, 0}},
        {kPathTradeDate, timeOfDay(11, 30), {120, 0}},
        {kPathTradeDate, timeOfDay(11, 45), {120, 0}},
        {kPathTradeDate, timeOfDay(13, 0, 59), {120, 0}},
        {kPathTradeDate, timeOfDay(13, 1), {121, 0}},
        {kPathTradeDate, timeOfDay(14, 59, 59), {239, 0}},
        {kPathTradeDate, timeOfDay(15, 0), {240, 0}},
        {kPathTradeDate, timeOfDay(15, 4, 59), {240, 0}},
        {kPathTradeDate, timeOfDay(15, 5), {240, 1}},
        {kPathTradeDate, timeOfDay(15, 10), {240, 2}},
        {kPathTradeDate, timeOfDay(15, 29, 59), {240, 5}},
        {kPathTradeDate, timeOfDay(15, 30), {240, 6}},
        {kPathTradeDate, timeOfDay(16, 0), {240, 6}},
        {20261211, timeOfDay(16, 0), {0, 0}},  // a day before the trade date
        {20261219, timeOfDay(8, 0), {240, 6}},  // the weekend after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.time);
        const TradedSoFar so = demomarket::tradedSoFar(kPathTradeDate, c.date, c.time);
        EXPECT_EQ(so.minutes, c.so.minutes);
        EXPECT_EQ(so.afterHoursTrades, c.so.afterHoursTrades);
        EXPECT_EQ(so.wholeDay(), c.so.minutes == 240 && c.so.afterHoursTrades == 6);
    }
}

// Before the open the book stands at the close before; then at the last minute traded's
// price; after the close at the day's close, the book the market always had.
TEST(IntradayPath, TheBookStandsAtThePriceTheDayHasComeTo) {
    const demomarket::DemoMarket market;
    for (const char* code : {"600000", "688001", "000001", "510050"}) {
        SCOPED_TRACE(code);
        const demomarket::Security& s = *market.tradable(code);
        const demomarket::DayPrices today = demomarket::DemoMarket::walk(s).back();
        demomarket::MinutePrices prices{};
        demomarket::minutePrices(demomarket::minuteCurves(), s, demomarket::DemoMarket::kHistoryDays - 1, today,
                                 prices);
        const demomarket::DayBook close = demomarket::DemoMarket::book(s);
        EXPECT_EQ(prices.back(), close.last);
        EXPECT_EQ(demomarket::bookSoFar(s, 0).last, today.prevClose);
        for (int minutes : {1, 5, 120, 239}) {
            const demomarket::DayBook b = demomarket::bookSoFar(s, minutes);
            EXPECT_EQ(b.last, prices[static_cast<std::size_t>(minutes - 1)]) << minutes;
            EXPECT_EQ(b.prevClose, close.prevClose);
            EXPECT_EQ(b.limitUp, close.limitUp);
            EXPECT_GT(b.asks[0].price, b.last);
            EXPECT_EQ(b.bids[0].price, b.last);
        }
        const demomarket::DayBook whole = demomarket::bookSoFar(s, demomarket::kSessionMinutes);
        EXPECT_EQ(whole.last, close.last);
        EXPECT_EQ(whole.asks[0].price, close.asks[0].price);
        EXPECT_EQ(whole.bids[4].volume, close.bids[4].volume);
    }
}

}  // namespace
