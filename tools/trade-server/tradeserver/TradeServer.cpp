#include "tradeserver/TradeServer.h"

#include "tradeserver/TradeAnswers.h"

#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeKeySettings.h"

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
#include <stdexcept>

namespace tradeserver {

using Clock = std::chrono::steady_clock;

struct TradeServer::Client {
    explicit Client(int socket) : fd(socket) {}
    ~Client() { close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const int fd;
    etrade::TradeRequestReader reader;
    std::deque<Pending> pending;
    Bytes out;
    bool closeAfterFlush = false;
    Clock::time_point lastDue{};
    std::optional<etrade::TradePacketKey::Block> sessionKey;  // none: the fixed key
};

TradeServer::TradeServer()
    : defaultHandler_(silentHandler()),
      key_(etrade::TradePacketKey::makeKeyFromString(etrade::TradeKeySettings().fixedKeyText())) {}

TradeServer::~TradeServer() { stop(); }

std::uint16_t TradeServer::start(std::uint16_t port, const std::string& address) {
    if (thread_.joinable()) return port_;
    listening_.emplace("trade server", address, port, true);
    port_ = listening_->port();
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        listening_.reset();
        throw std::runtime_error("trade server: pipe failed");
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return port_;
}

void TradeServer::stop() {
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

void TradeServer::wake() {
    if (wakeFds_[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = write(wakeFds_[1], &b, 1);
    }
}

void TradeServer::setHandler(std::int16_t reqIndex, TradeHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[reqIndex] = std::move(handler);
}

void TradeServer::setDefaultHandler(TradeHandler handler) {
    std::lock_guard lock(mutex_);
    defaultHandler_ = std::move(handler);
}

void TradeServer::setKeyText(std::string_view keyText) {
    std::lock_guard lock(mutex_);
    key_ = etrade::TradePacketKey::makeKeyFromString(keyText);
}

void TradeServer::setRequestObserver(std::function<void(const etrade::TradeRequest&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<etrade::TradeRequest> TradeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TradeServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool TradeServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void TradeServer::release() {
    ++releases_;
    wake();
}

void TradeServer::closeConnections() {
    closeAll_ = true;
    wake();
}

int TradeServer::pollTimeoutMs() const {
    const auto now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    // A step held for a release does not count: release() wakes the thread.
    for (const auto& c : clients_)
        if (!c->pending.empty() && stepReady(c->pending.front())) next = std::min(next, c->pending.front().due);
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return static_cast<int>(std::min<long long>(ms, 1000));
}

void TradeServer::acceptClients() {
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

void TradeServer::schedule(Client& client, TradeReply reply) {
    Clock::time_point at = std::max(Clock::now(), client.lastDue);
    const std::uint64_t gate = releases_.load() + 1;
    bool held = false;
    for (auto& step : reply.steps) {
        at += step.delay;
        held = held || step.held;
        client.pending.push_back({at, std::move(step), held ? gate : 0});
    }
    client.lastDue = at;
}

// Deciphers and records the request, then asks its handler (outside the lock: handlers
// may be slow to build large answers, and must not call back into the server).
TradeReply TradeServer::answer(Client& client, etrade::TradeRequest& request) {
    TradeHandler handler;
    std::function<void(const etrade::TradeRequest&)> observer;
    etrade::TradePacketKey key;
    if (request.path() == "/Session.dll?CMD=ssltouch") client.sessionKey.reset();
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(request.reqIndex());
        handler = it != handlers_.end() ? it->second : defaultHandler_;
        observer = observer_;
        key = etrade::TradePacketKey(client.sessionKey ? *client.sessionKey : key_.bytes());
    }
    if (request.packet.size() > etrade::TradeExtendHead::kSize)
        request.text = etrade::TradeBodyCodec::decipherRequestText(
            std::span(request.packet).subspan(etrade::TradeExtendHead::kSize), key);
    if (observer) observer(request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    requestArrived_.notify_all();
    return handler ? handler(request, key) : TradeReply::silence();
}

// False when the connection is finished.
bool TradeServer::readClient(Client& client) {
    std::uint8_t buf[16384];
    for (;;) {
        ssize_t n = recv(client.fd, buf, sizeof buf, 0);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.reader.feed(buf, static_cast<std::size_t>(n));
        while (auto request = client.reader.next()) {
            TradeReply reply = answer(client, *request);
            if (reply.nextKey) client.sessionKey = reply.nextKey;
            schedule(client, std::move(reply));
        }
        if (client.reader.failed()) return false;
    }
}

// Moves due steps into the output buffer and writes what the socket takes. False when the
// connection is finished.
bool TradeServer::flushClient(Client& client) {
    const auto now = Clock::now();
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
    }
    return !client.closeAfterFlush;
}

void TradeServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        if (closeAll_.exchange(false)) {
            clients_.clear();
            open_ = 0;
        }
        fds.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listening_->fd(), POLLIN, 0});
        for (const auto& c : clients_)
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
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
            if (ev & (POLLIN | POLLHUP | POLLERR)) ok = readClient(*c);
            if (ok) ok = flushClient(*c);
            if (ok)
                alive.push_back(std::move(c));
            else
                --open_;
        }
        clients_.swap(alive);
    }
}

}  // namespace tradeserver
