/*
 * Runs a real quote server on a loopback port and talks to it through plain sockets, after
 * checking the frame encoding by itself. A test starts the server, sets handlers by function code,
 * sends framed requests through Conn and compares the bytes that return with what encodeAnswer
 * builds. The server works apart from the test's thread, so tests wait for a request count or for
 * bytes before they check its state.
 */
#include "quoteserver/QuoteServer.h"

#include "foundation/Bytes.h"
#include "testsupport/WaitFor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace quoteserver;
using namespace std::chrono_literals;

namespace {

// A blocking client socket that owns its descriptor and closes it when it goes out of scope, which
// is how a test hangs up.
class Conn {
public:
    // A failed connect is only recorded, so a test can also expect the refusal, as the one on
    // stopping does.
    explicit Conn(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Conn() { close(fd_); }
    bool ok() const { return ok_; }
    // The assertion leaves only this method, not the calling test; a short write is reported as a
    // failure and the test goes on.
    void send(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), static_cast<ssize_t>(b.size())); }
    // Writes the whole buffer, waiting at most 20 ms at a time for room; false when the
    // socket stays full.
    bool sendAll(const Bytes& b) {
        for (std::size_t done = 0; done < b.size();) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) return false;
            // poll promises room for some bytes, not for all, so the send must not block and may
            // be partial. Without MSG_NOSIGNAL a peer that has closed would end the test process
            // by a signal.
            ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads until `count` bytes arrived, the peer closed, or the wait ran out; returns the
    // sizes of the reads.
    std::vector<std::size_t> read(Bytes& out, std::size_t count, int waitMs = 2000) {
        std::vector<std::size_t> pieces;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0) break;
            std::uint8_t buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
            pieces.push_back(static_cast<std::size_t>(n));
        }
        return pieces;
    }
    bool closedByPeer() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        std::uint8_t b;
        // Only an orderly close reads as zero bytes. Data still unread or a reset connection gives
        // false, so answers must be drained first.
        return recv(fd_, &b, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// The function code in little-endian order, then `extra` bytes counting up from 0: body(4600, 5)
// is 7 bytes long.
Bytes body(std::uint16_t func, std::size_t extra) {
    Bytes b;
    platform::ByteWriter(b).u16le(func);
    for (std::size_t i = 0; i < extra; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

}  // namespace

TEST(QuoteFrame, RequestReaderCutsStreamAtAnyBoundary) {
    Bytes stream = encodeRequest(3, 7, body(4600, 5));
    Bytes second = encodeRequest(-1, 300, body(4210, 0));
    stream.insert(stream.end(), second.begin(), second.end());
    // Both ends are included: at 0 and at the full size one of the two feeds is empty. Requests
    // are drained after each feed, so a reader that gives out half a request, or loses its start,
    // fails at some cut.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        QuoteRequestReader reader;
        reader.feed(stream.data(), cut);
        std::vector<QuoteRequest> got;
        while (auto r = reader.next()) got.push_back(*r);
        reader.feed(stream.data() + cut, stream.size() - cut);
        while (auto r = reader.next()) got.push_back(*r);
        ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(got[0].winIndex, 3);
        EXPECT_EQ(got[0].reqIndex, 7);
        EXPECT_EQ(got[0].funcCode(), 4600);
        EXPECT_EQ(got[0].body.size(), 7u);
        EXPECT_EQ(got[1].winIndex, -1);
        EXPECT_EQ(got[1].reqIndex, 300);
        EXPECT_EQ(got[1].funcCode(), 4210);
        // Nothing may be left over once both requests are out.
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(QuoteFrame, AnswerHeadLayout) {
    Bytes a = encodeAnswer(0x0102, 0x0304, 4617, Bytes{9, 8, 7});
    // A head of 16 bytes and 3 of body. Uncompressed, the lengths at 12 and 14 are equal.
    ASSERT_EQ(a.size(), 19u);
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(getU16(&a[5]), 0x0102);
    EXPECT_EQ(getU16(&a[7]), 0x0304);
    EXPECT_EQ(getU16(&a[10]), 4617);
    EXPECT_EQ(getU16(&a[12]), 3);
    EXPECT_EQ(getU16(&a[14]), 3);
    EXPECT_EQ(Bytes(a.begin() + 16, a.end()), (Bytes{9, 8, 7}));
}

TEST(QuoteFrame, CompressedAnswerInflatesToRawLength) {
    Bytes raw(100, 'x');
    Bytes a = encodeAnswer(1, 2, 4652, raw, true);
    EXPECT_EQ(a[4] & kAnswerCompressed, kAnswerCompressed);
    // Once compressed, the length at 12 is that of the bytes sent and the one at 14 that of the
    // inflated body, here 100.
    std::uint16_t bodyLen = getU16(&a[12]);
    ASSERT_EQ(a.size(), 16u + bodyLen);
    EXPECT_EQ(getU16(&a[14]), 100);
    Bytes back(100);
    // uncompress takes the room in `back` through n and writes the inflated size there.
    uLongf n = back.size();
    ASSERT_EQ(uncompress(back.data(), &n, a.data() + 16, bodyLen), Z_OK);
    EXPECT_EQ(back, raw);
}

TEST(QuoteServer, AnswersByFunctionCodeAndRecordsRequests) {
    QuoteServer server;
    std::uint16_t port = server.start();
    server.setHandler(4600, cannedAnswer(Bytes{1, 2, 3}));
    server.keepRequests();
    Conn c(port);
    ASSERT_TRUE(c.ok());
    Bytes req = encodeRequest(5, 9, body(4600, 4));
    c.send(req);
    Bytes got;
    c.read(got, 19);
    ASSERT_EQ(got, encodeAnswer(5, 9, 4600, Bytes{1, 2, 3}));
    ASSERT_TRUE(server.waitForRequests(1, 1s));
    EXPECT_EQ(server.requests()[0].raw, req);
    EXPECT_EQ(server.connectionsAccepted(), 1);

    // No handler of its own: the default answers with an empty body.
    c.send(encodeRequest(5, 10, body(4999, 0)));
    got.clear();
    c.read(got, 16);
    EXPECT_EQ(got, encodeAnswer(5, 10, 4999, {}));
}

TEST(QuoteServer, SplitAnswerArrivesInPieces) {
    QuoteServer server;
    std::uint16_t port = server.start();
    // The rest of the answer waits until the first piece has been read, so the pieces
    // arrive apart however loaded the machine is.
    server.setHandler(4617, [](const QuoteRequest& req) {
        // The first piece is 9 bytes, which ends inside the 16-byte head; the other 17 of the 26
        // wait for release().
        return QuoteReply::split(answerFor(req, Bytes(10, 'a'), false), {9}).untilRelease();
    });
    Conn c(port);
    c.send(encodeRequest(1, 1, body(4617, 0)));
    Bytes got;
    c.read(got, 9);
    ASSERT_EQ(got.size(), 9u);
    Bytes more;
    // A separate buffer keeps `got` at 9 bytes, so a byte that came early shows up here.
    c.read(more, 1, 50);
    EXPECT_TRUE(more.empty()) << "the held piece came early";
    server.release();
    // Asks for the total, not the rest, because the 9 bytes in `got` count.
    c.read(got, 26);
    EXPECT_EQ(got, encodeAnswer(1, 1, 4617, Bytes(10, 'a')));
}

TEST(QuoteServer, RequestsAreKeptOnlyWhenAskedAndBounded) {
    QuoteServer server;
    std::uint16_t port = server.start();
    Conn c(port);
    for (std::int16_t i = 1; i <= 3; ++i) c.send(encodeRequest(1, i, body(4600, 0)));
    // Requests are counted even while none are kept.
    ASSERT_TRUE(server.waitForRequests(3, 2s));
    EXPECT_TRUE(server.requests().empty());

    server.keepRequests(2);
    for (std::int16_t i = 4; i <= 8; ++i) c.send(encodeRequest(1, i, body(4600, 0)));
    ASSERT_TRUE(server.waitForRequests(8, 2s));
    EXPECT_EQ(server.requestCount(), 8u);
    auto kept = server.requests();
    // The oldest are dropped first: of 4 to 8, with room for two, 7 and 8 remain, while the count
    // covers all eight.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].reqIndex, 7);
    EXPECT_EQ(kept[1].reqIndex, 8);
}

TEST(QuoteServer, ListeningFailsLoudlyAndStopLetsThePortAndClientsGo) {
    QuoteServer server;
    const std::uint16_t port = server.start();
    struct Case {
        std::uint16_t port;
        std::string address;
        std::string why;
    };
    const Case cases[] = {
        {0, "localhost", "quote server: bad address localhost"},
        {0, "::1", "quote server: bad address ::1"},
        {port, "127.0.0.1", "quote server: cannot listen"},  // the port is taken
    };
    for (const Case& c : cases) {
        QuoteServer other;
        try {
            other.start(c.port, c.address);
            ADD_FAILURE() << c.address << " started";
        } catch (const std::runtime_error& e) {
            // rfind from position 0 tests for a prefix, so the message may go on with further
            // detail.
            EXPECT_EQ(std::string(e.what()).rfind(c.why, 0), 0u) << e.what();
        }
    }
    Conn client(port);
    ASSERT_TRUE(client.ok());
    // The system completes a connect before the server accepts it. Without this wait, stop() could
    // run before the server knows the client.
    ASSERT_TRUE(platform::test::waitFor([&] { return server.openConnections() == 1; }));
    server.stop();
    EXPECT_TRUE(client.closedByPeer()) << "the server's clients go with it";
    EXPECT_FALSE(Conn(port).ok()) << "and so does its port";
}

TEST(QuoteServer, CloseOnAccept) {
    QuoteServer server;
    std::uint16_t port = server.start();
    server.setCloseOnAccept(true);
    Conn c(port);
    ASSERT_TRUE(c.ok());
    // The connect itself succeeds; the close comes afterwards, so the connection counts as
    // accepted but not as open.
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(server.openConnections(), 0);
}

TEST(QuoteServer, ClientThatNeverReadsIsNotReadPastTheLimit) {
    QuoteServer server;
    std::uint16_t port = server.start();
    const Bytes big(30000, 'b');
    server.setDefaultHandler(cannedAnswer(big));
    Conn c(port);
    // 2000 answers of 30 KB are far more than the limit plus what the sockets hold.
    const std::int16_t n = 2000;
    Bytes stream;
    for (std::int16_t i = 0; i < n; ++i) {
        Bytes r = encodeRequest(1, i, body(4600, 0));
        stream.insert(stream.end(), r.begin(), r.end());
    }
    c.send(stream);
    // Here the timeout is the expected result, so this takes the full half second.
    EXPECT_FALSE(server.waitForRequests(n, 500ms)) << "the server took every request of a client that reads nothing";
    EXPECT_LT(server.requestCount(), static_cast<std::size_t>(n));
    // Once the client reads, the rest is answered. Sixty megabytes from a sanitized server on
    // a busy machine were seen to pause for over ten seconds between pieces: the wait only
    // keeps a server that stopped answering from hanging the test.
    Bytes got;
    // 2000 * (16 + 30000) is 60,032,000 bytes. The limit of 60 seconds applies to each wait for
    // data, not to the whole transfer.
    c.read(got, static_cast<std::size_t>(n) * (16 + big.size()), 60000);
    EXPECT_EQ(got.size(), static_cast<std::size_t>(n) * (16 + big.size()));
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(n));
}

TEST(QuoteServer, ABusyClientDoesNotHoldTheThread) {
    QuoteServer server;
    std::uint16_t port = server.start();
    // Silence keeps answers from piling up for the busy client, which never reads; the server
    // would otherwise stop reading it.
    server.setHandler(1, silentHandler());
    Conn busy(port), other(port);
    // The busy client writes requests without pause; the other still gets its answer.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        Bytes r = encodeRequest(1, 1, body(1, 0));
        Bytes batch;
        // Many requests per write keep the server's input full between two sends.
        for (int i = 0; i < 4096; ++i) batch.insert(batch.end(), r.begin(), r.end());
        while (!stop)
            if (!busy.sendAll(batch)) break;
    });
    // The other client asks only once the flood is well under way.
    ASSERT_TRUE(server.waitForRequests(10000, 2s));
    // The writer goes on until the answer is read: a starved client would get none.
    other.send(encodeRequest(2, 2, body(4600, 0)));
    Bytes got;
    other.read(got, 16, 30000);
    stop = true;
    // sendAll gives up after 20 ms without room, so the writer can't hang on a full socket and the
    // join returns.
    writer.join();
    EXPECT_EQ(got, encodeAnswer(2, 2, 4600, {}));
}

