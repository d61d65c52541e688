/*
 * Drives an AsyncTcpClient against a peer on the loopback interface and checks what its delegate
 * is told. A typical test queues reads or writes, starts a connect and turns the loop until the
 * Recorder shows the expected event or a limit passes. Events are then compared by count, tag and
 * error kind. The tests of time-outs put a FakeClock in the loop and advance it, so they need not
 * wait the seconds out. The fixture near the end starts from a connected client, where a small
 * write is reported before writeData() returns.
 */
#include "net/AsyncTcpClient.h"

#include "LoopbackPeer.h"
#include "testsupport/ClosedPort.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The socket() overloads differ only in their parameters: host and port for a connect, bytes and
// tag for a read, a tag alone for a write. Connects and disconnects are counted, not flagged, so a
// report made twice shows. Data from several reads is joined, since TCP keeps no message bounds.
struct Recorder : AsyncTcpClientDelegate {
    int connected = 0;
    std::string host;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> data;
    std::vector<long> readTags, writeTags;
    int disconnects = 0;
    SocketError error;

    void socket(AsyncTcpClient&, const std::string& h, std::uint16_t p) override {
        ++connected;
        host = h;
        port = p;
    }
    void socket(AsyncTcpClient&, const std::vector<std::uint8_t>& d, long tag) override {
        data.insert(data.end(), d.begin(), d.end());
        readTags.push_back(tag);
    }
    void socket(AsyncTcpClient&, long tag) override { writeTags.push_back(tag); }
    void socketDidDisconnect(AsyncTcpClient&, const SocketError& e) override {
        ++disconnects;
        error = e;
    }
};

// Port and address go into a sockaddr in network byte order, hence htons and htonl.
sockaddr_in v4(std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Starts a connect to the IPv4 loopback port with a 6 s time-out.
bool connectV4(AsyncTcpClient& c, std::uint16_t port) {
    sockaddr_in sa = v4(port);
    return c.connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa, 6s);
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(AsyncTcpClient, WritesQueuedBeforeConnectGoOutInOrderAndEchoesAreRead) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    // All three requests are made before there is a connection and have to wait for it. The tags
    // tell them apart later.
    c->writeData(bytes("one,"), AsyncTcpClient::kNoTimeout, 1);
    c->writeData(bytes("two"), AsyncTcpClient::kNoTimeout, 2);
    c->readData(AsyncTcpClient::kNoTimeout, 7);
    ASSERT_TRUE(connectV4(*c, peer.port()));
    // One byte is enough here, because the first read may return only a part of the echo.
    ASSERT_TRUE(loop.runUntil([&] { return rec.data.size() >= 1 && rec.writeTags.size() == 2; }, 2s));
    EXPECT_EQ(rec.connected, 1);
    EXPECT_EQ(rec.host, "127.0.0.1");
    EXPECT_EQ(rec.port, peer.port());
    EXPECT_EQ(rec.writeTags, (std::vector<long>{1, 2}));
    EXPECT_EQ(rec.readTags.front(), 7);
    // The echo may come back in one piece or two; a second read collects the rest.
    c->readData(AsyncTcpClient::kNoTimeout, 8);
    // "one,two" is seven bytes. If the first read took them all, this returns at once with the
    // second read still open; the comparison below decides, so the result is not checked.
    loop.runUntil([&] { return rec.data.size() >= 7; }, 300ms);
    EXPECT_EQ(rec.data, bytes("one,two"));
    EXPECT_TRUE(c->isConnected());
}

