#pragma once
// Fills the demo broker's orders against the demo market's book, as the quote pages show it.
// A buy takes the asks at or below its price, a sell the bids at or above it, best first, at
// the level's price. The book's depth is renewed every round (kRoundSeconds): an order larger
// than the depth in its reach fills partly now and goes on filling in later rounds; one out
// of reach stays open until cancelled. Each order sees the whole depth; orders do not
// compete for it.

#include "tradeserver/BrokerLedger.h"

#include "demomarket/DemoMarket.h"

#include <cstdint>
#include <string>

namespace tradeserver {

class BrokerMatcher {
public:
    static constexpr std::int64_t kRoundSeconds = 3;

    // Fills what the order can take from `book` (the security's book of the day) in `round`
    // (once per round), at `time` (HH:MM:SS), numbering fills from `nextFill`, and settles
    // funds and holdings, each fill a movement in the ledger's journal of funds on the
    // ledger's day. True if anything filled.
    static bool match(BrokerLedger& ledger, BrokerOrder& order, const demomarket::Security& security,
                      const demomarket::DayBook& book, std::int64_t round, const std::string& time,
                      std::int32_t& nextFill);
    // A price in the security's smallest steps, so that float book prices and decimal order
    // prices compare exactly.
    static std::int64_t steps(double price, std::int32_t decimals);

private:
    static void settle(BrokerLedger& ledger, const BrokerOrder& order, double price, std::int64_t quantity);
};

}  // namespace tradeserver
