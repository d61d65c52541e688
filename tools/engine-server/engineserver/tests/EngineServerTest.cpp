/*
 * Drives the engine server over real loopback sockets and reads its answers with the engine's own
 * CTAFamily codec, so a framing mistake on the server's side cannot hide behind a matching one
 * here. The fixture covers family 11 with scripted fragments, errors, pushes and dropped
 * connections. The later tests start a server per family and cover the binary and HTTP forms,
 * including packed bodies. Most tests follow one path: script a reply, send a request, decode the
 * answer, then inspect what the server recorded.
 */
#include "engineserver/EngineServer.h"

#include "zediv/CTAFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using engineserver::EngineServer;
using engineserver::Reply;
using qor::zediv::CTAFamily;

namespace {

// The span only views the string, which must therefore outlive it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One answer frame read with the engine's codec.
std::string ReadFrame(int fd) {
    std::string head;
    // The first 14 bytes are enough for the codec to tell the whole frame's length, which includes
    // them. A closed connection gives an empty string.
    if (!loopback::readExact(fd, 14, &head)) return {};
    const UINT length = CTAFamily::GetPacketLength(11, 0, Bytes(head));
    std::string rest;
    if (length > 14 && !loopback::readExact(fd, length - 14, &rest)) return {};
    return head + rest;
}

struct ServerFixture : ::testing::Test {
    // The server is declared before the descriptor because connecting needs its port. The
    // destructor body closes the client's end before the server member is destroyed.
    EngineServer server;
    int fd = loopback::connectTo("127.0.0.1", server.port());
    ~ServerFixture() override { ::close(fd); }
    void Send(std::uint32_t id, int command, const std::string& option, const std::string& body) {
        // A failed ASSERT here leaves only this helper; the calling test goes on to its next line.
        ASSERT_TRUE(loopback::writeAll(fd, EngineServer::frame(id, command, option, body, 0, 100)));
    }
};

TEST_F(ServerFixture, AnswersByScriptInFragments) {
    ASSERT_GE(fd, 0);
    Reply reply;
    reply.option = "op";
    reply.body = "abcdefghi";
    // Nine bytes over three fragments; the loop joins the bodies and compares the whole, without
    // fixing how many bytes each carries.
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
        // Fragments count from 1, and a flag of 100 or more marks the last one, so it may appear
        // on the third alone.
        EXPECT_EQ(ids.nFragmentFlag >= 100, i == 3);
        int type = 0;
        int code = 0;
        char text[64];
        EXPECT_TRUE(CTAFamily::CheckAnswerHead(11, 9802, Bytes(f), &type, &code, text, sizeof(text)));
        qor::zediv::CTALayout layout;
        ASSERT_TRUE(CTAFamily::GetAnswerLayout(11, Bytes(f), layout));
        // The layout is asked for on every frame, so the test assumes no fixed body offset.
        body += f.substr(static_cast<std::size_t>(layout.nBodyStart), static_cast<std::size_t>(layout.nBodyLength));
    }
    EXPECT_EQ(body, "abcdefghi");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].option, "ro");
    EXPECT_EQ(requests[0].body, "request body");
}