TEST(AsyncTcpClient, IPv6Loopback) {
    std::unique_ptr<LoopbackPeer> peer;
    // A peer that cannot be set up is taken to mean a machine without IPv6, which skips the test
    // instead of failing it.
    try {
        peer = std::make_unique<LoopbackPeer>(AF_INET6, true);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    MainLoop loop;
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(peer->port());
    sa.sin6_addr = in6addr_loopback;
    // The overload under test takes the address as raw bytes, so the whole sockaddr_in6 is copied
    // into a vector.
    std::vector<std::uint8_t> raw(reinterpret_cast<std::uint8_t*>(&sa),
                                  reinterpret_cast<std::uint8_t*>(&sa) + sizeof sa);
    ASSERT_TRUE(c->connectToAddress(raw, 6s));
    c->writeData(bytes("x"), AsyncTcpClient::kNoTimeout, 0);
    c->readData(AsyncTcpClient::kNoTimeout, 0);
    ASSERT_TRUE(loop.runUntil([&] { return !rec.data.empty(); }, 2s));
    EXPECT_EQ(rec.host, "::1");
}

// The attempt itself starts, so connectToAddress() returns true; the refusal comes later from the
// loop, with the system's error number beside the kind.
TEST(AsyncTcpClient, RefusedConnectIsReportedAsDisconnect) {
    MainLoop loop;
    test::ClosedPort refusing;
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    ASSERT_TRUE(connectV4(*c, refusing.port()));
    ASSERT_TRUE(loop.runUntil([&] { return rec.disconnects == 1; }, 2s));
    EXPECT_EQ(rec.connected, 0);
    EXPECT_EQ(rec.error.kind, SocketError::ConnectFailed);
    EXPECT_EQ(rec.error.sysError, ECONNREFUSED);
}

TEST(AsyncTcpClient, ConnectThatCannotStart) {
    MainLoop loop;
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    std::string why;
    // One byte is too short to hold even an address family.
    EXPECT_FALSE(c->connectToAddress(std::vector<std::uint8_t>{1}, 6s, &why));
    EXPECT_FALSE(why.empty());
    sockaddr sa{};
    // Long enough this time, but of a family that is not an internet one.
    sa.sa_family = AF_UNIX;
    EXPECT_FALSE(c->connectToAddress(&sa, sizeof sa, 6s, &why));
    // A start that fails is told by the return value alone. This turn gives a stray disconnect
    // report the chance to show up.
    loop.runOnce(10ms);
    EXPECT_EQ(rec.disconnects, 0);
}

TEST(AsyncTcpClient, ConnectTimeOutByTheLoopClock) {
    auto clock = std::make_shared<FakeClock>();
    MainLoop loop(clock);
    LoopbackPeer peer(AF_INET, false);
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    // The clock moves by exactly the 6 s that connectV4() allows, so the time-out has to fire at
    // its limit and not only past it.
    ASSERT_TRUE(connectV4(*c, peer.port()));
    // Due timers run before ready descriptors in a turn, so the time-out wins.
    clock->advance(6s);
    loop.runOnce(0ms);
    EXPECT_EQ(rec.disconnects, 1);
    EXPECT_EQ(rec.error.kind, SocketError::ConnectTimeout);
    EXPECT_EQ(rec.connected, 0);
}

TEST(AsyncTcpClient, ReadTimeOutByTheLoopClock) {
    auto clock = std::make_shared<FakeClock>();
    MainLoop loop(clock);
    LoopbackPeer peer(AF_INET, false);
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    ASSERT_TRUE(connectV4(*c, peer.port()));
    // The clock stands still while the connection is made, so the 5 s run out after the steps of 4
    // s and 1 s below, whether they count from this call or from the connect.
    c->readData(5s, 3);
    ASSERT_TRUE(loop.runUntil([&] { return rec.connected == 1; }, 2s));
    clock->advance(4s);
    loop.runOnce(0ms);
    // At 4 s of 5 the read must still be waiting.
    EXPECT_EQ(rec.disconnects, 0);
    clock->advance(1s);
    loop.runOnce(0ms);
    EXPECT_EQ(rec.disconnects, 1);
    EXPECT_EQ(rec.error.kind, SocketError::ReadTimeout);
}

TEST(AsyncTcpClient, PeerCloseIsReported) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, false);
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    ASSERT_TRUE(connectV4(*c, peer.port()));
    c->readData(AsyncTcpClient::kNoTimeout, 0);
    c->writeData(bytes("hi"), AsyncTcpClient::kNoTimeout, 0);
    ASSERT_TRUE(loop.runUntil([&] { return rec.writeTags.size() == 1; }, 2s));
    // Closing a socket that holds unread bytes can send a reset instead of an orderly end, so the
    // peer must have both bytes before it closes.
    ASSERT_TRUE(peer.waitReceived(2, 2s));
    peer.closeConnection();
    ASSERT_TRUE(loop.runUntil([&] { return rec.disconnects == 1; }, 2s));
    EXPECT_EQ(rec.error.kind, SocketError::ClosedByPeer);
    EXPECT_TRUE(c->isDisconnected());
}

