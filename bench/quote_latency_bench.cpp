// Request-to-answer latency on loopback (40-byte request, 200-byte answer): the quote
// connection on the main loop against a plain C epoll client, both talking to the same plain
// blocking peer on its own thread, so the ratio is the client side's own cost. A raw
// blocking ping-pong and a framed blocking client stand beside them for reference (what the
// kernel's wake-up costs a client that waits for readiness); one more row times the
// connection against the project's loopback quote server.
#include "BenchRatio.h"
#include "BlockingSocket.h"

#include "quote/EComm.h"

#include "foundation/Log.h"
#include "foundation/MainLoop.h"
#include "quote/CombDataCodec.h"
#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"
#include "records/AsyncRecvDelegate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using benchsocket::readFull;
using benchsocket::writeFull;

using namespace std::chrono_literals;

const etrade::Bytes kBody = [] {
    etrade::Bytes b(40, 0x21);
    b[0] = 0xfc;  // function code 4604
    b[1] = 0x11;
    return b;
}();
const etrade::Bytes kAnswer(200, 0x42);

void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A blocking peer on its own thread: reads each request (10-byte head, body length at 6)
// and writes the 200-byte answer with the request's window and request indexes.
class PlainPeer {
public:
    PlainPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener_, 4) != 0)
            std::abort();
        socklen_t len = sizeof sa;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PlainPeer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        for (;;) {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            noDelay(fd);
            std::uint8_t answer[16 + 200] = {};
            std::memcpy(answer + 16, kAnswer.data(), kAnswer.size());
            answer[12] = answer[14] = 200;
            // One read takes whatever arrived, so a request costs the peer one read as it
            // costs the raw ping-pong's.
            std::vector<std::uint8_t> in(65536 + 10);
            std::size_t have = 0;
            bool open = true;
            while (open) {
                const ssize_t r = recv(fd, in.data() + have, in.size() - have, 0);
                if (r <= 0) break;
                have += static_cast<std::size_t>(r);
                std::size_t at = 0;
                auto packet = [&] { return std::size_t{10} + quoteserver::getU16(in.data() + at + 6); };
                while (open && have - at >= 10 && have - at >= packet()) {
                    const std::uint8_t* head = in.data() + at;
                    std::memcpy(answer + 5, head + 1, 4);  // window and request indexes
                    std::memcpy(answer + 10, head + 10, 2);  // function code
                    open = writeFull(fd, answer, sizeof answer);
                    at += packet();
                }
                std::memmove(in.data(), in.data() + at, have - at);
                have -= at;
            }
            close(fd);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct Hub : etrade::getdataDelegate {
    std::uint16_t port = 0;
    std::optional<etrade::TradeSite> GetHqLoginSite(int) override {
        etrade::TradeSite s;
        s.ip = "127.0.0.1";
        s.nport = port;
        return s;
    }
};

struct Counter : etrade::AsyncRecvDelegate {
    int answers = 0;
    using etrade::AsyncRecvDelegate::OnReceiveData;
    void OnReceiveData(std::int32_t, std::int32_t, const etrade::HqResultData& r) override {
        if (r.resultStat == 1) ++answers;
    }
};

void roundTrips(benchmark::State& state, std::uint16_t port) {
    platform::Log::setLevel(platform::LogLevel::Warning);
    Hub hub;
    hub.port = port;
    platform::MainLoop loop;
    etrade::EComm comm(loop);
    comm.setMygetDataDelegate(&hub);
    Counter counter;
    auto win = static_cast<std::int16_t>(comm.areceiver().SetWinobjs(&counter));
    // Connect outside the measured loop.
    comm.AsyncSendData(kBody, static_cast<std::uint16_t>(kBody.size()), win, 0);
    loop.runUntil([&] { return counter.answers == 1; }, 2000ms);
    for (auto _ : state) {
        int want = counter.answers + 1;
        comm.AsyncSendData(kBody, static_cast<std::uint16_t>(kBody.size()), win, 1);
        if (!loop.runUntil([&] { return counter.answers == want; }, 2000ms)) {
            state.SkipWithError("no answer");
            break;
        }
    }
}

void BM_QuoteConnectionRoundTrip(benchmark::State& state) {
    PlainPeer peer;
    roundTrips(state, peer.port());
}
BENCHMARK(BM_QuoteConnectionRoundTrip)->Unit(benchmark::kMicrosecond);

// A blocking socket connected to the peer on loopback, or -1 with the benchmark skipped.
int connectPlain(benchmark::State& state, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    noDelay(fd);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        close(fd);
        return -1;
    }
    return fd;
}

