// A channel's link to its server: names looked up off the loop, the proxy tunnel and its
// judgement, and links that were replaced or closed saying nothing more.
#include "net/SiteLink.h"

#include "LoopbackPeer.h"
#include "testsupport/ProxyFake.h"
#include "testsupport/ThreadGate.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Writes the link's reports down as short texts in order of arrival. Received bytes are gathered
// apart in data, as they may come in several pieces, and they do not pass through note().
struct Owner : SiteLinkDelegate {
    std::vector<std::string> events;
    std::string data;
    bool insideOpen = false;
    bool reportedInsideOpen = false;

    void note(const std::string& e) {
        events.push_back(e);
        // Stays true once set, so a single report made while open() was still running is not lost
        // among later ones.
        reportedInsideOpen = reportedInsideOpen || insideOpen;
    }
    void linkAddressChosen(const std::string& host, const std::string& properIP) override {
        note("chosen " + host + " " + properIP);
    }
    void linkConnected(const std::string&, std::uint16_t) override { note("connected"); }
    void linkTunnelOpen() override { note("tunnel"); }
    void linkTunnelRefused(int, const std::string& statusLine) override { note("refused " + statusLine); }
    void linkData(const std::vector<std::uint8_t>& bytes) override { data.append(bytes.begin(), bytes.end()); }
    void linkClosed(const SocketError& error) override {
        note(error.kind == SocketError::ConnectFailed ? "closed: connect failed" : "closed");
    }
};

// No user name means no credentials. With the last argument false the request has no Connection
// line, as the head expected in the proxy test shows.
Secret<std::string> tunnelTo(std::uint16_t port) {
    return HttpProxyConnect::request("127.0.0.1", port, "", Secret<std::string>(), false);
}

void write(SiteLink& link, const std::string& text) {
    link.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(SiteLink, ANameIsLookedUpOffTheLoopAndReachedAtItsAddress) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    Owner owner;
    SiteLink link(loop, owner);
    link.setAddressLookup([](const std::string& host, std::uint16_t) {
        return ResolvedHost{host, "127.0.0.1"};  // no IPv6 address listed
    });
    // Marks the time open() runs: it must return before the owner hears anything, so an owner is
    // never called back in the middle of its own call.
    owner.insideOpen = true;
    ASSERT_TRUE(link.open("trade.test", peer.port()));
    owner.insideOpen = false;
    write(link, "ping");  // held until connected
    link.read();
    ASSERT_TRUE(loop.runUntil([&] { return owner.data == "ping"; }, 3s));
    EXPECT_EQ(owner.events, (std::vector<std::string>{"chosen trade.test trade.test", "connected"}));
    EXPECT_FALSE(owner.reportedInsideOpen);
    EXPECT_TRUE(link.connected());
}

// An empty lookup result does not make open() fail; the failure arrives later through linkClosed,
// like that of a refused connection.
TEST(SiteLink, ANameWithoutUsableAddressEndsAsAFailedConnectAfterOpenReturned) {
    MainLoop loop;
    Owner owner;
    SiteLink link(loop, owner);
    link.setAddressLookup([](const std::string&, std::uint16_t) { return ResolvedHost{}; });
    owner.insideOpen = true;
    ASSERT_TRUE(link.open("nowhere.test", 1));
    owner.insideOpen = false;
    // The empty address leaves a trailing space in the "chosen" text. That event may come before
    // the close, so the wait passes over it.
    ASSERT_TRUE(
        loop.runUntil([&] { return !owner.events.empty() && owner.events.back() != "chosen nowhere.test "; }, 3s));
    EXPECT_EQ(owner.events.back(), "closed: connect failed");
    EXPECT_FALSE(owner.reportedInsideOpen);
    EXPECT_FALSE(link.isOpen());
}

