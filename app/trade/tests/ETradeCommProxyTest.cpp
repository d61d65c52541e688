// The trade connection through an HTTP proxy: the CONNECT request, and the proxy's answer
// judged by its status line.
#include "ETradeCommFixture.h"
#include "testsupport/ProxyFake.h"

namespace tradetest {
namespace {

class ETradeCommProxyTest : public ETradeCommTest {
protected:
    void useProxy(ProxyFake& proxy, std::string user, std::string password) {
        hub.proxy = true;
        hub.proxyAddress = "127.0.0.1";
        hub.proxyPort = std::to_string(proxy.port());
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
                  "Proxy-Authorization:Basic dXNlcjpwYXNz\r\n\r\n");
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
    EXPECT_EQ(alerts, (std::vector<std::string>{"连接代理服务器失败!"}));
    EXPECT_FALSE(comm.httpProxyConnected());
    const ParseRecv& failed = *receiver.got[0].parser;
    EXPECT_EQ(failed.psErrorSign, "R");
    EXPECT_EQ(failed.psErrorNum, "-102");
    EXPECT_FALSE(failed.btipflag);  // the alert has told the user
    EXPECT_EQ(comm.queuedRequests(), 0u);
    settle();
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

}  // namespace
}  // namespace tradetest
