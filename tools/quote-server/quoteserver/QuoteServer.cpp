#include "quoteserver/QuoteServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

namespace quoteserver {

using Clock = std::chrono::steady_clock;

struct QuoteServer::Client : Connection {
    using Connection::Connection;

    QuoteRequestReader reader;
    std::deque<Pending> pending;
    Bytes out;
    std::size_t unsent = 0;  // bytes of out and of every pending step
    bool closeAfterFlush = false;
    Clock::time_point lastDue{};
};

QuoteServer::QuoteServer() : PollingServer("quote server") { defaultHandler_ = cannedAnswer({}); }

QuoteServer::~QuoteServer() { stop(); }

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

std::optional<Clock::time_point> QuoteServer::nextDue(const Connection& connection) const {
    const auto& c = static_cast<const Client&>(connection);
    if (c.pending.empty() || !stepReady(c.pending.front())) return std::nullopt;
    return c.pending.front().due;
}

std::unique_ptr<loopback::PollingServer::Connection> QuoteServer::accepted(int fd) {
    return std::make_unique<Client>(fd);
}

short QuoteServer::pollEvents(const Connection& connection) const {
    const auto& client = static_cast<const Client&>(connection);
    // A client that leaves its answers unread is not read until it takes them.
    short events = client.unsent <= kMaxUnsent ? POLLIN : 0;
    if (!client.out.empty()) events |= POLLOUT;
    return events;
}

bool QuoteServer::serve(Connection& connection, short revents) {
    auto& client = static_cast<Client&>(connection);
    bool ok = true;
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && client.unsent <= kMaxUnsent) ok = readClient(client);
    if (ok) takeRequests(client);
    if (ok) ok = flushClient(client);
    if (ok) takeRequests(client);
    return ok;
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

}  // namespace quoteserver
