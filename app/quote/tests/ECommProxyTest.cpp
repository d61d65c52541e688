#include "ECommFixture.h"
#include "proxyserver/ProxyServer.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/ProxyFake.h"

#include <atomic>

using namespace ecommtest;

namespace {

class ECommProxyTest : public ECommTest {
protected:
    void useProxy(ProxyFake& proxy) { useProxyPort(proxy.port()); }
    void useProxyPort(std::uint16_t port) {
        hub.proxy = true;
        hub.proxyAddress = "127.0.0.1";
        hub.proxyPort = std::to_string(port);
    }
    std::string connectLine() const { return "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1\r\n"; }
};

TEST_F(ECommProxyTest, TunnelWithoutCredentials) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy);
    hub.password = "ignored without a user";
    server.setHandler(4600, quoteserver::cannedAnswer({4, 5, 6}));
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 1);
    EXPECT_EQ(receiver.calls[1].funcId, 2);
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0], connectLine() + "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_TRUE(comm->httpProxyConnected());
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(ECommProxyTest, TunnelWithCredentials) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy);
    hub.user = "trader";
    hub.password = "s3cret";
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 1);
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0],
              connectLine() +
                  "User-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n"
                  "Proxy-Authorization: Basic dHJhZGVyOnMzY3JldA==\r\n\r\n");
}

// The project's own proxy asking for credentials: the right ones open the tunnel, wrong or
// missing ones are refused (407) and the request fails without reaching the server.
TEST_F(ECommProxyTest, AProxyAskingForCredentialsLetsTheRightOnesThrough) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        int answerStat;
    };
    const Case cases[] = {
        {"right credentials", "trader", "s3cret", 1},
        {"wrong password", "trader", "guess", 0},
        {"no credentials", "", "", 0},
    };
    ProxyServer::Options options;
    options.user = "trader";
    options.password = "s3cret";
    ProxyServer proxy(options);
    std::int16_t reqIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comm->closeServer();
        useProxyPort(proxy.port());
        hub.user = c.user;
        hub.password = c.password;
        const std::size_t before = receiver.calls.size();
        const std::size_t requests = server.requestCount();
        send(4600, ++reqIndex);
        ASSERT_TRUE(waitCalls(before + 1));
        EXPECT_EQ(receiver.calls.back().result.resultStat, c.answerStat);
        EXPECT_EQ(comm->httpProxyConnected(), c.answerStat == 1);
        EXPECT_EQ(server.requestCount(), requests + (c.answerStat == 1 ? 1u : 0u));
    }
    EXPECT_EQ(proxy.targets().size(), 3u);
}

TEST_F(ECommProxyTest, RefusingProxyFailsTheQueuedRequestsAtOnce) {
    ProxyFake proxy(ProxyFake::Mode::Refuse);
    useProxy(proxy);
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(waitCalls(2));
    // A "200" in the refusal's head or body does not open the tunnel.
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_EQ(receiver.calls[0].reqid, 1);
    EXPECT_EQ(receiver.calls[1].reqid, 2);
    EXPECT_EQ(receiver.calls[1].funcId, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "代理服务器拒绝了用户名或密码!");  // the fake refuses with 407
    EXPECT_EQ(comm->queuedRequests(), 0u);
    EXPECT_FALSE(comm->connFlag);
    EXPECT_EQ(server.requestCount(), 0u);

    // Nothing is stalled: once the proxy lets us through and the user confirms the settings
    // (refused, they are not offered again before), the next request is answered.
    proxy.setMode(ProxyFake::Mode::Tunnel);
    hub.forgetProxyRefusal();
    comm->settingsConfirmed();
    ASSERT_TRUE(send(4600, 3));
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(receiver.calls[2].result.resultStat, 1);
    EXPECT_EQ(receiver.calls[2].funcId, 3);
}

