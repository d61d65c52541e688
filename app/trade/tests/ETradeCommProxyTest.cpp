// The trade connection through an HTTP proxy: the CONNECT request, and the proxy's answer
// judged by its status line.
#include "ETradeCommFixture.h"
#include "proxyserver/ProxyServer.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/ProxyFake.h"
#include "tradewire/TradeRequestFrame.h"

namespace tradetest {
namespace {

class ETradeCommProxyTest : public ETradeCommTest {
protected:
    void useProxy(ProxyFake& proxy, std::string user, std::string password) {
        useProxyPort(proxy.port(), std::move(user), std::move(password));
    }
    void useProxyPort(std::uint16_t proxyPort, std::string user, std::string password) {
        hub.proxy = true;
        hub.proxyAddress = "127.0.0.1";
        hub.proxyPort = std::to_string(proxyPort);
        hub.user = std::move(user);
        hub.password = std::move(password);
    }
};

TEST_F(ETradeCommProxyTest, TunnelWithCredentialsCarriesTheRequests) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy, "user", "pass");
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "through")));
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(1);  // waits for the tunnel
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_TRUE(comm.httpProxyConnected());
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "through");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0],
              "CONNECT 127.0.0.1:" + std::to_string(port) +
                  " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n"
                  "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

// The project's own proxy asking for credentials: the right ones open the tunnel, wrong or
// missing ones are refused (407) and the request fails without reaching the server.
TEST_F(ETradeCommProxyTest, AProxyAskingForCredentialsLetsTheRightOnesThrough) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        bool through;
    };
    const Case cases[] = {
        {"right credentials", "trader", "s3cret", true},
        {"wrong password", "trader", "guess", false},
        {"no credentials", "", "", false},
    };
    ProxyServer::Options options;
    options.user = "trader";
    options.password = "s3cret";
    ProxyServer proxy(options);
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "through")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.got.clear();
        useProxyPort(proxy.port(), c.user, c.password);
        const std::size_t requests = server.requestCount();
        ASSERT_EQ(comm.connect(0, 1, 0), 1);
        send(1);  // waits for the tunnel
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
        const ParseRecv& answer = *receiver.got[0].parser;
        EXPECT_EQ(answer.bsucflag, c.through);
        EXPECT_EQ(answer.psErrorData, c.through ? "through" : "网络已断开,请检查网络环境!");
        EXPECT_EQ(comm.httpProxyConnected(), c.through);
        EXPECT_EQ(server.requestCount(), requests + (c.through ? 1u : 0u));
    }
    EXPECT_EQ(proxy.targets().size(), 3u);
}

TEST_F(ETradeCommProxyTest, NoUserNameNoAuthorisationLine) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy, "", "ignored");
    ASSERT_EQ(comm.connect(0, 1, 0), 1);
    ASSERT_TRUE(runUntil([&] { return comm.httpProxyConnected(); }));
    EXPECT_EQ(proxy.heads()[0],
              "CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n\r\n");
}

TEST_F(ETradeCommProxyTest, RefusalWithA200ElsewhereInItsHeadIsStillARefusal) {
    // The proxy answers 407 with "Content-Length: 200" and a body of "2"s.
    ProxyFake proxy(ProxyFake::Mode::Refuse);
    useProxy(proxy, "", "");
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(alerts, (std::vector<std::string>{"代理服务器拒绝了用户名或密码!"}));
    EXPECT_FALSE(comm.httpProxyConnected());
    const ParseRecv& failed = *receiver.got[0].parser;
    EXPECT_EQ(failed.psErrorSign, "R");
    EXPECT_EQ(failed.psErrorNum, "-102");
    EXPECT_FALSE(failed.btipflag);  // the alert has told the user
    EXPECT_EQ(comm.queuedRequests(), 0u);
    settle();
    EXPECT_EQ(server.requestCount(), 0u);
}

