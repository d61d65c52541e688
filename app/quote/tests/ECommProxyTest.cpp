#include "ECommFixture.h"
#include "testsupport/ProxyFake.h"

using namespace ecommtest;

namespace {

class ECommProxyTest : public ECommTest {
protected:
    void useProxy(ProxyFake& proxy) {
        hub.proxy = true;
        hub.proxyAddress = "127.0.0.1";
        hub.proxyPort = std::to_string(proxy.port());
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
                  "Proxy-Authorization:Basic dHJhZGVyOnMzY3JldA==\r\n\r\n");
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
    EXPECT_EQ(alerts[0].text, "连接代理服务器失败!");
    EXPECT_EQ(comm->queuedRequests(), 0u);
    EXPECT_FALSE(comm->connFlag);
    EXPECT_EQ(server.requestCount(), 0u);

    // Nothing is stalled: once the proxy lets us through, the next request is answered.
    proxy.setMode(ProxyFake::Mode::Tunnel);
    ASSERT_TRUE(send(4600, 3));
    ASSERT_TRUE(waitCalls(3));
    EXPECT_EQ(receiver.calls[2].result.resultStat, 1);
    EXPECT_EQ(receiver.calls[2].funcId, 3);
}

TEST_F(ECommProxyTest, SilentProxyTimesOut) {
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
    tick(1);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_EQ(receiver.calls[0].reqid, 1);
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

}  // namespace