// A proxy that takes the connection and never answers its CONNECT times out as a silent
// server does, and is told as a dead proxy is: by one alert in the proxy's words for what
// the user did, and named in the status bar for as long as it stays silent.
TEST_F(ECommProxyTest, SilentProxyTimesOutAsTheProxysFailure) {
    ProxyFake proxy(ProxyFake::Mode::Silent);
    useProxy(proxy);
    tick(20);
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(loop.runUntil([&] { return comm->connFlag; }, 2s));
    loop.runOnce(50ms);  // the CONNECT request goes out
    ASSERT_TRUE(proxy.waitHeads(1, 2s));
    // Idle time before the attempt does not count against it.
    tick(8);
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_FALSE(comm->proxyFailing());
    tick(1);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_EQ(receiver.calls[0].reqid, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "连接代理服务器失败!");
    EXPECT_TRUE(comm->proxyFailing());
    EXPECT_EQ(comm->proxyFailureText(), "连接代理服务器失败!");

    // The page asks again and meets the same silence: no new alert, the same words.
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(loop.runUntil([&] { return proxy.heads().size() >= 2; }, 2s));
    EXPECT_TRUE(comm->proxyFailing());
    tick(9);
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ(receiver.calls[1].result.resultStat, 0);
    EXPECT_TRUE(comm->proxyFailing());
    EXPECT_EQ(comm->proxyFailureText(), "连接代理服务器失败!");
    EXPECT_EQ(alerts.size(), 1u);

    // Once it tunnels, the words go.
    proxy.setMode(ProxyFake::Mode::Tunnel);
    tick(static_cast<int>(EComm::kRetryPause.count()));
    ASSERT_TRUE(send(4600, 3));
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(receiver.calls[2].result.resultStat, 1);
    EXPECT_FALSE(comm->proxyFailing());
}

TEST_F(ECommProxyTest, ProxyWithoutAddress) {
    hub.proxy = true;
    EXPECT_EQ(comm->connectToServer(), -2);
    EXPECT_FALSE(comm->bconnflag);
    send(4600, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "请设置代理服务器地址!");
    // Nothing can carry the request: it fails on the next turn instead of waiting for ever.
    EXPECT_TRUE(receiver.calls.empty());
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_EQ(receiver.calls[0].reqid, 1);
    EXPECT_EQ(comm->queuedRequests(), 0u);
}

TEST_F(ECommProxyTest, ProxyThatClosesAfterConnectFailsTheQueueAndIsTriedAgain) {
    ProxyFake proxy(ProxyFake::Mode::CloseAfterConnect);
    useProxy(proxy);
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[0].reqid, 1);
    EXPECT_EQ(receiver.calls[1].reqid, 2);
    EXPECT_EQ(receiver.calls[1].result.resultStat, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "连接代理服务器失败!");
    EXPECT_EQ(comm->ntimeoutnum, 0);

    // The next request goes to the proxy again; once it tunnels, it is answered.
    proxy.setMode(ProxyFake::Mode::Tunnel);
    ASSERT_TRUE(send(4600, 3));
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(receiver.calls[2].result.resultStat, 1);
    EXPECT_EQ(proxy.heads().size(), 2u);
}

// A proxy that fails for good while the terminal refreshes by itself every five seconds: the
// first failure is told by one alert, the rest only in the status bar, even one met while
// the alert is still open; something the user does earns one alert again, and the straight
// route brings the answers back at once.
TEST_F(ECommProxyTest, AFailingProxyIsToldByOneAlertPerThingTheUserDid) {
    for (const bool refusing : {true, false}) {
        SCOPED_TRACE(refusing ? "refusing proxy" : "nothing listens");
        ProxyFake proxy(ProxyFake::Mode::Refuse);
        platform::test::ClosedPort closed;
        useProxyPort(refusing ? proxy.port() : closed.port());
        comm->userActed();  // the settings confirmed
        comm->closeServer();
        alerts.clear();
        receiver.calls.clear();
        std::int16_t reqIndex = 0;
        const auto refresh = [&] {
            const std::size_t before = receiver.calls.size();
            send(4600, ++reqIndex);
            return waitCalls(before + 1) && receiver.calls.back().result.resultStat == 0;
        };
        // The alert's own loop runs on while it is open, and a refresh comes meanwhile.
        onAlert = [&] {
            onAlert = nullptr;
            send(4600, ++reqIndex);
            tick(5);
            return 1;
        };
        const int tipsBefore = menu.tips;
        for (int second = 0; second < 60; second += 5) {
            ASSERT_TRUE(refresh()) << second;
            tick(5);
        }
        ASSERT_EQ(alerts.size(), 1u);
        const std::string_view told = refusing ? "代理服务器拒绝了用户名或密码!" : "连接代理服务器失败!";
        EXPECT_EQ(alerts[0].text, told);
        EXPECT_TRUE(comm->proxyFailing());
        EXPECT_EQ(comm->proxyFailureText(), told);
        EXPECT_GE(menu.tips - tipsBefore, 12);  // each failure is told in the status bar

        comm->userActed();
        ASSERT_TRUE(refresh());
        ASSERT_TRUE(refresh());
        EXPECT_EQ(alerts.size(), 2u);

        hub.proxy = false;
        comm->followRoute();
        const std::size_t before = receiver.calls.size();
        ASSERT_TRUE(send(4600, ++reqIndex));
        ASSERT_TRUE(waitCalls(before + 1));
        EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
        EXPECT_FALSE(comm->proxyFailing());
        EXPECT_EQ(alerts.size(), 2u);
        EXPECT_EQ(comm->queuedRequests(), 0u);
    }
}