// What a login through a failing proxy is told names the proxy and how it failed: one that
// cannot be reached (nothing listens, or it closes before tunnelling) is not the trade
// server's failure, and one that refuses the credentials says so.
TEST_F(ETradeCommProxyTest, AFailingProxyIsToldInItsOwnWords) {
    enum class Fault { NothingListens, ClosesBeforeTunnelling, RefusesCredentials };
    struct Case {
        const char* name;
        Fault fault;
        std::vector<std::string> alerts;  // the connection's own
        std::string failure;  // what the request fails with
    };
    const Case cases[] = {
        {"nothing listens", Fault::NothingListens, {}, "连接代理服务器失败!"},
        {"closes before tunnelling", Fault::ClosesBeforeTunnelling, {}, "连接代理服务器失败!"},
        {"refuses the credentials",
         Fault::RefusesCredentials,
         {"代理服务器拒绝了用户名或密码!"},
         "网络已断开,请检查网络环境!"},
    };
    ProxyServer::Options asking;
    asking.user = "trader";
    asking.password = "s3cret";
    ProxyServer refusing(asking);
    ProxyFake closing(ProxyFake::Mode::CloseAfterConnect);
    platform::test::ClosedPort closed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.got.clear();
        alerts.clear();
        comm.userActed();  // the login button
        const std::uint16_t proxyPort = c.fault == Fault::NothingListens ? closed.port()
            : c.fault == Fault::ClosesBeforeTunnelling                   ? closing.port()
                                                                         : refusing.port();
        useProxyPort(proxyPort, "trader", "guess");
        ASSERT_EQ(comm.connect(1, 1, 0), 1);
        send(1);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(receiver.got[0].parser->psErrorData, c.failure);
        EXPECT_NE(receiver.got[0].parser->btipflag, !c.alerts.empty());  // one box, not two
        EXPECT_TRUE(comm.proxyFailing());
        EXPECT_EQ(comm.proxyFailureText(), c.alerts.empty() ? "连接代理服务器失败!" : c.alerts[0]);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// A new link through a proxy that fails before tunnelling is the proxy's failure, even when
// the link it replaced had its tunnel open: each link is judged by its own tunnel.
TEST_F(ETradeCommProxyTest, ALinkIsJudgedByItsOwnTunnelNotTheOneBefore) {
    ProxyFake tunnelling(ProxyFake::Mode::Tunnel);
    ProxyFake closing(ProxyFake::Mode::CloseAfterConnect);
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "through")));
    useProxy(tunnelling, "", "");
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    ASSERT_EQ(receiver.got[0].parser->psErrorData, "through");
    ASSERT_TRUE(comm.httpProxyConnected());

    receiver.got.clear();
    useProxy(closing, "", "");
    comm.userActed();
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    EXPECT_FALSE(comm.httpProxyConnected());
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "连接代理服务器失败!");
    EXPECT_TRUE(comm.proxyFailing());
    EXPECT_EQ(comm.proxyFailureText(), "连接代理服务器失败!");
    EXPECT_EQ(server.requestCount(), 1u);
}

// A proxy that takes the connection and never answers its CONNECT has failed as one that
// closes has, once the quote connection's attempt would have given it up: a login's
// handshake waiting for the tunnel ends in the proxy's words, and a later request of the
// user's meets no tunnel left open.
TEST_F(ETradeCommProxyTest, ASilentProxyIsGivenUpInItsOwnWords) {
    ProxyFake proxy(ProxyFake::Mode::Silent);
    useProxy(proxy, "", "");
    comm.userActed();  // the login button
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(TradeRequestFrame::kTouchIndex);  // waits for the tunnel
    ASSERT_TRUE(runUntil([&] { return proxy.heads().size() == 1; }));
    advance(std::chrono::seconds(ETradeComm::kTunnelTimeout));
    settle(30ms);
    EXPECT_TRUE(receiver.got.empty());
    EXPECT_FALSE(comm.proxyFailing());
    advance(1s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    expectFailure(*receiver.got[0].parser, "T", "-100", "连接代理服务器失败!", true);
    EXPECT_TRUE(comm.proxyFailing());
    EXPECT_EQ(comm.proxyFailureText(), "连接代理服务器失败!");
    EXPECT_TRUE(alerts.empty());  // the handshake's box says it, once
    EXPECT_EQ(comm.asyncSocket(), nullptr);
    EXPECT_EQ(comm.queuedRequests(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ETradeCommProxyTest, TheTunnelLeadsToTheSiteConnectChose) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy, "", "");
    hub.site = loopbackSite(1);  // the ordinary list's site: not the one to reach
    hub.creditSite = loopbackSite(port);
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "credit")));
    ASSERT_EQ(comm.connect(1, 1, 1), 1);
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "credit");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0].rfind("CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\n", 0), 0u);

    // A site given to connect (a reconnection's) is the one tunnelled to as well.
    ASSERT_EQ(comm.connect(0, 1, 0, loopbackSite(port)), 1);
    ASSERT_TRUE(runUntil([&] { return proxy.heads().size() == 2; }));
    EXPECT_EQ(proxy.heads()[1].rfind("CONNECT 127.0.0.1:" + std::to_string(port) + " HTTP/1.1\r\n", 0), 0u);
}

TEST_F(ETradeCommProxyTest, TheReloginWaitsForTheTunnel) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy, "", "");
    Receiver reconObject;
    const std::int32_t reconIndex = comm.areceiver().SetWinobjs(&reconObject);
    comm.setLoginwindindex(reconIndex);
    hub.reloginData = [&](Bytes& p) { p = packet(1, "F100=relogin&", reconIndex); };
    server.setHandler(1, tradeserver::answerText(message("0", "0", "welcome back")));
    comm.tradeLoginFlag = 1;
    comm.breloginflag = true;
    ASSERT_EQ(comm.connect(0, 1, 0), 1);
    // At once, as the reconnection's retry sends it: written now, the proxy would read it
    // as its own request.
    comm.relogin();
    ASSERT_TRUE(runUntil([&] { return !reconObject.got.empty(); }));
    EXPECT_EQ(reconObject.got[0].parser->psErrorData, "welcome back");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0].rfind("CONNECT ", 0), 0u);
}

