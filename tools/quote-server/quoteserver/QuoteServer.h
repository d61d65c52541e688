#pragma once
// A quote server on a loopback address, run on its own thread. It cuts the incoming stream
// into requests, counts them (and keeps them when a test asks), and answers each one with
// the reply its handler scripts (the handler for the request's function code, else the
// default handler).
//
// One thread serves every client, so each client gets a bounded share of a turn: at most
// kReadPerTurn bytes are read from it, and a client that does not take its answers is not
// read at all while more than kMaxUnsent bytes of them wait.

#include "quoteserver/QuoteFrame.h"
#include "quoteserver/QuoteReply.h"

#include "loopbackio/PollingServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quoteserver {

class QuoteServer : public loopback::PollingServer {
public:
    static constexpr std::size_t kReadPerTurn = 64 * 1024;
    static constexpr std::size_t kMaxUnsent = 1024 * 1024;
    static constexpr std::size_t kDefaultRequestLog = 1000;

    QuoteServer();
    ~QuoteServer() override;

    void setHandler(std::uint16_t funcCode, QuoteHandler handler);
    // Used for function codes without a handler of their own. The initial default answers
    // every request with an empty body.
    void setDefaultHandler(QuoteHandler handler);

    // Keeps the last `limit` requests for requests(). Nothing is kept unless a test asks, so
    // a demo server that runs for days does not grow.
    void keepRequests(std::size_t limit = kDefaultRequestLog);
    std::vector<QuoteRequest> requests() const;
    // Every request received, whether kept or not.
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Lets go every reply step that waits for a release (QuoteReply::untilRelease).
    void release();

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        QuoteReply::Step step;
        std::uint64_t gate = 0;  // the release count it waits for; 0 for none
    };
    struct Client;

    std::unique_ptr<Connection> accepted(int fd) override;
    short pollEvents(const Connection& client) const override;
    bool serve(Connection& client, short revents) override;
    std::optional<std::chrono::steady_clock::time_point> nextDue(const Connection& client) const override;
    bool readClient(Client& client);
    void takeRequests(Client& client);
    bool flushClient(Client& client);
    bool stepReady(const Pending& p) const;
    void schedule(Client& client, QuoteReply reply);
    QuoteHandler handlerFor(std::uint16_t funcCode) const;

    std::atomic<std::uint64_t> releases_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::map<std::uint16_t, QuoteHandler> handlers_;
    QuoteHandler defaultHandler_;
    std::deque<QuoteRequest> requests_;
    std::size_t requestLimit_ = 0;
    std::size_t requestTotal_ = 0;
};

}  // namespace quoteserver