// The proxy dies mid-session and is started again at its address a minute later: the link
// keeps trying through it quietly (the user did nothing, so no alert), the status bar says
// why meanwhile, and the first answer through the proxy brings the site's name back.
TEST_F(ECommProxyTest, AProxyThatDiesMidSessionIsTriedAgainUntilItComesBack) {
    server.setHandler(4600, quoteserver::cannedAnswer({7}));
    auto proxy = std::make_unique<ProxyServer>(ProxyServer::Options{});
    const std::uint16_t proxyPort = proxy->port();
    useProxyPort(proxyPort);
    std::int16_t reqIndex = 0;
    menu.onRefresh = [&] { send(4600, ++reqIndex); };
    ASSERT_TRUE(send(4600, ++reqIndex));  // the login's request
    ASSERT_TRUE(waitCalls(1));
    ASSERT_EQ(receiver.calls[0].result.resultStat, 1);

    proxy.reset();  // the tunnel goes with it
    const int refreshes = menu.refresh;
    for (int second = 0; second < 60; ++second) {
        tick(1);
        loop.runUntil([] { return false; }, 10ms);
    }
    EXPECT_TRUE(alerts.empty());
    EXPECT_GE(menu.refresh - refreshes, 10);
    EXPECT_TRUE(comm->proxyFailing());
    EXPECT_EQ(comm->proxyFailureText(), "连接代理服务器失败!");
    EXPECT_EQ(receiver.calls.back().result.resultStat, 0);

    int lastTipNamesSite = -1;
    menu.onTips = [&] { lastTipNamesSite = comm->connFlag && comm->ntimeoutnum == 0 && !comm->proxyFailing() ? 1 : 0; };
    ProxyServer::Options again;
    again.port = proxyPort;
    proxy = std::make_unique<ProxyServer>(again);
    for (int second = 0; second < 6 && receiver.calls.back().result.resultStat != 1; ++second) {
        tick(1);
        loop.runUntil([&] { return receiver.calls.back().result.resultStat == 1; }, 200ms);
    }
    EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
    EXPECT_EQ(proxy->targets().size(), 1u);
    EXPECT_FALSE(comm->proxyFailing());
    EXPECT_FALSE(comm->retrying());
    EXPECT_EQ(lastTipNamesSite, 1);
    EXPECT_TRUE(alerts.empty());
    menu.onTips = nullptr;
    menu.onRefresh = nullptr;
}

