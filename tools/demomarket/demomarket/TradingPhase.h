#pragma once
// The phases of the demo exchange's trading day, numbered as the quote tells them (the
// exchanges' own numbers, which the terminal reads), and the phase a security is in at a time
// of day. Every security opens with the call auction from 9:15 to 9:25, trades from 9:30 to
// 11:30 and from 13:00, and closes with the call auction from 14:57 to 15:00; a STAR share then
// trades after hours at the close from 15:05 to 15:30 (the quote server's after-hours trades).
// A day other than the trade date is wholly before it or after it.

#include "demomarket/Security.h"

#include <cstdint>

namespace demomarket {

enum class TradingPhase : std::int32_t {
    BeforeOpen = 1,
    OpeningAuction = 2,
    Continuous = 3,
    ClosingAuction = 4,
    Closed = 5,
    ContinuousClosed = 6,  // the day's trading over, the after-hours trading still to come
    AfterHours = 7,
    Break = 13,
};

// Whether the security trades after hours at the close (STAR shares and depositary receipts).
bool tradesAfterHours(const Security& s);

// The phase on `date` (yyyymmdd) at `secondsOfDay` past midnight, for a market whose figures
// are those of `tradeDate`.
TradingPhase tradingPhase(bool afterHours, std::int32_t tradeDate, std::int32_t date, int secondsOfDay);
inline TradingPhase tradingPhase(const Security& s, std::int32_t tradeDate, std::int32_t date, int secondsOfDay) {
    return tradingPhase(tradesAfterHours(s), tradeDate, date, secondsOfDay);
}

}  // namespace demomarket
