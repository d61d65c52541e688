#include "net/TcpSendState.h"

#include "net/AsyncTcpClient.h"

#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

void PrintTo(const AcknowledgedCase& c, std::ostream* os) { *os << c.name; }

class TcpSendStateAcknowledged : public ::testing::TestWithParam<AcknowledgedCase> {};

// A peer whose host is there acknowledges what arrives though its program reads nothing:
// a little, or so much that its window shuts and the rest waits in the sender's kernel.
TEST_P(TcpSendStateAcknowledged, APeerThatReadsNothingStillAcknowledgesWhatReachedIt) {
    MainLoop loop;
    LoopbackPeer peer{AF_INET, false};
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
    loop.runUntil([] { return false; }, 100ms);
    std::optional<TcpSendState> state;
    EXPECT_TRUE(pollFor(
        [&] {
            loop.processPending();
            state = client->sendState();
            return state && state->unacknowledged == 0;
        },
        3s));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->unacknowledged, 0u);
    EXPECT_EQ(state->retransmits, 0u);
    peer.pauseReading(false);
}

INSTANTIATE_TEST_SUITE_P(Peer, TcpSendStateAcknowledged,
                         ::testing::Values(AcknowledgedCase{"SmallWrite", 100},
                                           AcknowledgedCase{"WindowShut", 32u << 20}),
                         [](const ::testing::TestParamInfo<AcknowledgedCase>& c) { return std::string(c.param.name); });

TEST(TcpSendState, OnlyATcpSocketTells) {
    EXPECT_FALSE(TcpSendState::read(-1).has_value());
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(TcpSendState::read(fds[0]).has_value());
    ::close(fds[0]);
    ::close(fds[1]);
}

// --- a network that went ---

bool setLoopbackUp(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

// The child's side: a loopback connection in a network namespace of its own, whose only
// network (lo) goes after a first write was acknowledged. Writes what it found to `out`.
void goneNetworkChild(int out) {
    char text[160];
    const auto report = [&](const char* line) { (void)!::write(out, line, std::strlen(line)); };
    if ((::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) || !setLoopbackUp(true))
        return report("skip: no network namespace of our own here");
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return report("fail: cannot listen");
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return report("fail: cannot connect");
    const int server = ::accept(listener, nullptr, nullptr);
    const char bytes[100] = {};
    if (server < 0 || ::send(client, bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes)
        return report("fail: cannot send");
    std::optional<TcpSendState> state;
    const auto unacknowledged = [&](std::size_t count) {
        state = TcpSendState::read(client);
        return state && state->unacknowledged == count && (count == 0 || state->retransmits > 0);
    };
    if (!pollFor([&] { return unacknowledged(0); }, 2s)) return report("fail: the first bytes were never acknowledged");
    if (!setLoopbackUp(false)) return report("fail: cannot take lo down");
    if (::send(client, bytes, sizeof bytes, MSG_NOSIGNAL) != sizeof bytes) return report("fail: cannot send again");
    if (pollFor([&] { return unacknowledged(sizeof bytes); }, 5s)) return report("ok");
    std::snprintf(text, sizeof text, "fail: unacknowledged %zu, retransmits %u", state ? state->unacknowledged : 0,
                  state ? state->retransmits : 0u);
    report(text);
}

// What went out after the network went stays unacknowledged while the kernel sends it again.
TEST(TcpSendState, BytesSentAfterTheNetworkWentStayUnacknowledged) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        goneNetworkChild(pipeFds[1]);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string found;
    char buffer[160];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (found.rfind("skip", 0) == 0) GTEST_SKIP() << found;
    EXPECT_EQ(found, "ok");
}

}  // namespace