TEST(AsyncTcpClient, DroppedClientFlushesItsWritesSilently) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    Recorder rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    ASSERT_TRUE(connectV4(*c, peer.port()));
    c->readData(AsyncTcpClient::kNoTimeout, 0);
    c->writeData(bytes("last words"), AsyncTcpClient::kNoTimeout, 0);
    // The delegate goes first, so neither the connect nor the write is reported. The client is
    // then told to close after its writes and loses its last reference here while the connect is
    // still under way; the loop has to carry it through.
    c->setDelegate(nullptr);
    c->disconnectAfterWriting();
    c.reset();
    // "last words" is ten bytes.
    ASSERT_TRUE(loop.runUntil([&] { return peer.received().size() == 10; }, 2s));
    EXPECT_TRUE(peer.waitClientClosed(2s));
    loop.runOnce(20ms);
    EXPECT_EQ(rec.connected, 0);
    EXPECT_EQ(rec.disconnects, 0);
    EXPECT_TRUE(rec.data.empty());
}

// Unlike the test above, the delegate stays set and no flush is asked for: destroying the client
// alone must silence it, though a connect and a write are pending.
TEST(AsyncTcpClient, DestroyedClientNeverCallsBack) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    Recorder rec;
    {
        auto c = AsyncTcpClient::create(loop, &rec);
        ASSERT_TRUE(connectV4(*c, peer.port()));
        c->writeData(bytes("x"), AsyncTcpClient::kNoTimeout, 0);
    }
    // Time for the loop to deliver anything left over from the client.
    loop.runOnce(50ms);
    EXPECT_EQ(rec.connected + rec.disconnects, 0);
}

TEST(AsyncTcpClient, DisconnectInsideReadCallbackIsSafe) {
    MainLoop loop;
    LoopbackPeer peer(AF_INET, true);
    struct Closer : Recorder {
        std::shared_ptr<AsyncTcpClient> owner;
        void socket(AsyncTcpClient& s, const std::vector<std::uint8_t>& d, long tag) override {
            // Recorded first, because the client `s` may be gone once the owner lets go of it.
            Recorder::socket(s, d, tag);
            owner->disconnect();
            owner.reset();  // drop the last reference from inside the callback
        }
        using Recorder::socket;
    } rec;
    auto c = AsyncTcpClient::create(loop, &rec);
    rec.owner = c;
    ASSERT_TRUE(connectV4(*c, peer.port()));
    c->writeData(bytes("ping"), AsyncTcpClient::kNoTimeout, 0);
    c->readData(AsyncTcpClient::kNoTimeout, 0);
    // Watches the client without keeping it alive. After the reset below, the recorder's `owner`
    // is the test's only reference, so the one dropped in the callback is the last.
    std::weak_ptr<AsyncTcpClient> weak = c;
    c.reset();
    ASSERT_TRUE(loop.runUntil([&] { return rec.disconnects == 1; }, 2s));
    // A disconnect the owner asked for is reported too, with no error.
    EXPECT_EQ(rec.error.kind, SocketError::None);
    EXPECT_TRUE(weak.expired());
}