TEST_F(ServerFixture, DroppedConnectionsEndAndNewOnesAreServed) {
    ASSERT_GE(fd, 0);
    Reply reply;
    reply.body = "pong";
    server.script(7, reply);
    Send(1, 7, "", "ping");
    // Reading the answer first proves that the server has taken up the connection; connecting
    // alone would not, and the count below could come too early.
    ASSERT_FALSE(ReadFrame(fd).empty());
    EXPECT_EQ(server.openConnections(), 1u);
    server.dropConnections();
    // Waits for the hangup to arrive before reading, so the next check cannot race the drop.
    EXPECT_TRUE(loopback::waitForHangup(fd, 5000));
    std::string rest;
    EXPECT_FALSE(loopback::readExact(fd, 1, &rest));
    const int next = loopback::connectTo("127.0.0.1", server.port());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(loopback::writeAll(next, EngineServer::frame(2, 7, "", "ping", 0, 100)));
    EXPECT_FALSE(ReadFrame(next).empty());
    ::close(next);
    // Counts both connections ever made, the dropped one included, unlike openConnections.
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(ServerFixture, ErrorAnswersPushesAndCloses) {
    Reply error;
    error.errorCode = 321;
    error.errorText = "refused";
    // The push travels as a frame of its own ahead of the answer and carries transaction id 0, so
    // it belongs to no request. It must be read first, or it would be taken for the answer.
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
    // A scripted error reaches the engine as type 4, together with the scripted code and text.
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

namespace {

// A whole answer of family 14 or 14000, framed by the engine's codec.
std::string ReadAnswer(int fd, int family) {
    std::string held;
    for (;;) {
        // Asks how long the packet is, given the bytes held so far. The result may grow as more of
        // the head arrives, so the loop asks again after each read.
        const UINT length = CTAFamily::GetPacketLength(family, static_cast<UINT>(held.size()) + 1, Bytes(held));
        // The size cap of 1 MiB keeps a misread length from turning into a huge read.
        if (length == CTAFamily::kUnknownLength || length > (1u << 20)) return {};
        if (held.size() >= length) return held.substr(0, length);
        std::string more;
        // While an HTTP head is incomplete the codec asks for just one byte more, and reading
        // exactly that keeps the next answer's bytes in the socket. Once the length is known, the
        // rest is read in one go.
        if (!loopback::readExact(fd, family == CTAFamily::kHttp && length == held.size() + 1 ? 1 : length - held.size(),
                                 &more)) {
            return {};
        }
        held += more;
    }
}

TEST(EngineServerFamilies, BinaryFamilyAnswersAndErrors) {
    EngineServer server(CTAFamily::kBinary);
    Reply reply;
    reply.body = "fourteen";
    server.script(700, reply);
    Reply refused;
    refused.errorCode = 55;
    refused.errorText = "no";
    server.script(701, refused);
    const int fd = loopback::connectTo("127.0.0.1", server.port());
    ASSERT_TRUE(loopback::writeAll(fd, EngineServer::request14(9, 700, "opt", "body")));
    const std::string answer = ReadAnswer(fd, CTAFamily::kBinary);
    qor::zediv::CTAAnswerIds ids;
    ASSERT_TRUE(CTAFamily::ReadAnswerIds(CTAFamily::kBinary, Bytes(answer), ids));
    EXPECT_EQ(ids.dwTransId, 9u);
    EXPECT_EQ(ids.nCommand, 700);
    int type = 0;
    int code = 0;
    char text[32];
    EXPECT_TRUE(CTAFamily::CheckAnswerHead(CTAFamily::kBinary, 700, Bytes(answer), &type, &code, text, sizeof(text)));
    // The scripted body is sent unpacked here, so it follows the fixed answer header as plain
    // text.
    EXPECT_EQ(answer.substr(CTAFamily::kBinaryAnswerHeader), "fourteen");
    ASSERT_TRUE(loopback::writeAll(fd, EngineServer::request14(10, 701, "", "")));
    const std::string error = ReadAnswer(fd, CTAFamily::kBinary);
    EXPECT_FALSE(CTAFamily::CheckAnswerHead(CTAFamily::kBinary, 701, Bytes(error), &type, &code, text, sizeof(text)));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(code, 55);
    EXPECT_STREQ(text, "no");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].option, "opt");
    EXPECT_EQ(requests[0].body, "body");
    ::close(fd);
}

// Family 14 carries its packing in answer byte 4 (bit 4 zlib, bits 5-7 the cipher) and in
// request byte 0; the server unpacks requests and packs answers by them.
TEST(EngineServerFamilies, BinaryFamilyPacksAnswersAndUnpacksRequests) {
    EngineServer server(CTAFamily::kBinary);
    const std::string clear(200, 'q');
    Reply reply;
    reply.body = clear;
    reply.compress = true;
    reply.cipher = engineserver::BodyCodec::kBlowfish;
    server.script(702, reply);
    const int fd = loopback::connectTo("127.0.0.1", server.port());
    // Built with an empty body, since the packed one is appended by hand and its head fields are
    // patched below.
    std::string request = EngineServer::request14(11, 702, "", "");
    engineserver::BodyCodec codec;
    std::string body = "packed request";
    ASSERT_TRUE(codec.pack(&body, true, engineserver::BodyCodec::kBlowfish));
    // With Blowfish as cipher 2, the byte becomes 0x0E | 0x10 | 0x40, which is 0x5E.
    request[0] = static_cast<char>(CTAFamily::kBinary | 0x10 | (engineserver::BodyCodec::kBlowfish << 5));
    // Byte 6 takes the packed length and byte 8 the clear one, 14 for "packed request". Only the
    // low bytes are written, so both lengths must stay below 256.
    request[6] = static_cast<char>(body.size());
    request[8] = static_cast<char>(14);
    ASSERT_TRUE(loopback::writeAll(fd, request + body));
    const std::string answer = ReadAnswer(fd, CTAFamily::kBinary);
    qor::zediv::CTAPacking packing;
    ASSERT_TRUE(CTAFamily::ReadAnswerHeader(CTAFamily::kBinary, Bytes(answer), packing));
    EXPECT_EQ(packing.nCompressMode, 3);
    EXPECT_EQ(packing.nEncryptType, engineserver::BodyCodec::kBlowfish);
    // The header gives the clear length here and the length on the wire separately; unpacking
    // needs the clear one.
    EXPECT_EQ(packing.nBodyLength, 200);
    std::string packed = answer.substr(CTAFamily::kBinaryAnswerHeader);
    EXPECT_EQ(static_cast<int>(packed.size()), packing.nPackedLength);
    ASSERT_TRUE(codec.unpack(&packed, packing.nCompressMode, packing.nEncryptType, 200));
    EXPECT_EQ(packed, clear);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server keeps the body as it was sent beside its unpacked form, so both can be checked.
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(requests[0].unpacked);
    EXPECT_EQ(requests[0].clearBody, "packed request");
    EXPECT_EQ(requests[0].compressMode, 3);
    EXPECT_EQ(requests[0].encryptType, engineserver::BodyCodec::kBlowfish);
    ::close(fd);
}

TEST(EngineServerFamilies, HttpFamilyByPathWithTextAndBinaryBodies) {
    EngineServer server(CTAFamily::kHttp);
    Reply reply;
    reply.body = "gateway answer";
    reply.lengthHeader = "content-length";  // the engine reads the line in any case
    server.scriptPath("/gw", reply);
    const int fd = loopback::connectTo("127.0.0.1", server.port());
    struct Case {
        std::string body;
        std::uint32_t transId;  // 0: a text answer
    };
    // A 20-byte binary head with 1 in its first byte and the transaction id from byte 5 on, here
    // 0x2A; the payload follows it.
    std::string binary(20, '\0');
    binary[0] = 1;
    binary[5] = 0x2A;
    binary += "payload";
    // Both requests use the same connection, so the server has to keep it open after the first
    // answer. The form body carries no id and must be answered with 0.
    for (const Case& c : {Case{"a=1&b=2", 0}, Case{binary, 0x2A}}) {
        const std::string request =
            "POST /gw HTTP/1.1\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
        ASSERT_TRUE(loopback::writeAll(fd, request));
        const std::string answer = ReadAnswer(fd, CTAFamily::kHttp);
        ASSERT_FALSE(answer.empty());
        qor::zediv::CTAAnswerIds ids;
        CTAFamily::ReadAnswerIds(CTAFamily::kHttp, Bytes(answer), ids);
        EXPECT_EQ(ids.dwTransId, c.transId);
        qor::zediv::CTALayout layout;
        ASSERT_TRUE(CTAFamily::GetAnswerLayout(CTAFamily::kHttp, Bytes(answer), layout));
        // The body starts where the layout says, since a binary answer has its own head between
        // the HTTP head and the text.
        EXPECT_EQ(answer.substr(static_cast<std::size_t>(layout.nBodyStart)), "gateway answer");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/gw");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[1].transId, 0x2Au);
    ::close(fd);
}

}  // namespace
