/*
 * Wraps blocking sockets for the loopback tools: exact and delimited reads, full writes,
 * connecting, relaying, and a server with a thread per connection. Listener owns a ListeningSocket
 * and an accept thread; run accepts, starts a thread for the handler and keeps its entry in
 * connections_ until reapFinished or stop joins it. Handlers don't close their descriptor, since
 * the Listener does so after the join. The read and write helpers report end of stream and errors
 * alike as false.
 */
#include "loopbackio/LoopbackIo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace loopback {

// recv may return less than asked, so it loops: 10000 bytes take at least three calls with this
// buffer. On failure, out keeps what had already arrived.
bool readExact(int fd, std::size_t n, std::string* out) {
    char buf[4096];
    while (n > 0) {
        const ssize_t got = recv(fd, buf, std::min(n, sizeof(buf)), 0);
        if (got <= 0) return false;
        out->append(buf, static_cast<std::size_t>(got));
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool readUntil(int fd, const std::string& mark, std::string* buffer, std::size_t limit) {
    char c;
    // Checked before reading, so a buffer that already holds the mark returns at once, and a mark
    // completed exactly at the limit still counts.
    while (buffer->find(mark) == std::string::npos) {
        if (buffer->size() >= limit) return false;
        // One byte at a time: what follows the mark belongs to the next stage.
        if (recv(fd, &c, 1, 0) != 1) return false;
        buffer->push_back(c);
    }
    return true;
}

bool readUntilNul(int fd, std::string* out, std::size_t limit) {
    char c;
    for (;;) {
        // The limit is tested before the terminator is read, so the longest text accepted is limit
        // - 1 bytes. The NUL is consumed but not stored.
        if (out->size() >= limit || recv(fd, &c, 1, 0) != 1) return false;
        if (c == 0) return true;
        out->push_back(c);
    }
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error; by default SIGPIPE
        // would end the process.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int connectTo(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result) != 0) return -1;
    int fd = -1;
    // Tries the resolved addresses, IPv4 or IPv6, in order until one connects. The caller owns the
    // returned descriptor; -1 means that none did.
    for (addrinfo* p = result; p != nullptr && fd < 0; p = p->ai_next) {
        fd = socket(p->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, p->ai_addr, p->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(result);
    return fd;
}

// Copies in both directions until either side ends or fails, then returns with both descriptors
// still open for the caller to close.
void relay(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buf[16384];
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) return;
            // 1 - i is the other side: what is read from 0 goes to 1 and the reverse.
            if (!writeAll(fds[1 - i].fd, std::string(buf, static_cast<std::size_t>(n)))) return;
        }
    }
}

// Brackets keep an IPv6 address apart from its port: "[::1]:80" has its bracket at 4 and the colon
// at 5, giving "::1" and 80. Without brackets the last colon divides. The host may already be
// written when a bad port makes the result false.
bool splitHostPort(const std::string& text, std::string* host, std::uint16_t* port) {
    std::size_t colon;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        *host = text.substr(0, colon);
    }
    const std::string digits = text.substr(colon + 1);
    // At most five digits, so std::stoul can neither throw nor overflow; 65536 to 99999 are left
    // to the range check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

ListeningSocket::ListeningSocket(const std::string& owner, const std::string& address, std::uint16_t port,
                                 bool nonBlocking) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Takes a dotted IPv4 address; host names are refused.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::runtime_error(owner + ": bad address " + address);
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd_ < 0) throw std::runtime_error(owner + ": socket failed");
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd_, 128) != 0) {
        // The message is taken before close(), which may change errno. The explicit close is
        // needed because a destructor doesn't run for an object whose constructor throws.
        const std::string why = std::generic_category().message(errno);
        close();
        throw std::runtime_error(owner + ": cannot listen: " + why);
    }
    socklen_t len = sizeof sa;
    // Reads back the bound address, because port 0 lets the system choose one.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
}

ListeningSocket::~ListeningSocket() { close(); }

int ListeningSocket::accept(bool nonBlocking) const {
    return fd_ < 0 ? -1 : accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0));
}

void ListeningSocket::shutdown() const {
    // Wakes a thread blocked in accept but keeps the descriptor number taken, so that thread can't
    // end up on a reused one.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void ListeningSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Listener::Listener(Handler handler, std::uint16_t port)
    : handler_(std::move(handler)), socket_("loopback listener", "127.0.0.1", port, false) {
    // Starts last, once the socket is listening; if the socket throws, there is no thread to clean
    // up.
    acceptThread_ = std::thread([this] { run(); });
}

Listener::~Listener() { stop(); }

// Must not be called from a handler, as it would join its own thread. A later call, such as the
// destructor's, returns at once.
void Listener::stop() {
    if (stop_.exchange(true)) return;
    socket_.shutdown();
    // After this join no new connections can be added, so the loop that joins them can do without
    // the lock.
    acceptThread_.join();
    socket_.close();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ends handlers blocked in recv or send. One waiting on something else must be woken by
        // its owner first.
        for (Connection& c : connections_) shutdown(c.fd, SHUT_RDWR);
    }
    for (Connection& c : connections_) {
        c.thread.join();
        close(c.fd);
    }
    connections_.clear();
}

// Counts finished connections too, until the next accept or stop removes them.
std::size_t Listener::heldConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

// The caller holds mutex_. The done flag is a thread's last step, so the join here hardly waits,
// and the descriptor is closed only once its thread has ended.
void Listener::reapFinished() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        close(it->fd);
        it = connections_.erase(it);
    }
}

void Listener::run() {
    while (!stop_) {
        const int fd = socket_.accept(false);
        if (fd < 0) {
            // EINVAL is what accept reports on a socket that has been shut down; other errors are
            // retried.
            if (stop_ || errno == EINVAL) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        reapFinished();
        // Shared by the entry and the thread, so the thread can report its end without touching
        // connections_ or the lock.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({fd, done, std::thread([this, fd, done] {
                                    handler_(fd);
                                    // Tells the peer at once that the connection is over, since
                                    // the close itself waits for a later reap or stop.
                                    shutdown(fd, SHUT_RDWR);
                                    *done = true;
                                })});
    }
}

}  // namespace loopback