// A client connected to a quiet loopback peer, for the tests of writing.
class AsyncTcpClientWrites : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp() makes googletest skip the test's body, so the tests can rely on a
    // connection.
    void SetUp() override {
        ASSERT_TRUE(connectV4(*c, peer.port()));
        ASSERT_TRUE(loop.runUntil([&] { return rec.connected == 1; }, 2s));
    }
    // The order matters: the client is built from `loop` and `rec`, so it comes after them, and as
    // the last member it is destroyed first.
    MainLoop loop;
    LoopbackPeer peer{AF_INET, false};
    Recorder rec;
    std::shared_ptr<AsyncTcpClient> c = AsyncTcpClient::create(loop, &rec);
};

// A connected client hands a write to the kernel at once (no turn of the loop in between)
// and reports it done; a write larger than the socket takes still arrives whole, after it.
TEST_F(AsyncTcpClientWrites, ConnectedWritesGoOutAtOnceAndLargeOnesFinishOnTheLoop) {
    c->writeData(bytes("ping"), AsyncTcpClient::kNoTimeout, 1);
    // The loop has not turned since the write, so the report can only have come from inside
    // writeData().
    EXPECT_EQ(rec.writeTags, std::vector<long>{1});
    EXPECT_TRUE(peer.waitReceived(4, 2s));

    const std::vector<std::uint8_t> big(8 << 20, 0x5a);
    c->writeData(big, AsyncTcpClient::kNoTimeout, 2);
    // Queued behind the 8 MiB; it must not overtake what is left of them.
    c->writeData(bytes("end"), AsyncTcpClient::kNoTimeout, 3);
    ASSERT_TRUE(loop.runUntil([&] { return rec.writeTags.size() == 3; }, 5s));
    EXPECT_EQ(rec.writeTags, (std::vector<long>{1, 2, 3}));
    // 4 + 8388608 + 3 = 8388615 bytes in all.
    EXPECT_TRUE(peer.waitReceived(4 + big.size() + 3, 5s));
}

// Bytes the caller keeps go out from its buffer; what the kernel cannot take at once is
// copied, so the caller may change its buffer as soon as the call returns.
TEST_F(AsyncTcpClientWrites, WritesFromTheCallersBufferKeepWhatTheKernelDidNotTake) {

    std::vector<std::uint8_t> kept = bytes("small");
    c->writeData(std::span<const std::uint8_t>(kept), AsyncTcpClient::kNoTimeout, 1);
    EXPECT_EQ(rec.writeTags, std::vector<long>{1});

    std::vector<std::uint8_t> big(8 << 20);
    // i * 7 repeats every 256 bytes, and i / 4096 shifts the pattern by one in each 4 KiB block:
    // byte 0 is 0 and byte 4096 is 1. A piece lost, repeated or out of place thus shows in the
    // comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    const std::vector<std::uint8_t> expected = big;
    // A peer that reads nothing for now: the kernel cannot take all of it at once.
    ASSERT_TRUE(peer.waitReceived(5, 2s));
    peer.pauseReading(true);
    c->writeData(std::span<const std::uint8_t>(big), AsyncTcpClient::kNoTimeout, 2);
    EXPECT_EQ(rec.writeTags.size(), 1u);  // too big to go out at once
    // Were the client still reading from this buffer, the peer would receive zeros; `expected` was
    // copied before.
    std::fill(big.begin(), big.end(), 0);
    c->writeData(std::span<const std::uint8_t>(kept), AsyncTcpClient::kNoTimeout, 3);  // waits behind it
    peer.pauseReading(false);
    ASSERT_TRUE(loop.runUntil([&] { return rec.writeTags.size() == 3; }, 5s));
    EXPECT_EQ(rec.writeTags, (std::vector<long>{1, 2, 3}));

    // The whole stream is "small", the large block and "small" again: 5 + 8388608 + 5 bytes.
    ASSERT_TRUE(peer.waitReceived(5 + expected.size() + 5, 5s));
    std::vector<std::uint8_t> want = bytes("small");
    want.insert(want.end(), expected.begin(), expected.end());
    want.insert(want.end(), kept.begin(), kept.end());
    EXPECT_TRUE(peer.received() == want);
}

}  // namespace
