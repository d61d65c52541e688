#pragma once
// Whole-buffer blocking reads and writes on a connected socket, for the benches' own clients
// and peers: false when the peer has gone or the call fails.

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace benchsocket {

inline bool readFull(int fd, std::uint8_t* p, std::size_t n) {
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

inline bool writeFull(int fd, const std::uint8_t* p, std::size_t n) {
    while (n) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace benchsocket
