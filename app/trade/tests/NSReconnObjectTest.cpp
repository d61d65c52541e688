// The trade reconnection against loopback servers of one broker: the walk through the site
// list with the user's consent, the handshake and relogin on the site reached, the one
// silent retry, giving up, a session the server no longer knows, and the way back after a
// "SESSION无效" answer.
#include "TradeSessionFixture.h"

#include "tradewire/TradeRequestFrame.h"

namespace tradetest {
namespace {

const std::string kGivenUp = NSReconnObject::kLostText;

class NSReconnObjectTest : public TradeSessionTest {
protected:
    void SetUp() override {
        TradeSessionTest::SetUp();
        recon = std::make_unique<NSReconnObject>(*hub, *hub, comm, loop);
        recon->systemDelegate = &pane;
        recon->logoutTrade = [this] { ++pane.closed; };
        recon->setQuestionPresenter([this](const std::string& title, const std::string& text,
                                           const std::vector<std::string>& buttons,
                                           const std::function<void(int)>& answered) {
            EXPECT_EQ(title, "连接确认");
            EXPECT_EQ(buttons, (std::vector<std::string>{"是", "否", "退出交易"}));
            questions.push_back(text);
            if (holdAnswers) {
                held = answered;
                return;
            }
            if (answers.empty()) {
                answered(1);
                return;
            }
            const int a = answers.front();
            answers.erase(answers.begin());
            answered(a);
        });
        recon->setAlertPresenter(
            [this](const std::string& title, const std::string& text, const std::function<void()>& answered) {
                EXPECT_EQ(title, "提示");
                alerts.push_back(text);
                answered();
            });
        // The lost session's notice stays open without an answer; the test keeps it with the alerts.
        recon->setNoticePresenter([this](const std::string& title, const std::string& text) {
            EXPECT_EQ(title, "提示");
            alerts.push_back(text);
        });
    }
    void TearDown() override {
        recon.reset();
        TradeSessionTest::TearDown();
    }
    std::string question(std::size_t site) const {
        const TradeSite& s = hub->clientinfos->localjysites->tradesites[site];
        return "连接交易服务器失败,是否连接下一个交易服务器:" + s.sname + "(127.0.0.1:" + std::to_string(s.nport) +
            ")?";
    }
    // Lets the reconnection run to its end, moving the fake clock for its first step.
    bool reconnectionEnds(std::chrono::milliseconds realTime = 5000ms) {
        if (!runUntil([&] { return recon->IsReconning(); }, 1000ms)) return false;
        advance(NSReconnObject::kFirstAttemptDelay);
        return runUntil([&] { return !recon->IsReconning(); }, realTime);
    }
    // At the next retry the link comes back by itself: the session observer (`told`, true for
    // current) hears it back after it was told lost, and no relogin stays due.
    void expectBackAtTheNextRetry(const std::vector<bool>& told) {
        advance(NSReconnObject::kRetryPause);
        ASSERT_TRUE(reconnectionEnds());
        ASSERT_TRUE(runUntil([&] { return told.size() == 2; }));
        EXPECT_EQ(told, (std::vector<bool>{false, true}));
        EXPECT_TRUE(recon->sessionCurrent());
        EXPECT_FALSE(comm.bneedreloginflag);
    }
    std::vector<std::string> paths(std::size_t server) const {
        std::vector<std::string> out;
        for (const auto& r : servers[server]->requests()) out.push_back(r.path());
        return out;
    }
    std::size_t relogins(std::size_t server) const {
        std::size_t n = 0;
        for (const auto& r : servers[server]->requests()) n += r.reqIndex() == 1 ? 1 : 0;
        return n;
    }

