#pragma once
// What the kernel knows of the bytes a TCP socket has sent. A peer whose host is reachable
// acknowledges what arrives whether or not its program reads or answers it; bytes that stay
// unacknowledged while the kernel sends them again say that nothing reaches that host any
// more. Bytes the kernel holds back because the peer's window is shut are not counted: that
// peer is reachable, only not reading.

#include <cstddef>
#include <optional>

namespace platform {

struct TcpSendState {
    std::size_t unacknowledged = 0;  // bytes sent that the peer has not acknowledged
    unsigned retransmits = 0;  // times in a row the oldest of them has been sent again

    // The state of a connected TCP socket; nullopt when the kernel does not tell (not a TCP
    // socket, or not open).
    static std::optional<TcpSendState> read(int fd);
};

}  // namespace platform
