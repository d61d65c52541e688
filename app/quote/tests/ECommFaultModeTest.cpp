// The quote connection against misbehaving servers and proxies on loopback. Whatever the
// fault, every request given ends exactly once (answer or failure), the channel answers the
// next request once the fault is gone, and the descriptors it used are given back.
#include "ECommFixture.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/ProxyFake.h"

#include <map>
#include <random>

using namespace ecommtest;
using quoteserver::QuoteReply;
using quoteserver::QuoteRequest;

namespace {

using platform::test::openDescriptors;

// The request index a call ends: an answer carries it second, a failure first.
int endedRequest(const Receiver::Call& c) { return c.result.resultStat == 1 ? c.funcId : c.reqid; }

class ECommFaultModeTest;

struct FaultCase {
    const char* name;
    // Sets the fault up (servers, proxy, sites) before anything is sent.
    std::function<void(ECommFaultModeTest&)> arrange;
    // Gives the requests and drives the fault; the indexes given. Three requests by default.
    std::function<std::vector<int>(ECommFaultModeTest&)> give;
    // Runs once every given request has ended (late bytes released, for example).
    std::function<void(ECommFaultModeTest&)> afterEnded;
    // Takes the fault away.
    std::function<void(ECommFaultModeTest&)> mend;
    int answered = 0;  // how many of the given requests end with an answer
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ECommFaultModeTest : public ECommTest, public ::testing::WithParamInterface<FaultCase> {
public:
    // The table's steps work on the fixture.
    using ECommTest::comm;
    using ECommTest::hub;
    using ECommTest::loop;
    using ECommTest::onAlert;
    using ECommTest::send;
    using ECommTest::server;
    using ECommTest::tick;

    std::map<int, int> endings() const {
        std::map<int, int> m;
        for (const auto& c : receiver.calls) ++m[endedRequest(c)];
        return m;
    }
    bool allEnded(const std::vector<int>& reqs) const {
        auto m = endings();
        for (int r : reqs)
            if (m[r] == 0) return false;
        return true;
    }
    // Runs the loop, moving the loop clock a second whenever nothing more happens, until
    // every request has ended; false after `seconds` of loop time.
    bool settle(const std::vector<int>& reqs, int seconds = 30) {
        for (int s = 0;; ++s) {
            if (loop.runUntil([&] { return allEnded(reqs); }, 20ms)) return true;
            if (s == seconds) return false;
            tick(1);
        }
    }
    std::vector<int> giveThree() {
        for (int r : {11, 12, 13}) EXPECT_TRUE(send(4600, static_cast<std::int16_t>(r)));
        return {11, 12, 13};
    }
    void useProxy(ProxyFake::Mode mode) {
        proxy = std::make_unique<ProxyFake>(mode);
        hub.proxy = true;
        hub.proxyAddress = "127.0.0.1";
        hub.proxyPort = std::to_string(proxy->port());
    }
    std::unique_ptr<ProxyFake> proxy;
    platform::test::ClosedPort refusing;
};

void answerNormally(ECommFaultModeTest& t) { t.server.setHandler(4600, quoteserver::cannedAnswer({7})); }

quoteserver::QuoteHandler handler(quoteserver::QuoteHandler f) { return f; }

const FaultCase kCases[] = {
    {"AcceptAndClose", [](auto& t) { t.server.setCloseOnAccept(true); }, nullptr, nullptr,
     [](auto& t) { t.server.setCloseOnAccept(false); }},
    {"RefusedConnect", [](auto& t) { t.hub.sites = {loopbackSite(t.refusing.port())}; }, nullptr, nullptr,
     [](auto& t) { t.hub.sites = {loopbackSite(t.server.port())}; }},
    {"CloseAfterTheRequest", [](auto& t) { t.server.setHandler(4600, quoteserver::closingHandler()); }, nullptr,
     nullptr, answerNormally},
    {"CloseMidAnswer",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 Bytes a = quoteserver::answerFor(r, Bytes(40, 'x'));
                                 a.resize(20);
                                 return QuoteReply::send(a).thenClose();
                             }));
     },
     nullptr, nullptr, answerNormally},
    {"Silent", [](auto& t) { t.server.setHandler(4600, quoteserver::silentHandler()); }, nullptr, nullptr,
     answerNormally},
    {"AnswerLate",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 return QuoteReply::send(quoteserver::answerFor(r, {1})).untilRelease();
                             }));
     },
     nullptr,
     [](auto& t) {
         t.server.release();
         t.loop.runUntil([] { return false; }, 50ms);
     },
     answerNormally},
    {"TrickleWithinTheTimeOut",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 return QuoteReply::split(quoteserver::answerFor(r, Bytes(4, 'y')),
                                                          std::vector<std::size_t>(19, 1), 1ms);
                             }));
     },
     [](auto& t) -> std::vector<int> {
         // The loop clock stands still while the answers trickle in, however long a loaded
         // machine takes to send them: they come within the time-out by construction.
         std::vector<int> given = t.giveThree();
         EXPECT_TRUE(t.loop.runUntil([&] { return t.allEnded(given); }, 60s));
         return given;
     },
     nullptr, answerNormally, 3},
    {"TricklePastTheTimeOut",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 return QuoteReply::split(quoteserver::answerFor(r, Bytes(4, 'y')),
                                                          std::vector<std::size_t>(5, 1), 1ms)
                                     .untilRelease();
                             }));
     },
     nullptr,
     [](auto& t) {
         t.server.release();
         t.loop.runUntil([] { return false; }, 50ms);
     },
     answerNormally},
    {"WrongIndex",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 return QuoteReply::send(quoteserver::encodeAnswer(
                                     r.winIndex, static_cast<std::int16_t>(r.reqIndex + 100), 4600, {1}));
                             }));
     },
     nullptr, nullptr, answerNormally},
    {"StrayFloodThenItsOwnAnswer",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest& r) {
                                 Bytes flood;
                                 for (int i = 0; i < 500; ++i) {
                                     Bytes a = quoteserver::encodeAnswer(static_cast<std::int16_t>(r.winIndex + 1),
                                                                         r.reqIndex, 4600, {2, 3});
                                     flood.insert(flood.end(), a.begin(), a.end());
                                 }
                                 Bytes own = quoteserver::answerFor(r, {1});
                                 flood.insert(flood.end(), own.begin(), own.end());
                                 return QuoteReply::send(flood);
                             }));
     },
     nullptr, nullptr, answerNormally, 3},
    {"RandomBytes",
     [](auto& t) {
         t.server.setHandler(4600, handler([](const QuoteRequest&) {
                                 std::mt19937 rng(7);
                                 Bytes junk(64);
                                 for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
                                 return QuoteReply::send(junk);
                             }));
     },
     nullptr, nullptr, answerNormally},
    {"ProxyClosesAfterConnect", [](auto& t) { t.useProxy(ProxyFake::Mode::CloseAfterConnect); }, nullptr, nullptr,
     [](auto& t) { t.proxy->setMode(ProxyFake::Mode::Tunnel); }},
    // Refused credentials are offered again only once the user confirms the settings.
    {"ProxyRefuses", [](auto& t) { t.useProxy(ProxyFake::Mode::Refuse); }, nullptr, nullptr,
     [](auto& t) {
         t.proxy->setMode(ProxyFake::Mode::Tunnel);
         t.hub.forgetProxyRefusal();
     }},
    {"ProxySilent", [](auto& t) { t.useProxy(ProxyFake::Mode::Silent); }, nullptr, nullptr,
     [](auto& t) { t.proxy->setMode(ProxyFake::Mode::Tunnel); }},
    {"TimeOutDuringTheAlertThenNetworkBack", [](auto& t) { t.server.setHandler(4600, quoteserver::silentHandler()); },
     [](auto& t) -> std::vector<int> {
         // A first time-out, then the network goes: the second raises the alert. While it is
         // open a request is written on a connection still being made, and times out.
         EXPECT_TRUE(t.send(4600, 11));
         EXPECT_TRUE(t.settle({11}));
         t.hub.net = false;
         t.onAlert = [&t] {
             EXPECT_TRUE(t.send(4600, 21));
             EXPECT_TRUE(t.send(4600, 22));
             EXPECT_TRUE(t.send(4600, 23));
             EXPECT_TRUE(t.comm->bconnflag);
             t.tick(1);
             answerNormally(t);
             t.hub.net = true;
             return 1;
         };
         EXPECT_TRUE(t.send(4600, 12));
         return {11, 12, 21, 22, 23};
     },
     nullptr, answerNormally, 2},
};

