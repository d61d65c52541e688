#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace nettest {

sockaddr_in loopbackAddr(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr = loopbackAddr(0);
  // Unbound, listen would pick a port on every interface rather than on loopback.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // After a failed bind port_ stays 0, and the destructor still closes the socket.
    ADD_FAILURE() << "bind to 127.0.0.1: " << std::generic_category().message(errno);
    return;
  }
  listen(fd_, 64);
  socklen_t len = sizeof(addr);
  // bind was given port 0, so the port actually chosen is read back into addr.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

int Listener::acceptOne() const { return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

}  // namespace nettest
