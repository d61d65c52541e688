#include "tradeserver/BrokerMatcher.h"

#include <algorithm>
#include <cmath>

namespace tradeserver {

std::int64_t BrokerMatcher::steps(double price, std::int32_t decimals) {
    return std::llround(price * std::pow(10.0, decimals));
}

bool BrokerMatcher::match(BrokerLedger& ledger, BrokerOrder& order, const demomarket::Security& security,
                          const demomarket::DayBook& book, std::int64_t round, const std::string& time,
                          std::int32_t& nextFill) {
    if (!order.open || order.remaining() <= 0 || round <= order.lastRound) return false;
    order.lastRound = round;
    const auto& levels = order.side == 0 ? book.asks : book.bids;
    const std::int64_t limit = steps(order.price, security.decimals);
    bool any = false;
    for (const demomarket::BookLevel& level : levels) {
        if (order.remaining() <= 0 || level.volume <= 0) break;
        const std::int64_t at = steps(level.price, security.decimals);
        if (order.side == 0 ? at > limit : at < limit) break;
        const std::int64_t quantity = std::min<std::int64_t>(order.remaining(), std::int64_t{level.volume} * 100);
        const double price = static_cast<double>(at) / std::pow(10.0, security.decimals);
        settle(ledger, order, price, quantity);
        order.filled += quantity;
        ledger.fills.push_back(
            {std::to_string(nextFill++), order.id, order.code, order.gddm, order.side, price, quantity, time});
        ledger.flows.push_back({ledger.date, time, order.side == 0 ? BrokerFlow::Buy : BrokerFlow::Sell, order.code,
                                price, quantity, price * static_cast<double>(quantity), ledger.cash});
        any = true;
    }
    if (order.remaining() <= 0) order.open = false;
    return any;
}

void BrokerMatcher::settle(BrokerLedger& ledger, const BrokerOrder& order, double price, std::int64_t quantity) {
    const double amount = price * static_cast<double>(quantity);
    if (order.side == 0) {
        auto position = std::find_if(ledger.positions.begin(), ledger.positions.end(), [&](const BrokerPosition& p) {
            return p.code == order.code && p.gddm == order.gddm;
        });
        // The buy froze its own price; a fill below it gives the difference back.
        ledger.cash -= amount;
        ledger.frozen = std::max(0.0, ledger.frozen - order.price * static_cast<double>(quantity));
        if (position == ledger.positions.end()) {
            ledger.positions.push_back({order.code, order.gddm, 0, 0, 0});
            position = ledger.positions.end() - 1;
        }
        const double held = position->cost * static_cast<double>(position->quantity);
        position->quantity += quantity;
        position->boughtToday += quantity;
        position->cost = (held + amount) / static_cast<double>(position->quantity);
        return;
    }
    // A sell without a holder code takes from the holding under any code, as it was checked
    // against it; only shares held before today are sellable.
    ledger.cash += amount;
    std::int64_t left = quantity;
    for (auto it = ledger.positions.begin(); it != ledger.positions.end() && left > 0;) {
        if (it->code != order.code || (!order.gddm.empty() && it->gddm != order.gddm)) {
            ++it;
            continue;
        }
        const std::int64_t taken = std::min(left, it->quantity - it->boughtToday);
        it->quantity -= taken;
        left -= taken;
        it = it->quantity <= 0 ? ledger.positions.erase(it) : it + 1;
    }
}

}  // namespace tradeserver
