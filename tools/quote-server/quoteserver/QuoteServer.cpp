#include "quoteserver/QuoteServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>

namespace quoteserver {

using Clock = std::chrono::steady_clock;

struct QuoteServer::Client {
    explicit Client(int socket) : fd(socket) {}
    ~Client() { close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const int fd;
    QuoteRequestReader reader;
    std::deque<Pending> pending;
    Bytes out;
    std::size_t unsent = 0;  // bytes of out and of every pending step
    bool closeAfterFlush = false;
    Clock::time_point lastDue{};
};

QuoteServer::QuoteServer() { defaultHandler_ = cannedAnswer({}); }

QuoteServer::~QuoteServer() { stop(); }

std::uint16_t QuoteServer::start(std::uint16_t port, const std::string& address) {
    if (thread_.joinable()) return port_;
    listening_.emplace("quote server", address, port, true);
    port_ = listening_->port();
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        listening_.reset();
        throw std::runtime_error("quote server: pipe failed");
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return port_;
}

void QuoteServer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
    clients_.clear();
    open_ = 0;
    listening_.reset();
    close(wakeFds_[0]);
    close(wakeFds_[1]);
    wakeFds_[0] = wakeFds_[1] = -1;
}

void QuoteServer::wake() {
    if (wakeFds_[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wakeFds_[1], &b, 1);
    }
}

void QuoteServer::setHandler(std::uint16_t funcCode, QuoteHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[funcCode] = std::move(handler);
}

void QuoteServer::setDefaultHandler(QuoteHandler handler) {
    std::lock_guard lock(mutex_);
    defaultHandler_ = std::move(handler);
}

QuoteHandler QuoteServer::handlerFor(std::uint16_t funcCode) const {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(funcCode);
    return it != handlers_.end() ? it->second : defaultHandler_;
}

void QuoteServer::keepRequests(std::size_t limit) {
    std::lock_guard lock(mutex_);
    requestLimit_ = limit;
    while (requests_.size() > requestLimit_) requests_.pop_front();
}

std::vector<QuoteRequest> QuoteServer::requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::size_t QuoteServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requestTotal_;
}

bool QuoteServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requestTotal_ >= count; });
}

void QuoteServer::release() {
    ++releases_;
    wake();
}

bool QuoteServer::stepReady(const Pending& p) const { return p.gate == 0 || releases_.load() >= p.gate; }

void QuoteServer::closeConnections() {
    closeAll_ = true;
    wake();
}

int QuoteServer::pollTimeoutMs() const {
    auto now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    // A step held for a release does not count: release() wakes the thread.
    for (const auto& c : clients_)
        if (!c->pending.empty() && stepReady(c->pending.front())) next = std::min(next, c->pending.front().due);
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return static_cast<int>(std::min<long long>(ms, 1000));
}

void QuoteServer::acceptClients() {
    for (;;) {
        int fd = listening_->accept(true);
        if (fd < 0) return;
        if (closeOnAccept_) {
            ++accepted_;
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients_.push_back(std::make_unique<Client>(fd));
        ++accepted_;
        ++open_;
    }
}

void QuoteServer::schedule(Client& client, QuoteReply reply) {
    Clock::time_point at = std::max(Clock::now(), client.lastDue);
    const std::uint64_t gate = releases_.load() + 1;
    bool held = false;
    for (auto& step : reply.steps) {
        at += step.delay;
        held = held || step.held;
        client.unsent += step.bytes.size();
        client.pending.push_back({at, std::move(step), held ? gate : 0});
    }
    client.lastDue = at;
}

// Reads at most kReadPerTurn bytes. False when the connection is finished.
bool QuoteServer::readClient(Client& client) {
    std::uint8_t buf[16384];
    for (std::size_t taken = 0; taken < kReadPerTurn;) {
        ssize_t n = recv(client.fd, buf, sizeof buf, 0);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.reader.feed(buf, static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
        // A short read emptied the socket; poll reports whatever (data or the end) follows.
        if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
    return true;
}

// Answers the buffered requests while the client's unsent answers stay within the limit;
// the rest wait in the reader until it has taken some.
void QuoteServer::takeRequests(Client& client) {
    while (client.unsent <= kMaxUnsent) {
        std::optional<QuoteRequest> req = client.reader.next();
        if (!req) return;
        QuoteHandler handler = handlerFor(req->funcCode());
        QuoteReply reply = handler ? handler(*req) : QuoteReply::silence();
        {
            std::lock_guard lock(mutex_);
            ++requestTotal_;
            if (requestLimit_ > 0) {
                if (requests_.size() >= requestLimit_) requests_.pop_front();
                requests_.push_back(std::move(*req));
            }
        }
        requestArrived_.notify_all();
        schedule(client, std::move(reply));
    }
}

// Moves due steps into the output buffer and writes what the socket takes. False when the
// connection is finished.
bool QuoteServer::flushClient(Client& client) {
    auto now = Clock::now();
    while (!client.pending.empty() && client.pending.front().due <= now && stepReady(client.pending.front()) &&
           !client.closeAfterFlush) {
        Pending p = std::move(client.pending.front());
        client.pending.pop_front();
        if (p.step.close)
            client.closeAfterFlush = true;
        else
            client.out.insert(client.out.end(), p.step.bytes.begin(), p.step.bytes.end());
        // One step per pass so that pieces meant to arrive apart are not merged.
        if (!client.out.empty()) break;
    }
    while (!client.out.empty()) {
        ssize_t n = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            return false;
        }
        client.out.erase(client.out.begin(), client.out.begin() + n);
        client.unsent -= static_cast<std::size_t>(n);
    }
    return !client.closeAfterFlush;
}

void QuoteServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        if (closeAll_.exchange(false)) {
            clients_.clear();
            open_ = 0;
        }
        fds.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listening_->fd(), POLLIN, 0});
        for (const auto& c : clients_) {
            // A client that leaves its answers unread is not read until it takes them.
            short events = c->unsent <= kMaxUnsent ? POLLIN : 0;
            if (!c->out.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        int rc = poll(fds.data(), fds.size(), pollTimeoutMs());
        if (rc < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wakeFds_[0], drain, sizeof drain) > 0) {}
        }
        if (fds[1].revents & POLLIN) acceptClients();
        std::vector<std::unique_ptr<Client>> alive;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            std::unique_ptr<Client>& c = clients_[i];
            bool ok = true;
            // Clients accepted in this pass have no poll entry yet.
            short ev = i + 2 < fds.size() && fds[i + 2].fd == c->fd ? fds[i + 2].revents : 0;
            if ((ev & (POLLIN | POLLHUP | POLLERR)) && c->unsent <= kMaxUnsent) ok = readClient(*c);
            if (ok) takeRequests(*c);
            if (ok) ok = flushClient(*c);
            if (ok) takeRequests(*c);
            if (ok)
                alive.push_back(std::move(c));
            else
                --open_;
        }
        clients_.swap(alive);
    }
}

}  // namespace quoteserver