    std::unique_ptr<NSReconnObject> recon;
    std::vector<std::string> questions;
    std::vector<int> answers;
    // The question stays open (its answer kept in `held`) while the loop goes on.
    bool holdAnswers = false;
    std::function<void(int)> held;
};

TEST_F(NSReconnObjectTest, ALostServerIsReplacedByTheNextSiteWithHandshakeAndRelogin) {
    startServers(3);
    login();
    const std::uint64_t oldSession = broker.lastSession();
    const std::string oldToken = hub->GetReloginSessionString();
    const std::size_t onA = servers[0]->requestCount();
    servers[0]->stop();
    ASSERT_TRUE(reconnectionEnds());

    EXPECT_EQ(questions, (std::vector<std::string>{question(1)}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_EQ(comm.tradeLoginFlag, 1);
    EXPECT_NE(broker.lastSession(), oldSession);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_EQ(hub->inputSave.sessionID, broker.lastSession());
    EXPECT_NE(hub->GetReloginSessionString(), oldToken);
    EXPECT_EQ(broker.handshakes(), 2u);
    // The attempts reached the sites the walk named: the lost one, then the next.
    EXPECT_EQ(servers[0]->requestCount(), onA);
    EXPECT_EQ(paths(1),
              (std::vector<std::string>{"/Session.dll?CMD=ssltouch", "/Session.dll?CMD=sslshake", "/trade.dll"}));
    const TradeRequest relogin = servers[1]->requests()[2];
    EXPECT_EQ(relogin.winIndex(), recon->windindex);
    EXPECT_EQ(relogin.fields.sessionID, oldSession);
    EXPECT_NE(relogin.text.find("&F1248=" + oldToken + "&F1214=1&"), std::string::npos);
    EXPECT_TRUE(servers[2]->requests().empty());
    // The site that worked is remembered and saved.
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 1);
    TradeSiteInfo saved;
    ASSERT_TRUE(hub->clientinfos->caches->loadLocalJySite(saved));
    EXPECT_EQ(saved.nlastindex, 1);

    // Work goes on under the new session and key.
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(view.win), hub->inputSave.sessionID);
    ASSERT_TRUE(runUntil([&] { return view.got.size() == 3; }));
    EXPECT_TRUE(view.got[2].second->bsucflag) << view.got[2].second->psErrorData;
}

TEST_F(NSReconnObjectTest, TheWalkStartsAtTheRememberedSiteAndEndsAfterAFullRound) {
    startServers(3);
    for (auto& s : servers) s->stop();
    setSites(ports, 2);
    comm.tradeLoginFlag = 1;
    EXPECT_TRUE(comm.reconnect());
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_EQ(questions, (std::vector<std::string>{question(0), question(1)}));
    EXPECT_TRUE(comm.bneedreloginflag);
    EXPECT_FALSE(comm.breloginflag);
    settle();
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
}

TEST_F(NSReconnObjectTest, WalksOutOfRangeRememberedSitesFromTheFirst) {
    startServers(2);
    for (auto& s : servers) s->stop();
    for (std::int32_t remembered : {-1, 5}) {
        questions.clear();
        setSites(ports, remembered);
        comm.tradeLoginFlag = 1;
        comm.bneedreloginflag = false;
        EXPECT_TRUE(comm.reconnect());
        ASSERT_TRUE(reconnectionEnds());
        EXPECT_EQ(questions, (std::vector<std::string>{question(1)})) << remembered;
    }
}

TEST_F(NSReconnObjectTest, OneSiteGivesUpWithoutAQuestionAndSaysSoOnce) {
    startServers(1);
    servers[0]->stop();
    comm.tradeLoginFlag = 1;
    EXPECT_TRUE(comm.reconnect());
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(comm.bneedreloginflag);
    // Until a new login, requests are refused and ask for a reconnection.
    EXPECT_FALSE(recon->IsReconning());
    settle();
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));

    // The heartbeat's silent retries add nothing; a retry the user's request started is told.
    for (bool byUser : {false, true}) {
        comm.btipreloginflag = byUser;
        EXPECT_TRUE(comm.reconnect());
        ASSERT_TRUE(reconnectionEnds());
        settle();
    }
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp, kGivenUp}));
}

// A server that is away and comes back: the user is told once, the reconnection starts again
// by itself after each pause, and whoever shows the account hears when its data is current.
TEST_F(NSReconnObjectTest, AServerThatComesBackIsReachedAgainByItself) {
    startServers(1);
    login();
    std::vector<bool> told;
    recon->setSessionObserver([&](TradeSessionState state) { told.push_back(state == TradeSessionState::Current); });
    const std::uint16_t port = ports[0];
    servers[0]->stop();
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_TRUE(comm.bneedreloginflag);
    settle();
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(recon->sessionCurrent());

    // Still away at the first retry: tried again, and nothing more is said.
    advance(NSReconnObject::kRetryPause);
    ASSERT_TRUE(reconnectionEnds());
    settle();
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(comm.bneedreloginflag);

    ASSERT_EQ(servers[0]->start(port), port);
    ASSERT_NO_FATAL_FAILURE(expectBackAtTheNextRetry(told));
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_TRUE(questions.empty());

    // Once back, no retry is left running.
    const std::size_t sent = servers[0]->requestCount();
    advance(NSReconnObject::kRetryPause);
    settle();
    EXPECT_EQ(servers[0]->requestCount(), sent);
}

