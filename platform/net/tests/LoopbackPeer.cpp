/*
 * Serves one client on a background thread and keeps what arrives in a buffer that tests copy or
 * wait on under one mutex. The constructor binds and listens before it starts the thread, so a
 * client may connect as soon as it returns. The thread polls in steps of 20 ms and so notices a
 * stop, a pause or a close request without being signalled. It notifies the condition variable
 * after each block it stores and once more as it ends, which is what the waiting calls rely on.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackPeer::LoopbackPeer(int family, bool echo) : echo_(echo) {
    listenFd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
        s->sin6_family = AF_INET6;
        s->sin6_addr = in6addr_loopback;
        len = sizeof *s;
    } else {
        auto* s = reinterpret_cast<sockaddr_in*>(&ss);
        s->sin_family = AF_INET;
        s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *s;
    }
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(listenFd_, 4) != 0) {
        if (listenFd_ >= 0) close(listenFd_);
        throw std::runtime_error("cannot listen");
    }
    // The zeroed address asked for port 0, so the kernel picked a free port, and this call reads
    // back which one.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // Started last, as run() needs listenFd_ and a throw above must leave no running thread
    // behind.
    thread_ = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer() {
    stop_ = true;
    // Joining first means nothing else uses the descriptors, so connFd_ can be read without the
    // mutex.
    thread_.join();
    if (connFd_ >= 0) close(connFd_);
    close(listenFd_);
}

void LoopbackPeer::run() {
    int fd = -1;
    while (!stop_ && fd < 0) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    {
        std::lock_guard lock(mutex_);
        connFd_ = fd;
    }
    while (!stop_ && fd >= 0) {
        // Paused, the descriptor is only watched for a close request.
        pollfd p{fd, static_cast<short>(paused_ ? 0 : POLLIN), 0};
        // With no events asked for, poll still reports a hang-up or an error, so paused_ is tested
        // as well to keep a paused peer from reading.
        if (poll(&p, 1, 20) <= 0 || paused_) {
            if (closeIfAsked(fd)) break;
            continue;
        }
        std::uint8_t buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Checked before n is judged: closeConnection() shuts the socket down, which makes recv
        // return 0, and that must not count as the client closing.
        if (closeIfAsked(fd)) break;
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            clientClosed_ = true;
            break;
        }
        received_.insert(received_.end(), buf, buf + n);
        changed_.notify_all();
        if (echo_) send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
    std::lock_guard lock(mutex_);
    threadEnded_ = true;
    changed_.notify_all();
}

// Does not notify: run() leaves its loop on true and notifies as it ends. The caller must not use
// fd after that.
bool LoopbackPeer::closeIfAsked(int fd) {
    std::lock_guard lock(mutex_);
    if (!closeAsked_) return false;
    close(fd);
    connFd_ = -1;
    return true;
}

std::vector<std::uint8_t> LoopbackPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool LoopbackPeer::waitReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool LoopbackPeer::waitClientClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return clientClosed_; });
}

void LoopbackPeer::closeConnection() {
    std::unique_lock lock(mutex_);
    if (connFd_ < 0) return;
    if (threadEnded_) {
        close(connFd_);
        connFd_ = -1;
        return;
    }
    closeAsked_ = true;
    // Shutting down (not closing) wakes the thread's poll while the descriptor stays its own.
    shutdown(connFd_, SHUT_RDWR);
    changed_.wait(lock, [&] { return connFd_ < 0 || threadEnded_; });
    // The thread may end because the client closed first, leaving the descriptor open; with the
    // thread gone, it is closed here.
    if (connFd_ >= 0) {
        close(connFd_);
        connFd_ = -1;
    }
}
