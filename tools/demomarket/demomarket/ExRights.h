#pragma once
// The demo market's ex-rights events. Every year a share pays a cash dividend for the year
// before, some years with bonus shares too, on an ex-date in the summer. The walk
// (DemoMarket::walk) is the price adjusted forward to the trade date, so a forward-adjusted
// chart runs on without a gap; what traded on a day before an ex-date is the walk's price
// carried back through every later event, so the plain chart drops on each ex-date as a
// real one does. The trade date itself is never before an event: its book is the walk's.

#include "demomarket/DemoMarket.h"
#include "demomarket/Security.h"

#include <cstdint>
#include <vector>

namespace demomarket {

struct ExRights {
    std::int32_t date = 0;  // the ex-date (yyyymmdd), a trading day of the history
    int dayIndex = 0;  // the ex-date's index among the trading days; never 0, a day comes before it
    std::int32_t fiscalYear = 0;  // the year whose profit is paid out
    float cashPer10 = 0;  // yuan per 10 shares
    float bonusPer10 = 0;  // bonus shares per 10 shares

    // A price of the day before the ex-date in the terms after it: (p - cash) / (1 + bonus),
    // per share; `backward` is its inverse.
    double forward(double price) const;
    double backward(double price) const;
};

// The events of `s` over the trading days `days` (oldest first, the last the trade date), on
// which `walk` runs, oldest first. None for indexes and funds.
std::vector<ExRights> exRightsOf(const Security& s, const std::vector<std::int32_t>& days,
                                 const std::vector<DayPrices>& walk);

// The price that traded on day `dayIndex` where the walk stood at `walkPrice`, in ticks of
// `decimals`.
float tradedPrice(const std::vector<ExRights>& events, double walkPrice, int dayIndex, int decimals);
// A traded price of day `dayIndex` adjusted forward (to the terms of the trade date: only
// days before an ex-date move) or backward (to the terms before the first event: only days
// on or after an ex-date move).
float forwardAdjusted(const std::vector<ExRights>& events, double traded, int dayIndex, int decimals);
float backwardAdjusted(const std::vector<ExRights>& events, double traded, int dayIndex, int decimals);

}  // namespace demomarket
