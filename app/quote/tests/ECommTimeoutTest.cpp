#include "ECommFixture.h"
#include "quote/RequestCodes.h"

#include <atomic>

using namespace ecommtest;
using quoteserver::QuoteReply;
using quoteserver::QuoteRequest;

namespace {

class ECommTimeoutTest : public ECommTest {
protected:
    void SetUp() override {
        ECommTest::SetUp();
        server.setHandler(4600, quoteserver::silentHandler());
        second.start();
        hub.sites.push_back(loopbackSite(second.port()));
    }

    // Sends a request that the current server ignores and lets it time out.
    void timeOutOnce(std::int16_t req) {
        std::size_t before = receiver.calls.size();
        quoteserver::QuoteServer& target = hub.current == 0 ? server : second;
        std::size_t seen = target.requestCount();
        ASSERT_TRUE(send(4600, req));
        ASSERT_TRUE(loop.runUntil([&] { return comm->connFlag; }, 2s));
        ASSERT_TRUE(target.waitForRequests(seen + 1, 2s));
        tick(8);
        ASSERT_EQ(receiver.calls.size(), before) << "timed out too early";
        tick(1);
        ASSERT_EQ(receiver.calls.size(), before + 1);
        EXPECT_EQ(receiver.calls.back().result.resultStat, 0);
        EXPECT_EQ(receiver.calls.back().reqid, req);
        EXPECT_EQ(receiver.calls.back().funcId, 0);
    }

