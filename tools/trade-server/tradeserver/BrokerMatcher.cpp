/*
 * Fills orders from the levels of a book and carries each fill into the ledger's funds, holdings,
 * fills and journal. match walks the levels and calls settle for each one it takes; matchAtMarket
 * picks how match may run for a kind, then leaves the rest standing through becomeLimit or closes
 * it through cancelAtMarket. A buy is expected to arrive with its price times its open quantity in
 * ledger.frozen, and all paths release that money in step with what is filled, repriced or
 * cancelled.
 */
#include "tradeserver/BrokerMatcher.h"

#include <algorithm>
#include <cmath>

namespace tradeserver {

std::int64_t BrokerMatcher::steps(double price, std::int32_t decimals) {
    // With two decimals 10.05 becomes 1005, whether it came as a double or as a float slightly off
    // that value.
    return std::llround(price * std::pow(10.0, decimals));
}

bool BrokerMatcher::match(BrokerLedger& ledger, BrokerOrder& order, const demomarket::Security& security,
                          const demomarket::DayBook& book, std::int64_t round, const std::string& time,
                          std::int32_t& nextFill, std::size_t levels) {
    // An order starts with lastRound at -1, so round 0 is open to it. A second call in the same
    // round does nothing, which keeps the same depth from being taken twice.
    if (!order.open || order.remaining() <= 0 || round <= order.lastRound) return false;
    order.lastRound = round;
    const std::int64_t limit = steps(order.price, security.decimals);
    bool any = false;
    const auto& side = order.side == 0 ? book.asks : book.bids;
    for (std::size_t i = 0; i < side.size() && i < levels; ++i) {
        const demomarket::BookLevel& level = side[i];
        if (order.remaining() <= 0 || level.volume <= 0) break;
        const std::int64_t at = steps(level.price, security.decimals);
        // The levels run from best to worst, so the first one out of reach ends the walk: with a
        // limit of 1005 steps, a buy stops at an ask of 1006.
        if (order.side == 0 ? at > limit : at < limit) break;
        // A level's volume counts hundreds of shares. An order for 250 against a volume of 2 takes
        // 200 here and looks for 50 at the next level. The volume is widened before it is
        // multiplied.
        const std::int64_t quantity = std::min<std::int64_t>(order.remaining(), std::int64_t{level.volume} * 100);
        // Rebuilt from whole steps, so the noise of the float price does not get into the funds.
        const double price = static_cast<double>(at) / std::pow(10.0, security.decimals);
        // Comes before the journal entry below, which records ledger.cash as it stands after this
        // fill.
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

void BrokerMatcher::matchAtMarket(BrokerLedger& ledger, BrokerOrder& order, std::int32_t kind,
                                  const demomarket::Security& security, const demomarket::DayBook& book,
                                  std::int64_t round, const std::string& time, std::int32_t& nextFill) {
    const auto& other = order.side == 0 ? book.asks : book.bids;
    const auto& own = order.side == 0 ? book.bids : book.asks;
    // 0 means that this side is empty, and becomeLimit turns such a price down.
    const auto best = [](const demomarket::BookLevel& level) { return level.volume > 0 ? double{level.price} : 0.0; };
    switch (kind) {
    case kOppositeBest:
    case kOwnBest:
        // The new price has to be set before match runs, as match takes its limit from
        // order.price. Whatever it does not fill stays open.
        if (!becomeLimit(ledger, order, best(kind == kOppositeBest ? other[0] : own[0]), security.decimals)) {
            cancelAtMarket(ledger, order);
            return;
        }
        match(ledger, order, security, book, round, time, nextFill);
        return;
    case kAllOrNothing: {
        // Only what the order's reach covers counts.
        const std::int64_t limit = steps(order.price, security.decimals);
        // The depth is summed before anything is taken: volumes of 2 and 3 within reach fill an
        // order for 500 whole, while one for 600 skips match and is cancelled below.
        std::int64_t depth = 0;
        for (const demomarket::BookLevel& level : other) {
            const std::int64_t at = steps(level.price, security.decimals);
            if (level.volume <= 0 || (order.side == 0 ? at > limit : at < limit)) break;
            depth += std::int64_t{level.volume} * 100;
        }
        if (depth >= order.remaining()) match(ledger, order, security, book, round, time, nextFill);
        break;
    }
    case kFiveLevelsThenLimit: {
        // Tells the fills of this call from earlier ones, so that the last price is not taken from
        // another order's fill.
        const std::size_t before = ledger.fills.size();
        match(ledger, order, security, book, round, time, nextFill, kFiveLevels);
        if (order.remaining() <= 0) break;
        // The rest stands at the last price it filled at, or at its own side's best.
        const double last = ledger.fills.size() > before ? ledger.fills.back().price : best(own[0]);
        if (becomeLimit(ledger, order, last, security.decimals)) return;
        break;
    }
    case kFiveLevelsAndCancel: match(ledger, order, security, book, round, time, nextFill, kFiveLevels); break;
    default: match(ledger, order, security, book, round, time, nextFill); break;
    }
    // A wholly filled order comes here as well; nothing is left to unfreeze, but its price is
    // still cleared.
    cancelAtMarket(ledger, order);
}

bool BrokerMatcher::becomeLimit(BrokerLedger& ledger, BrokerOrder& order, double limit, std::int32_t decimals) {
    if (limit <= 0) return false;
    const std::int64_t reach = steps(order.price, decimals);
    std::int64_t at = steps(limit, decimals);
    // A buy that may reach 11.00 stands at 10.50 if asked to, but at 11.00 when 11.20 is asked; a
    // sell is held the other way round.
    at = order.side == 0 ? std::min(at, reach) : std::max(at, reach);
    const double price = static_cast<double>(at) / std::pow(10.0, decimals);
    // Going from 11.00 to 10.50 with 300 shares left releases 150. This needs the old order.price,
    // so it comes before the new one is stored.
    if (order.side == 0)
        ledger.frozen = std::max(0.0, ledger.frozen - (order.price - price) * static_cast<double>(order.remaining()));
    order.price = price;
    return true;
}

void BrokerMatcher::cancelAtMarket(BrokerLedger& ledger, BrokerOrder& order) {
    // Only buys freeze funds. The price is read here and must not be cleared before.
    if (order.side == 0 && order.remaining() > 0)
        ledger.frozen = std::max(0.0, ledger.frozen - order.price * static_cast<double>(order.remaining()));
    order.open = false;
    order.price = 0;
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
        // Taken before the quantity grows, to average the cost: 100 shares at 10 and 100 more at
        // 11 give 10.50. A new holding starts from zero and gets the fill's own price.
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
        // With 300 held and 100 of them bought today, at most 200 are taken; what is left goes on
        // to the next matching holding.
        const std::int64_t taken = std::min(left, it->quantity - it->boughtToday);
        it->quantity -= taken;
        left -= taken;
        it = it->quantity <= 0 ? ledger.positions.erase(it) : it + 1;
    }
}

}  // namespace tradeserver
