// The loopback peer must never touch a descriptor after closing its connection: the test
// that closed it may reuse the number at once, and bytes meant for that descriptor would
// be read by the peer instead.
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

int connectSocketTo(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool holds(const std::vector<std::uint8_t>& data, const std::string& text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

}  // namespace

TEST(LoopbackPeer, DescriptorsOpenedAfterCloseConnectionAreLeftAlone) {
    const std::string mark = "MARK";
    for (int round = 0; round < 40; ++round) {
        std::array<std::array<int, 2>, 4> pairs{};
        {
            LoopbackPeer peer(AF_INET, false);
            const int client = connectSocketTo(peer.port());
            ASSERT_GE(client, 0);
            // The client keeps the peer's thread busy reading while the connection closes.
            std::atomic<bool> sending{true};
            std::thread writer([&] {
                const char byte = 'x';
                while (sending && ::send(client, &byte, 1, MSG_NOSIGNAL) == 1) {}
            });
            ASSERT_TRUE(peer.waitReceived(1, 2s));
            peer.closeConnection();
            // New descriptors take the lowest free numbers, the closed connection's first.
            for (auto& p : pairs) {
                ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p.data()), 0);
                ASSERT_EQ(::send(p[1], mark.data(), mark.size(), MSG_NOSIGNAL), 4);
            }
            sending = false;
            writer.join();
            ::close(client);
            EXPECT_FALSE(holds(peer.received(), mark)) << "round " << round;
        }  // the peer's thread has ended here
        for (auto& p : pairs) {
            char got[8] = {};
            EXPECT_EQ(::recv(p[0], got, sizeof got, MSG_DONTWAIT), 4) << "round " << round;
            ::close(p[0]);
            ::close(p[1]);
        }
    }
}

TEST(LoopbackPeer, CloseConnectionEndsTheClientsStream) {
    LoopbackPeer peer(AF_INET, true);
    peer.closeConnection();  // nothing accepted yet: nothing to close
    const int client = connectSocketTo(peer.port());
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "hi", 2, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(peer.waitReceived(2, 2s));
    peer.closeConnection();
    char buf[8];
    ssize_t n = 0;
    std::string echoed;
    while ((n = ::recv(client, buf, sizeof buf, 0)) > 0) echoed.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0);  // an orderly end, after the echo
    EXPECT_EQ(echoed, "hi");
    peer.closeConnection();  // closing twice is harmless
    ::close(client);
}
