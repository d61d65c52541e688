// The demo exchange's trading day, phase by phase at the clock, for a share and a STAR share.
#include "demomarket/TradingPhase.h"

#include "demomarket/MarketClock.h"

#include <gtest/gtest.h>

namespace {

using demomarket::timeOfDay;
using demomarket::TradingPhase;

// A Monday, written as year, month and day in one number. The other dates in these tests are
// placed around it: 20261213 is the Sunday before and 20261219 the Saturday after.
constexpr std::int32_t kTradeDate = 20261214;

// The same date is passed as trade date and as today, so the clock alone decides the phase.
TEST(TradingPhase, TheDayRunsThroughItsPhasesByTheClock) {
    struct Case {
        int time;
        TradingPhase share;
        TradingPhase star;
    };
    // The rows sit on the edges of the phases: 9:14:59 is still BeforeOpen and 9:15:00 is already
    // OpeningAuction, so a phase includes its first second and excludes the next one's. The two
    // columns differ only from 15:00 until 15:30.
    const Case cases[] = {
        {timeOfDay(0, 0), TradingPhase::BeforeOpen, TradingPhase::BeforeOpen},
        {timeOfDay(9, 14, 59), TradingPhase::BeforeOpen, TradingPhase::BeforeOpen},
        {timeOfDay(9, 15), TradingPhase::OpeningAuction, TradingPhase::OpeningAuction},
        {timeOfDay(9, 25), TradingPhase::Break, TradingPhase::Break},
        {timeOfDay(9, 30), TradingPhase::Continuous, TradingPhase::Continuous},
        {timeOfDay(11, 29, 59), TradingPhase::Continuous, TradingPhase::Continuous},
        {timeOfDay(11, 30), TradingPhase::Break, TradingPhase::Break},
        {timeOfDay(13, 0), TradingPhase::Continuous, TradingPhase::Continuous},
        {timeOfDay(14, 57), TradingPhase::ClosingAuction, TradingPhase::ClosingAuction},
        {timeOfDay(15, 0), TradingPhase::Closed, TradingPhase::ContinuousClosed},
        {timeOfDay(15, 4, 59), TradingPhase::Closed, TradingPhase::ContinuousClosed},
        {timeOfDay(15, 5), TradingPhase::Closed, TradingPhase::AfterHours},
        {timeOfDay(15, 29, 59), TradingPhase::Closed, TradingPhase::AfterHours},
        {timeOfDay(15, 30), TradingPhase::Closed, TradingPhase::Closed},
        {timeOfDay(23, 59, 59), TradingPhase::Closed, TradingPhase::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(demomarket::tradingPhase(false, kTradeDate, kTradeDate, c.time), c.share);
        EXPECT_EQ(demomarket::tradingPhase(true, kTradeDate, kTradeDate, c.time), c.star);
    }
}

// The days before the trade date have not opened; the days after it (a weekend after a Friday)
// find its market closed, after-hours trading included.
TEST(TradingPhase, OtherDaysAreWhollyBeforeOrAfterTheTradeDate) {
    // 15:10 matters most here: on the trade date it is AfterHours for a STAR share, so this shows
    // that the date is weighed before the clock.
    for (bool afterHours : {false, true}) {
        for (int time : {timeOfDay(0, 0), timeOfDay(10, 0), timeOfDay(15, 10), timeOfDay(23, 0)}) {
            EXPECT_EQ(demomarket::tradingPhase(afterHours, kTradeDate, 20261213, time), TradingPhase::BeforeOpen);
            EXPECT_EQ(demomarket::tradingPhase(afterHours, kTradeDate, 20261219, time), TradingPhase::Closed);
        }
    }
}

TEST(TradingPhase, OnlyStarSharesTradeAfterHours) {
    using Kind = demomarket::Security::Kind;
    // The kinds are listed by hand, so a new kind is covered only once it is added here.
    for (Kind kind :
         {Kind::Share, Kind::BShare, Kind::Fund, Kind::Star, Kind::ChiNext, Kind::StarCdr, Kind::Index, Kind::Bond}) {
        // A fresh security for each kind with nothing else set, so the answer has to come from the
        // kind alone.
        demomarket::Security s;
        s.kind = kind;
        EXPECT_EQ(demomarket::tradesAfterHours(s), kind == Kind::Star || kind == Kind::StarCdr);
    }
}

}  // namespace