// The network cut while the terminal is idle: the heartbeat asked of the quiet link goes
// unanswered, the account is marked as not current about 20 seconds after the link last
// spoke, and the loss is told by one notice however long it lasts.
TEST_F(NSReconnObjectTest, ALinkGoneSilentIsToldWithinAboutTwentySecondsByOneNotice) {
    startServers(1);
    login();
    std::vector<bool> told;
    recon->setSessionObserver([&](TradeSessionState state) { told.push_back(state == TradeSessionState::Current); });
    servers[0]->setHandler(0, tradeserver::silentHandler());
    const std::size_t before = servers[0]->requestCount();
    advance(10s);
    ASSERT_TRUE(waitRequests(*servers[0], before + 1));
    EXPECT_EQ(servers[0]->requests().back().reqIndex(), 0);
    advance(10s);
    settle();
    EXPECT_TRUE(told.empty());
    advance(1s);
    ASSERT_TRUE(runUntil([&] { return recon->IsReconning(); }));
    EXPECT_EQ(told, std::vector<bool>{false});

    // Nothing can be reached while the network is away.
    servers[0]->stop();
    advance(NSReconnObject::kFirstAttemptDelay);
    ASSERT_TRUE(runUntil([&] { return !recon->IsReconning(); }));
    settle();
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
    for (int i = 0; i < 12; ++i) {
        advance(NSReconnObject::kRetryPause);
        settle(20ms);
    }
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
    EXPECT_EQ(told, std::vector<bool>{false});
}

// The server stops answering while the terminal is idle, its connections still taken (a
// process stopped, not gone): the reconnection reaches it, and its handshake goes unanswered
// too. The loss is told by one notice within a login's time-out of the heartbeat's verdict,
// not after a whole request time-out more.
TEST_F(NSReconnObjectTest, AServerThatStopsAnsweringWhileIdleIsToldAboutAsSoonAsOneGone) {
    startServers(1);
    login();
    for (const std::int16_t index : {TradeRequestFrame::kTouchIndex, TradeRequestFrame::kShakeIndex})
        servers[0]->setHandler(index, tradeserver::silentHandler());
    servers[0]->setDefaultHandler(tradeserver::silentHandler());
    const std::size_t before = servers[0]->requestCount();
    std::int64_t seconds = 0;
    for (; seconds < 60 && alerts.empty(); ++seconds) {
        advance(1s);
        settle(20ms);
    }
    EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
    EXPECT_GT(seconds, ETradeComm::kQuietProbe + ETradeComm::kProbeTimeout);
    EXPECT_LE(seconds, ETradeComm::kQuietProbe + ETradeComm::kProbeTimeout + ETradeComm::kLoginTimeout + 3);
    // Its silence told it: the reconnection reached the server and asked for its key.
    const auto asked = servers[0]->requests();
    ASSERT_GE(asked.size(), before + 2);
    EXPECT_EQ(asked[before].reqIndex(), 0);
    EXPECT_EQ(asked[before + 1].reqIndex(), TradeRequestFrame::kTouchIndex);
}

