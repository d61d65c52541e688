#pragma once
// The kernel's probes of a quiet TCP connection. A peer whose host is there acknowledges them
// however long its program takes to answer; when `count` of them in a row go unanswered the
// kernel ends the connection (ETIMEDOUT), so that a network that went under a connection
// waiting for an answer is found without anything being written on it.

#include <chrono>
#include <optional>

namespace platform {

struct TcpKeepAlive {
    std::chrono::seconds idle{0};  // quiet time before the first probe
    std::chrono::seconds interval{0};  // between unanswered probes
    int count = 0;  // unanswered probes that end the connection

    bool operator==(const TcpKeepAlive&) const = default;

    // Turns the probes on for a TCP socket; false when the kernel refuses.
    bool apply(int fd) const;
    // The probes a socket has on; nullopt when they are off or it is no TCP socket.
    static std::optional<TcpKeepAlive> read(int fd);
};

}  // namespace platform
