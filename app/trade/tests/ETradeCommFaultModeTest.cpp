// The trade connection against misbehaving trade servers and proxies on loopback, during
// the key touch, during the login and logged in. Whatever the fault, every request given
// ends exactly once (its answer or its failure), the next login (or, logged in, the next
// request) is served once the fault is gone, and the descriptors it used are given back.
#include "TradeSessionFixture.h"

#include "testsupport/ClosedPort.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/ProxyFake.h"
#include "tradewire/TradeBodyCodec.h"

#include <atomic>
#include <map>
#include <random>

namespace tradetest {
namespace {

using platform::test::openDescriptors;
using tradeserver::TradeAnswers;
using tradeserver::TradeReply;

enum class Phase { KeyTouch, Login, LoggedIn };

std::string phaseName(Phase p) {
    switch (p) {
    case Phase::KeyTouch: return "KeyTouch";
    case Phase::Login: return "Login";
    case Phase::LoggedIn: return "LoggedIn";
    }
    return "";
}

class TradeFaultModeTest;

// What the faulty server sends instead of the broker's answer (`good`) to the request the
// fault is on.
using FaultyReply = std::function<TradeReply(const TradeRequest&, const TradePacketKey&, TradeReply good)>;

struct FaultCase {
    const char* name;
    FaultyReply reply;  // a fault of the answer; none for a fault of the link
    std::function<void(TradeFaultModeTest&)> arrange;  // a fault of the link, set before the requests
    std::function<void(TradeFaultModeTest&)> afterGiven;  // once the requests are given
    std::function<void(TradeFaultModeTest&)> afterEnded;  // once every request has ended
    std::function<void(TradeFaultModeTest&)> mend;  // takes a link's fault away
    // How the faulted request ends: its failure, its answer, or either (an answer cut short
    // may still read as one).
    enum Ending { Failure, Answer, Either } ending = Failure;
    // How the requests queued behind it end, logged in: answered once the link serves
    // again, failed with it when it is lost.
    Ending others = Answer;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

void endedAs(FaultCase::Ending expected, bool answered) {
    if (expected != FaultCase::Either) {
        EXPECT_EQ(answered, expected == FaultCase::Answer);
    }
}

// The bytes of an answer as one piece (the broker writes each answer in one step).
Bytes bytesOf(const TradeReply& r) {
    Bytes b;
    for (const auto& s : r.steps) b.insert(b.end(), s.bytes.begin(), s.bytes.end());
    return b;
}

TradeReply sendKeepingKey(const TradeReply& good, Bytes bytes) {
    TradeReply r = TradeReply::send(std::move(bytes));
    r.nextKey = good.nextKey;
    return r;
}

// The answer with its Content-Length value replaced.
Bytes withContentLength(const Bytes& answer, const std::function<std::int64_t(std::int64_t)>& change) {
    std::string text(answer.begin(), answer.end());
    const std::string name = "Content-Length:";
    const std::size_t at = text.find(name);
    const std::size_t end = text.find("\r\n", at);
    const std::int64_t old = std::stoll(text.substr(at + name.size(), end - at - name.size()));
    text.replace(at + name.size(), end - at - name.size(), std::to_string(change(old)));
    return Bytes(text.begin(), text.end());
}

// The answer under another request index.
Bytes underAnotherIndex(Bytes answer) {
    const std::string text(answer.begin(), answer.end());
    const std::size_t key = text.find("\r\n\r\n") + 4 + TradeExtendHead::kKeyOffset;
    answer[key] = static_cast<std::uint8_t>(answer[key] + 100);
    return answer;
}

class TradeFaultModeTest : public TradeSessionTest, public ::testing::WithParamInterface<std::tuple<FaultCase, Phase>> {
public:
    // The table's steps work on the fixture.
    using TradeSessionTest::ports;
    using TradeSessionTest::setSites;
    using TradeSessionTest::settle;

