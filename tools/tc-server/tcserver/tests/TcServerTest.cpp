/*
 * Drives the scripted server over loopback sockets and checks the bytes that come back, so the
 * offsets used here pin down the frame layout. A test first scripts its replies, load figures or
 * site information, then connects, sends a request and reads frames with ReadAnswer, while U16 and
 * U32 pick numbers out of them. Frames on one connection have to be read in the order sent,
 * because a skipped one would be taken for the next answer. The last test uses no socket: it
 * builds a server information body and reads its extension back through CPolymer.
 */
#include "tcserver/ServerInfoBody.h"
#include "tcserver/TcServer.h"

#include "ix/CPolymer.h"
#include "loopbackio/LoopbackIo.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tcserver {
namespace {

// Reads two bytes, low byte first: 2C 01 gives 0x012C, or 300. The cast through uint8_t matters
// because a plain char may be signed, and a byte such as 0xFF would otherwise spread ones over the
// upper bits.
std::uint32_t U16(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8);
}

std::uint32_t U32(const std::string& s, std::size_t at) { return U16(s, at) | (U16(s, at + 2) << 16); }

// One answer frame read from the socket: header and body as sent.
std::string ReadAnswer(int fd) {
    std::string head;
    if (!loopback::readExact(fd, 16, &head)) return {};
    std::string body;
    // Offset 12 holds the body's length as sent and offset 14 its length before compression, so
    // the first one says how much to read. An empty result stands for a connection that ended
    // early.
    if (!loopback::readExact(fd, U16(head, 12), &body)) return {};
    return head + body;
}

// Owns its socket and closes it at the end of the scope, so it must not be copied: two objects
// would close the same descriptor.
class Connection {
public:
    explicit Connection(const TcServer& server) : fd_(loopback::connectTo("127.0.0.1", server.port())) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    std::string Call(std::uint32_t id, int code, const std::string& body, const std::string& ext = "") {
        // The ASSERT macros can only return from void functions, hence EXPECT in this helper.
        EXPECT_TRUE(loopback::writeAll(fd_, TcServer::requestFrame(id, code, body, ext)));
        return ReadAnswer(fd_);
    }

private:
    int fd_;
};

TEST(TcServer, RecordsRequestsAndAnswersWithTheScriptedHeaderAndBody) {
    TcServer server;
    Reply reply;
    // A run of 300 equal bytes shrinks well, which lets the test expect a sent length below 300.
    reply.body = std::string(300, 'z');
    reply.compress = true;
    reply.answerCode = 3102;
    server.script(3101, reply);
    Connection c(server);
    const std::string answer = c.Call(0x01020304, 3101, "body", "ext");
    ASSERT_GE(answer.size(), 16u);
    EXPECT_EQ(static_cast<std::uint8_t>(answer[4]), 0x10);
    EXPECT_EQ(U32(answer, 5), 0x01020304u);
    EXPECT_EQ(U16(answer, 10), 3102u);
    EXPECT_EQ(U16(answer, 14), 300u);
    EXPECT_LT(U16(answer, 12), 300u);
    std::string inflated(300, '\0');
    // uncompress takes the buffer's room in size and overwrites it with the length produced.
    uLongf size = 300;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(answer.data() + 16), U16(answer, 12)),
              Z_OK);
    EXPECT_EQ(inflated, reply.body);

    const std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].transId, 0x01020304u);
    EXPECT_EQ(requests[0].code, 3101);
    EXPECT_EQ(requests[0].flags, 0x0E);
    EXPECT_EQ(requests[0].extension, "ext");
    EXPECT_EQ(requests[0].body, "body");
}

TEST(TcServer, LoadProbesAnswerInTheirTwoForms) {
    struct Case {
        int code;
        Load load;
        std::size_t length;
        // What is expected at offset 8: a 32-bit number for 3010, a single byte for 3000. The long
        // form is 93 bytes because its last number starts at 89 and takes four.
        std::uint32_t at8;
    };
    const Case cases[] = {
        {3000, {50, 200, 0, false, false, false, 0}, 12, 0},
        {3000, {50, 200, 0, true, false, false, 0}, 12, 1},
        {3010, {7, 10, 33, false, false, false, 0}, 12, 33},
        {3010, {7, 10, 33, true, false, false, 0}, 12, 0xFFFFFFFFu},
        {3000, {1, 2, 44, false, true, false, 0}, 93, 0},
    };
    for (const Case& k : cases) {
        TcServer server;
        server.setLoad(k.load);
        Connection c(server);
        const std::string answer = c.Call(0, k.code, std::string(48, '\0'));
        ASSERT_EQ(answer.size(), 16 + k.length) << k.code;
        const std::string body = answer.substr(16);
        EXPECT_EQ(U32(body, 0), k.load.cur);
        EXPECT_EQ(U32(body, 4), k.load.max);
        EXPECT_EQ(k.code == 3010 ? U32(body, 8) : static_cast<std::uint8_t>(body[8]), k.at8);
        if (k.length == 93) {
            EXPECT_EQ(U32(body, 89), 44u);
        }
    }
}