// A slow broker answers in order: a request given up at its time-out is answered 15 seconds
// later, and the heartbeat asked of the quiet link meanwhile waits behind that answer. Its
// silence is no loss while the answer is due: no reconnection, and the answer reaches its
// asker as late.
TEST_F(NSReconnObjectTest, AnAnswerDueAfterItsTimeOutHoldsTheHeartbeatWithoutALoss) {
    struct Asker : AsyncRecvDelegate {
        std::vector<std::shared_ptr<ParseRecv>> timely;
        std::vector<std::shared_ptr<ParseRecv>> late;
        bool OnReceiveData(std::int32_t, const std::shared_ptr<ParseRecv>& parser) override {
            timely.push_back(parser);
            return true;
        }
        using AsyncRecvDelegate::OnReceiveData;
        bool OnLateAnswer(std::int32_t, const std::shared_ptr<ParseRecv>& parser) override {
            late.push_back(parser);
            return true;
        }
    } asker;
    startServers(1);
    login();
    std::vector<bool> told;
    recon->setSessionObserver([&](TradeSessionState state) { told.push_back(state == TradeSessionState::Current); });
    servers[0]->setHandler(EGetData::kHolderIndex, [this](const TradeRequest& r, const TradePacketKey& k) {
        return broker.answer(r, k).untilRelease();
    });
    const std::int32_t win = comm.areceiver().SetWinobjs(&asker);
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(win), hub->inputSave.sessionID);
    const std::size_t before = servers[0]->requestCount();
    for (int i = 0; i <= comm.njobtimeout && asker.timely.empty(); ++i) {
        advance(1s);
        settle(20ms);
    }
    ASSERT_EQ(asker.timely.size(), 1u);
    EXPECT_TRUE(asker.timely[0]->IsOutcomeUnknown());
    for (int i = 0; i < 15; ++i) {
        advance(1s);
        settle(20ms);
    }
    const auto asked = servers[0]->requests();
    ASSERT_GE(asked.size(), before + 1);
    EXPECT_EQ(asked.back().reqIndex(), 0);  // the heartbeat went out behind it

    servers[0]->release();
    ASSERT_TRUE(runUntil([&] { return !asker.late.empty(); }));
    EXPECT_TRUE(asker.late[0]->bsucflag);
    settle();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_EQ(relogins(0), 1u);  // the login only
    EXPECT_TRUE(alerts.empty());
    comm.areceiver().RemoveWinObjs(win);
}

// What the kernel says of a link while an answer is due after its time-out, and the broker's
// part: a network that goes then (what was written is never acknowledged), or a broker that
// answers 15 seconds late on a link whose host acknowledges everything.
struct DueAnswerCase {
    const char* name;
    int networkGoesAt;  // seconds after the time-out; -1: it stays and the broker answers late
    int nextRequestAt;  // seconds after the time-out the trader asks again; -1: never
};

void PrintTo(const DueAnswerCase& c, std::ostream* os) { *os << c.name; }

struct DueAnswerAsker : AsyncRecvDelegate {
    std::vector<std::shared_ptr<ParseRecv>> timely;
    std::vector<std::shared_ptr<ParseRecv>> late;
    bool OnReceiveData(std::int32_t, const std::shared_ptr<ParseRecv>& parser) override {
        timely.push_back(parser);
        return true;
    }
    using AsyncRecvDelegate::OnReceiveData;
    bool OnLateAnswer(std::int32_t, const std::shared_ptr<ParseRecv>& parser) override {
        late.push_back(parser);
        return true;
    }
};

class NSReconnObjectDueAnswerTest : public NSReconnObjectTest, public ::testing::WithParamInterface<DueAnswerCase> {};