TEST(QuoteServer, SilenceAndClose) {
    QuoteServer server;
    std::uint16_t port = server.start();
    server.setHandler(1, silentHandler());
    server.setHandler(2, closingHandler());
    Conn c(port);
    c.send(encodeRequest(1, 1, body(1, 0)));
    Bytes got;
    c.read(got, 1, 100);
    // A short wait of 100 ms is the evidence that no answer comes, and the connection must stay
    // usable for the next request.
    EXPECT_TRUE(got.empty());
    c.send(encodeRequest(1, 2, body(2, 0)));
    EXPECT_TRUE(c.closedByPeer());
    // Requests count whether or not they get an answer.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(QuoteServer, DelayedReplyAndServerSideClose) {
    QuoteServer server;
    std::uint16_t port = server.start();
    server.setHandler(3, [](const QuoteRequest& r) { return QuoteReply::send(answerFor(r, {})).after(30ms); });
    Conn c(port);
    // Taken before the send, so the measured time covers the whole delay; 25 ms leaves some slack
    // below the 30.
    auto t0 = std::chrono::steady_clock::now();
    c.send(encodeRequest(1, 1, body(3, 0)));
    Bytes got;
    c.read(got, 16);
    EXPECT_EQ(got.size(), 16u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
    // The reply has been read in full by now, so the next thing the client can see is the close.
    server.closeConnections();
    EXPECT_TRUE(c.closedByPeer());
}
