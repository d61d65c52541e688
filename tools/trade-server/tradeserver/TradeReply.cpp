/*
 * Builds scripts of steps that TradeServer later turns into due times. The static makers start a
 * script; the chained calls change it in place, and after() and untilRelease() act on the steps
 * present at that moment, so call order matters.
 */
#include "tradeserver/TradeReply.h"

#include <algorithm>

namespace tradeserver {

TradeReply TradeReply::send(Bytes bytes) {
    TradeReply r;
    r.steps.push_back({std::move(bytes), {}, false});
    return r;
}

// Sizes beyond the end are cut to what is left and zeros are skipped: 8 bytes with sizes 3 and 10
// give pieces of 3 and 5. Empty input gives no steps.
TradeReply TradeReply::split(const Bytes& bytes, const std::vector<std::size_t>& sizes, std::chrono::milliseconds gap) {
    TradeReply r;
    std::size_t at = 0;
    for (std::size_t n : sizes) {
        n = std::min(n, bytes.size() - at);
        if (n == 0) continue;
        r.steps.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n)),
                           r.steps.empty() ? std::chrono::milliseconds(0) : gap, false});
        at += n;
    }
    if (at < bytes.size())
        r.steps.push_back({Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()),
                           r.steps.empty() ? std::chrono::milliseconds(0) : gap, false});
    return r;
}

TradeReply TradeReply::closeConnection() {
    TradeReply r;
    r.steps.push_back({{}, {}, true});
    return r;
}

TradeReply& TradeReply::then(Bytes bytes, std::chrono::milliseconds delay) {
    steps.push_back({std::move(bytes), delay, false});
    return *this;
}

TradeReply& TradeReply::thenClose(std::chrono::milliseconds delay) {
    steps.push_back({{}, delay, true});
    return *this;
}

// Delays count from the step before, so this shifts the whole script.
TradeReply& TradeReply::after(std::chrono::milliseconds delay) {
    if (!steps.empty()) steps.front().delay += delay;
    return *this;
}

// Marks one step; TradeServer::schedule carries the hold on to those behind it.
TradeReply& TradeReply::untilRelease() {
    if (!steps.empty()) steps.back().held = true;
    return *this;
}

TradeReply& TradeReply::switchKey(const etrade::TradePacketKey::Block& key) {
    nextKey = key;
    return *this;
}

}  // namespace tradeserver
