// List pages per second that the loopback quote server answers from its synthetic market,
// to one client connection and to eight at once. Each client is a blocking socket on its own
// thread asking for the 100-row page of 沪深A股 and reading the answer before asking again.
// One thread serves every client, so eight clients share what one page costs it: a page made
// afresh each time (a snapshot walk of the domain and a deflate) left each of eight clients an
// eighth of one client's rate. The ratio line compares the time of a page with eight clients
// to the time with one; the items column is the pages per second of all clients together.
#include "BenchRatio.h"
#include "BlockingSocket.h"

#include "loopbackio/LoopbackIo.h"
#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using benchsocket::readFull;
using benchsocket::writeFull;

// Pages per iteration, shared out among the clients.
constexpr int kPagesPerIteration = 40;

const quoteserver::Bytes kPageRequest =
    quoteserver::encodeRequest(1, 1, etrade::QuoteListCodec::listRequest(6, 0, 0, 100, 0));

// A loopback client that sends each request at once, as the terminal's quote link does.
int connectClient(std::uint16_t port) {
    const int fd = loopback::connectTo("127.0.0.1", port);
    int one = 1;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Asks for `pages` pages one after the other; false when an answer does not come whole.
bool fetchPages(int fd, int pages) {
    std::vector<std::uint8_t> buf(65536);
    for (int i = 0; i < pages; ++i) {
        if (!writeFull(fd, kPageRequest.data(), kPageRequest.size()) ||
            !readFull(fd, buf.data(), quoteserver::kAnswerHeadSize) ||
            !readFull(fd, buf.data() + quoteserver::kAnswerHeadSize, quoteserver::getU16(buf.data() + 12)))
            return false;
    }
    return true;
}

// Each iteration: the clients fetch kPagesPerIteration pages between them, all at once. The
// client threads live across iterations so that their start is not timed.
void BM_ListPages(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const int pagesEach = kPagesPerIteration / clients;
    quoteserver::QuoteServer server;
    quoteserver::MarketService(std::make_shared<quoteserver::MarketData>(20240412)).install(server);
    const std::uint16_t port = server.start();
    std::vector<int> fds;
    fds.reserve(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) fds.push_back(connectClient(port));
    bool ok = true;
    for (int fd : fds) ok = ok && fd >= 0 && fetchPages(fd, 1);  // the market's first answer is made here
    std::atomic<bool> allOk{ok};
    std::atomic<bool> done{!ok};
    std::barrier sync(clients + 1);
    std::vector<std::thread> threads;
    threads.reserve(fds.size());
    for (int fd : fds)
        threads.emplace_back([&, fd] {
            for (;;) {
                sync.arrive_and_wait();  // start of an iteration, or the end of the run
                if (done) return;
                if (!fetchPages(fd, pagesEach)) allOk = false;
                sync.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        if (!allOk) break;
        const auto start = std::chrono::steady_clock::now();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    done = true;
    sync.arrive_and_wait();
    for (auto& t : threads) t.join();
    if (!allOk) state.SkipWithError("a page did not come");
    state.SetItemsProcessed(state.iterations() * clients * pagesEach);
    for (int fd : fds)
        if (fd >= 0) close(fd);
    server.stop();
}
BENCHMARK(BM_ListPages)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv, {{"a page to 8 clients vs to 1", "BM_ListPages/8/manual_time", "BM_ListPages/1/manual_time", 1.2}});
}
