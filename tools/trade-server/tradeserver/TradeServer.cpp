/*
 * Serves scripted replies to trade requests over polled connections. Bytes read are cut into
 * requests, each is deciphered, recorded and handed to a handler, and the steps of its reply join
 * the connection's queue, from which they move to the output buffer as they fall due. Handlers,
 * keys and recorded requests are shared with calling threads under mutex_; the release count is
 * atomic, and the state of a connection is used without a lock by the serving callbacks.
 */
#include "tradeserver/TradeServer.h"

#include "tradeserver/TradeAnswers.h"

#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeKeySettings.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace tradeserver {

using Clock = std::chrono::steady_clock;

struct TradeServer::Client : Connection {
    using Connection::Connection;

    etrade::TradeRequestReader reader;
    std::deque<Pending> pending;
    Bytes out;
    bool closeAfterFlush = false;
    // Due time of the last step queued so far; a later reply never starts before it.
    Clock::time_point lastDue{};
    std::optional<etrade::TradePacketKey::Block> sessionKey;  // none: the fixed key
};

TradeServer::TradeServer()
    : PollingServer("trade server"), defaultHandler_(silentHandler()),
      key_(etrade::TradePacketKey::makeKeyFromString(etrade::TradeKeySettings().fixedKeyText())) {}

// Stops here, while the overrides and members that serving uses still exist; the base destructor
// would run too late.
TradeServer::~TradeServer() { stop(); }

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

// Counts all requests recorded so far, not just new ones; false means the timeout passed first.
bool TradeServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void TradeServer::release() {
    ++releases_;
    wake();
}

// A held front step gives no due time, since its time may be long past; release() wakes the server
// to look again.
std::optional<Clock::time_point> TradeServer::nextDue(const Connection& connection) const {
    const auto& c = static_cast<const Client&>(connection);
    if (c.pending.empty() || !stepReady(c.pending.front())) return std::nullopt;
    return c.pending.front().due;
}

std::unique_ptr<loopback::PollingServer::Connection> TradeServer::accepted(int fd) {
    return std::make_unique<Client>(fd);
}

short TradeServer::pollEvents(const Connection& client) const {
    return static_cast<short>(POLLIN | (static_cast<const Client&>(client).out.empty() ? 0 : POLLOUT));
}

bool TradeServer::serve(Connection& connection, short revents) {
    auto& client = static_cast<Client&>(connection);
    bool ok = true;
    // Hang-ups and errors are read too, so that recv reports how the connection ended.
    if (revents & (POLLIN | POLLHUP | POLLERR)) ok = readClient(client);
    return ok && flushClient(client);
}

// Turns relative delays into absolute times, starting no earlier than the last queued step, so
// replies keep the order of their requests. Delays of 0 and 20 ms on an idle connection give now
// and now + 20 ms.
void TradeServer::schedule(Client& client, TradeReply reply) {
    Clock::time_point at = std::max(Clock::now(), client.lastDue);
    // Only a release after this moment opens the gate: with 2 releases so far, the held steps wait
    // for the third.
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
    // Done before the key is chosen, so that the touch itself is already read with the fixed key.
    if (request.path() == "/Session.dll?CMD=ssltouch") client.sessionKey.reset();
    {
        // Copies are taken so that other threads can replace the handler, observer or key while
        // this request is being answered.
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
        // Recorded after deciphering but before the handler runs: waitForRequests() may return
        // before the reply is queued.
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
        // Nothing more to read for now keeps the connection; other errors end it.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.reader.feed(buf, static_cast<std::size_t>(n));
        while (auto request = client.reader.next()) {
            TradeReply reply = answer(client, *request);
            // Switched only after the handler got the old key, so this answer still goes out under
            // it, while the next request, even one already in the reader, uses the new key.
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
    // Only the front step is considered, so a held or later one also keeps back everything queued
    // behind it.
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
            // Unsent bytes stay in the buffer, and pollEvents() asks for POLLOUT until they are
            // gone.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            return false;
        }
        client.out.erase(client.out.begin(), client.out.begin() + n);
    }
    // A close takes effect only here, once the buffer is empty, so bytes queued before it are
    // still written.
    return !client.closeAfterFlush;
}

}  // namespace tradeserver
