#pragma once
// Fills the demo broker's orders against the demo market's book, as the quote pages show it.
// A buy takes the asks at or below its price, a sell the bids at or above it, best first, at
// the level's price. The book's depth is renewed every round (kRoundSeconds): an order larger
// than the depth in its reach fills partly now and goes on filling in later rounds; one out
// of reach stays open until cancelled. Each order sees the whole depth; orders do not
// compete for it. A market-price order takes what its kind allows at once and cancels the
// rest, or leaves it as a limit order (matchAtMarket).

#include "tradeserver/BrokerLedger.h"

#include "demomarket/DemoMarket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

namespace tradeserver {

class BrokerMatcher {
public:
    static constexpr std::int64_t kRoundSeconds = 3;
    // The market-price kinds of an order (its F166), as the exchanges define them.
    static constexpr std::int32_t kOppositeBest = 1;  // a limit order at the other side's best price
    static constexpr std::int32_t kOwnBest = 2;  // a limit order at its own side's best price
    static constexpr std::int32_t kFillAndCancel = 3;  // takes the whole book, the rest cancelled
    static constexpr std::int32_t kFiveLevelsAndCancel = 4;  // takes five levels, the rest cancelled
    static constexpr std::int32_t kAllOrNothing = 5;  // fills whole at once or not at all
    static constexpr std::int32_t kFiveLevelsThenLimit = 6;  // takes five levels, the rest a limit order

    // Fills what the order can take from `book` (the security's book of the day) in `round`
    // (once per round), at `time` (HH:MM:SS), numbering fills from `nextFill`, and settles
    // funds and holdings, each fill a movement in the ledger's journal of funds on the
    // ledger's day, taking no more than the book's first `levels` levels. True if anything
    // filled.
    static bool match(BrokerLedger& ledger, BrokerOrder& order, const demomarket::Security& security,
                      const demomarket::DayBook& book, std::int64_t round, const std::string& time,
                      std::int32_t& nextFill, std::size_t levels = kAllLevels);
    // A market-price order of `kind` at its entry: `order.price` is as far as it may reach
    // (the day's limit, or a STAR share's protection price), and a buy has frozen that much.
    // It fills as its kind says; a rest that its kind cancels is cancelled and unfrozen, and
    // one that becomes a limit order is frozen at that order's price. An order that never
    // became a limit order is left without a price (0), as the order lists show one.
    static void matchAtMarket(BrokerLedger& ledger, BrokerOrder& order, std::int32_t kind,
                              const demomarket::Security& security, const demomarket::DayBook& book, std::int64_t round,
                              const std::string& time, std::int32_t& nextFill);
    // A price in the security's smallest steps, so that float book prices and decimal order
    // prices compare exactly.
    static std::int64_t steps(double price, std::int32_t decimals);

private:
    static constexpr std::size_t kAllLevels = std::tuple_size_v<decltype(demomarket::DayBook::asks)>;
    static constexpr std::size_t kFiveLevels = 5;

    static void settle(BrokerLedger& ledger, const BrokerOrder& order, double price, std::int64_t quantity);
    // The order's rest stands as a limit order at `limit`, kept within its reach; false when
    // there is no such price (0: that side of the book is empty).
    static bool becomeLimit(BrokerLedger& ledger, BrokerOrder& order, double limit, std::int32_t decimals);
    static void cancelAtMarket(BrokerLedger& ledger, BrokerOrder& order);
};

}  // namespace tradeserver