    quoteserver::QuoteServer second;
};

TEST_F(ECommTimeoutTest, SilentServerEscalatesRefreshThenNextSite) {
    timeOutOnce(1);
    EXPECT_EQ(comm->ntimeoutnum, 1);
    EXPECT_EQ(menu.refresh, 1);
    EXPECT_EQ(hub.changes, 0);
    EXPECT_FALSE(comm->connFlag);
    EXPECT_EQ(comm->queuedRequests(), 0u);

    timeOutOnce(2);
    EXPECT_EQ(comm->ntimeoutnum, 2);
    EXPECT_EQ(hub.changes, 1);
    EXPECT_EQ(hub.current, 1u);
    EXPECT_EQ(menu.refresh, 2);
    EXPECT_EQ(menu.init, 0);
    // Two connections to the first server (one per attempt).
    EXPECT_EQ(server.connectionsAccepted(), 2);

    // The next site answers; the count starts over.
    ASSERT_TRUE(send(4601, 3));
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
    EXPECT_EQ(second.requestCount(), 1u);
    EXPECT_EQ(comm->ntimeoutnum, 0);
}

TEST_F(ECommTimeoutTest, InsideTheInitialisationWindowTheNoticeIsShownOnce) {
    wall->set(wallAt(8, 45)->now());
    timeOutOnce(1);
    timeOutOnce(2);
    EXPECT_EQ(menu.init, 1);
    EXPECT_TRUE(comm->initFlag);
    EXPECT_EQ(hub.changes, 0);
    timeOutOnce(3);
    EXPECT_EQ(menu.init, 1);
    EXPECT_EQ(hub.changes, 0);
    EXPECT_EQ(comm->ntimeoutnum, 3);
}

TEST_F(ECommTimeoutTest, ServerClockOffsetsDecideTheWindow) {
    // Local 10:00, server 08:31 by its offsets.
    struct OffsetHub : Hub {
        int getHourDiff() override { return -2; }
        int getMinuteDiff() override { return 31; }
    } offsetHub;
    offsetHub.sites = hub.sites;
    offsetHub.comm = comm.get();
    comm->setMygetDataDelegate(&offsetHub);
    timeOutOnce(1);
    timeOutOnce(2);
    EXPECT_EQ(menu.init, 1);
    EXPECT_EQ(offsetHub.changes, 0);
}

TEST_F(ECommTimeoutTest, OneSiteOrProxyNeverChangesSite) {
    hub.sites.resize(1);
    timeOutOnce(1);
    timeOutOnce(2);
    EXPECT_EQ(hub.changes, 0);
    EXPECT_EQ(menu.refresh, 1);
}

TEST_F(ECommTimeoutTest, NetworkDownRaisesTheAlertAndLaterTimeOutsAreNotCounted) {
    timeOutOnce(1);
    hub.net = false;
    // With the network reported down the time-out comes at the next check.
    onAlert = [&] {
        // While the alert is open, more time-outs are delivered but neither counted nor
        // allowed to empty the queue.
        EXPECT_TRUE(send(4600, 10));
        EXPECT_TRUE(send(4600, 11));
        EXPECT_TRUE(loop.runUntil([&] { return comm->connFlag; }, 2s));
        std::size_t before = receiver.calls.size();
        tick(1);
        EXPECT_EQ(receiver.calls.size(), before + 1);
        EXPECT_EQ(comm->ntimeoutnum, 2);
        EXPECT_EQ(comm->queuedRequests(), 1u);
        return 1;
    };
    ASSERT_TRUE(send(4600, 2));
    tick(1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "提示");
    EXPECT_EQ(alerts[0].text, "未检测到可用网络,请检查网络设置");
    EXPECT_EQ(alerts[0].button, "确定");
    EXPECT_EQ(comm->ntimeoutnum, 2);
    // Answering the alert refreshes the page.
    EXPECT_EQ(menu.refresh, 2);
    EXPECT_EQ(hub.changes, 0);
}

// Outside trading hours nothing is asked, so a link left idle asks the server's clock by
// itself: an answer keeps it as it is, and a server that no longer answers (or a network
// reported down) is noticed by the question's time-out, counted as any request's, told in
// the status bar and tried again. The loop's clock measures the idle time.
TEST_F(ECommTimeoutTest, AnIdleLinkAsksTheServerAndADeadOneIsNoticed) {
    struct Case {
        const char* name;
        bool networkDown;  // else the server falls silent
        int secondsToNotice;  // once the question is out
    };
    const Case cases[] = {{"server silent", false, 9}, {"network reported down", true, 1}};
    wall->set(wallAt(21, 0)->now());
    server.setHandler(4601, quoteserver::cannedAnswer({1}));
    std::int16_t reqIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler(hqfunc::kHostBaseData, quoteserver::cannedAnswer({2}));
        hub.net = true;
        ASSERT_TRUE(send(4601, ++reqIndex));
        ASSERT_TRUE(waitCalls(receiver.calls.size() + 1));
        ASSERT_EQ(comm->ntimeoutnum, 0);
        const std::size_t calls = receiver.calls.size();
        std::size_t seen = server.requestCount();
        const int idle = static_cast<int>(EComm::kIdleProbe.count());

        tick(idle - 1);
        EXPECT_FALSE(server.waitForRequests(seen + 1, 50ms)) << "asked too early";
        tick(1);
        ASSERT_TRUE(server.waitForRequests(seen + 1, 2s));
        const QuoteRequest probe = server.requests().back();
        EXPECT_EQ(probe.winIndex, EComm::kProbeWindow);
        EXPECT_EQ(probe.funcCode(), hqfunc::kHostBaseData);
        ASSERT_TRUE(loop.runUntil([&] { return !comm->brecving(); }, 2s));
        EXPECT_EQ(receiver.calls.size(), calls) << "the answer is for no view";
        EXPECT_TRUE(comm->connFlag);
        EXPECT_EQ(comm->ntimeoutnum, 0);
        EXPECT_FALSE(comm->retrying());

        // The link dies with nothing asked of it.
        server.setHandler(hqfunc::kHostBaseData, quoteserver::silentHandler());
        hub.net = !c.networkDown;
        const int tips = menu.tips;
        const int refreshes = menu.refresh;
        seen = server.requestCount();
        tick(idle);
        if (!c.networkDown) {
            ASSERT_TRUE(server.waitForRequests(seen + 1, 2s));
        }
        tick(c.secondsToNotice - 1);
        EXPECT_TRUE(comm->connFlag) << "noticed too early";
        tick(1);
        EXPECT_FALSE(comm->connFlag);
        EXPECT_EQ(comm->ntimeoutnum, 1);
        EXPECT_GT(menu.tips, tips);
        EXPECT_GT(menu.refresh, refreshes);
        EXPECT_TRUE(comm->retrying());
        EXPECT_EQ(receiver.calls.size(), calls);

        // Back again: the retry makes the link, and the next answer counts the failure off.
        hub.net = true;
        server.setHandler(hqfunc::kHostBaseData, quoteserver::cannedAnswer({2}));
        tick(static_cast<int>(EComm::kRetryPause.count()));
        ASSERT_TRUE(loop.runUntil([&] { return comm->connFlag; }, 2s));
        ASSERT_TRUE(send(4601, ++reqIndex));
        ASSERT_TRUE(waitCalls(calls + 1));
        EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
        EXPECT_EQ(comm->ntimeoutnum, 0);
        EXPECT_FALSE(comm->retrying());
    }
}

