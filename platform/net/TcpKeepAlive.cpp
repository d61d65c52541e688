#include "net/TcpKeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

namespace {

bool setInt(int fd, int level, int name, int value) { return setsockopt(fd, level, name, &value, sizeof value) == 0; }

std::optional<int> getInt(int fd, int level, int name) {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, level, name, &value, &length) != 0) return std::nullopt;
    return value;
}

}  // namespace

bool TcpKeepAlive::apply(int fd) const {
    if (fd < 0 || idle.count() <= 0 || interval.count() <= 0 || count <= 0) return false;
    return setInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count())) &&
        setInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count())) &&
        setInt(fd, IPPROTO_TCP, TCP_KEEPCNT, count) && setInt(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
}

std::optional<TcpKeepAlive> TcpKeepAlive::read(int fd) {
    if (fd < 0) return std::nullopt;
    const std::optional<int> on = getInt(fd, SOL_SOCKET, SO_KEEPALIVE);
    const std::optional<int> idle = getInt(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const std::optional<int> interval = getInt(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const std::optional<int> count = getInt(fd, IPPROTO_TCP, TCP_KEEPCNT);
    if (!on || !*on || !idle || !interval || !count) return std::nullopt;
    return TcpKeepAlive{std::chrono::seconds(*idle), std::chrono::seconds(*interval), *count};
}

}  // namespace platform