TEST(TcServer, MessagesGoOutBeforeTheReplyAndByPush) {
    TcServer server;
    Reply reply;
    reply.body = "ok";
    reply.messagesBefore = {{4305, "note"}, {4300, "text", 77}};
    server.script(3001, reply);
    Connection c(server);
    // Call returns the first frame to arrive, which here is a scripted message and not the reply,
    // so the reply is read third.
    const std::string first = c.Call(9, 3001, "x");
    EXPECT_EQ(U16(first, 10), 4305u);
    // A message scripted without an id of its own carries all ones; the second one names 77.
    EXPECT_EQ(U32(first, 5), 0xFFFFFFFFu);
    EXPECT_EQ(first.substr(16), "note");
    const std::string second = ReadAnswer(c.fd());
    EXPECT_EQ(U16(second, 10), 4300u);
    EXPECT_EQ(U32(second, 5), 77u);
    const std::string third = ReadAnswer(c.fd());
    EXPECT_EQ(U32(third, 5), 9u);
    EXPECT_EQ(third.substr(16), "ok");

    EXPECT_EQ(server.openConnections(), 1);
    EXPECT_EQ(server.push({4302, "pushed"}), 1);
    const std::string pushed = ReadAnswer(c.fd());
    EXPECT_EQ(U16(pushed, 10), 4302u);
    EXPECT_EQ(pushed.substr(16), "pushed");
}

TEST(TcServer, SilentLyingAndClosingReplies) {
    TcServer server;
    Reply silent;
    silent.silent = true;
    server.script(1, silent);
    Reply lying;
    lying.body = "abc";
    lying.rawLengthOverride = 60000;
    server.script(2, lying);
    Reply close;
    close.close = true;
    server.script(3, close);
    Connection c(server);
    // Written without Call, which would wait for an answer that a silent reply never sends. The
    // next frame then has to carry id 2.
    ASSERT_TRUE(loopback::writeAll(c.fd(), TcServer::requestFrame(1, 1, "a")));
    const std::string answer = c.Call(2, 2, "b");
    EXPECT_EQ(U32(answer, 5), 2u);
    EXPECT_EQ(U16(answer, 12), 3u);
    EXPECT_EQ(U16(answer, 14), 60000u);
    EXPECT_EQ(c.Call(3, 3, "c"), "");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(TcServer, TheHttpProbeAnswersTheSiteInformation) {
    TcServer server;
    server.setSiteInfo(TcServer::siteInfoBody(300, 12));
    for (const std::string path : {"/ng/apis/SiteInfo", "/other"}) {
        const int fd = loopback::connectTo("127.0.0.1", server.port());
        ASSERT_TRUE(loopback::writeAll(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string all;
        char buffer[512];
        // Reads until the server closes the connection, as the loop ends only when read returns 0
        // or fails.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        if (path == "/other") {
            EXPECT_EQ(all.rfind("HTTP/1.1 404", 0), 0u);
            continue;
        }
        EXPECT_EQ(all.rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_EQ(all.substr(all.find("\r\n\r\n") + 4), TcServer::siteInfoBody(300, 12));
    }
    EXPECT_EQ(server.httpPaths(), (std::vector<std::string>{"/ng/apis/SiteInfo", "/other"}));
}

TEST(ServerInfoBody, FixedFieldsAndExtensionItemsAreWhereTheClientReadsThem) {
    ServerInfoBody info;
    info.clientIp = {10, 1, 2, 3};
    info.secondTableTag = 0x1234;
    info.oemTag = "OEMTAG-LONGER";
    info.serverKind = 2;
    info.keySizeCode = 1;
    info.flags = 0x24;
    info.options = 0x0102;
    info.hostValue2 = 22;
    info.hostValue1 = 11;
    // The explicit length keeps the final zero byte in the item, so it can be read back as a C
    // string.
    info.items[24] = std::string("desc\0", 5);
    info.setItem32(43, 5);
    const std::string body = info.build();
    EXPECT_EQ(body.substr(0, 4), std::string("\x0a\x01\x02\x03", 4));
    EXPECT_EQ(U16(body, 4), 0x1234u);
    EXPECT_EQ(body.substr(6, 11), std::string("OEMTAG-LON\0", 11));
    EXPECT_EQ(body[17], 2);
    EXPECT_EQ(body[25], 1);
    EXPECT_EQ(body[28], 0x24);
    EXPECT_EQ(U16(body, 30), 0x0102u);
    EXPECT_EQ(U32(body, 32), 22u);
    EXPECT_EQ(U32(body, 36), 11u);
    // The extension's length stands at 40 and takes four bytes, so the extension itself starts at
    // 44.
    ASSERT_EQ(U32(body, 40), body.size() - 44);
    std::string ext = body.substr(44);
    CPolymer polymer;
    ASSERT_TRUE(polymer.Create(reinterpret_cast<BYTE*>(ext.data()), static_cast<DWORD>(ext.size()),
                               static_cast<DWORD>(ext.size())));
    EXPECT_STREQ(reinterpret_cast<const char*>(polymer.GetItemPtr(24)), "desc");
    DWORD flags = 0;
    EXPECT_EQ(polymer.GetItem(43, &flags, sizeof flags), 4);
    EXPECT_EQ(flags, 5u);
}

}  // namespace
}  // namespace tcserver