// Bytes go from the link to the proxy, on to the echoing peer and back. The data must equal
// "through" exactly, so any part of the proxy's own reply handed to the owner would fail the test.
TEST(SiteLink, ThroughAProxyTheOwnerSeesOnlyTheServersBytes) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    ProxyFake proxy(ProxyFake::Mode::Tunnel);
    Owner owner;
    SiteLink link(loop, owner);
    ASSERT_TRUE(link.open("127.0.0.1", proxy.port(), tunnelTo(peer.port())));
    link.read();
    ASSERT_TRUE(loop.runUntil([&] { return link.tunnelOpen(); }, 3s));
    write(link, "through");
    link.read();
    ASSERT_TRUE(loop.runUntil([&] { return owner.data == "through"; }, 3s));
    EXPECT_EQ(owner.events, (std::vector<std::string>{"chosen 127.0.0.1 127.0.0.1", "connected", "tunnel"}));
    EXPECT_EQ(proxy.heads(),
              (std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(peer.port()) +
                                        " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n\r\n"}));
}

// The test never calls read(), so the link must read the proxy's answer by itself. Port 1 only
// fills the request, as this proxy refuses the tunnel. The three events are the chosen address,
// the connection and the refusal.
TEST(SiteLink, ARefusedTunnelIsJudgedByItsStatusLine) {
    MainLoop loop;
    ProxyFake proxy(ProxyFake::Mode::Refuse);
    Owner owner;
    SiteLink link(loop, owner);
    ASSERT_TRUE(link.open("127.0.0.1", proxy.port(), tunnelTo(1)));
    ASSERT_TRUE(loop.runUntil([&] { return owner.events.size() == 3; }, 3s));
    EXPECT_EQ(owner.events.back(), "refused HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_FALSE(link.tunnelOpen());
    EXPECT_TRUE(owner.data.empty());  // the proxy's body is not the server's
}

TEST(SiteLink, AReplacedOrClosedLinkSaysNothingMore) {
    MainLoop loop;
    LoopbackPeer first(AF_INET, true);
    LoopbackPeer second(AF_INET, true);
    Owner owner;
    SiteLink link(loop, owner);
    // The lookup thread owns the gate with the test, as it may outlive the test's frame.
    auto gate = std::make_shared<test::ThreadGate>();
    // Holds the first lookup back until the link has been opened elsewhere, so its answer is sure
    // to come late.
    link.setAddressLookup([gate](const std::string& host, std::uint16_t) {
        gate->pass(3s);
        return ResolvedHost{host, "127.0.0.1"};
    });
    // A lookup still running when the link is opened elsewhere is forgotten.
    ASSERT_TRUE(link.open("slow.test", first.port()));
    ASSERT_TRUE(link.open("127.0.0.1", second.port()));
    gate->open();
    // Waits for the held lookup as well as for the connection, since a stale answer can only do
    // harm once the lookup has gone on.
    ASSERT_TRUE(loop.runUntil([&] { return gate->passed() == 1 && link.connected(); }, 3s));
    // The condition is never true, so the loop runs for the full 50 ms and a late report has time
    // to show up.
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"chosen 127.0.0.1 127.0.0.1", "connected"}));

    // Closed by the owner: the server's end going is not reported.
    link.close();
    // The peer seeing the end shows that close() really closed the socket and did not just silence
    // the reports.
    EXPECT_TRUE(second.waitClientClosed(3s));
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(owner.events.size(), 2u);
    EXPECT_FALSE(link.isOpen());
}

TEST(SiteLink, AServerClosingIsReported) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, false);
    Owner owner;
    SiteLink link(loop, owner);
    ASSERT_TRUE(link.open("127.0.0.1", peer.port()));
    link.read();
    // The byte leaves only while the loop runs, so the wait below asks the peer with a zero
    // timeout; blocking there would stop the loop that has to send it.
    write(link, "x");
    // The peer has accepted once it has the byte.
    ASSERT_TRUE(loop.runUntil([&] { return peer.waitReceived(1, 0ms); }, 3s));
    // Does nothing before a connection is accepted, so without the wait above the link could stay
    // open and the test would time out.
    peer.closeConnection();
    ASSERT_TRUE(loop.runUntil([&] { return owner.events.back() == "closed"; }, 3s));
    EXPECT_FALSE(link.isOpen());
}

}  // namespace
