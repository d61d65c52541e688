// The loopback trade server spoken to over a plain socket with the shared wire formats.
#include "tradeserver/TradeAnswers.h"
#include "tradeserver/TradeServer.h"

#include "tradewire/TradeAnswerFrame.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeKeySettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tradeserver {
namespace {

using namespace std::chrono_literals;

// Drives a real server over loopback TCP: a blocking client sends framed, enciphered requests and
// reassembles the answers, while the test sets handlers by request index and inspects what the
// server recorded. The fixture starts a fresh server for each test, and its key matches the
// server's until a test changes the key text. Handlers must be in place before the request they
// answer is sent. Timing tests rest on the gap between a handler's delay and the client's or
// server's wait.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client() { close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into a failed assertion
    // instead of a SIGPIPE that would end the test process.
    void send(const Bytes& b) {
        ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    }
    // The next whole answer, or nothing when the server closes or stays silent.
    std::optional<etrade::TradeAnswerAssembler::Answer> answer(std::chrono::milliseconds timeout = 2000ms) {
        // Fixed once for the whole call, so an answer trickling in by pieces cannot stretch the
        // wait beyond the timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            etrade::TradeAnswerAssembler::Answer out;
            // Asked before the socket is polled, since an earlier read may already have brought in
            // a whole further answer; polling first could time out with it in hand.
            if (assembler_.next(out) == etrade::TradeAnswerAssembler::Status::Complete) return out;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // The remaining time is checked first because poll takes a negative timeout as wait
            // without end.
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            std::uint8_t buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            // Counts successful recv calls, not answers, which lets a test see whether a split
            // answer really arrived in pieces.
            ++reads_;
            assembler_.feed(buf, static_cast<std::size_t>(n));
        }
    }
    int reads() const { return reads_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    int reads_ = 0;
    etrade::TradeAnswerAssembler assembler_;
};

// Builds the extended head first and appends the enciphered text to the same buffer, so the size
// given to the frame covers both. The window index travels in the head beside the request index,
// and the answer's transkey brings the pair back.
Bytes request(std::int16_t reqIndex, std::int16_t winIndex, std::string_view text, const etrade::TradePacketKey& key) {
    Bytes packet;
    etrade::TradeExtendHead::appendRequestHead(packet, 99, etrade::TradeExtendHead::makedword(reqIndex, winIndex));
    etrade::TradeBodyCodec::appendEncipheredText(packet, text, key);
    return etrade::TradeRequestFrame::frame(reqIndex, packet, static_cast<std::int32_t>(packet.size()));
}

class TradeServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free one, so tests running side by side do not collide;
    // clients must use the returned port.
    void SetUp() override { port = server.start(0); }
    etrade::TradePacketKey key = etrade::TradePacketKey::makeKeyFromString(etrade::TradeKeySettings().fixedKeyText());
    TradeServer server;
    std::uint16_t port = 0;
};

TEST_F(TradeServerTest, DeciphersRecordsAndAnswersByRequestIndex) {
    server.setHandler(5, answerText(TradeAnswers::table(1, {{120, "代码"}}, {{"600000"}}), [] {
                          AnswerOptions o;
                          o.compression = etrade::TradeBodyCodec::Compression::Gzip;
                          return o;
                      }()));
    Client c(port);
    ASSERT_TRUE(c.connected());
    c.send(request(5, 3, "F120=600000&", key));
    auto a = c.answer();
    ASSERT_TRUE(a);
    auto head = etrade::TradeExtendHead::read(a->packet);
    // Window index 3 fills the high half and request index 5 the low half: 3 * 65536 + 5 =
    // 0x00030005.
    EXPECT_EQ(a->transkey, 0x00030005u);
    EXPECT_EQ(head.compressed, 1);
    EXPECT_EQ(head.encrypted, 1);
    auto text = etrade::TradeBodyCodec::decodeAnswerText(a->packet, 1, 1, a->rawLength.value_or(0), key);
    EXPECT_EQ(text, "0|1|\r\nF120|代码|0|\r\n600000|");
    // An assertion that stops the test, because the next line indexes the first record.
    ASSERT_EQ(server.requestCount(), 1u);
    const auto r = server.requests()[0];
    EXPECT_EQ(r.text, "F120=600000&");
    EXPECT_EQ(r.path(), "/trade.dll");
    EXPECT_EQ(r.fields.sessionID, 99u);
}