// A gone network is told (the account stops being current) within about 30 seconds of the
// time-out, and a request the trader gives meanwhile either fails as never sent or, written
// before anything could tell, as unknown; never does one wait on the dead link for its own
// time-out. The slow broker's answer is told as late, with no reconnection and no relogin.
TEST_P(NSReconnObjectDueAnswerTest, AGoneNetworkIsToldSoonAfterATimeOutAndASlowBrokerLate) {
    const DueAnswerCase& c = GetParam();
    startServers(1);
    login();
    std::optional<std::size_t> goneAfter;  // the requests the server had when the network went
    comm.setSendStateProbe([&]() -> std::optional<platform::TcpSendState> {
        platform::TcpSendState state;
        if (goneAfter && servers[0]->requestCount() > *goneAfter) state = {120, 5};
        return state;
    });
    std::vector<bool> told;
    recon->setSessionObserver([&](TradeSessionState state) { told.push_back(state == TradeSessionState::Current); });
    servers[0]->setHandler(EGetData::kHolderIndex, [this](const TradeRequest& r, const TradePacketKey& k) {
        return broker.answer(r, k).untilRelease();
    });
    DueAnswerAsker asker, next;
    const std::int32_t win = comm.areceiver().SetWinobjs(&asker);
    const std::int32_t nextWin = comm.areceiver().SetWinobjs(&next);
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(win), hub->inputSave.sessionID);
    for (int i = 0; i <= comm.njobtimeout && asker.timely.empty(); ++i) {
        advance(1s);
        settle(20ms);
    }
    ASSERT_EQ(asker.timely.size(), 1u);
    ASSERT_TRUE(asker.timely[0]->IsOutcomeUnknown());

    std::optional<int> toldAt;
    std::size_t nextSentAfter = 0;  // the requests the server had when the trader asked again
    for (int s = 0; s <= 40; ++s) {
        if (s == c.networkGoesAt) {
            goneAfter = servers[0]->requestCount();
            for (const std::int32_t index : {0, TradeRequestFrame::kTouchIndex, TradeRequestFrame::kShakeIndex, 3})
                servers[0]->setHandler(static_cast<std::int16_t>(index), tradeserver::silentHandler());
            servers[0]->setDefaultHandler(tradeserver::silentHandler());
        }
        if (s == c.nextRequestAt) {
            nextSentAfter = servers[0]->requestCount();
            hub->sendTradeQueryData(3, static_cast<std::int16_t>(nextWin), hub->inputSave.sessionID);
        }
        if (c.networkGoesAt < 0 && s == 15) servers[0]->release();
        advance(1s);
        settle(20ms);
        if (!told.empty() && !toldAt) toldAt = s + 1;
    }

    if (c.networkGoesAt < 0) {
        EXPECT_FALSE(toldAt.has_value());
        ASSERT_EQ(asker.late.size(), 1u);
        EXPECT_TRUE(asker.late[0]->bsucflag);
        EXPECT_FALSE(comm.breloginflag);
        EXPECT_FALSE(comm.bneedreloginflag);
        EXPECT_EQ(relogins(0), 1u);  // the login only
        EXPECT_TRUE(alerts.empty());
    } else {
        ASSERT_TRUE(toldAt.has_value());
        EXPECT_LE(*toldAt, 30);
        EXPECT_EQ(told.front(), false);
        EXPECT_TRUE(asker.late.empty());
        if (c.nextRequestAt >= 0) {
            ASSERT_EQ(next.timely.size(), 1u);
            // Written at once, it may have reached the server's host; queued behind the
            // heartbeat, it never left.
            const bool written = c.nextRequestAt == 0;
            EXPECT_EQ(next.timely[0]->IsOutcomeUnknown(), written);
            std::size_t asked = 0;
            const auto requests = servers[0]->requests();
            for (std::size_t i = nextSentAfter; i < requests.size(); ++i) asked += requests[i].reqIndex() == 3;
            EXPECT_EQ(asked, written ? 1u : 0u);
        }
        // The reconnection finds nothing answering either, and says so.
        advance(NSReconnObject::kFirstAttemptDelay);
        for (int i = 0; i < 10 && alerts.empty(); ++i) {
            advance(1s);
            settle(20ms);
        }
        EXPECT_EQ(alerts, (std::vector<std::string>{kGivenUp}));
    }
    comm.areceiver().RemoveWinObjs(win);
    comm.areceiver().RemoveWinObjs(nextWin);
}

INSTANTIATE_TEST_SUITE_P(Links, NSReconnObjectDueAnswerTest,
                         ::testing::Values(DueAnswerCase{"BrokerAnswersFifteenSecondsLate", -1, -1},
                                           DueAnswerCase{"NetworkGoesAtTheTimeOut", 0, -1},
                                           DueAnswerCase{"NetworkGoesAfterAHeartbeatWasAcknowledged", 12, -1},
                                           DueAnswerCase{"NextRequestWrittenAsTheNetworkGoes", 0, 0},
                                           DueAnswerCase{"NextRequestWaitsBehindTheHeartbeat", 0, 5}),
                         [](const ::testing::TestParamInfo<DueAnswerCase>& c) { return std::string(c.param.name); });

// The kernel probes the quiet link of a session, that of a login and that of a
// reconnection: a network that goes under a request waiting for its answer is found then.
TEST_F(NSReconnObjectTest, TheKernelProbesTheLinkOfEverySession) {
    startServers(2);
    login();
    ASSERT_NE(comm.asyncSocket(), nullptr);
    EXPECT_EQ(comm.asyncSocket()->keepAlive(), ETradeComm::kLinkProbes);
    servers[0]->stop();
    ASSERT_TRUE(reconnectionEnds());
    ASSERT_TRUE(recon->sessionCurrent());
    ASSERT_NE(comm.asyncSocket(), nullptr);
    EXPECT_EQ(comm.asyncSocket()->keepAlive(), ETradeComm::kLinkProbes);
}

