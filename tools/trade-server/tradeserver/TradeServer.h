#pragma once
// A trade server on a loopback address, run on its own thread. It cuts the incoming stream
// into HTTP requests, deciphers each request text with its connection's packet key, records
// the requests (tests compare them) and answers each with the reply its handler scripts (the
// handler for the request index, else the default handler). A connection uses the fixed
// key until a reply switches it to a session key; a key touch (request 98) starts it over
// with the fixed key, as the client does.

#include "tradeserver/TradeReply.h"

#include "loopbackio/PollingServer.h"
#include "tradewire/TradePacketKey.h"
#include "tradewire/TradeRequestFrame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tradeserver {

class TradeServer : public loopback::PollingServer {
public:
    TradeServer();
    ~TradeServer() override;

    void setHandler(std::int16_t reqIndex, TradeHandler handler);
    // For request indexes without a handler of their own; the initial one stays silent.
    void setDefaultHandler(TradeHandler handler);
    // The fixed key: request texts are deciphered and answers enciphered with it on every
    // connection without a session key (derived from the fixed key text of the settings at
    // first).
    void setKeyText(std::string_view keyText);
    // Called on the server's thread for every request received (the demo prints them).
    void setRequestObserver(std::function<void(const etrade::TradeRequest&)> observer);

    std::vector<etrade::TradeRequest> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Lets go every reply step that waits for a release (TradeReply::untilRelease).
    void release();

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        TradeReply::Step step;
        std::uint64_t gate = 0;  // the release count it waits for; 0 for none
    };
    struct Client;

    std::unique_ptr<Connection> accepted(int fd) override;
    short pollEvents(const Connection& client) const override;
    bool serve(Connection& client, short revents) override;
    std::optional<std::chrono::steady_clock::time_point> nextDue(const Connection& client) const override;
    bool readClient(Client& client);
    bool flushClient(Client& client);
    void schedule(Client& client, TradeReply reply);
    bool stepReady(const Pending& p) const { return p.gate == 0 || releases_.load() >= p.gate; }
    TradeReply answer(Client& client, etrade::TradeRequest& request);

    std::atomic<std::uint64_t> releases_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::map<std::int16_t, TradeHandler> handlers_;
    TradeHandler defaultHandler_;
    etrade::TradePacketKey key_;
    std::function<void(const etrade::TradeRequest&)> observer_;
    std::vector<etrade::TradeRequest> requests_;
};

}  // namespace tradeserver
