/*
 * Serves every client from one thread. Each turn of run() polls the wake pipe, the listening
 * socket and the clients, accepts whoever is waiting, then gives each client to the derived
 * server's serve() and drops those that answer false. Other threads ask for something by setting
 * an atomic flag or taking a ticket under idleMutex_, then writing to the pipe so that a sleeping
 * poll returns and the next turn sees the request. The client list has no lock: it belongs to the
 * thread until stop() has joined it.
 */
#include "loopbackio/PollingServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace loopback {

PollingServer::Connection::~Connection() { ::close(fd); }

PollingServer::PollingServer(std::string name) : name_(std::move(name)) {}

PollingServer::~PollingServer() { stop(); }

std::uint16_t PollingServer::start(std::uint16_t port, const std::string& address) {
    // While the thread has not been joined, a second call ignores its arguments and answers the
    // port in use.
    if (thread_.joinable()) return port_;
    listening_.emplace(name_, address, port, true);
    port_ = listening_->port();
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        listening_.reset();
        throw std::runtime_error(name_ + ": pipe failed");
    }
    // An earlier stop() left this true, and run() would return at once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return port_;
}

void PollingServer::stop() {
    if (!thread_.joinable()) return;
    // The flag goes up before the wake-up, so the woken turn sees it. The join comes before the
    // rest because the thread uses the clients, the socket and the pipe without a lock.
    stopping_ = true;
    wake();
    thread_.join();
    clients_.clear();
    open_ = 0;
    listening_.reset();
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    wakeFds_[0] = wakeFds_[1] = -1;
}

void PollingServer::wake() {
    if (wakeFds_[1] >= 0) {
        char b = 1;
        // The pipe does not block. When it is full the write fails harmlessly, as the bytes
        // already in it wake the poll.
        [[maybe_unused]] ssize_t n = write(wakeFds_[1], &b, 1);
    }
}

bool PollingServer::waitUntilIdle(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) return true;
    std::unique_lock lock(idleMutex_);
    // With idleAsked_ at 4 this call takes ticket 5. A turn already under way copied 4 or less at
    // its start and cannot satisfy it. The predicate is checked before sleeping, so a turn that
    // ends before the lock is retaken is not missed.
    const std::uint64_t ticket = ++idleAsked_;
    lock.unlock();
    wake();
    lock.lock();
    return idleTurn_.wait_for(lock, timeout, [&] { return idleFound_ >= ticket; });
}

void PollingServer::closeConnections() {
    closeAll_ = true;
    wake();
}

void PollingServer::acceptClients() {
    // The listening socket is non-blocking, so accept() answers -1 once the queue is empty and the
    // loop ends.
    for (;;) {
        int fd = listening_->accept(true);
        if (fd < 0) return;
        if (closeOnAccept_) {
            ++accepted_;
            ::close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients_.push_back(accepted(fd));
        ++accepted_;
        ++open_;
    }
}

int PollingServer::pollTimeoutMs() const {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : clients_)
        if (const auto due = nextDue(*c)) next = std::min(next, *due);
    if (next == Clock::time_point::max()) return -1;
    const auto now = Clock::now();
    if (next <= now) return 0;
    // The cast rounds down, so one is added: a step due in 2.4 ms sleeps 3 ms. Without it the
    // thread would wake early and spin through the last fraction with a timeout of 0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return static_cast<int>(std::min<long long>(ms, 1000));
}

void PollingServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(idleMutex_);
            // Tickets start at 1, so 0 can mean that nobody is waiting.
            asked = idleAsked_ > idleFound_ ? idleAsked_ : 0;
        }
        // A turn with work to do: a close asked for, bytes to write or a timed step ready.
        bool busy = closeAll_.exchange(false);
        if (busy) {
            clients_.clear();
            open_ = 0;
        }
        fds.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listening_->fd(), POLLIN, 0});
        bool timed = false;
        for (const auto& c : clients_) {
            const short events = pollEvents(*c);
            busy = busy || (events & POLLOUT) != 0;
            timed = timed || nextDue(*c).has_value();
            fds.push_back({c->fd, events, 0});
        }
        // While a test waits for an idle turn, turns follow each other without sleeping; but
        // a timed step still to come is slept for as always, not spun for.
        int rc = poll(fds.data(), fds.size(), asked != 0 && !timed ? 0 : pollTimeoutMs());
        if (rc < 0 && errno != EINTR) break;
        busy = busy || timed;
        // Starts at 1 to leave out the wake pipe: the waiter's own wake() would otherwise make its
        // turn count as busy.
        for (std::size_t i = 1; i < fds.size(); ++i) busy = busy || fds[i].revents != 0;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wakeFds_[0], drain, sizeof drain) > 0) {}
        }
        if (fds[1].revents & POLLIN) acceptClients();
        // Entries 0 and 1 of fds are the pipe and the listening socket, so client i has entry i +
        // 2. Finished clients stay in the old list, which the swap leaves to be destroyed at the
        // end of the turn, closing their descriptors.
        Connections alive;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            std::unique_ptr<Connection>& c = clients_[i];
            // Clients accepted in this pass have no poll entry yet.
            const short ev = i + 2 < fds.size() && fds[i + 2].fd == c->fd ? fds[i + 2].revents : 0;
            if (serve(*c, ev))
                alive.push_back(std::move(c));
            else
                --open_;
        }
        clients_.swap(alive);
        if (asked != 0 && !busy) {
            {
                std::lock_guard lock(idleMutex_);
                // Publishes the ticket copied at the start of the turn, not idleAsked_, which may
                // have grown since.
                idleFound_ = std::max(idleFound_, asked);
            }
            idleTurn_.notify_all();
        }
    }
}

}  // namespace loopback
