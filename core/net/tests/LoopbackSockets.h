#pragma once
// Plain blocking loopback sockets for the tests: a listener on 127.0.0.1 with port 0, a
// port that refuses connections, and address records. Reads and writes use tools/loopbackio.

#include "testsupport/ClosedPort.h"

#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nettest {

// A listening socket on 127.0.0.1 and a free port; closes itself.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  // Blocking accept.
  int acceptOne() const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

using ClosedPort = platform::test::ClosedPort;

sockaddr_in loopbackAddr(std::uint16_t port);
}  // namespace nettest
