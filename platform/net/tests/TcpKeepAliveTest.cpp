#include "net/TcpKeepAlive.h"

#include "net/AsyncTcpClient.h"

#include "OwnNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <string>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct KeepAliveRecorder : AsyncTcpClientDelegate {
    bool connected = false;
    std::optional<SocketError> ended;
    void socket(AsyncTcpClient&, const std::string&, std::uint16_t) override { connected = true; }
    using AsyncTcpClientDelegate::socket;
    void socketDidDisconnect(AsyncTcpClient&, const SocketError& error) override { ended = error; }
};

// A quiet connection with the kernel's probes on, whose network goes or stays; its peer reads
// nothing either way. Reports how it ended, or "open".
std::string quietConnection(bool networkGoes) {
    std::uint16_t port = 0;
    const int listener = ownnetwork::listenOnLoopback(port);
    if (listener < 0) return "fail: cannot listen";
    MainLoop loop;
    KeepAliveRecorder rec;
    auto client = AsyncTcpClient::create(loop, &rec);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!client->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa, 2s) ||
        !loop.runUntil([&] { return rec.connected; }, 2s))
        return "fail: cannot connect";
    if (::accept(listener, nullptr, nullptr) < 0) return "fail: cannot accept";
    const TcpKeepAlive probes{1s, 1s, 2};
    if (!client->setKeepAlive(probes) || client->keepAlive() != probes) return "fail: the probes are not on";
    if (networkGoes && !ownnetwork::setLoopbackUp(false)) return "fail: cannot take lo down";
    if (!loop.runUntil([&] { return rec.ended.has_value(); }, 4s)) return "open";
    return "ended " + std::to_string(rec.ended->kind) + " " + std::to_string(rec.ended->sysError);
}

// The probes end a quiet connection whose network went, and keep one whose peer's host is
// there though its program says nothing.
TEST(TcpKeepAlive, TheProbesEndAQuietConnectionOnlyWhenItsNetworkWent) {
    EXPECT_FALSE(TcpKeepAlive::read(-1).has_value());
    EXPECT_FALSE(TcpKeepAlive{}.apply(-1));
    const std::string gone = ownnetwork::run([] { return quietConnection(true); });
    if (gone.rfind("skip", 0) == 0) GTEST_SKIP() << gone;
    EXPECT_EQ(gone, "ended " + std::to_string(SocketError::IoFailed) + " " + std::to_string(ETIMEDOUT));
    EXPECT_EQ(ownnetwork::run([] { return quietConnection(false); }), "open");
}

}  // namespace
