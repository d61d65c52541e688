#include "ECommFixture.h"

#include <atomic>

using namespace ecommtest;
using quoteserver::QuoteReply;
using quoteserver::QuoteRequest;

TEST_F(ECommTest, RequestHeadIsByteExact) {
    Bytes b = {0x0c, 0x12, 0xaa, 0xbb};  // function code 4620, two body bytes
    ASSERT_TRUE(comm->AsyncSendData(b, 4, win, 0x0203));
    ASSERT_TRUE(waitCalls(1));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    Bytes expected = {
        0x00, static_cast<std::uint8_t>(win), 0x00, 0x03, 0x02, 0x01, 0x04, 0x00, 0x04, 0x00, 0x0c, 0x12, 0xaa, 0xbb};
    EXPECT_EQ(reqs[0].raw, expected);
    EXPECT_EQ(EComm::framePacket({}, 0, -1, -2), (Bytes{0, 0xff, 0xff, 0xfe, 0xff, 1, 0, 0, 0, 0}));
}

TEST_F(ECommTest, OneRequestInFlightAndQueueReleasedInOrder) {
    // The server notes how many answers the client had taken when each request arrived:
    // with one request in flight, request k arrives after exactly k-1 deliveries.
    std::atomic<int> delivered{0};
    std::vector<int> seenAtArrival;
    std::mutex m;
    server.setDefaultHandler([&](const QuoteRequest& r) {
        {
            std::lock_guard lock(m);
            seenAtArrival.push_back(delivered.load());
        }
        return QuoteReply::send(quoteserver::answerFor(r, {1, 2, 3})).after(5ms);
    });
    receiver.onCall = [&](const Receiver::Call&) { ++delivered; };
    const int n = 150;  // beyond the queue's starting size of 100
    for (int i = 0; i < n; ++i) ASSERT_TRUE(send(4600, static_cast<std::int16_t>(i)));
    ASSERT_TRUE(waitCalls(n, 10s));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(receiver.calls[i].funcId, i);  // request index, in order
        EXPECT_EQ(receiver.calls[i].reqid, 4600);  // function code
        EXPECT_EQ(receiver.calls[i].result.resultStat, 1);
        EXPECT_EQ(receiver.calls[i].result.receiveLen, 19);
    }
    std::lock_guard lock(m);
    ASSERT_EQ(seenAtArrival.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(seenAtArrival[i], i) << i;
    EXPECT_EQ(comm->queuedRequests(), 0u);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

// Each exchange asks the socket for the read its answer needs; none is left behind, so a
// long session holds no growing list of reads.
TEST_F(ECommTest, ManyExchangesLeaveAtMostOneReadOutstanding) {
    server.setDefaultHandler([](const QuoteRequest& r) { return QuoteReply::send(quoteserver::answerFor(r, {7})); });
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(send(4600, static_cast<std::int16_t>(i)));
        ASSERT_TRUE(waitCalls(static_cast<std::size_t>(i) + 1)) << i;
        ASSERT_NE(comm->asyncSocket(), nullptr);
        EXPECT_LE(comm->asyncSocket()->queuedReads(), 1u) << i;
    }
    for (const auto& call : receiver.calls) EXPECT_EQ(call.result.resultStat, 1);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(ECommTest, SplitAnswerDeliveredOnceWhateverTheSplit) {
    struct Case {
        std::size_t bodySize;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {0, {9, 7}},  // a whole short answer in two pieces
        {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {0, {15, 1}},
        {20, {9, 7}},  // head complete, body still to come
        {20, {12, 10, 14}},  // 10 to 15 bytes of head first
        {20, {16, 1, 19}},
        {40, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {300, {17, 100, 199}},
    };
    std::int16_t req = 0;
    for (const auto& c : cases) {
        Bytes payload(c.bodySize);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + req);
        server.setHandler(4617, quoteserver::splitAnswer(payload, c.pieces));
        std::size_t before = receiver.calls.size();
        ASSERT_TRUE(send(4617, req));
        ASSERT_TRUE(waitCalls(before + 1)) << "case " << req;
        // Nothing more arrives for it.
        loop.runOnce(30ms);
        ASSERT_EQ(receiver.calls.size(), before + 1) << "case " << req;
        const auto& call = receiver.calls.back();
        EXPECT_EQ(call.funcId, req);
        EXPECT_EQ(call.result.resultStat, 1);
        EXPECT_EQ(call.result.resultData, quoteserver::encodeAnswer(win, req, 4617, payload)) << "case " << req;
        EXPECT_EQ(comm->readData(), call.result.resultData);
        ++req;
    }
}

TEST_F(ECommTest, CompressedBodyInflatedToRawLength) {
    Bytes raw(100);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i % 5);
    server.setHandler(4652, quoteserver::cannedAnswer(raw, true));
    ASSERT_TRUE(send(4652, 1));
    ASSERT_TRUE(waitCalls(1));
    const auto& r = receiver.calls[0].result;
    EXPECT_EQ(r.resultStat, 1);
    EXPECT_EQ(r.receiveLen, 116);
    ASSERT_EQ(r.resultData.size(), 116u);
    EXPECT_EQ(Bytes(r.resultData.begin() + 16, r.resultData.end()), raw);
}

TEST_F(ECommTest, BodyThatFailsToInflateIsReportedAsFailure) {
    quoteserver::AnswerHead head;
    head.flags = 0x10;
    head.funcCode = 4652;
    head.bodyLength = 20;
    head.rawLength = 100;
    server.setHandler(4652, [&](const QuoteRequest& r) {
        quoteserver::AnswerHead h = head;
        h.winIndex = r.winIndex;
        h.reqIndex = r.reqIndex;
        Bytes a = quoteserver::encodeAnswerHead(h);
        a.insert(a.end(), 20, 0x5a);  // not a zlib stream
        return QuoteReply::send(a);
    });
    ASSERT_TRUE(send(4652, 9));
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, -1);
    EXPECT_EQ(receiver.calls[0].result.receiveLen, 0);
    EXPECT_TRUE(receiver.calls[0].result.resultData.empty());
    EXPECT_EQ(receiver.calls[0].funcId, 9);
    // The channel goes on with the next request.
    ASSERT_TRUE(send(4600, 10));
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[1].result.resultStat, 1);
}