// A reconnection started after one that gave up (a new login stays marked as needed until
// its relogin is answered): its key handshake waits for the tunnel and then goes through it,
// as it goes out at once on a straight link.
TEST_F(ETradeCommProxyTest, AReconnectionAfterAGiveUpSendsItsHandshakeThroughTheTunnel) {
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    useProxy(proxy, "", "");
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "touched")));
    comm.tradeLoginFlag = 1;
    comm.bneedreloginflag = true;  // the reconnection before gave up
    comm.breloginflag = true;  // this one is under way
    ASSERT_EQ(comm.connect(0, 1, 0), 1);
    send(TradeRequestFrame::kTouchIndex);  // at once, as the reconnection starts its handshake
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].reqIndex, TradeRequestFrame::kTouchIndex);
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "touched");
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(recon.starts, 0);  // no other reconnection was asked for
}

TEST_F(ETradeCommProxyTest, AProxyClosingAfterTheConnectFailsTheWaitingRequestAtOnce) {
    ProxyFake proxy(ProxyFake::Mode::CloseAfterConnect);
    useProxy(proxy, "", "");
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(98);  // waits for the tunnel
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-100");
    EXPECT_EQ(comm.queuedRequests(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ETradeCommProxyTest, EmptyProxyAddressFailsWithoutAlert) {
    hub.proxy = true;
    EXPECT_EQ(comm.connect(1, 1, 0), -1);
    EXPECT_TRUE(alerts.empty());
}

// A logged-in session is not dropped when the proxy setting changes: its requests go on over
// the link it has, and the next connection takes the route the setting names.
TEST_F(ETradeCommProxyTest, ALoggedInSessionKeepsItsLinkAndTakesTheNewRouteWhenItNextConnects) {
    enum class Route { Straight, Proxy, Unreachable };
    struct Case {
        const char* name;
        Route from;
        Route to;
    };
    const Case cases[] = {
        {"proxy on", Route::Straight, Route::Proxy},
        {"unreachable proxy on", Route::Straight, Route::Unreachable},
        {"proxy off", Route::Proxy, Route::Straight},
        {"another proxy", Route::Proxy, Route::Unreachable},
    };
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "through")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyFake proxy(ProxyFake::Mode::Tunnel);
        platform::test::ClosedPort refusing;
        const auto route = [&](Route r) {
            hub.proxy = false;
            if (r == Route::Proxy) useProxy(proxy, "", "");
            if (r == Route::Unreachable) useProxyPort(refusing.port(), "", "");
        };
        comm.logout();
        comm.m_blogout = false;
        receiver.got.clear();
        route(c.from);
        ASSERT_EQ(comm.connect(1, 1, 0), 1);
        ASSERT_TRUE(
            runUntil([&] { return comm.m_bconokflag && (c.from != Route::Proxy || comm.httpProxyConnected()); }));
        comm.tradeLoginFlag = 1;
        // Once a request is answered the server has taken the link into its count.
        send(4);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
        receiver.got.clear();
        const int connections = server.connectionsAccepted();
        const std::size_t heads = proxy.heads().size();

        route(c.to);
        send(5);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
        EXPECT_EQ(receiver.got[0].parser->psErrorData, "through");
        EXPECT_EQ(server.connectionsAccepted(), connections);
        EXPECT_EQ(proxy.heads().size(), heads);
        EXPECT_TRUE(alerts.empty());

        // The next connection (a reconnection's, a new login's) goes the new way.
        ASSERT_EQ(comm.connect(0, 1, 0), 1);
        switch (c.to) {
        case Route::Proxy:
            ASSERT_TRUE(runUntil([&] { return comm.httpProxyConnected(); }));
            EXPECT_EQ(proxy.heads().size(), heads + 1);
            break;
        case Route::Straight:
            ASSERT_TRUE(runUntil([&] { return comm.m_bconokflag; }));
            EXPECT_FALSE(comm.httpProxyConnected());
            EXPECT_TRUE(runUntil([&] { return server.connectionsAccepted() == connections + 1; }));
            break;
        case Route::Unreachable:
            ASSERT_TRUE(runUntil([&] { return comm.asyncSocket() == nullptr; }));
            EXPECT_FALSE(comm.m_bconokflag);
            EXPECT_EQ(server.connectionsAccepted(), connections);
            break;
        }
        settle();
    }
}

}  // namespace
}  // namespace tradetest
