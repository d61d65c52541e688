#pragma once
// A blocking one-connection server on a loopback address for the client tests: it records
// what it receives, echoes it when asked, and can close the connection.
//
// The connection's descriptor belongs to the peer's thread, which alone closes it (or the
// destructor, after the thread has ended): a descriptor closed under a thread still
// reading it could be reused by the test for something else and read by mistake.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackPeer {
public:
    // family AF_INET (127.0.0.1) or AF_INET6 (::1); throws when it cannot listen.
    explicit LoopbackPeer(int family, bool echo);
    ~LoopbackPeer();

    std::uint16_t port() const { return port_; }
    std::vector<std::uint8_t> received() const;
    bool waitReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // True once the client closed its end.
    bool waitClientClosed(std::chrono::milliseconds timeout) const;
    // Closes the accepted connection (nothing before one is accepted) and returns once the
    // peer's thread has let go of its descriptor.
    void closeConnection();
    // While paused the peer reads nothing, so what the client writes stays in the kernel's
    // buffers and a large write cannot go out at once.
    void pauseReading(bool paused) { paused_ = paused; }

private:
    void run();

    // Closes the connection on the peer's thread when asked to; true when it did.
    bool closeIfAsked(int fd);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    bool echo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Guarded by mutex_.
    int connFd_ = -1;
    bool closeAsked_ = false;
    bool threadEnded_ = false;
    std::vector<std::uint8_t> received_;
    bool clientClosed_ = false;
    std::thread thread_;
};