// After leaving trading nothing reconnects by itself.
TEST_F(NSReconnObjectTest, NoRetryAfterLeavingTrading) {
    startServers(1);
    login();
    servers[0]->stop();
    ASSERT_TRUE(reconnectionEnds());
    const int accepted = servers[0]->connectionsAccepted();
    hub->logoutTrade();
    ASSERT_EQ(servers[0]->start(ports[0]), ports[0]);
    advance(NSReconnObject::kRetryPause);
    settle();
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_EQ(servers[0]->connectionsAccepted(), accepted);
}

// The server stops answering (a process stopped: its connections still taken), the link is
// taken for lost and the reconnection's key handshake waits on it; the trader leaves trading,
// the server resumes and the trader logs in at once: the login goes out and makes the session,
// and nothing tells of a loss of the session left.
TEST_F(NSReconnObjectTest, ALoginAtOnceAfterLeavingDuringAReconnectionGoesOut) {
    startServers(1);
    login();
    for (const std::int16_t index : {TradeRequestFrame::kTouchIndex, TradeRequestFrame::kShakeIndex})
        servers[0]->setHandler(index, tradeserver::silentHandler());
    servers[0]->setDefaultHandler(tradeserver::silentHandler());
    servers[0]->closeConnections();
    ASSERT_TRUE(runUntil([&] { return recon->IsReconning(); }));
    const std::size_t before = servers[0]->requestCount();
    advance(NSReconnObject::kFirstAttemptDelay);
    ASSERT_TRUE(waitRequests(*servers[0], before + 1));
    ASSERT_EQ(servers[0]->requests().back().reqIndex(), TradeRequestFrame::kTouchIndex);

    hub->logoutTrade();
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_FALSE(comm.bneedreloginflag);
    broker.serve(*servers[0]);
    // Leaving trading starts a fresh client state, with the configured sites.
    setSites(ports, 0);
    view.outcomes.clear();
    view.loggedIn = view.holdersRead = false;
    const std::size_t logins = relogins(0);
    ASSERT_NO_FATAL_FAILURE(login());
    EXPECT_EQ(relogins(0), logins + 1);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    advance(NSReconnObject::kRetryPause);
    settle();
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// While trading is locked nobody answers a question, and it would name the sites over the
// locked pane: the reconnection walks on to the next site by itself, on its first walk and on
// a retry of its own alike (the parameter: the second site is down too at first).
class NSReconnObjectLockedTest : public NSReconnObjectTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NSReconnObjectLockedTest, TheWalkGoesOnWithoutAQuestion) {
    startServers(2);
    login();
    hub->clientinfos->m_blocking = true;
    const std::uint16_t second = ports[1];
    servers[0]->stop();
    if (GetParam()) {
        servers[1]->stop();
        ASSERT_TRUE(reconnectionEnds());
        ASSERT_FALSE(recon->sessionCurrent());
        ASSERT_EQ(servers[1]->start(second), second);
        advance(NSReconnObject::kRetryPause);
    }
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(recon->sessionCurrent());
    EXPECT_EQ(relogins(1), 1u);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
}

INSTANTIATE_TEST_SUITE_P(Walks, NSReconnObjectLockedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& walk) {
                             return walk.param ? std::string("Retry") : std::string("FirstWalk");
                         });

TEST_F(NSReconnObjectTest, NoGivesUpAndLeavingClosesTheTradingPane) {
    startServers(3);
    for (auto& s : servers) s->stop();
    answers = {0};
    comm.tradeLoginFlag = 1;
    EXPECT_TRUE(comm.reconnect());
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(comm.bneedreloginflag);
    EXPECT_EQ(pane.closed, 0);

    questions.clear();
    answers = {-1};
    comm.bneedreloginflag = false;
    comm.breloginflag = false;
    EXPECT_TRUE(comm.reconnect());
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(pane.closed, 1);
    advance(1s);
    settle();
    EXPECT_EQ(questions.size(), 1u);  // no further attempt
    EXPECT_TRUE(alerts.empty());  // the user ended the walk: nothing to tell
}

