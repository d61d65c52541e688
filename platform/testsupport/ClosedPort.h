#pragma once
// A port on 127.0.0.1 that refuses connections for as long as this lives: it stays bound
// but never listens, so no other test or process can take it and answer. (A port bound and
// released at once can be taken by a server started meanwhile.)

#include <cstdint>

namespace platform::test {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace platform::test
