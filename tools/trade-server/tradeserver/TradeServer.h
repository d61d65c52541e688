#pragma once
// A trade server on a loopback address, run on its own thread. It cuts the incoming stream
// into HTTP requests, deciphers each request text with its connection's packet key, records
// the requests (tests compare them) and answers each with the reply its handler scripts (the
// handler for the request index, else the default handler). A connection uses the fixed
// key until a reply switches it to a session key; a key touch (request 98) starts it over
// with the fixed key, as the client does.

#include "tradeserver/TradeReply.h"

#include "loopbackio/LoopbackIo.h"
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
#include <thread>
#include <vector>

namespace tradeserver {

class TradeServer {
public:
    TradeServer();
    ~TradeServer();
    TradeServer(const TradeServer&) = delete;
    TradeServer& operator=(const TradeServer&) = delete;

    // Listens on address:port (port 0 picks a free one) and starts the thread. Returns the
    // port; throws std::runtime_error when the socket cannot be set up.
    std::uint16_t start(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    void stop();
    std::uint16_t port() const { return port_; }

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
    int connectionsAccepted() const { return accepted_.load(); }
    int openConnections() const { return open_.load(); }
    // Closes every client connection (the listening socket stays open).
    void closeConnections();
    // Accepted connections are closed at once, before anything is read.
    void setCloseOnAccept(bool close) { closeOnAccept_ = close; }
    // Lets go every reply step that waits for a release (TradeReply::untilRelease).
    void release();

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        TradeReply::Step step;
        std::uint64_t gate = 0;  // the release count it waits for; 0 for none
    };
    struct Client;

    void run();
    void wake();
    void acceptClients();
    bool readClient(Client& client);
    bool flushClient(Client& client);
    void schedule(Client& client, TradeReply reply);
    int pollTimeoutMs() const;
    bool stepReady(const Pending& p) const { return p.gate == 0 || releases_.load() >= p.gate; }
    TradeReply answer(Client& client, etrade::TradeRequest& request);

    std::optional<loopback::ListeningSocket> listening_;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closeAll_{false};
    std::atomic<bool> closeOnAccept_{false};
    std::atomic<std::uint64_t> releases_{0};
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::map<std::int16_t, TradeHandler> handlers_;
    TradeHandler defaultHandler_;
    etrade::TradePacketKey key_;
    std::function<void(const etrade::TradeRequest&)> observer_;
    std::vector<etrade::TradeRequest> requests_;

    std::vector<std::unique_ptr<Client>> clients_;  // touched only by the server thread
};

}  // namespace tradeserver