// The question about the next site left open for minutes while the loop goes on (its
// heartbeat among it): the answer given then still decides the walk.
class NSReconnObjectLateAnswerTest : public NSReconnObjectTest, public ::testing::WithParamInterface<int> {};

TEST_P(NSReconnObjectLateAnswerTest, AQuestionAnsweredMinutesLaterStillDecidesTheWalk) {
    holdAnswers = true;
    startServers(2);
    login();
    hub->initCHBThread();
    servers[0]->stop();
    ASSERT_TRUE(runUntil([&] { return recon->IsReconning(); }, 1000ms));
    advance(NSReconnObject::kFirstAttemptDelay);
    ASSERT_TRUE(runUntil([&] { return static_cast<bool>(held); }));
    for (int i = 0; i < 24; ++i) {  // two minutes
        advance(5s);
        settle(20ms);
    }
    std::exchange(held, {})(GetParam());
    settle();
    switch (GetParam()) {
    case 1:  // 是: the next site brings the session back
        EXPECT_TRUE(runUntil([&] { return recon->sessionCurrent() && !comm.breloginflag; }));
        EXPECT_EQ(relogins(1), 1u);
        break;
    case 0:  // 否: given up; the next request starts again
        EXPECT_FALSE(comm.breloginflag);
        EXPECT_TRUE(comm.bneedreloginflag);
        break;
    default:  // 退出交易
        EXPECT_EQ(pane.closed, 1);
        break;
    }
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_EQ(questions.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, NSReconnObjectLateAnswerTest, ::testing::Values(1, 0, -1),
                         [](const ::testing::TestParamInfo<int>& answer) {
                             return answer.param == 1 ? std::string("Yes") : answer.param == 0 ? "No" : "Leave";
                         });

TEST_F(NSReconnObjectTest, AReloginTimeOutIsRetriedOnceOnTheSameSite) {
    startServers(2);
    login();
    servers[0]->setHandler(1, tradeserver::silentHandler());
    servers[0]->closeConnections();
    ASSERT_TRUE(runUntil([&] { return recon->IsReconning(); }));
    advance(NSReconnObject::kFirstAttemptDelay);
    ASSERT_TRUE(waitRequests(*servers[0], 6));  // login's four, then the new touch and shake
    ASSERT_TRUE(runUntil([&] { return relogins(0) == 2; }));  // the login, then the relogin
    // A request meanwhile is refused in words, without the connection's state.
    const std::size_t before = view.got.size();
    hub->sendTradeQueryData(6, static_cast<std::int16_t>(view.win), hub->inputSave.sessionID);
    ASSERT_TRUE(runUntil([&] { return view.got.size() == before + 1; }));
    EXPECT_EQ(view.got.back().second->psErrorData, "正在等待交易服务器的登录应答,请6秒后重试!");
    advance(7s);
    ASSERT_TRUE(runUntil([&] { return relogins(0) == 3; }));  // the one retry, same site
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(broker.handshakes(), 2u);  // no new handshake for the retry
    answers = {0};
    advance(7s);
    ASSERT_TRUE(runUntil([&] { return !recon->IsReconning(); }));
    EXPECT_EQ(questions, (std::vector<std::string>{question(1)}));
    EXPECT_TRUE(comm.bneedreloginflag);
}

TEST_F(NSReconnObjectTest, ASessionTheServerNoLongerAcceptsShowsTheLoginWindow) {
    startServers(1);
    login();
    servers[0]->setHandler(1, tradeserver::answerText(message("F", "-1", "会话已失效,请重新登录")));
    servers[0]->closeConnections();
    ASSERT_TRUE(reconnectionEnds());
    ASSERT_TRUE(runUntil([&] { return pane.loginShown == 1; }));
    // The login window does not come up without a word of why.
    EXPECT_EQ(alerts, std::vector<std::string>{NSReconnObject::kSessionEndedText});
    // The reconnection is over, so later requests are not refused as one under way.
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_TRUE(questions.empty());
}

TEST_F(NSReconnObjectTest, AfterSessionInvalidTheHandshakeGoesOutAndWaitingRequestsFail) {
    startServers(1);
    login();
    const std::uint64_t oldSession = broker.lastSession();
    broker.expireSessions();
    const auto session = hub->inputSave.sessionID;
    const std::size_t before = view.got.size();
    view.autoContinue = false;
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(view.win), session);
    hub->sendTradeQueryData(6, static_cast<std::int16_t>(view.win), session);  // waits behind it
    ASSERT_TRUE(runUntil([&] { return view.got.size() == before + 2; }));
    EXPECT_EQ(view.got[before].first, EGetData::kHolderIndex);
    EXPECT_EQ(view.got[before].second->psErrorSign, "F");
    EXPECT_EQ(view.got[before].second->psErrorNum, "423");
    EXPECT_EQ(view.got[before + 1].first, 6);
    EXPECT_EQ(view.got[before + 1].second->psErrorNum, "-100");  // answered, not dropped

    const std::size_t sent = servers[0]->requestCount();
    ASSERT_TRUE(reconnectionEnds());
    const auto requests = servers[0]->requests();
    ASSERT_GE(requests.size(), sent + 3);
    EXPECT_EQ(requests[sent].path(), "/Session.dll?CMD=ssltouch");
    EXPECT_EQ(requests[sent + 2].reqIndex(), 1);
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_NE(comm.sessionID, oldSession);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    view.autoContinue = false;
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(view.win), hub->inputSave.sessionID);
    ASSERT_TRUE(runUntil([&] { return view.got.size() == before + 3; }));
    EXPECT_TRUE(view.got.back().second->bsucflag);
}