TEST_F(TradeServerTest, SplitWritesArriveApartAndOtherKeysAreHonoured) {
    // A wide gap between the pieces: a busy machine may not run the client within a short one,
    // and the kernel would then hand it the pieces as one read.
    server.setDefaultHandler([](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return TradeReply::split(TradeAnswers::answerFor(r, TradeAnswers::message("0", "0", "ok"), {}, k), {10, 30},
                                 std::chrono::milliseconds(150));
    });
    Client c(port);
    c.send(request(7, 1, "x", key));
    ASSERT_TRUE(c.answer());
    // Two cuts make three pieces, hence at least three reads; more are allowed because TCP may
    // break a piece up further.
    EXPECT_GE(c.reads(), 3);

    // Changed while the connection is open: the same client's next request is enciphered with the
    // new key, and its recorded text shows that the server deciphered it with that key.
    server.setKeyText("another key");
    etrade::TradePacketKey other = etrade::TradePacketKey::makeKeyFromString("another key");
    c.send(request(8, 1, "secret text", other));
    ASSERT_TRUE(c.answer());
    EXPECT_EQ(server.requests().back().text, "secret text");
}

TEST_F(TradeServerTest, SilenceAndClosing) {
    Client quiet(port);
    // No handler is set for this index and no default one either, so the server stays silent and
    // the client gives up by timeout. The wait is short because silence always costs all of it.
    quiet.send(request(1, 1, "x", key));
    EXPECT_FALSE(quiet.answer(100ms));

    server.setDefaultHandler(closingHandler());
    Client closed(port);
    closed.send(request(1, 1, "x", key));
    EXPECT_FALSE(closed.answer());
    // The count covers both clients: the unanswered request and the one met by closing were each
    // read and recorded.
    EXPECT_TRUE(server.waitForRequests(2, 1000ms));
}

// What a test that moves a fake clock waits for: the server idle only once the request sent
// before the wait is read and its answer, due later in real time, is written; an answer held
// for a release does not keep it busy.
TEST_F(TradeServerTest, IdleOnlyOnceWhatWasSentIsAnswered) {
    EXPECT_TRUE(server.waitUntilIdle(1000ms));
    server.setHandler(5, [](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return TradeReply::send(TradeAnswers::answerFor(r, TradeAnswers::message("0", "0", "ok"), {}, k)).after(300ms);
    });
    server.setHandler(6, [](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return TradeReply::send(TradeAnswers::answerFor(r, TradeAnswers::message("0", "0", "ok"), {}, k))
            .untilRelease();
    });
    Client c(port);
    c.send(request(5, 1, "x", key));
    ASSERT_TRUE(server.waitUntilIdle(5000ms));
    EXPECT_EQ(server.requestCount(), 1u);
    // The 50 ms wait is shorter than the 300 ms delay, so this passes only if the answer was
    // written before waitUntilIdle returned.
    EXPECT_TRUE(c.answer(50ms));  // already there, not 300 ms on

    c.send(request(6, 1, "x", key));
    ASSERT_TRUE(server.waitUntilIdle(5000ms));
    EXPECT_EQ(server.requestCount(), 2u);
    // Idle was reported although this answer is still held; nothing reaches the client until
    // release is called.
    EXPECT_FALSE(c.answer(100ms));
    server.release();
    EXPECT_TRUE(c.answer());

    // Still busy while the answer waits for its time.
    server.setHandler(5, [](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return TradeReply::send(TradeAnswers::answerFor(r, TradeAnswers::message("0", "0", "ok"), {}, k)).after(2000ms);
    });
    c.send(request(5, 1, "x", key));
    // The 300 ms wait ends well before the 2000 ms delay, so the pending answer must still count
    // as work.
    EXPECT_FALSE(server.waitUntilIdle(300ms));
    server.stop();
    // With a zero timeout there is no time to wait for the delayed answer: once stopped, the
    // server must already count as idle.
    EXPECT_TRUE(server.waitUntilIdle(0ms));
}

}  // namespace
}  // namespace tradeserver
