#include "engineserver/EngineServer.h"

#include "zediv/CTAFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using engineserver::EngineServer;
using engineserver::Reply;
using qor::zediv::CTAFamily;

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One answer frame read with the engine's codec.
std::string ReadFrame(int fd) {
    std::string head;
    if (!loopback::readExact(fd, 14, &head)) return {};
    const UINT length = CTAFamily::GetPacketLength(11, 0, Bytes(head));
    std::string rest;
    if (length > 14 && !loopback::readExact(fd, length - 14, &rest)) return {};
    return head + rest;
}

struct ServerFixture : ::testing::Test {
    EngineServer server;
    int fd = loopback::connectTo("127.0.0.1", server.port());
    ~ServerFixture() override { ::close(fd); }
    void Send(std::uint32_t id, int command, const std::string& option, const std::string& body) {
        ASSERT_TRUE(loopback::writeAll(fd, EngineServer::frame(id, command, option, body, 0, 100)));
    }
};

TEST_F(ServerFixture, AnswersByScriptInFragments) {
    ASSERT_GE(fd, 0);
    Reply reply;
    reply.option = "op";
    reply.body = "abcdefghi";
    reply.fragments = 3;
    server.script(9802, reply);
    Send(5, 9802, "ro", "request body");
    std::string body;
    for (int i = 1; i <= 3; ++i) {
        const std::string f = ReadFrame(fd);
        qor::zediv::CTAAnswerIds ids;
        ASSERT_TRUE(CTAFamily::ReadAnswerIds(11, Bytes(f), ids));
        EXPECT_EQ(ids.dwTransId, 5u);
        EXPECT_EQ(ids.nCommand, 9802);
        EXPECT_EQ(ids.nFragmentNo, i);
        EXPECT_EQ(ids.nFragmentFlag >= 100, i == 3);
        int type = 0;
        int code = 0;
        char text[64];
        EXPECT_TRUE(CTAFamily::CheckAnswerHead(11, 9802, Bytes(f), &type, &code, text, sizeof(text)));
        qor::zediv::CTALayout layout;
        ASSERT_TRUE(CTAFamily::GetAnswerLayout(11, Bytes(f), layout));
        body += f.substr(static_cast<std::size_t>(layout.nBodyStart), static_cast<std::size_t>(layout.nBodyLength));
    }
    EXPECT_EQ(body, "abcdefghi");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].option, "ro");
    EXPECT_EQ(requests[0].body, "request body");
}

TEST_F(ServerFixture, ErrorAnswersPushesAndCloses) {
    Reply error;
    error.errorCode = 321;
    error.errorText = "refused";
    error.pushBefore = "pushed";
    server.script(20, error);
    Send(7, 20, "", "x");
    const std::string push = ReadFrame(fd);
    qor::zediv::CTAAnswerIds ids;
    CTAFamily::ReadAnswerIds(11, Bytes(push), ids);
    EXPECT_EQ(ids.dwTransId, 0u);
    const std::string answer = ReadFrame(fd);
    int type = 0;
    int code = 0;
    char text[64];
    EXPECT_FALSE(CTAFamily::CheckAnswerHead(11, 20, Bytes(answer), &type, &code, text, sizeof(text)));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(code, 321);
    EXPECT_STREQ(text, "refused");

    Reply close;
    close.close = true;
    server.script(21, close);
    Send(8, 21, "", "");
    EXPECT_EQ(ReadFrame(fd), "");  // the server closed the connection
}

}  // namespace