    void SetUp() override {
        TradeSessionTest::SetUp();
        startServers(1);
        recon = std::make_unique<NSReconnObject>(*hub, *hub, comm, loop);
        recon->systemDelegate = &pane;
        faultIndex = std::get<1>(GetParam()) == Phase::KeyTouch ? 98 : std::get<1>(GetParam()) == Phase::Login ? 1 : 6;
        const FaultyReply reply = std::get<0>(GetParam()).reply;
        server().setHandler(faultIndex, [this, reply](const TradeRequest& r, const TradePacketKey& k) {
            TradeReply good = broker.answer(r, k);
            return armed && reply ? reply(r, k, std::move(good)) : good;
        });
        armed = false;
        login();
        armed = true;
        baseline = openDescriptors();
    }
    void TearDown() override {
        recon.reset();
        TradeSessionTest::TearDown();
    }

    tradeserver::TradeServer& server() { return *servers[0]; }
    // Runs the loop, moving the loop clock a second whenever nothing more happens, until
    // `done`; false after `seconds` of loop time.
    bool endsWithin(const std::function<bool()>& done, int seconds = 40) {
        for (int s = 0;; ++s) {
            if (loop.runUntil(done, 20ms)) return true;
            if (s == seconds) return false;
            advance(1s);
        }
    }
    void useProxy(ProxyFake::Mode mode) {
        proxy = std::make_unique<ProxyFake>(mode);
        if (!hub->clientinfos->httpProxyInfo) hub->clientinfos->httpProxyInfo = std::make_shared<HttpProxyInfo>();
        auto& info = *hub->clientinfos->httpProxyInfo;
        info.beUsedFlag = true;
        info.httpProxyAddress = "127.0.0.1";
        info.httpProxyPort = std::to_string(proxy->port());
    }
    void noProxy() { hub->clientinfos->httpProxyInfo->beUsedFlag = false; }
    // Moves the loop clock on, a second at a time, with nothing awaited.
    void idle(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            advance(1s);
            settle(5ms);
        }
    }
    // Endings of each request index since the requests were given.
    std::map<std::int32_t, int> endings() const {
        std::map<std::int32_t, int> m;
        for (std::size_t i = givenAt; i < view.got.size(); ++i) ++m[view.got[i].first];
        return m;
    }