// The proxy is restarted with another password mid-session: the page keeps asking, but the
// refused password goes to the proxy once (a proxy that locks an account after a few bad
// ones would lock the user out), the status bar says why, and the link takes the new
// password by itself once the settings hold it.
TEST_F(ECommProxyTest, APasswordTheProxyRefusedIsNotOfferedAgainUntilTheSettingsChange) {
    server.setHandler(4600, quoteserver::cannedAnswer({7}));
    ProxyServer::Options options;
    options.user = "trader";
    options.password = "s3cret";
    auto proxy = std::make_unique<ProxyServer>(options);
    useProxyPort(proxy->port());
    hub.user = options.user;
    hub.password = options.password;
    std::int16_t reqIndex = 0;
    menu.onRefresh = [&] { send(4600, ++reqIndex); };
    ASSERT_TRUE(send(4600, ++reqIndex));  // the login's request
    ASSERT_TRUE(waitCalls(1));
    ASSERT_EQ(receiver.calls[0].result.resultStat, 1);

    options.port = proxy->port();
    options.password = "n3w-pass";
    proxy.reset();
    proxy = std::make_unique<ProxyServer>(options);
    const int refreshes = menu.refresh;
    // Once the proxy has a CONNECT, its refusal is let in before the clock moves on: a busy
    // machine must not send the next try before the link has read the answer to the last.
    const auto refusalRead = [&] {
        return proxy->handshakes().empty() || comm->proxyFailureText() == "代理服务器拒绝了用户名或密码!";
    };
    for (int second = 0; second < 60; ++second) {
        tick(1);
        loop.runUntil([] { return false; }, 10ms);
        loop.runUntil(refusalRead, 5000ms);
    }
    EXPECT_GE(menu.refresh - refreshes, 10);  // the page asked again and again
    EXPECT_EQ(proxy->handshakes().size(), 1u);
    EXPECT_TRUE(comm->proxyFailing());
    EXPECT_EQ(comm->proxyFailureText(), "代理服务器拒绝了用户名或密码!");
    EXPECT_TRUE(alerts.empty());

    hub.password = options.password;
    for (int second = 0; second < 6 && receiver.calls.back().result.resultStat != 1; ++second) {
        tick(1);
        loop.runUntil([&] { return receiver.calls.back().result.resultStat == 1; }, 200ms);
    }
    EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
    ASSERT_EQ(proxy->handshakes().size(), 2u);
    EXPECT_NE(proxy->handshakes()[1].find("Proxy-Authorization: Basic dHJhZGVyOm4zdy1wYXNz\r\n"), std::string::npos);
    EXPECT_FALSE(comm->proxyFailing());
    menu.onRefresh = nullptr;
}

// A new proxy confirmed in the settings is taken at once, without waiting for a retry or a
// refresh: by a link that is down behind a dead proxy, and by one that is up through another.
TEST_F(ECommProxyTest, ANewProxyConfirmedIsTakenAtOnce) {
    server.setHandler(4600, quoteserver::cannedAnswer({7}));
    for (const bool linkDown : {true, false}) {
        SCOPED_TRACE(linkDown ? "link down behind a dead proxy" : "link up through another proxy");
        receiver.calls.clear();
        alerts.clear();
        ProxyServer old(ProxyServer::Options{});
        platform::test::ClosedPort dead;
        useProxyPort(linkDown ? dead.port() : old.port());
        std::int16_t reqIndex = 0;
        menu.onRefresh = [&] { send(4600, ++reqIndex); };
        send(4600, ++reqIndex);
        ASSERT_TRUE(waitCalls(1));
        ASSERT_EQ(receiver.calls[0].result.resultStat, linkDown ? 0 : 1);

        ProxyServer fresh(ProxyServer::Options{});
        useProxyPort(fresh.port());
        comm->settingsConfirmed();
        // The clock stands still: no retry or refresh falls due meanwhile.
        ASSERT_TRUE(waitCalls(2));
        EXPECT_EQ(receiver.calls.back().result.resultStat, 1);
        EXPECT_EQ(fresh.targets().size(), 1u);
        EXPECT_EQ(old.targets().size(), linkDown ? 0u : 1u);
        EXPECT_TRUE(comm->httpProxyConnected());
        EXPECT_FALSE(comm->proxyFailing());
        EXPECT_EQ(alerts.size(), linkDown ? 1u : 0u);  // the dead proxy met the user's first request
        menu.onRefresh = nullptr;
        comm->closeServer();
    }
}

