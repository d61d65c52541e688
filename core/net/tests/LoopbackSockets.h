#pragma once
// Plain blocking loopback sockets for the tests: a listener on 127.0.0.1 with port 0, a
// connected pair made through it, and address records.

#include <cstdint>
#include <netinet/in.h>
#include <string>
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

sockaddr_in loopbackAddr(std::uint16_t port);
// A port on which nothing listens (bound, then closed).
std::uint16_t closedPort();
// Writes everything (blocking); false on failure.
bool writeAll(int fd, const std::string& data);
// Reads until `count` bytes or the peer's close (blocking).
std::string readCount(int fd, std::size_t count);
// Reads until the peer closes.
std::string readToEnd(int fd);

}  // namespace nettest