void BM_BaselineBlockingRoundTrip(benchmark::State& state) {
    PlainPeer peer;
    int fd = connectPlain(state, peer.port());
    if (fd < 0) return;
    const etrade::Bytes packet = quoteserver::encodeRequest(1, 1, kBody);
    std::uint8_t buf[65536];
    for (auto _ : state) {
        writeFull(fd, packet.data(), packet.size());
        if (!readFull(fd, buf, 16) || !readFull(fd, buf + 16, quoteserver::getU16(buf + 12))) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    close(fd);
}
BENCHMARK(BM_BaselineBlockingRoundTrip)->Unit(benchmark::kMicrosecond);

// The raw ping-pong: a blocking socket that writes the request and reads the answer's known
// size, with no framing of its own. The least any client can take: the reference rows'
// baseline.
void BM_RawPingPong(benchmark::State& state) {
    PlainPeer peer;
    int fd = connectPlain(state, peer.port());
    if (fd < 0) return;
    const etrade::Bytes packet = quoteserver::encodeRequest(1, 1, kBody);
    std::uint8_t buf[16 + 200];
    for (auto _ : state) {
        if (!writeFull(fd, packet.data(), packet.size()) || !readFull(fd, buf, sizeof buf)) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    close(fd);
}
BENCHMARK(BM_RawPingPong)->Unit(benchmark::kMicrosecond);

// A plain C client that waits for readiness with epoll, as any event loop must: what is
// left between it and the connection is the loop's and the connection's own work, so it is
// the connection's baseline.
void BM_ReferenceEpollRoundTrip(benchmark::State& state) {
    PlainPeer peer;
    int fd = connectPlain(state, peer.port());
    if (fd < 0) return;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    int ep = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    const etrade::Bytes packet = quoteserver::encodeRequest(1, 1, kBody);
    std::uint8_t buf[16384];
    auto exchange = [&] {
        if (!writeFull(fd, packet.data(), packet.size())) return false;
        for (std::size_t got = 0; got < 16 + kAnswer.size();) {
            epoll_event out[4];
            if (epoll_wait(ep, out, 4, 2000) <= 0) return false;
            ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r == 0 || (r < 0 && errno != EAGAIN)) return false;
            if (r > 0) got += static_cast<std::size_t>(r);
        }
        return true;
    };
    for (auto _ : state) {
        if (!exchange()) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    close(ep);
    close(fd);
}
BENCHMARK(BM_ReferenceEpollRoundTrip)->Unit(benchmark::kMicrosecond);

// The same connection against the loopback quote server the demo and the tests use.
void BM_QuoteConnectionRoundTripQuoteServer(benchmark::State& state) {
    quoteserver::QuoteServer server;
    server.setDefaultHandler(quoteserver::cannedAnswer(kAnswer));
    roundTrips(state, server.start());
}
BENCHMARK(BM_QuoteConnectionRoundTripQuoteServer)->Unit(benchmark::kMicrosecond);

// What the loopback quote server spends on an answer (no socket): a 100-row list page and
// a 1,000-bar combined answer, answered from the market as it stands after the first
// request, and the first request of a code on a fresh market.
const etrade::Bytes kListPageRequest = etrade::QuoteListCodec::listRequest(6, 0, 0, 100, 0);
const etrade::Bytes kCombinedRequest = [] {
    etrade::CombDataCodec::Request r;
    r.setcode = 1;
    r.flags = 0x0D;
    r.period = 4;
    r.recNum = 1000;
    r.tickWantnum = 100;
    return etrade::CombDataCodec::request("600000", r, 0, 0);
}();

void serverAnswers(benchmark::State& state, const etrade::Bytes& request, bool fresh) {
    auto service = std::make_unique<quoteserver::MarketService>(std::make_shared<quoteserver::MarketData>(20240412));
    std::size_t size = service->answerBody(request).size();
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            service = std::make_unique<quoteserver::MarketService>(std::make_shared<quoteserver::MarketData>(20240412));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(service->answerBody(request).data());
    }
    state.SetLabel(std::to_string(size) + " bytes");
}
BENCHMARK_CAPTURE(serverAnswers, list_page, kListPageRequest, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serverAnswers, combined_1000_bars, kCombinedRequest, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serverAnswers, list_page_first, kListPageRequest, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(serverAnswers, combined_1000_bars_first, kCombinedRequest, true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv,
        // A client on the main loop must wait for readiness, so its floor is the plain epoll client, not a ping-pong.
        {{"round trip via EComm (plain peer)", "BM_QuoteConnectionRoundTrip", "BM_ReferenceEpollRoundTrip", 1.15},
         // The rows below, against the raw ping-pong, show where the time goes; they have no goal.
         {"framed blocking client (reference)", "BM_BaselineBlockingRoundTrip", "BM_RawPingPong", 0},
         {"plain epoll client (reference)", "BM_ReferenceEpollRoundTrip", "BM_RawPingPong", 0},
         {"round trip via EComm (quote server)", "BM_QuoteConnectionRoundTripQuoteServer", "BM_RawPingPong", 0}});
}
