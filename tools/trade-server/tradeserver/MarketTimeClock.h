#pragma once
// The broker's own clock (its orders' times, its ledger's day) read from the demo market's,
// so that a market set to a time of its trade date has its orders stamped in that day and
// hour, as its quote pages show them, not at the hour the demo happens to run. Local time;
// whole seconds.

#include "demomarket/MarketClock.h"

#include "foundation/Clock.h"

namespace tradeserver {

class MarketTimeClock final : public platform::SystemClock {
public:
    explicit MarketTimeClock(demomarket::MarketClock market) : market_(std::move(market)) {}
    time_point now() const override;

private:
    demomarket::MarketClock market_;
};

}  // namespace tradeserver
