/*
 * Finds the trading phase from a table of start times, then refines the time after the close for
 * securities that trade after hours. The date is compared first, so the table is consulted on the
 * trade date alone.
 */
#include "demomarket/TradingPhase.h"

#include "demomarket/MarketClock.h"

#include <array>
#include <utility>

namespace demomarket {

namespace {

// Each phase from its start to the next one's.
constexpr std::array<std::pair<int, TradingPhase>, 7> kDay{{
    {timeOfDay(9, 15), TradingPhase::OpeningAuction},
    {timeOfDay(9, 25), TradingPhase::Break},
    {timeOfDay(9, 30), TradingPhase::Continuous},
    {timeOfDay(11, 30), TradingPhase::Break},
    {timeOfDay(13, 0), TradingPhase::Continuous},
    {timeOfDay(14, 57), TradingPhase::ClosingAuction},
    {timeOfDay(15, 0), TradingPhase::Closed},
}};

}  // namespace

bool tradesAfterHours(const Security& s) { return s.kind == Security::Kind::Star || s.kind == Security::Kind::StarCdr; }

TradingPhase tradingPhase(bool afterHours, std::int32_t tradeDate, std::int32_t date, int secondsOfDay) {
    if (date < tradeDate) return TradingPhase::BeforeOpen;
    if (date > tradeDate) return TradingPhase::Closed;
    TradingPhase phase = TradingPhase::BeforeOpen;
    // The starts ascend, so the last one reached wins: 11:45 passes four and ends on Break. Before
    // 9:15 none is reached and BeforeOpen stands.
    for (const auto& [start, next] : kDay)
        if (secondsOfDay >= start) phase = next;
    if (phase != TradingPhase::Closed || !afterHours) return phase;
    // With after-hours trading, 15:02 gives ContinuousClosed, 15:10 AfterHours and 15:30 Closed.
    if (secondsOfDay < timeOfDay(15, 5)) return TradingPhase::ContinuousClosed;
    return secondsOfDay < timeOfDay(15, 30) ? TradingPhase::AfterHours : TradingPhase::Closed;
}

}  // namespace demomarket
