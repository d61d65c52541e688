/*
 * Runs site searches against real loopback sockets: servers that answer late, never, wrongly or
 * close at once, refused ports, and a listener that leaves connects hanging. A search probes its
 * sites side by side and reports once, through the callback from record(), while the test turns
 * the main loop in waitDone(). It ends early when only one probe is left and some site has
 * qualified; otherwise the wait times in FastSiteSearchTimings end it. Many tests therefore set
 * those waits to an hour, so that only the rule being tested can finish the search. If no site
 * qualifies, the current index is kept.
 */
#include "quote/FastSiteSearch.h"

#include "quote/EGetData.h"

#include "foundation/MainLoop.h"
#include "quoteserver/QuoteServer.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/ProcessFigures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace etrade;
using namespace std::chrono_literals;
using quoteserver::QuoteReply;
using quoteserver::QuoteRequest;

namespace {

TradeSite loopbackTradeSite(std::uint16_t port) {
    TradeSite s;
    s.ip = "127.0.0.1";
    s.nport = port;
    return s;
}

// A quote server that answers each request after `delay`, or never.
std::unique_ptr<quoteserver::QuoteServer> server(std::optional<std::chrono::milliseconds> delay) {
    auto s = std::make_unique<quoteserver::QuoteServer>();
    s->keepRequests();
    if (delay) {
        // Copied out of the optional so that the handler holds its own value; it runs long after
        // this function has returned.
        auto d = *delay;
        s->setDefaultHandler([d](const QuoteRequest& r) {
            return QuoteReply::send(quoteserver::answerFor(r, {1, 2})).after(d);
        });
    } else {
        s->setDefaultHandler(quoteserver::silentHandler());
    }
    // Started before it is returned, so callers can use port() straight away.
    s->start();
    return s;
}

// A listener whose accept queue is full, so that further connects hang unanswered.
class HangingListener {
public:
    // Binds to a port chosen by the kernel, fills the accept queue and returns only when the queue
    // is known to be full. A test can then rely on its own connect hanging from the start.
    HangingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        // On Linux a backlog of 0 still lets one connection into the queue, which is why a filler
        // is needed at all.
        EXPECT_EQ(::listen(fd_, 0), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        // The port was 0 at bind time. getsockname has written the real one into sa, which also
        // serves as the fillers' target below.
        port_ = ntohs(sa.sin_port);
        // One filler takes the queue's only place; the others are spares.
        for (int i = 0; i < 3; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Non-blocking: the connect is still in progress when it returns.
            (void)::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            // The sockets stay open until the destructor, as the connections have to last as long
            // as the listener is in use.
            fillers_.push_back(c);
        }
        // The first filler's handshake fills the queue; the later ones' are never answered.
        pollfd queued{fd_, POLLIN, 0};
        ::poll(&queued, 1, 5000);
    }
    ~HangingListener() {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
};

// Waits no rule ends within a test's time: only the rule under test can end the search.
FastSiteSearchTimings unending() {
    FastSiteSearchTimings t;
    // An hour is far beyond waitDone()'s 60 seconds, so a search that needs one of these waits to
    // end fails its test.
    t.connectWait = t.writeWait = t.readWait = t.collectWindow = t.backstop = std::chrono::hours(1);
    return t;
}

// What the callback delivered. best starts at -100, which is no site index, so a result that was
// never written cannot pass for a real one. calls shows whether the callback came more than once.
struct Result {
    int calls = 0;
    std::int32_t best = -100;
    std::vector<TradeSite> sites;
};

class FastSiteSearchTest : public ::testing::Test {
protected:
    // The callback writes into the fixture through this. That works because each search is a local
    // of the test body and is gone before the fixture's members are.
    FastSiteSearch::Done record() {
        return [this](std::int32_t best, std::vector<TradeSite> sites) {
            ++result.calls;
            result.best = best;
            result.sites = std::move(sites);
        };
    }
    // Only a hang ends the wait: a loaded machine may take seconds over what is quick alone.
    bool waitDone(std::chrono::milliseconds timeout = 60s) {
        // Gives false on a time-out, so ASSERT_TRUE turns a search that never ends into a failure
        // instead of a hang.
        return loop.runUntil([&] { return result.calls > 0; }, timeout);
    }