TEST_P(ECommFaultModeTest, EveryRequestEndsOnceAndTheChannelRecovers) {
    const FaultCase& c = GetParam();
    c.arrange(*this);
    const int baseline = openDescriptors();

    std::vector<int> given = c.give ? c.give(*this) : giveThree();
    ASSERT_TRUE(settle(given)) << "a request never ended";
    if (c.afterEnded) c.afterEnded(*this);
    // Nothing more comes for them: no late answer, no second failure.
    tick(10);
    loop.runUntil([] { return false; }, 20ms);
    auto ends = endings();
    int answered = 0;
    for (const auto& call : receiver.calls) answered += call.result.resultStat == 1;
    for (int r : given) EXPECT_EQ(ends[r], 1) << "request " << r;
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(receiver.calls.size(), given.size());

    // The channel recovers: the next request is answered.
    c.mend(*this);
    ASSERT_TRUE(send(4600, 99));
    ASSERT_TRUE(settle({99}));
    EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
    EXPECT_EQ(receiver.calls.back().funcId, 99);

    // The servers close their ends on their own threads, which do not wake the loop.
    comm->closeServer();
    server.closeConnections();
    for (int i = 0; i < 300 && openDescriptors() != baseline; ++i) loop.runOnce(10ms);
    EXPECT_EQ(openDescriptors(), baseline);
}

INSTANTIATE_TEST_SUITE_P(FaultModes, ECommFaultModeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& c) { return c.param.name; });

}  // namespace
