/*
 * Checks what TcpSendState reports for a socket: the bytes not yet acknowledged and the count of
 * retransmissions. The parameterised test drives an AsyncTcpClient on a MainLoop against a peer
 * that has stopped reading, while the plain tests hand descriptors straight to TcpSendState::read.
 * The network-loss scenario runs through ownnetwork::run and gives its verdict as text, which the
 * test compares with "ok". Acknowledgements and retransmissions come in the kernel's own time, so
 * checks that wait for them go through pollFor.
 */
#include "net/TcpSendState.h"

#include "net/AsyncTcpClient.h"

#include "LoopbackPeer.h"
#include "OwnNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct SendStateConnected : AsyncTcpClientDelegate {
    bool connected = false;
    void socket(AsyncTcpClient&, const std::string&, std::uint16_t) override { connected = true; }
    using AsyncTcpClientDelegate::socket;
};

// Polls until `done` holds or about `limit` has passed.
bool pollFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // Only the sleeps are counted, not the time spent in `done`, hence the "about". A limit of
    // 100ms gives five looks here, at 0 to 80ms, and a sixth after the loop.
    for (auto waited = 0ms; waited < limit; waited += 20ms) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

struct AcknowledgedCase {
    const char* name;
    std::size_t bytes;  // written while the peer reads nothing
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const AcknowledgedCase& c, std::ostream* os) { *os << c.name; }

class TcpSendStateAcknowledged : public ::testing::TestWithParam<AcknowledgedCase> {};

// A peer whose host is there acknowledges what arrives though its program reads nothing:
// a little, or so much that its window shuts and the rest waits in the sender's kernel.
TEST_P(TcpSendStateAcknowledged, APeerThatReadsNothingStillAcknowledgesWhatReachedIt) {
    MainLoop loop;
    LoopbackPeer peer{AF_INET, false};
    // Declared before the client, which gets its address, so the delegate outlives the client
    // handle.
    SendStateConnected rec;
    auto client = AsyncTcpClient::create(loop, &rec);
    EXPECT_FALSE(client->sendState().has_value());  // not connected yet
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(peer.port());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(client->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa, 6s));
    ASSERT_TRUE(loop.runUntil([&] { return rec.connected; }, 2s));
    peer.pauseReading(true);

    client->writeData(std::vector<std::uint8_t>(GetParam().bytes, 0x5a), AsyncTcpClient::kNoTimeout, 1);
    // The predicate never holds, so the loop runs for the whole 100ms. Without that head start,
    // zero unacknowledged bytes could just mean that nothing had been sent yet.
    loop.runUntil([] { return false; }, 100ms);
    std::optional<TcpSendState> state;
    EXPECT_TRUE(pollFor(
        [&] {
            // pollFor sleeps on the thread that also runs the loop, so the loop has to be turned
            // by hand between looks.
            loop.processPending();
            state = client->sendState();
            return state && state->unacknowledged == 0;
        },
        3s));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->unacknowledged, 0u);
    // A shut window is not a loss, so even the large write must show no retransmission.
    EXPECT_EQ(state->retransmits, 0u);
    peer.pauseReading(false);
}

// The sizes are 100 bytes and 32 MiB (32 shifted by 20 is 33554432). The last argument turns the
// case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Peer, TcpSendStateAcknowledged,
                         ::testing::Values(AcknowledgedCase{"SmallWrite", 100},
                                           AcknowledgedCase{"WindowShut", 32u << 20}),
                         [](const ::testing::TestParamInfo<AcknowledgedCase>& c) { return std::string(c.param.name); });

TEST(TcpSendState, OnlyATcpSocketTells) {
    // A bad descriptor and a Unix-domain stream must give no state at all, not a state full of
    // zeros.
    EXPECT_FALSE(TcpSendState::read(-1).has_value());
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(TcpSendState::read(fds[0]).has_value());
    ::close(fds[0]);
    ::close(fds[1]);
}

// A first write is acknowledged, then the only network (lo) goes and a second one is not.
std::string unacknowledgedAfterTheNetworkWent() {
    std::uint16_t port = 0;
    const int listener = ownnetwork::listenOnLoopback(port);
    if (listener < 0) return "fail: cannot listen";
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return "fail: cannot connect";
    const int server = ::accept(listener, nullptr, nullptr);
    const char bytes[100] = {};
    if (server < 0 || ::send(client, bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes) return "fail: cannot send";
    std::optional<TcpSendState> state;
    const auto unacknowledged = [&](std::size_t count) {
        state = TcpSendState::read(client);
        // For a count above zero the kernel must also have sent again at least once; otherwise the
        // poll would succeed straight after the send.
        return state && state->unacknowledged == count && (count == 0 || state->retransmits > 0);
    };
    // The first 100 bytes have to be acknowledged before lo goes down, or the later count could be
    // 200 instead of 100.
    if (!pollFor([&] { return unacknowledged(0); }, 2s)) return "fail: the first bytes were never acknowledged";
    if (!ownnetwork::setLoopbackUp(false)) return "fail: cannot take lo down";
    // The send still succeeds with the network gone, because it only hands the bytes to the
    // kernel. MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE.
    if (::send(client, bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes) return "fail: cannot send again";
    if (pollFor([&] { return unacknowledged(sizeof bytes); }, 5s)) return "ok";
    return "fail: unacknowledged " + std::to_string(state ? state->unacknowledged : 0) + ", retransmits " +
        std::to_string(state ? state->retransmits : 0u);
}

// What went out after the network went stays unacknowledged while the kernel sends it again.
TEST(TcpSendState, BytesSentAfterTheNetworkWentStayUnacknowledged) {
    const std::string found = ownnetwork::run(unacknowledgedAfterTheNetworkWent);
    // The scenario returns only "ok" or "fail: ..." texts, so one starting with "skip" comes from
    // ownnetwork::run.
    if (found.rfind("skip", 0) == 0) GTEST_SKIP() << found;
    EXPECT_EQ(found, "ok");
}

}  // namespace
