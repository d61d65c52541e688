/*
 * Runs a test body in a forked child with a network namespace of its own and brings the body's
 * text back through a pipe. Taking lo down there leaves the parent's network alone, but
 * setLoopbackUp acts on whatever namespace its caller is in, so it belongs inside the body. A new
 * namespace starts with lo down, so run() raises it before the body can listen or connect.
 */
#include "OwnNetwork.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace ownnetwork {

bool setLoopbackUp(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        // The flags were read first because setting them replaces the whole set; only IFF_UP may
        // change.
        request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

std::string run(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "fail: no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "fail: no child";
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string found = "skip: no network namespace of our own here";
        if ((::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) && setLoopbackUp(true))
            found = body();
        (void)!::write(pipeFds[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Reading ends when the child's exit closes the last write end. It comes before waitpid so
    // that a report larger than the pipe's buffer cannot block both processes. A child that dies
    // early yields an empty string.
    std::string found;
    char buffer[160];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return found;
}

// Binds port 0 and reads the kernel's choice back; port is written only on success.
int listenOnLoopback(std::uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return -1;
    port = ntohs(sa.sin_port);
    return listener;
}

}  // namespace ownnetwork