    std::unique_ptr<NSReconnObject> recon;
    std::unique_ptr<ProxyFake> proxy;
    platform::test::ClosedPort refusing;
    std::atomic<bool> armed{false};
    std::int16_t faultIndex = 0;
    int baseline = 0;
    std::size_t givenAt = 0;
    std::size_t outcomesAt = 0;
    bool started = false;  // a login's handshake was started
};

const FaultCase kCases[] = {
    {"AnswerTwice",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         Bytes twice = bytesOf(good);
         const Bytes once = twice;
         twice.insert(twice.end(), once.begin(), once.end());
         return sendKeepingKey(good, twice);
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Answer},
    {"AnswerThenCrLf",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         Bytes b = bytesOf(good);
         b.push_back('\r');
         b.push_back('\n');
         return sendKeepingKey(good, b);
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Answer},
    {"ShortContentLength",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         return sendKeepingKey(good, withContentLength(bytesOf(good), [](std::int64_t n) { return n - 24; }));
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Either},
    {"LongContentLength",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         return sendKeepingKey(good, withContentLength(bytesOf(good), [](std::int64_t n) { return n + 100; }));
     },
     nullptr, nullptr, nullptr, nullptr},
    {"NegativeContentLength",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         return sendKeepingKey(good, withContentLength(bytesOf(good), [](std::int64_t) { return -1; }));
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Failure, FaultCase::Failure},
    {"RandomBytes",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply&) {
         std::mt19937 rng(11);
         Bytes junk(64);
         for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
         return TradeReply::send(junk);
     },
     nullptr, nullptr, nullptr, nullptr},
    {"CompressedBomb",
     [](const TradeRequest& r, const TradePacketKey&, const TradeReply&) {
         return TradeReply::send(
             TradeAnswers::compressedAnswer(r.fields.transkey, TradeAnswers::zlibZeros(3 << 20), 1 << 20));
     },
     nullptr, nullptr, nullptr, nullptr},
    {"CloseAfterTheRequest",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply&) { return TradeReply::closeConnection(); },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Failure, FaultCase::Failure},
    {"CloseMidAnswer",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         Bytes half = bytesOf(good);
         half.resize(half.size() / 2);
         return TradeReply::send(half).thenClose();
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Failure, FaultCase::Failure},
    {"Silent", [](const TradeRequest&, const TradePacketKey&, const TradeReply&) { return TradeReply::silence(); },
     nullptr, nullptr, nullptr, nullptr},
    {"Late", [](const TradeRequest&, const TradePacketKey&, TradeReply good) { return good.untilRelease(); }, nullptr,
     nullptr,
     [](TradeFaultModeTest& t) {
         t.server().release();
         t.settle(50ms);
     },
     nullptr, FaultCase::Failure, FaultCase::Failure},
    {"Trickle",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         TradeReply r = TradeReply::split(bytesOf(good), std::vector<std::size_t>(200, 16), 1ms);
         r.nextKey = good.nextKey;
         return r;
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Answer},
    {"WrongIndex",
     [](const TradeRequest&, const TradePacketKey&, const TradeReply& good) {
         return sendKeepingKey(good, underAnotherIndex(bytesOf(good)));
     },
     nullptr, nullptr, nullptr, nullptr},
    {"SessionInvalid",
     [](const TradeRequest& r, const TradePacketKey& k, const TradeReply&) {
         return TradeReply::send(TradeAnswers::answerFor(r, TradeAnswers::message("1", "423", "SESSION无效"), {}, k));
     },
     nullptr, nullptr, nullptr, nullptr, FaultCase::Failure, FaultCase::Failure},
    {"AcceptAndClose", nullptr, [](TradeFaultModeTest& t) { t.server().setCloseOnAccept(true); },
     [](TradeFaultModeTest& t) { t.server().closeConnections(); }, nullptr,
     [](TradeFaultModeTest& t) { t.server().setCloseOnAccept(false); }, FaultCase::Failure, FaultCase::Either},
    {"RefusedConnect", nullptr, [](TradeFaultModeTest& t) { t.setSites({t.refusing.port()}, 0); },
     [](TradeFaultModeTest& t) { t.server().closeConnections(); }, nullptr,
     [](TradeFaultModeTest& t) { t.setSites({t.ports[0]}, 0); }, FaultCase::Failure, FaultCase::Either},
    {"ProxyClosesAfterConnect", nullptr, [](TradeFaultModeTest& t) { t.useProxy(ProxyFake::Mode::CloseAfterConnect); },
     [](TradeFaultModeTest& t) { t.server().closeConnections(); }, nullptr,
     [](TradeFaultModeTest& t) {
         t.noProxy();
         t.proxy.reset();
     },
     FaultCase::Failure, FaultCase::Either},
};

