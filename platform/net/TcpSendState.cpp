#include "net/TcpSendState.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace platform {

// SIOCOUTQ counts every byte written and not acknowledged, SIOCOUTQNSD those of them not
// sent yet: the difference is what is on its way or lost on it.
std::optional<TcpSendState> TcpSendState::read(int fd) {
    if (fd < 0) return std::nullopt;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    int queued = 0;
    int unsent = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0 || ioctl(fd, SIOCOUTQNSD, &unsent) != 0) return std::nullopt;
    TcpSendState state;
    state.unacknowledged = queued > unsent ? static_cast<std::size_t>(queued - unsent) : 0;
    state.retransmits = info.tcpi_retransmits;
    return state;
}

}  // namespace platform