// The setting changes while the connection runs, as the settings sheet changes it: each
// request after a change takes the route the setting names, and going back to the straight
// route restores it. Each step is one request on a connection already in use.
TEST_F(ECommProxyTest, AProxySwitchedMidSessionIsFollowedAtTheNextRequest) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    platform::test::ClosedPort refusing;
    enum class Route { Straight, Proxy, Unreachable };
    struct Step {
        const char* name;
        Route route;
        bool followAtOnce;  // the sheet's confirmation tells the connection at once
        int answerStat;
        std::size_t proxyHeads;  // CONNECT requests the proxy has seen by then
        int serverConnections;  // connections the quote server has accepted by then
    };
    const Step steps[] = {
        {"straight", Route::Straight, false, 1, 0, 1},
        {"proxy on", Route::Proxy, true, 1, 1, 2},
        {"proxy off", Route::Straight, true, 1, 1, 3},
        {"proxy on, unconfirmed", Route::Proxy, false, 1, 2, 4},
        {"proxy off, unconfirmed", Route::Straight, false, 1, 2, 5},
        {"unreachable proxy", Route::Unreachable, true, 0, 2, 5},
        {"proxy off again", Route::Straight, true, 1, 2, 6},
    };
    std::int16_t reqIndex = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        hub.proxy = false;
        if (step.route == Route::Proxy) useProxy(proxy);
        if (step.route == Route::Unreachable) useProxyPort(refusing.port());
        if (step.followAtOnce) comm->settingsConfirmed();
        alerts.clear();
        const std::size_t before = receiver.calls.size();
        ASSERT_TRUE(send(4600, ++reqIndex) || step.answerStat == 0);
        ASSERT_TRUE(waitCalls(before + 1));
        EXPECT_EQ(receiver.calls.back().reqid, step.answerStat == 1 ? 4600 : reqIndex);
        EXPECT_EQ(receiver.calls.back().result.resultStat, step.answerStat);
        EXPECT_EQ(proxy.heads().size(), step.proxyHeads);
        EXPECT_EQ(server.connectionsAccepted(), step.serverConnections);
        EXPECT_EQ(comm->httpProxyConnected(), step.route == Route::Proxy);
        if (step.route == Route::Unreachable) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].text, "连接代理服务器失败!");
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_EQ(comm->queuedRequests(), 0u);
    }
}

// Requests under way when the setting changes are not stranded on the old link: the one in
// flight and those waiting go out on the new route, or all fail when it cannot be made.
TEST_F(ECommProxyTest, RequestsUnderWayWhenTheProxyChangesTakeTheNewRouteOrFail) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "working proxy" : "unreachable proxy");
        ProxyFake proxy(ProxyFake::Mode::Tunnel);
        platform::test::ClosedPort refusing;
        receiver.calls.clear();
        alerts.clear();
        hub.proxy = false;
        comm->closeServer();
        // The first answer on the straight link waits; the same request asked again through
        // the proxy is answered at once.
        std::atomic<int> asked = 0;  // on the server's thread
        server.setHandler(4600, [&asked](const quoteserver::QuoteRequest& r) {
            quoteserver::QuoteReply reply = quoteserver::QuoteReply::send(quoteserver::answerFor(r, {1}));
            return ++asked == 1 ? reply.untilRelease() : reply;
        });
        ASSERT_TRUE(send(4600, 1));
        ASSERT_TRUE(send(4600, 2));
        ASSERT_TRUE(loop.runUntil([&] { return asked == 1; }, 2s));

        if (reachable)
            useProxy(proxy);
        else
            useProxyPort(refusing.port());
        comm->settingsConfirmed();
        ASSERT_TRUE(waitCalls(2));
        server.release();
        loop.runUntil([] { return false; }, 50ms);
        ASSERT_EQ(receiver.calls.size(), 2u);
        EXPECT_EQ(receiver.calls[0].result.resultStat, reachable ? 1 : 0);
        EXPECT_EQ(receiver.calls[1].result.resultStat, reachable ? 1 : 0);
        EXPECT_EQ(proxy.heads().size(), reachable ? 1u : 0u);
        EXPECT_EQ(alerts.size(), reachable ? 0u : 1u);
        EXPECT_EQ(comm->queuedRequests(), 0u);
    }
}

}  // namespace
