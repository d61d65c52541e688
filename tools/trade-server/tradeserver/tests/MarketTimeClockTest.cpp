// The broker's clock read from the demo market's: the market's day and hour, in local time,
// past midnight into the next day.
#include "tradeserver/MarketTimeClock.h"

#include "foundation/LocalDate.h"

#include <gtest/gtest.h>

namespace tradeserver {
namespace {

TEST(MarketTimeClock, ReadsTheMarketsDayAndHour) {
    const struct {
        demomarket::MarketClock::Reading market;
        const char* stamp;  // yyyyMMdd:HHmmss
    } cases[] = {
        {{20261216, demomarket::timeOfDay(16, 0, 5)}, "20261216:160005"},
        {{20261216, demomarket::timeOfDay(9, 35)}, "20261216:093500"},
        {{20261231, demomarket::timeOfDay(24, 0, 2)}, "20270101:000002"},
    };
    for (const auto& c : cases) {
        const MarketTimeClock clock{demomarket::MarketClock([r = c.market] { return r; })};
        EXPECT_EQ(platform::LocalDate::formatDateTime(clock), c.stamp);
    }
}

}  // namespace
}  // namespace tradeserver