    platform::MainLoop loop;
    Result result;
};

// Three sites answer after 400 ms, never and after 50 ms. The fast one finishes first, but two
// probes are still open, so the search goes on until the slow answer leaves one. The current index
// is 1, so a best of 2 cannot come from merely keeping it.
TEST_F(FastSiteSearchTest, EarliestAnsweringSiteWins) {
    auto slow = server(400ms), fast = server(50ms), never = server(std::nullopt);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    search.setTimings(unending());
    std::vector<TradeSite> sites = {loopbackTradeSite(slow->port()), loopbackTradeSite(never->port()),
                                    loopbackTradeSite(fast->port())};
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(search.start(sites, 1, EGetData::getHostBaseDataReq(), record()));
    EXPECT_TRUE(search.running());
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(search.running());
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.best, 2);
    // Decided once all but one probe had finished: after the slow answer, while the silent
    // site's answer was still awaited.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 350ms);
    ASSERT_EQ(result.sites.size(), 3u);
    // The silent site did connect, so it has a connect time, but its request time is still
    // negative because no answer came.
    EXPECT_GE(result.sites[1].ntime, 0);
    EXPECT_LT(result.sites[1].stime, 0);
    EXPECT_TRUE(result.sites[2].bfindbest);
    EXPECT_GE(result.sites[2].ntime, 0);
    // Times are in seconds. The bound lies a little below the 50 ms delay to leave room for timer
    // rounding.
    EXPECT_GE(result.sites[2].stime, 0.04);
    EXPECT_LT(result.sites[2].stime, result.sites[0].stime);
    // The probe sent the host-data request under window index 1, request index 1.
    ASSERT_TRUE(fast->waitForRequests(1, 1s));
    auto req = fast->requests().front();
    EXPECT_EQ(req.funcCode(), 4600);
    EXPECT_EQ(req.winIndex, 1);
    EXPECT_EQ(req.reqIndex, 1);
    EXPECT_EQ(req.body, EGetData::getHostBaseDataReq());
}

// With two sites, a single qualifying answer already leaves one probe, so the search ends without
// the connect that hangs. That site's connect time stays negative.
TEST_F(FastSiteSearchTest, TwoSitesOneHangingEndsWithTheFirstProbe) {
    auto fast = server(50ms);
    HangingListener hanging;
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    search.setTimings(unending());
    std::vector<TradeSite> sites = {loopbackTradeSite(hanging.port()), loopbackTradeSite(fast->port())};
    ASSERT_TRUE(search.start(sites, 0, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.best, 1);
    EXPECT_LT(result.sites[0].ntime, 0);
}

// The counterpart to the test above: again one of two probes finishes, but a refused connect does
// not qualify. The 300 ms delay makes sure that the refusal comes first.
TEST_F(FastSiteSearchTest, RefusedSiteFinishingFirstDoesNotEndTheSearchBeforeTheLiveOne) {
    auto fast = server(300ms);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    search.setTimings(unending());
    platform::test::ClosedPort refusing;
    ASSERT_TRUE(search.start({loopbackTradeSite(refusing.port()), loopbackTradeSite(fast->port())}, 0,
                             EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    // One probe left, but nothing qualified yet: the collector waits for the live site.
    EXPECT_EQ(result.best, 1);
}

// A site that accepts the connection and closes it at once.
std::unique_ptr<quoteserver::QuoteServer> closingServer() {
    auto s = std::make_unique<quoteserver::QuoteServer>();
    s->setCloseOnAccept(true);
    s->start();
    return s;
}

// Accepting a connection is not enough to win. Both orders are run because position must not
// matter, and the current index points at the closing site, so the live one can win only by its
// answer.
TEST_F(FastSiteSearchTest, SiteThatAcceptsAndClosesNeverWinsInEitherOrder) {
    for (bool closingFirst : {true, false}) {
        SCOPED_TRACE(closingFirst ? "closing site first" : "live site first");
        auto closing = closingServer();
        auto live = server(100ms);
        std::vector<TradeSite> sites = {loopbackTradeSite(closing->port()), loopbackTradeSite(live->port())};
        if (!closingFirst) std::swap(sites[0], sites[1]);
        const std::int32_t liveIndex = closingFirst ? 1 : 0;
        // waitDone() returns as soon as calls is above 0, so a result left from the first pass
        // would end the second wait at once.
        result = {};
        FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
        search.setTimings(unending());
        // The current site is the closing one: keeping it would be wrong too.
        ASSERT_TRUE(search.start(sites, 1 - liveIndex, EGetData::getHostBaseDataReq(), record()));
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(result.best, liveIndex);
        // A connection closed without an answer gets the kNoAnswer mark and not the short time it
        // lasted, which would otherwise beat the live site.
        EXPECT_EQ(result.sites[1 - liveIndex].stime, FastSiteSearch::kNoAnswer);
        EXPECT_GE(result.sites[liveIndex].stime, 0.09);
    }
}

// An answer counts only if it belongs to the probe's request. The first site replies with a
// request index one too high, the second sends three bytes and closes. Both answer sooner than the
// live site's 150 ms, so timing alone would pick the wrong one.
TEST_F(FastSiteSearchTest, SiteThatAnswersSomethingElseNeverWins) {
    auto other = std::make_unique<quoteserver::QuoteServer>();
    // A whole head, but for another request; then a site that sends a few bytes and closes.
    other->setDefaultHandler([](const QuoteRequest& r) {
        return QuoteReply::send(
            quoteserver::encodeAnswer(r.winIndex, static_cast<std::int16_t>(r.reqIndex + 1), r.funcCode(), {1}));
    });
    other->start();
    auto shortThenClose = std::make_unique<quoteserver::QuoteServer>();
    shortThenClose->setDefaultHandler([](const QuoteRequest&) { return QuoteReply::send({1, 2, 3}).thenClose(); });
    shortThenClose->start();
    auto live = server(150ms);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    search.setTimings(unending());
    ASSERT_TRUE(search.start(
        {loopbackTradeSite(other->port()), loopbackTradeSite(shortThenClose->port()), loopbackTradeSite(live->port())},
        0, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.best, 2);
    EXPECT_EQ(result.sites[0].stime, FastSiteSearch::kNoAnswer);
    EXPECT_EQ(result.sites[1].stime, FastSiteSearch::kNoAnswer);
}

TEST_F(FastSiteSearchTest, FinishedSearchGivesItsDescriptorsBack) {
    auto closing = closingServer();
    auto live = server(20ms);
    auto count = platform::test::openDescriptors;
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    // Counted after the servers and the search object exist, so that only what the search itself
    // opens can make a difference.
    const int before = count();
    ASSERT_TRUE(search.start({loopbackTradeSite(closing->port()), loopbackTradeSite(live->port())}, 0,
                             EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    // Every probe of this search has finished; nothing of it stays open until the next one.
    for (int i = 0; i < 100 && count() != before; ++i) loop.runOnce(10ms);
    EXPECT_EQ(count(), before);
}

// A lone site is the last open probe from the beginning, so there is nothing to compare and the
// search ends without waiting for it. The hour-long waits prove that no timer was involved.
TEST_F(FastSiteSearchTest, SingleSiteDecidesAtOnceAndKeepsTheCurrentIndex) {
    auto silent = server(std::nullopt);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    search.setTimings(unending());
    ASSERT_TRUE(search.start({loopbackTradeSite(silent->port())}, 0, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.best, 0);
    EXPECT_LT(result.sites[0].stime, 0);
}

// The collect window closes at 100 ms without ending the search, because no site has qualified by
// then. The backstop at 300 ms ends it whatever the state, and index 2 is returned since it was
// the current one.
TEST_F(FastSiteSearchTest, AllSilentEndsAtTheBackstopAndKeepsTheCurrentIndex) {
    auto a = server(std::nullopt), b = server(std::nullopt), c = server(std::nullopt);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    FastSiteSearchTimings t = unending();
    t.collectWindow = 100ms;
    t.backstop = 300ms;
    search.setTimings(t);
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(search.start({loopbackTradeSite(a->port()), loopbackTradeSite(b->port()), loopbackTradeSite(c->port())},
                             2, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    // The lower bound shows that the search outlasted the collect window; it is 20 ms under the
    // backstop to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 280ms);
    EXPECT_EQ(result.best, 2);
    // Connected but unanswered: no request time yet, so no site qualified.
    for (auto& s : result.sites) EXPECT_LT(s.stime, 0);
}

// When the read wait runs out, the time waited is stored as the request time, here about 0.2 s. A
// silent site thus qualifies with a poor value, unlike one that closes the connection. It beats a
// hanging and a refused site, which have no connect time, and the hanging one is the single probe
// left.
TEST_F(FastSiteSearchTest, SilentSiteGetsItsReadWaitAndBeatsOnlyNonQualifyingSites) {
    auto never = server(std::nullopt);
    HangingListener hanging;
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    FastSiteSearchTimings t;
    t.readWait = 200ms;
    search.setTimings(t);
    platform::test::ClosedPort refusing;
    ASSERT_TRUE(search.start(
        {loopbackTradeSite(hanging.port()), loopbackTradeSite(refusing.port()), loopbackTradeSite(never->port())}, 0,
        EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.best, 2);
    // A read wait left at its default would outlast waitDone().
    EXPECT_GE(result.sites[2].stime, 0.19);
}

// A probe does not clear stime when it starts. At the end of the 200 ms window, site 0 has
// connected and still holds 0.001 from before, which is less than the roughly 0.05 of the site
// that did answer. Both 2 s servers are too slow to replace their values before the 400 ms
// backstop.
TEST_F(FastSiteSearchTest, EarlierStimeCountsWhileTheAnswerIsAwaited) {
    auto answering = server(50ms), pending = server(2s), other = server(2s);
    std::vector<TradeSite> sites = {loopbackTradeSite(pending->port()), loopbackTradeSite(answering->port()),
                                    loopbackTradeSite(other->port())};
    sites[0].stime = 0.001;  // left from an earlier search
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    FastSiteSearchTimings t;
    t.collectWindow = 200ms;
    t.backstop = 400ms;
    search.setTimings(t);
    ASSERT_TRUE(search.start(sites, 2, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.best, 0);
}

// A trade search needs no request, so an empty one is passed and servers that never answer are
// good enough. Which of the two connects faster is open, hence either index is accepted. The
// request count of 0 shows that nothing was sent after connecting.
TEST_F(FastSiteSearchTest, TradeSearchTimesTheConnectOnly) {
    auto a = server(std::nullopt), b = server(std::nullopt);
    platform::test::ClosedPort refusing;
    FastSiteSearch search(loop, FastSiteSearch::Kind::Trade);
    ASSERT_TRUE(
        search.start({loopbackTradeSite(refusing.port()), loopbackTradeSite(a->port()), loopbackTradeSite(b->port())},
                     0, {}, record()));
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(result.best == 1 || result.best == 2);
    EXPECT_EQ(a->requestCount() + b->requestCount(), 0u);
}

TEST_F(FastSiteSearchTest, SecondStartWhileRunningGivesOneResult) {
    auto fast = server(50ms), slow = server(200ms);
    FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
    std::vector<TradeSite> sites = {loopbackTradeSite(slow->port()), loopbackTradeSite(fast->port())};
    ASSERT_TRUE(search.start(sites, 0, EGetData::getHostBaseDataReq(), record()));
    // A start during a running search is refused with false and leaves that search and its
    // callback as they are.
    EXPECT_FALSE(search.start(sites, 0, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    // The condition is never true, so this just turns the loop for 300 ms. That is longer than the
    // slow site's 200 ms, so a second callback would have shown up.
    loop.runUntil([] { return false; }, 300ms);
    EXPECT_EQ(result.calls, 1);
    // Once ended, a new search may start.
    result = {};
    ASSERT_TRUE(search.start(sites, 0, EGetData::getHostBaseDataReq(), record()));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(result.calls, 1);
}

// The destructor has to stop probes that would otherwise wait an hour for an answer, and a search
// destroyed this way must not report a result.
TEST_F(FastSiteSearchTest, DestroyingARunningSearchStopsItsProbes) {
    auto a = server(std::nullopt), b = server(std::nullopt), c = server(std::nullopt);
    {
        // Only stopping the probes can end the destruction, short of the test's time limit.
        FastSiteSearch search(loop, FastSiteSearch::Kind::Quote);
        search.setTimings(unending());
        ASSERT_TRUE(
            search.start({loopbackTradeSite(a->port()), loopbackTradeSite(b->port()), loopbackTradeSite(c->port())}, 0,
                         EGetData::getHostBaseDataReq(), record()));
        // Makes sure that at least one probe has sent its request and is waiting, so the
        // destruction meets a search in full progress.
        ASSERT_TRUE(a->waitForRequests(1, 2s));
    }
    // Gives a callback that was still queued the chance to run; it would raise calls above 0.
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(result.calls, 0);
}

TEST(FastSiteChoice, QualifyingRules) {
    std::vector<TradeSite> s(4);
    s[0].bfindbest = true;
    s[0].ntime = 0.01;
    s[0].stime = 0.5;
    s[1].bfindbest = false;
    s[1].ntime = 0.01;
    s[1].stime = 0.1;  // not probed
    s[2].bfindbest = true;
    s[2].ntime = -1;
    s[2].stime = 0.1;  // no connect
    s[3].bfindbest = true;
    s[3].ntime = 0.02;
    s[3].stime = 0.5;  // equal: earlier stays
    EXPECT_EQ(FastSiteSearch::chooseBest(FastSiteSearch::Kind::Quote, s, 1), 0);
    EXPECT_EQ(FastSiteSearch::chooseBest(FastSiteSearch::Kind::Trade, s, 1), 0);
    // Without a written request time site 0 drops out, and site 3 is the only one left.
    s[0].stime = FastSiteSearch::kNotWritten;
    EXPECT_EQ(FastSiteSearch::chooseBest(FastSiteSearch::Kind::Quote, s, 1), 3);
    // Now no site qualifies, so the current index 1 comes back although that site was not even
    // probed.
    s[3].stime = -1;
    EXPECT_EQ(FastSiteSearch::chooseBest(FastSiteSearch::Kind::Quote, s, 1), 1);
}

}  // namespace