TEST_F(ECommTest, OversizedBodyLengthIsDroppedAndTheRequestTimesOut) {
    server.setHandler(4600, [](const QuoteRequest& r) {
        quoteserver::AnswerHead h;
        h.winIndex = r.winIndex;
        h.reqIndex = r.reqIndex;
        h.funcCode = 4600;
        h.bodyLength = 0x8000;
        return QuoteReply::send(quoteserver::encodeAnswerHead(h));
    });
    ASSERT_TRUE(send(4600, 4));
    ASSERT_TRUE(loop.runUntil([&] { return comm->connFlag; }, 2s));
    ASSERT_TRUE(server.waitForRequests(1, 2s));
    loop.runOnce(100ms);  // the head arrives and is thrown away
    loop.runOnce(10ms);
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(comm->brecving());
    tick(9);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_EQ(receiver.calls[0].reqid, 4);  // a time-out passes the request index first
    EXPECT_EQ(receiver.calls[0].funcId, 0);
}

TEST_F(ECommTest, ExtraBytesAfterAnUncompressedAnswerStayWithIt) {
    server.setHandler(4600, [](const QuoteRequest& r) {
        Bytes a = quoteserver::answerFor(r, {7, 7});
        a.insert(a.end(), {1, 2, 3});
        return QuoteReply::send(a);
    });
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.receiveLen, 21);
    ASSERT_TRUE(send(4601, 2));
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[1].result.resultData, quoteserver::encodeAnswer(win, 2, 4601, {}));
}

TEST_F(ECommTest, ServerMinute) {
    struct Case {
        int h, m, s, hd, md, sd, minute;
    } cases[] = {
        {10, 0, 0, 0, 0, 0, 600},   {8, 45, 30, 0, 0, 29, 525},
        {8, 45, 30, 0, 0, 30, 526},  // seconds spill into the next minute
        {9, 0, 0, -1, 31, 0, 511},  // offsets are per component, not normalised
        {0, 5, 0, 0, -10, 0, -5},
    };
    for (const auto& c : cases) EXPECT_EQ(EComm::serverMinute(c.h, c.m, c.s, c.hd, c.md, c.sd), c.minute);
}