TEST_F(ECommTimeoutTest, AnsweredRequestIsNeverTimedOut) {
    server.setHandler(4600, quoteserver::cannedAnswer({1}));
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(waitCalls(1));
    tick(20);
    EXPECT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(menu.refresh, 0);
}

TEST_F(ECommTimeoutTest, ClosedConnectionFailsItsRequestsAtOnceThenReconnects) {
    server.setHandler(4610, quoteserver::closingHandler());
    server.setHandler(4600, quoteserver::cannedAnswer({5}));
    ASSERT_TRUE(send(4610, 1));
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(send(4600, 3));
    // The close is known at once: no time-out is waited for. The request in flight ends
    // first, then the ones queued behind it.
    ASSERT_TRUE(waitCalls(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(receiver.calls[i].result.resultStat, 0);
        EXPECT_EQ(receiver.calls[i].reqid, i + 1);
        EXPECT_EQ(receiver.calls[i].funcId, 0);
    }
    EXPECT_EQ(comm->queuedRequests(), 0u);
    EXPECT_FALSE(comm->brecving());
    // Counted as a time-out: the page is asked again after the pause.
    EXPECT_EQ(comm->ntimeoutnum, 1);
    EXPECT_EQ(menu.refresh, 0);
    int tipsBefore = menu.tips;
    tick(1);
    EXPECT_EQ(menu.refresh, 1);
    tick(2);
    EXPECT_EQ(menu.tips, tipsBefore + 1);
    tick(9);
    EXPECT_EQ(receiver.calls.size(), 3u);
    // A new request connects anew.
    ASSERT_TRUE(send(4600, 4));
    ASSERT_TRUE(waitCalls(4));
    EXPECT_EQ(receiver.calls[3].result.resultStat, 1);
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

TEST_F(ECommTimeoutTest, RefusedConnectFailsAtOnce) {
    hub.sites = {loopbackSite(second.port())};
    second.stop();
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_FALSE(comm->connFlag);
    EXPECT_FALSE(comm->bconnflag);
    tick(9);
    EXPECT_EQ(receiver.calls.size(), 1u);
}

// A view that asks again whenever the channel says so, as the main view does.
struct AskingMenu : Menu {
    std::function<void()> ask;
    void afterReconnRefresh() override {
        Menu::afterReconnRefresh();
        if (ask) ask();
    }
};

TEST_F(ECommTimeoutTest, DeadFirstSiteCostsPausesNotTimeOuts) {
    std::uint16_t dead = 0;
    {
        quoteserver::QuoteServer s;
        dead = s.start();
    }
    hub.sites = {loopbackSite(dead), loopbackSite(second.port())};
    AskingMenu asking;
    std::int16_t req = 0;
    asking.ask = [&] { loop.post([&] { send(4600, ++req); }); };
    comm->setMenuDelegate(&asking);
    auto answered = [&] {
        for (const auto& c : receiver.calls)
            if (c.result.resultStat == 1) return true;
        return false;
    };
    ASSERT_TRUE(send(4600, ++req));
    // Each refusal fails its request at once; the page asks again one second later. The
    // second refusal moves to the next site, which answers. No time-out comes into it.
    ASSERT_TRUE(loop.runUntil([&] { return receiver.calls.size() == 1; }, 2s));
    EXPECT_EQ(asking.refresh, 0);
    tick(1);
    ASSERT_TRUE(loop.runUntil([&] { return receiver.calls.size() == 2; }, 2s));
    EXPECT_EQ(hub.current, 1u);
    tick(1);
    ASSERT_TRUE(loop.runUntil(answered, 2s));
    EXPECT_EQ(receiver.calls.size(), 3u);
    EXPECT_EQ(hub.changes, 1);
    EXPECT_EQ(hub.current, 1u);
    EXPECT_EQ(second.requestCount(), 1u);
    EXPECT_EQ(comm->ntimeoutnum, 0);
}

TEST_F(ECommTimeoutTest, AllSitesDeadAreTriedOncePerPause) {
    std::uint16_t dead = 0;
    {
        quoteserver::QuoteServer s;
        dead = s.start();
    }
    hub.sites = {loopbackSite(dead), loopbackSite(dead)};
    AskingMenu asking;
    std::int16_t req = 0;
    asking.ask = [&] { send(4600, ++req); };
    comm->setMenuDelegate(&asking);
    ASSERT_TRUE(send(4600, ++req));
    ASSERT_TRUE(loop.runUntil([&] { return receiver.calls.size() == 1; }, 2s));
    // Without the clock moving, the refusals do not feed each other.
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(receiver.calls.size(), 1u);
    for (std::size_t i = 2; i <= 6; ++i) {
        tick(1);
        ASSERT_TRUE(loop.runUntil([&] { return receiver.calls.size() == i; }, 2s));
    }
    EXPECT_EQ(receiver.calls.size(), 6u);
    EXPECT_EQ(comm->ntimeoutnum, 6);
}

TEST_F(ECommTimeoutTest, AnswerForAnotherRequestReachesNobodyAndTheRequestTimesOut) {
    Receiver other;
    auto otherWin = static_cast<std::int16_t>(comm->areceiver().SetWinobjs(&other));
    server.setHandler(4600, [otherWin](const QuoteRequest& r) {
        return QuoteReply::send(quoteserver::encodeAnswer(otherWin, r.reqIndex, 4600, {1}))
            .then(quoteserver::encodeAnswer(r.winIndex, static_cast<std::int16_t>(r.reqIndex + 1), 4600, {2}));
    });
    timeOutOnce(1);
    loop.runUntil([] { return false; }, 30ms);
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(comm->ntimeoutnum, 1);
}

TEST_F(ECommTimeoutTest, LateAnswerNeverFollowsItsFailure) {
    server.setHandler(
        4600, [](const QuoteRequest& r) { return QuoteReply::send(quoteserver::answerFor(r, {1})).untilRelease(); });
    timeOutOnce(1);
    EXPECT_EQ(comm->ntimeoutnum, 1);
    server.release();
    loop.runUntil([] { return false; }, 100ms);
    // Neither delivered after the failure nor taken as an answer that ends the count.
    EXPECT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(comm->ntimeoutnum, 1);
    // The given-up exchange took its connection with it.
    for (int i = 0; i < 200 && server.openConnections() != 0; ++i) loop.runOnce(10ms);
    EXPECT_EQ(server.openConnections(), 0);
}

TEST_F(ECommTimeoutTest, TimeOutDuringTheAlertFailsTheRequestWrittenOnThePendingConnect) {
    timeOutOnce(1);
    hub.net = false;
    onAlert = [&] {
        EXPECT_TRUE(send(4600, 21));
        EXPECT_TRUE(send(4600, 22));
        EXPECT_TRUE(comm->bconnflag);
        std::size_t before = receiver.calls.size();
        tick(1);
        EXPECT_EQ(receiver.calls.size(), before + 1);
        EXPECT_EQ(receiver.calls.back().reqid, 21);
        server.setHandler(4600, quoteserver::cannedAnswer({3}));
        hub.net = true;
        return 1;
    };
    ASSERT_TRUE(send(4600, 2));
    tick(1);
    ASSERT_EQ(alerts.size(), 1u);
    // Back on the network, the request left in the queue goes out on a new connection.
    ASSERT_TRUE(waitCalls(4));
    EXPECT_EQ(receiver.calls[3].result.resultStat, 1);
    EXPECT_EQ(receiver.calls[3].funcId, 22);
    EXPECT_EQ(comm->queuedRequests(), 0u);
    ASSERT_TRUE(send(4600, 23));
    ASSERT_TRUE(waitCalls(5));
    EXPECT_EQ(receiver.calls[4].result.resultStat, 1);
}

TEST_F(ECommTimeoutTest, HostChangeWritesTheRequestInFlightAgainOnTheNewConnection) {
    // The first arrival is never answered; the same request written again is.
    auto arrivals = std::make_shared<std::atomic<int>>(0);
    server.setHandler(4600, [arrivals](const QuoteRequest& r) {
        if ((*arrivals)++ == 0) return QuoteReply::silence();
        return QuoteReply::send(quoteserver::answerFor(r, {4}));
    });
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(send(4600, 2));
    for (int i = 0; i < 200 && server.requestCount() == 0; ++i) loop.runOnce(10ms);
    ASSERT_EQ(server.requestCount(), 1u);
    // What the data hub's host change does.
    comm->closeServer();
    comm->connFlag = false;
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 1);
    EXPECT_EQ(receiver.calls[0].funcId, 1);
    EXPECT_EQ(receiver.calls[1].funcId, 2);
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

// One quote site whose route goes for two minutes (the network down, the server gone) and
// is then accepted again: the link asks the shown page again by itself every few seconds,
// telling only the status bar, and the quotes come back with no user action. The route may
// go with a request in flight (the failures are counted) or with the link idle.
TEST_F(ECommTimeoutTest, ARouteRefusedForAWhileIsTriedAgainUntilItIsAccepted) {
    for (const bool inFlight : {true, false}) {
        SCOPED_TRACE(inFlight ? "request in flight" : "idle link");
        receiver.calls.clear();
        second.setHandler(4600, quoteserver::cannedAnswer({7}));
        const std::uint16_t port = second.port();
        hub.sites = {loopbackSite(port)};
        hub.current = 0;
        std::int16_t req = 0;
        menu.onRefresh = [&] { send(4600, ++req); };
        const auto settle = [&] { loop.runUntil([] { return false; }, 10ms); };
        ASSERT_TRUE(send(4600, ++req));
        ASSERT_TRUE(waitCalls(1));
        ASSERT_EQ(receiver.calls[0].result.resultStat, 1);

        if (inFlight) {
            second.setHandler(4600, quoteserver::silentHandler());
            const std::size_t seen = second.requestCount();
            ASSERT_TRUE(send(4600, ++req));
            ASSERT_TRUE(second.waitForRequests(seen + 1, 2s));
        }
        second.stop();
        second.setHandler(4600, quoteserver::cannedAnswer({7}));
        const int refreshes = menu.refresh;
        for (int i = 0; i < 120; ++i) {
            tick(1);
            settle();
        }
        EXPECT_TRUE(alerts.empty());
        EXPECT_GE(menu.refresh - refreshes, 20);  // at least one attempt every six seconds
        for (std::size_t i = 1; i < receiver.calls.size(); ++i) EXPECT_EQ(receiver.calls[i].result.resultStat, 0);
        EXPECT_TRUE(comm->retrying());

        int lastTipNamesSite = -1;
        menu.onTips = [&] { lastTipNamesSite = comm->connFlag && comm->ntimeoutnum == 0 ? 1 : 0; };
        ASSERT_EQ(second.start(port), port);
        for (int i = 0; i < 6 && receiver.calls.back().result.resultStat != 1; ++i) {
            tick(1);
            loop.runUntil([&] { return receiver.calls.back().result.resultStat == 1; }, 200ms);
        }
        EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
        EXPECT_FALSE(comm->retrying());
        EXPECT_EQ(lastTipNamesSite, 1);  // the status bar names the site again
        EXPECT_TRUE(alerts.empty());
        menu.onTips = nullptr;
        menu.onRefresh = nullptr;
    }
}

TEST_F(ECommTimeoutTest, NoQuoteSite) {
    hub.sites.clear();
    EXPECT_FALSE(send(4600, 1));
    EXPECT_TRUE(comm->errorFlag);
    EXPECT_EQ(comm->connectToServer(), -1);  // the attempt is still under way
    tick(9);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_FALSE(comm->bconnflag);
}

}  // namespace
