// The poll loop's wait for an idle turn, against a server whose clients each answer a byte
// with a byte a little later.
#include "loopbackio/LoopbackIo.h"
#include "loopbackio/PollingServer.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class EchoLaterServer : public loopback::PollingServer {
public:
    explicit EchoLaterServer(Clock::duration delay) : PollingServer("echo-later"), delay_(delay) {}
    ~EchoLaterServer() override { stop(); }

    // The turns served to clients so far.
    int turns() const { return turns_.load(); }

protected:
    struct Client : Connection {
        using Connection::Connection;
        std::optional<Clock::time_point> due;
    };

    std::unique_ptr<Connection> accepted(int fd) override { return std::make_unique<Client>(fd); }
    short pollEvents(const Connection&) const override { return POLLIN; }
    bool serve(Connection& connection, short revents) override {
        ++turns_;
        auto& client = static_cast<Client&>(connection);
        if (revents & POLLIN) {
            char byte = 0;
            if (::read(client.fd, &byte, 1) != 1) return false;
            client.due = Clock::now() + delay_;
        } else if (revents & (POLLHUP | POLLERR)) {
            return false;
        }
        if (client.due && Clock::now() >= *client.due) {
            client.due.reset();
            return loopback::writeAll(client.fd, "x");
        }
        return true;
    }
    std::optional<Clock::time_point> nextDue(const Connection& connection) const override {
        return static_cast<const Client&>(connection).due;
    }

private:
    const Clock::duration delay_;
    std::atomic<int> turns_{0};
};

// An answer due later keeps the server busy, and a test waiting for it to be idle waits
// without the server's thread spinning meanwhile: it sleeps until the answer is due.
TEST(PollingServerTest, AWaitForAnIdleTurnSleepsUntilTheNextTimedStep) {
    EchoLaterServer server(1500ms);
    const std::uint16_t port = server.start();
    const int fd = loopback::connectTo("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.waitUntilIdle(5s));
    ASSERT_TRUE(loopback::writeAll(fd, "a"));
    const int before = server.turns();
    EXPECT_FALSE(server.waitUntilIdle(200ms));
    // A turn for the byte and a few wake-ups, not a turn after another for 200 ms.
    EXPECT_LT(server.turns() - before, 20);
    ASSERT_TRUE(server.waitUntilIdle(5s));
    std::string answer;
    EXPECT_TRUE(loopback::readExact(fd, 1, &answer));
    EXPECT_EQ(answer, "x");
    ::close(fd);
}

}  // namespace
