#pragma once
// The scaffold of a loopback server that serves all its clients on one thread of its own: the
// listening socket, a wake-up pipe, the thread, accepting (TCP_NODELAY, or an immediate close
// when asked) and the poll loop. The server says what a client is, what to poll it for, how
// one turn serves it and when its next timed step is due.
//
// The hooks run on the server's thread, so a server derived from this one calls stop() in its
// own destructor, before its members go.

#include "loopbackio/LoopbackIo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

class PollingServer {
public:
    PollingServer(const PollingServer&) = delete;
    PollingServer& operator=(const PollingServer&) = delete;

    // Listens on address:port (port 0 picks a free one) and starts the thread. Returns the
    // port; throws std::runtime_error when the socket cannot be set up.
    std::uint16_t start(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    void stop();
    std::uint16_t port() const { return port_; }

    int connectionsAccepted() const { return accepted_.load(); }
    int openConnections() const { return open_.load(); }
    // Closes every client connection (the listening socket stays open).
    void closeConnections();
    // Accepted connections are closed at once, before anything is read.
    void setCloseOnAccept(bool close) { closeOnAccept_ = close; }
    // Waits for a whole turn of the thread, begun after the call, that found nothing to do:
    // no client connecting or sending, nothing left to write and no timed step ready (one
    // held for a release does not count). A test that moves a fake clock waits for this
    // rather than for real time, so that an answer on its way is never overtaken by the
    // clock on a busy machine. True at once when the server is not running; false when it
    // stayed busy for `timeout`.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

protected:
    // One accepted client, closed when it goes; a server's own client record derives from it.
    struct Connection {
        explicit Connection(int socket) : fd(socket) {}
        virtual ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        const int fd;
    };
    using Connections = std::vector<std::unique_ptr<Connection>>;

    // `name` names the server in the errors start() throws.
    explicit PollingServer(std::string name);
    virtual ~PollingServer();

    // Makes the thread run a turn now (from any thread).
    void wake();
    // The clients; the server's thread only.
    const Connections& connections() const { return clients_; }

    virtual std::unique_ptr<Connection> accepted(int fd) = 0;
    // What the loop polls the client for (POLLIN, POLLOUT).
    virtual short pollEvents(const Connection& client) const = 0;
    // One turn for the client, with what poll reported (0 for one accepted in this turn);
    // false when the connection is finished.
    virtual bool serve(Connection& client, short revents) = 0;
    // When the client's next timed step is due; none when it has none (a step held for a
    // release does not count: the release wakes the thread).
    virtual std::optional<std::chrono::steady_clock::time_point> nextDue(const Connection& client) const = 0;

private:
    void run();
    void acceptClients();
    // How long the loop may sleep: until the earliest step due, at most a second; -1 until
    // woken or polled.
    int pollTimeoutMs() const;

    std::string name_;
    std::optional<ListeningSocket> listening_;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closeAll_{false};
    std::atomic<bool> closeOnAccept_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> open_{0};
    Connections clients_;
    // waitUntilIdle(): the turns asked for and the latest asked-for turn found idle.
    std::mutex idleMutex_;
    std::condition_variable idleTurn_;
    std::uint64_t idleAsked_ = 0;
    std::uint64_t idleFound_ = 0;
};

}  // namespace loopback