TEST_P(TradeFaultModeTest, EveryRequestEndsOnceAndTheChannelRecovers) {
    const FaultCase& c = std::get<0>(GetParam());
    const Phase phase = std::get<1>(GetParam());
    if (c.arrange) c.arrange(*this);
    givenAt = view.got.size();
    outcomesAt = view.outcomes.size();

    // Give the requests; what ends each of them.
    std::function<bool()> allEnded;
    if (phase == Phase::LoggedIn) {
        view.autoContinue = false;
        for (std::int16_t r : {6, 2, 3})
            hub->sendTradeQueryData(r, static_cast<std::int16_t>(view.win), comm.sessionID);
        allEnded = [&] {
            auto m = endings();
            return m[6] > 0 && m[2] > 0 && m[3] > 0;
        };
    } else {
        // A login the way the login view starts it; a connect refused as it starts says so
        // itself and gives no request.
        comm.logout();
        typeLogin();
        comm.m_blogout = false;
        if (comm.connect(1, 1, hub->nyybsHT) == 1) {
            handshake->StartSSLShake();
            started = true;
        } else {
            ASSERT_TRUE(c.arrange);
            ASSERT_EQ(alerts.back(), "连接交易服务器失败,请检查网络环境!");
        }
        allEnded = [&] {
            const bool handshakeEnded = view.outcomes.size() > outcomesAt;
            if (!started || (handshakeEnded && phase == Phase::KeyTouch)) return true;
            return endings()[1] > 0 || (handshakeEnded && !view.outcomes.back());
        };
    }
    if (c.afterGiven) c.afterGiven(*this);
    // Answers held back by the server keep the ones behind them too: each of the three may
    // take its whole time-out.
    ASSERT_TRUE(endsWithin(allEnded, 90)) << "a request never ended";
    if (c.afterEnded) c.afterEnded(*this);

    // Nothing more comes for them: no late answer, no second ending.
    idle(30);
    auto m = endings();
    if (phase == Phase::LoggedIn) {
        for (std::int32_t r : {6, 2, 3}) EXPECT_EQ(m[r], 1) << "request " << r;
        const auto it = std::find_if(view.got.begin() + static_cast<std::ptrdiff_t>(givenAt), view.got.end(),
                                     [](const auto& g) { return g.first == 6; });
        if (c.reply) endedAs(c.ending, it->second->bsucflag);
        for (std::size_t i = givenAt; i < view.got.size(); ++i)
            if (view.got[i].first != 6) endedAs(c.others, view.got[i].second->bsucflag);
    } else if (phase == Phase::KeyTouch) {
        EXPECT_EQ(view.outcomes.size(), outcomesAt + (started ? 1u : 0u));
        if (started) endedAs(c.ending, view.outcomes[outcomesAt]);
    } else {
        EXPECT_EQ(view.outcomes.size(), outcomesAt + 1);
        EXPECT_EQ(m[1], 1);
        endedAs(c.ending, view.got[givenAt].second->bsucflag);
    }

    // The channel recovers once the fault is gone.
    armed = false;
    if (c.mend) c.mend(*this);
    if (phase == Phase::LoggedIn) {
        ASSERT_TRUE(endsWithin([&] { return !comm.breloginflag; }));
        // A reconnection that gave up leaves a login needed; the next page query starts
        // another, as it would in the program.
        if (comm.bneedreloginflag) {
            comm.reconnect();
            ASSERT_TRUE(endsWithin([&] { return !comm.breloginflag; }));
        }
        ASSERT_FALSE(comm.bneedreloginflag);
        givenAt = view.got.size();
        hub->sendTradeQueryData(6, static_cast<std::int16_t>(view.win), comm.sessionID);
        ASSERT_TRUE(endsWithin([&] { return endings()[6] > 0; }));
        EXPECT_TRUE(view.got.back().second->bsucflag) << view.got.back().second->psErrorData;
    } else {
        view.autoContinue = true;
        view.outcomes.clear();
        view.holdersRead = false;
        login();
    }

    // What the faults opened is closed again: one link to the server remains, as before.
    for (int i = 0; i < 300 && openDescriptors() != baseline; ++i) loop.runOnce(10ms);
    EXPECT_EQ(openDescriptors(), baseline);
}

std::vector<std::tuple<FaultCase, Phase>> allCases() {
    std::vector<std::tuple<FaultCase, Phase>> out;
    for (const FaultCase& c : kCases) {
        // A fault of the link comes before any request of a login: it is the key touch's.
        for (Phase p : {Phase::KeyTouch, Phase::Login, Phase::LoggedIn})
            if (c.reply || p != Phase::Login) out.emplace_back(c, p);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(FaultModes, TradeFaultModeTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<std::tuple<FaultCase, Phase>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" + phaseName(std::get<1>(i.param));
                         });

}  // namespace
}  // namespace tradetest
