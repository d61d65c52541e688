/*
 * Runs a small proxy on one background thread, which accepts a client, stores its request head and
 * then acts by the mode until the client goes, another connects or the fake is destroyed. Test
 * threads read the stored heads under the mutex, while the mode and the stop flag are atomics. The
 * loops poll for 20 ms at a time so that they notice the stop flag while nothing arrives.
 */
#include "testsupport/ProxyFake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

ProxyFake::ProxyFake(Mode mode) : mode_(mode) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(listenFd_, 8) != 0)
        throw std::runtime_error("proxy fake cannot listen");
    // The address was bound with port 0, so the system picked a free port, which is read back here
    // before the thread starts.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
}

ProxyFake::~ProxyFake() {
    stop_ = true;
    // The thread polls and accepts on listenFd_, so it has to end before that descriptor is
    // closed.
    thread_.join();
    close(listenFd_);
}

std::vector<std::string> ProxyFake::heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

bool ProxyFake::waitHeads(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return heads_.size() >= count; });
}

// One client at a time is enough: the connection under test opens one tunnel at a time, and
// a new connection makes the proxy leave the old one.
void ProxyFake::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        close(client);
    }
}

void ProxyFake::serve(int client) {
    std::string head;
    // A head may arrive in pieces, so the blank line is looked for in everything received so far.
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[1024];
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
    }
    changed_.notify_all();

    // Read once, after the head is in: a setMode() call made before this point still counts for
    // this client, a later one does not.
    Mode mode = mode_;
    if (mode == Mode::CloseAfterConnect) return;
    if (mode == Mode::Refuse) {
        std::string reply =
            "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 200\r\n\r\n" + std::string(200, '2');
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    if (mode != Mode::Tunnel) {
        // Stay open until the client goes or a new client arrives.
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {listenFd_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            // The new client is not accepted here: returning lets run() close this one and then
            // accept it.
            if (p[1].revents & POLLIN) return;
            char buf[256];
            if (recv(client, buf, sizeof buf, 0) <= 0) return;
        }
        return;
    }
    // "CONNECT host:port HTTP/1.1"
    auto sp1 = head.find(' ');
    auto colon = head.rfind(':', head.find(' ', sp1 + 1));
    std::string host = head.substr(sp1 + 1, colon - sp1 - 1);
    int port = std::atoi(head.c_str() + colon + 1);
    int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    if (connect(target, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        const char bad[] = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
        send(client, bad, sizeof bad - 1, MSG_NOSIGNAL);
        close(target);
        return;
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    send(client, ok, sizeof ok - 1, MSG_NOSIGNAL);
    relay(client, target);
    close(target);
}

void ProxyFake::relay(int a, int b) {
    while (!stop_) {
        pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (poll(p, 3, 20) <= 0) continue;
        if (p[2].revents & POLLIN) return;
        for (int i = 0; i < 2; ++i) {
            // A hangup or error is let through as well, so that recv() reports the end, after any
            // bytes still pending, and the tunnel closes.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            send(p[1 - i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
    }
}
