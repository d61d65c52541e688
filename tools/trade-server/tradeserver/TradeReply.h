#pragma once
// What the trade server does about one request: a script of writes, each after a delay,
// that may end by closing the connection. An empty script is silence.

#include "tradewire/TradePacketKey.h"
#include "tradewire/TradeRequestFrame.h"

#include "foundation/Bytes.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tradeserver {

using Bytes = platform::Bytes;

struct TradeReply {
    struct Step {
        Bytes bytes;
        std::chrono::milliseconds delay{0};  // counted from the previous step
        bool close = false;  // close the connection instead of writing
        bool held = false;  // also waits for the server's release()
    };
    std::vector<Step> steps;
    // The key this connection's requests and answers use after this reply (a key
    // handshake's session key); none keeps the key in force.
    std::optional<etrade::TradePacketKey::Block> nextKey;

    static TradeReply silence() { return {}; }
    static TradeReply send(Bytes bytes);
    // The bytes cut into pieces of the given sizes (the rest as a last piece), written with
    // `gap` between them so that the client reads them separately.
    static TradeReply split(const Bytes& bytes, const std::vector<std::size_t>& sizes,
                            std::chrono::milliseconds gap = std::chrono::milliseconds(20));
    static TradeReply closeConnection();

    TradeReply& then(Bytes bytes, std::chrono::milliseconds delay = {});
    TradeReply& thenClose(std::chrono::milliseconds delay = {});
    // Delays the first step.
    TradeReply& after(std::chrono::milliseconds delay);
    // The last step so far, and all that follow it, wait for the server's release(): a late
    // answer comes when the test says, not after a real-time delay.
    TradeReply& untilRelease();
    TradeReply& switchKey(const etrade::TradePacketKey::Block& key);
};

// Runs on the server's thread and must not block. `key` is the packet key of the request's
// connection.
using TradeHandler = std::function<TradeReply(const etrade::TradeRequest& request, const etrade::TradePacketKey& key)>;

}  // namespace tradeserver