TEST_F(NSReconnObjectTest, ACreditLoginWalksTheCreditSites) {
    startServers(2);
    for (auto& s : servers) s->stop();
    hub->nyybsHT = 1;
    TradeSiteInfo& credit = *hub->clientinfos->localxyjysites;
    credit.tradesites = hub->clientinfos->localjysites->tradesites;
    credit.tradesites[0].sname = "信用一";
    credit.tradesites[1].sname = "信用二";
    credit.nlastindex = 0;
    setSites({1, 2, 3}, 0);  // the ordinary list is not walked
    comm.tradeLoginFlag = 1;
    EXPECT_TRUE(comm.reconnect());
    ASSERT_TRUE(reconnectionEnds());
    EXPECT_EQ(questions,
              (std::vector<std::string>{
                  "连接交易服务器失败,是否连接下一个交易服务器:信用二(127.0.0.1:" + std::to_string(ports[1]) + ")?"}));
    ASSERT_TRUE(comm.currentSite());
    EXPECT_EQ(comm.currentSite()->nport, ports[1]);
}

// The link lost while the network is gone: nothing can be tried then, but the session is told
// lost at once, and once the network is back the link comes back by itself, as it does after
// a server that was away; no request of the trader's is needed to start it.
TEST_F(NSReconnObjectTest, ALinkLostWithTheNetworkComesBackByItselfWhenTheNetworkDoes) {
    startServers(1);
    login();
    std::vector<bool> told;
    recon->setSessionObserver([&](TradeSessionState state) { told.push_back(state == TradeSessionState::Current); });
    hub->netStat = 0;
    EXPECT_FALSE(comm.reconnect());
    EXPECT_TRUE(comm.bneedreloginflag);
    EXPECT_EQ(told, std::vector<bool>{false});

    // Still gone at the next look: nothing tried, nothing more said.
    advance(NSReconnObject::kRetryPause);
    settle();
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_EQ(told, std::vector<bool>{false});

    hub->netStat = 1;
    ASSERT_NO_FATAL_FAILURE(expectBackAtTheNextRetry(told));
    EXPECT_TRUE(questions.empty());

    // Back: nothing is left looking.
    const std::size_t sent = servers[0]->requestCount();
    advance(NSReconnObject::kRetryPause);
    settle();
    EXPECT_EQ(servers[0]->requestCount(), sent);
}

TEST_F(NSReconnObjectTest, NoNetworkNoReconnection) {
    startServers(1);
    hub->netStat = 0;
    EXPECT_FALSE(recon->AsyncReconnect());
    hub->netStat = 1;
    EXPECT_TRUE(recon->AsyncReconnect());
    EXPECT_TRUE(recon->AsyncReconnect());  // already under way
    hub->netStat = 0;
    advance(NSReconnObject::kFirstAttemptDelay);
    EXPECT_TRUE(comm.bneedreloginflag);  // the attempt gave up
    EXPECT_FALSE(recon->IsReconning());
}

}  // namespace
}  // namespace tradetest
