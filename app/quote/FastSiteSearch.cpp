#include "quote/FastSiteSearch.h"

#include "quote/EComm.h"
#include "quote/QuoteAnswerAssembler.h"

#include "net/AddressLookup.h"
#include "net/Nat64.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace etrade {

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

int remainingMs(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A socket closed when it goes out of scope.
class SocketFd {
public:
    SocketFd() = default;
    explicit SocketFd(int fd) : fd_(fd) {}
    SocketFd(SocketFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    SocketFd& operator=(SocketFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~SocketFd() { reset(); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

struct FastSiteSearch::Run {
    Kind kind = Kind::Quote;
    FastSiteSearchTimings timings;
    Bytes probeBody;
    std::int32_t currentIndex = 0;
    SteadyClock::time_point started;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<TradeSite> sites;  // the run's own copies; guarded by mutex
    int unfinished = 0;  // probes not yet finished; guarded by mutex
    bool stopping = false;  // guarded by mutex

    int stopPipe[2] = {-1, -1};  // readable once the owner stops the run
    std::vector<std::thread> threads;
    std::atomic<int> live{0};
    std::mutex pipeMutex;  // guards stopPipe against stop() while the last thread closes it

    platform::MainLoop* loop = nullptr;
    platform::LivenessToken::Watch owner;
    std::function<void(std::int32_t, std::vector<TradeSite>)> deliver;

    ~Run() { closePipe(); }

    void closePipe() {
        std::lock_guard lock(pipeMutex);
        for (int& fd : stopPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

    // Called by every thread of the run as it ends; the last one gives the descriptors
    // back at once rather than when the next search starts.
    void threadDone() {
        if (--live == 0) closePipe();
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        std::lock_guard lock(pipeMutex);
        if (stopPipe[1] >= 0) {
            char b = 1;
            [[maybe_unused]] auto n = ::write(stopPipe[1], &b, 1);
        }
    }

    // Waits for `events` on fd until the deadline or a stop; the revents, 0 on time-out.
    short waitFor(int fd, short events, SteadyClock::time_point deadline) const {
        for (;;) {
            pollfd fds[2] = {{fd, events, 0}, {stopPipe[0], POLLIN, 0}};
            int rc = ::poll(fds, 2, remainingMs(deadline));
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0 || fds[1].revents) return 0;
            return fds[0].revents;
        }
    }

    // Non-blocking connect bounded by the connect wait. The time the connect took, or -1.
    double connectTo(SocketFd& sock, const sockaddr* addr, socklen_t len) const {
        sock = SocketFd(::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!sock.valid()) return -1;
        auto start = SteadyClock::now();
        if (::connect(sock.get(), addr, len) != 0) {
            if (errno != EINPROGRESS) return -1;
            short ev = waitFor(sock.get(), POLLOUT, start + timings.connectWait);
            if (!(ev & POLLOUT)) return -1;
            int err = 0;
            socklen_t errLen = sizeof err;
            if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) return -1;
        }
        return secondsSince(start);
    }

    double connectIPv4(SocketFd& sock, const std::string& host, std::uint16_t port) const {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
            // A site given by name without IPv6 addresses: its first IPv4 address.
            std::string resolved = platform::firstIPv4Address(host);
            if (resolved.empty() || inet_pton(AF_INET, resolved.c_str(), &sa.sin_addr) != 1) return -1;
        }
        return connectTo(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    }

    double connectIPv6(SocketFd& sock, const std::string& text, std::uint16_t port) const {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        if (inet_pton(AF_INET6, text.c_str(), &sa.sin6_addr) != 1) return -1;
        return connectTo(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    }

    // Connects the way the quote connection does: NAT64 first for a literal IPv4 site
    // without a lookup answer, IPv4 when the lookup gives the site back, else IPv6.
    double connectSite(SocketFd& sock, const TradeSite& site) const {
        if (site.nport <= 0 || site.nport > 65535) return -1;
        auto port = static_cast<std::uint16_t>(site.nport);
        std::string ipv6 = platform::getProperIPWithAddress(site.ip, port);
        if (ipv6.empty() && platform::isDottedIPv4(site.ip)) {
            std::string nat64 = platform::nat64Text(site.ip);
            double t = nat64.empty() ? -1 : connectIPv6(sock, nat64, port);
            if (t >= 0) return t;
            return connectIPv4(sock, site.ip, port);
        }
        if (ipv6 == site.ip) return connectIPv4(sock, site.ip, port);
        return connectIPv6(sock, ipv6, port);
    }

    // Frames the probe request, writes it and waits for the answer head. The time until a
    // whole head answering the probe came back; about the read wait when nothing came at
    // all; kNotWritten when the packet could not be written whole; kNoAnswer when the site
    // closed or sent something that is not that head.
    double timeRequest(int fd) const {
        Bytes packet =
            EComm::framePacket(probeBody, static_cast<std::uint16_t>(probeBody.size()), kProbeIndex, kProbeIndex);
        auto t0 = SteadyClock::now();
        std::size_t written = 0;
        auto writeDeadline = t0 + timings.writeWait;
        while (written < packet.size()) {
            if (!(waitFor(fd, POLLOUT, writeDeadline) & POLLOUT)) break;
            ssize_t n = ::send(fd, packet.data() + written, packet.size() - written, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        if (written < packet.size()) return kNotWritten;

        std::vector<std::uint8_t> head;
        auto readDeadline = SteadyClock::now() + timings.readWait;
        while (head.size() < QuoteAnswerAssembler::kHeadSize) {
            if (!(waitFor(fd, POLLIN, readDeadline) & (POLLIN | POLLHUP | POLLERR)))
                return head.empty() ? secondsSince(t0) : kNoAnswer;
            std::uint8_t buf[QuoteAnswerAssembler::kHeadSize];
            ssize_t n = ::recv(fd, buf, QuoteAnswerAssembler::kHeadSize - head.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return kNoAnswer;
            head.insert(head.end(), buf, buf + n);
        }
        return answersProbe(head) ? secondsSince(t0) : kNoAnswer;
    }

    // The head names the probe's window and request index and a possible body length.
    static bool answersProbe(const std::vector<std::uint8_t>& head) {
        auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(head[at] | (head[at + 1] << 8)); };
        return i16(5) == kProbeIndex && i16(7) == kProbeIndex && i16(12) >= 0;
    }

    static constexpr std::int16_t kProbeIndex = 1;  // window and request index of the probe
};

FastSiteSearch::FastSiteSearch(platform::MainLoop& loop, Kind kind) : loop_(loop), kind_(kind) {}

FastSiteSearch::~FastSiteSearch() {
    alive_.revoke();
    for (auto& run : runs_) run->stop();
    for (auto& run : runs_)
        for (auto& t : run->threads)
            if (t.joinable()) t.join();
}

void FastSiteSearch::reap() {
    std::erase_if(runs_, [](const std::shared_ptr<Run>& run) {
        if (run->live.load() != 0) return false;
        for (auto& t : run->threads)
            if (t.joinable()) t.join();
        return true;
    });
}

bool FastSiteSearch::start(std::vector<TradeSite> sites, std::int32_t currentIndex, Bytes probeBody, Done done) {
    if (running_) return false;
    reap();
    running_ = true;

    auto run = std::make_shared<Run>();
    run->kind = kind_;
    run->timings = timings_;
    run->probeBody = std::move(probeBody);
    run->currentIndex = currentIndex;
    run->sites = std::move(sites);
    run->unfinished = static_cast<int>(run->sites.size());
    run->loop = &loop_;
    run->owner = alive_.watch();
    run->deliver = [this, done = std::move(done)](std::int32_t best, std::vector<TradeSite> probed) {
        running_ = false;
        if (done) done(best, std::move(probed));
    };
    if (::pipe2(run->stopPipe, O_CLOEXEC) != 0) run->stopPipe[0] = run->stopPipe[1] = -1;
    run->started = SteadyClock::now();
    runs_.push_back(run);

    const std::size_t n = run->sites.size();
    run->live = static_cast<int>(n) + 1;
    run->threads.emplace_back(&FastSiteSearch::collect, run);
    for (std::size_t i = 0; i < n; ++i) run->threads.emplace_back(&FastSiteSearch::probe, run, i);
    return true;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): each probe thread holds its share of the run
void FastSiteSearch::probe(std::shared_ptr<Run> run, std::size_t index) {
    TradeSite site;
    {
        std::lock_guard lock(run->mutex);
        run->sites[index].bfindbest = true;
        site = run->sites[index];
    }
    if (run->stopPipe[0] >= 0) {
        SocketFd sock;
        double ntime = run->connectSite(sock, site);
        if (ntime >= 0) {
            {
                std::lock_guard lock(run->mutex);
                run->sites[index].ntime = ntime;
            }
            if (run->kind == Kind::Quote) {
                double stime = run->timeRequest(sock.get());
                std::lock_guard lock(run->mutex);
                run->sites[index].stime = stime;
            }
        }
    }
    {
        std::lock_guard lock(run->mutex);
        --run->unfinished;
    }
    run->wake.notify_all();
    run->threadDone();
}

void FastSiteSearch::collect(std::shared_ptr<Run> run) {
    std::vector<TradeSite> snapshot;
    bool stopped = false;
    {
        std::unique_lock lock(run->mutex);
        // Two or more probes unfinished, or one while no site qualifies yet among two or
        // more: wait. A finished probe or the backstop wakes the wait; the first wake-up
        // after the collect window ends it.
        auto undecided = [&] {
            if (run->unfinished >= 2) return true;
            if (run->unfinished == 0 || run->sites.size() < 2) return false;
            return std::none_of(run->sites.begin(), run->sites.end(),
                                [&](const TradeSite& s) { return qualifies(run->kind, s); });
        };
        while (undecided() && !run->stopping) {
            if (SteadyClock::now() - run->started > run->timings.collectWindow) break;
            run->wake.wait_until(lock, run->started + run->timings.backstop);
        }
        snapshot = run->sites;
        stopped = run->stopping;
    }
    if (!stopped) {
        std::int32_t best = chooseBest(run->kind, snapshot, run->currentIndex);
        platform::LivenessToken::Watch owner = run->owner;
        // The run outlives this post through the captured pointer; its deliver refers to the
        // search, which the owner token guards.
        run->loop->post([owner, run, best, sites = std::move(snapshot)]() mutable {
            if (!owner.alive()) return;
            run->deliver(best, std::move(sites));
        });
    }
    run->threadDone();
}

bool FastSiteSearch::qualifies(Kind kind, const TradeSite& s) {
    if (!s.bfindbest || s.ntime < 0) return false;
    double t = kind == Kind::Quote ? s.stime : s.ntime;
    return t >= 0 && t < kBestTimeStart;
}

std::int32_t FastSiteSearch::chooseBest(Kind kind, const std::vector<TradeSite>& sites, std::int32_t current) {
    std::int32_t best = current;
    double bestTime = kBestTimeStart;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const TradeSite& s = sites[i];
        if (!qualifies(kind, s)) continue;
        double t = kind == Kind::Quote ? s.stime : s.ntime;
        if (t < bestTime) {
            bestTime = t;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

}  // namespace etrade
