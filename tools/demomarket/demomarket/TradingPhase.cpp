#include "demomarket/TradingPhase.h"

#include <array>
#include <utility>

namespace demomarket {

namespace {

constexpr int at(int hours, int minutes) { return hours * 3600 + minutes * 60; }

// Each phase from its start to the next one's.
constexpr std::array<std::pair<int, TradingPhase>, 7> kDay{{
    {at(9, 15), TradingPhase::OpeningAuction},
    {at(9, 25), TradingPhase::Break},
    {at(9, 30), TradingPhase::Continuous},
    {at(11, 30), TradingPhase::Break},
    {at(13, 0), TradingPhase::Continuous},
    {at(14, 57), TradingPhase::ClosingAuction},
    {at(15, 0), TradingPhase::Closed},
}};

}  // namespace

bool tradesAfterHours(const Security& s) { return s.kind == Security::Kind::Star || s.kind == Security::Kind::StarCdr; }

TradingPhase tradingPhase(bool afterHours, std::int32_t tradeDate, std::int32_t date, int secondsOfDay) {
    if (date < tradeDate) return TradingPhase::BeforeOpen;
    if (date > tradeDate) return TradingPhase::Closed;
    TradingPhase phase = TradingPhase::BeforeOpen;
    for (const auto& [start, next] : kDay)
        if (secondsOfDay >= start) phase = next;
    if (phase != TradingPhase::Closed || !afterHours) return phase;
    if (secondsOfDay < at(15, 5)) return TradingPhase::ContinuousClosed;
    return secondsOfDay < at(15, 30) ? TradingPhase::AfterHours : TradingPhase::Closed;
}

}  // namespace demomarket
