// The trade connection against the loopback trade server: framing, the send queue,
// answers in pieces, time-outs, refusals, lost sessions and the reconnection decisions.
#include "ETradeCommFixture.h"

#include "testsupport/ClosedPort.h"
#include "testsupport/ThreadGate.h"
#include "tradewire/TradeExtendHead.h"

#include <atomic>
#include <memory>

namespace tradetest {
namespace {

using tradeserver::AnswerOptions;
using tradeserver::TradeAnswers;

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_F(ETradeCommTest, RequestLinesAreByteExactAndTheTextArrivesDeciphered) {
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "ok")));
    connect();
    const Bytes p = packet(1, "F100=abc&");
    comm.AsyncSendData(p, static_cast<std::int32_t>(p.size()), static_cast<std::int16_t>(win), 1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    send(98, "");
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    send(99, "key");
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 3; }));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string lines = "Host:test\r\nReferer:500\r\nAccpet: */*\r\nAccpet-Language: zh-cn\r\n"
                              "Accpet-Encoding: zip\r\nUser-Agent: NT 5.1\r\nConnection:Keep-Alive\r\n";
    EXPECT_EQ(textOf(requests[0].raw),
              "POST /trade.dll HTTP/1.1\r\n" + lines + "Content-Length:" + std::to_string(p.size()) + "\r\n\r\n" +
                  textOf(p));
    EXPECT_EQ(requests[0].text, "F100=abc&");
    EXPECT_EQ(requests[0].winIndex(), win);
    EXPECT_EQ(requests[1].head, "POST /Session.dll?CMD=ssltouch HTTP/1.1\r\n" + lines + "Content-Length:20\r\n\r\n");
    EXPECT_EQ(requests[2].requestLine, "POST /Session.dll?CMD=sslshake HTTP/1.1");
    EXPECT_EQ(requests[2].text, "key");
    for (const auto& g : receiver.got) EXPECT_TRUE(g.parser->bsucflag);
}

TEST_F(ETradeCommTest, NewestWaitingRequestGoesNextBusyDropsHeartbeatsAndHandshakesWait) {
    login();
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "done")));
    server.setHandler(10, tradeserver::delayedAnswer(message("0", "0", "X"), 200ms));
    send(10);
    send(11);
    send(12);
    send(0);  // heartbeat while busy: the next one will come
    send(98);  // handshake while busy: dropped, its login would never end
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 4; }));
    settle();
    EXPECT_EQ(receiver.indexes(), (std::vector<std::int32_t>{10, 98, 12, 11}));
    std::vector<std::int16_t> order;
    for (const auto& r : server.requests()) order.push_back(r.reqIndex());
    EXPECT_EQ(order, (std::vector<std::int16_t>{10, 98, 12, 11}));
    EXPECT_EQ(comm.queuedRequests(), 0u);
    EXPECT_FALSE(comm.brecving());
}

TEST_F(ETradeCommTest, AnswerReadInThreePiecesIsDeliveredOnce) {
    login();
    const std::string table = TradeAnswers::table(2, {{120, "代码"}, {121, "名称", 1}}, {{"600000", "浦发银行"}});
    server.setDefaultHandler(tradeserver::splitAnswer(table, {15, 60}));
    send(7);
    ASSERT_TRUE(runUntil([&] { return !receiver.got.empty(); }));
    settle();
    ASSERT_EQ(receiver.got.size(), 1u);
    const ParseRecv& r = *receiver.got[0].parser;
    EXPECT_TRUE(r.bsucflag);
    EXPECT_EQ(r.ntotalnum, 2);
    EXPECT_EQ(r.getFieldData(0, 121), "浦发银行");
    EXPECT_EQ(r.nreqindex, 7);
}

TEST_F(ETradeCommTest, AnswerWithoutContentLengthIsAnEmptyPacket) {
    login();
    AnswerOptions o;
    o.withContentLength = false;
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "lost"), o));
    send(7);
    ASSERT_TRUE(runUntil([&] { return !receiver.got.empty(); }));
    const ParseRecv& r = *receiver.got[0].parser;
    EXPECT_FALSE(r.bsucflag);
    EXPECT_EQ(r.psErrorNum, "-104");
}

TEST_F(ETradeCommTest, LoginTimesOutAfterSixSecondsOthersAfterTheJobTimeOut) {
    server.setDefaultHandler(tradeserver::silentHandler());
    connect();
    send(1);
    ASSERT_TRUE(waitRequests(1));
    advance(6s);
    settle(30ms);
    EXPECT_TRUE(receiver.got.empty());
    advance(1s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    expectFailure(*receiver.got[0].parser, "T", "-100", "接收应答超时或网络已断开", true);

    comm.tradeLoginFlag = 1;
    send(5);
    ASSERT_TRUE(waitRequests(2));
    advance(25s);
    settle(30ms);
    EXPECT_EQ(receiver.got.size(), 1u);
    advance(1s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    EXPECT_EQ(receiver.got[1].reqIndex, 5);
    EXPECT_EQ(comm.timeoutCount(), 2);
    EXPECT_EQ(comm.queuedRequests(), 0u);
}

TEST_F(ETradeCommTest, LateAnswerOfATimedOutRequestEndsNothingTwice) {
    login();
    server.setHandler(20, tradeserver::silentHandler());
    // Request 21 is answered by the late answer of 20 followed by its own.
    server.setHandler(21, [this](const TradeRequest& request, const TradePacketKey& k) {
        Bytes both = TradeAnswers::answer(static_cast<std::uint32_t>(TradePacketBuilder::makedword(20, win)),
                                          message("0", "0", "late"), {}, k);
        Bytes own = TradeAnswers::answerFor(request, message("0", "0", "mine"), {}, k);
        both.insert(both.end(), own.begin(), own.end());
        return tradeserver::TradeReply::send(both);
    });
    send(20);
    ASSERT_TRUE(waitRequests(1));
    advance(26s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    send(21);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    settle();
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-100");
    EXPECT_EQ(receiver.got[1].reqIndex, 21);
    EXPECT_EQ(receiver.got[1].parser->psErrorData, "mine");
    // The late answer is not dropped: it is told to the asker as late, apart from its ending.
    ASSERT_EQ(receiver.late.size(), 1u);
    EXPECT_EQ(receiver.late[0].reqIndex, 20);
    EXPECT_EQ(receiver.late[0].parser->psErrorData, "late");
}

// A request that went out and got no answer in time may have been acted on: its time-out
// says so. Answers come in the order of the requests, so when the next request carries the
// same key (a second order from the same page), the first answer under that key is the
// timed-out one's, told as late and numbered as its time-out was; the second ends the
// request on the wire. Nothing is dropped, nothing is sent again.
TEST_F(ETradeCommTest, AnAnswerUnderTheKeyOfATimedOutRequestIsThatRequestsNotTheNextOnes) {
    login();
    // The first is held (a hung server); its answer goes out in front of the second's.
    ASSERT_NO_FATAL_FAILURE(timeOutAnOrderAnsweredWithTheNext("first", "second"));
    const ParseRecv& timedOut = *receiver.got[0].parser;
    expectFailure(timedOut, "T", "-100", "接收应答超时或网络已断开", true);
    EXPECT_TRUE(timedOut.IsOutcomeUnknown());
    EXPECT_NE(timedOut.requestSerial, 0u);

    send(9);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    settle();
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[1].parser->psErrorData, "second");
    ASSERT_EQ(receiver.late.size(), 1u);
    EXPECT_EQ(receiver.late[0].reqIndex, 9);
    EXPECT_EQ(receiver.late[0].parser->psErrorData, "first");
    EXPECT_EQ(receiver.late[0].parser->requestSerial, timedOut.requestSerial);
    EXPECT_EQ(server.requestCount(), 2u);
    // The link answers again: the time-out no longer counts towards a reconnection.
    EXPECT_EQ(comm.timeoutCount(), 0);
}

// Two timed-out requests of one key whose answers come after all: each goes to its own
// request, the oldest first, numbered as its time-out was.
TEST_F(ETradeCommTest, AnswersOfTimedOutRequestsOfOneKeyGoToTheOldestFirst) {
    login();
    int seen = 0;
    server.setHandler(9, [&](const TradeRequest& request, const TradePacketKey& k) {
        tradeserver::TradeReply reply = tradeserver::TradeReply::send(
            TradeAnswers::answerFor(request, message("0", "0", ++seen == 1 ? "A" : "B"), {}, k));
        reply.untilRelease();
        return reply;
    });
    for (std::size_t n = 1; n <= 2; ++n) {
        send(9);
        ASSERT_TRUE(waitRequests(n));
        advance(26s);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == n; }));
    }
    server.release();
    ASSERT_TRUE(runUntil([&] { return receiver.late.size() == 2; }));
    settle();
    ASSERT_EQ(receiver.late.size(), 2u);
    EXPECT_EQ(receiver.late[0].parser->psErrorData, "A");
    EXPECT_EQ(receiver.late[0].parser->requestSerial, receiver.got[0].parser->requestSerial);
    EXPECT_EQ(receiver.late[1].parser->psErrorData, "B");
    EXPECT_EQ(receiver.late[1].parser->requestSerial, receiver.got[1].parser->requestSerial);
    EXPECT_NE(receiver.got[0].parser->requestSerial, receiver.got[1].parser->requestSerial);
    EXPECT_EQ(receiver.got.size(), 2u);
}

// Once a request written after a timed-out one is answered, the timed-out one will not be
// answered any more (a server that dropped it): a later request of its key gets its own.
TEST_F(ETradeCommTest, AnAnswerToALaterRequestEndsTheWaitForTheTimedOutOnes) {
    login();
    server.setHandler(20, tradeserver::silentHandler());
    send(20);
    ASSERT_TRUE(waitRequests(1));
    advance(26s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    server.setHandler(21, tradeserver::answerText(message("0", "0", "21")));
    send(21);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    server.setHandler(20, tradeserver::answerText(message("0", "0", "mine")));
    send(20);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 3; }));
    settle();
    EXPECT_EQ(receiver.got[2].reqIndex, 20);
    EXPECT_EQ(receiver.got[2].parser->psErrorData, "mine");
    EXPECT_TRUE(receiver.late.empty());
}

// The asker of a timed-out request hears when its late answer is no longer looked out for,
// so that it can let go of what it kept for it: a later request answered (the server
// answers in order), or the link gone.
TEST_F(ETradeCommTest, TheAskerHearsWhenALateAnswerIsNoLongerLookedOutFor) {
    for (const bool linkGoes : {false, true}) {
        SCOPED_TRACE(linkGoes ? "the link goes" : "a later answer");
        ETradeComm link{loop, "001122334455"};
        link.setMygetDataDelegate(&hub);
        link.setMyDelegate(&hub);
        link.setMyreconDelegate(&recon);
        link.setAlertPresenter([](const std::string&, const std::string&, const std::string&) { return 1; });
        Receiver asker;
        const std::int32_t index = link.areceiver().SetWinobjs(&asker);
        ASSERT_EQ(link.connect(1, 1, 0), 1);
        ASSERT_TRUE(runUntil([&] { return link.m_bconokflag; }));
        link.tradeLoginFlag = 1;
        const std::size_t before = server.requestCount();
        server.setHandler(20, tradeserver::silentHandler());
        server.setHandler(21, tradeserver::answerText(message("0", "0", "21")));
        const auto sendOn = [&](std::int16_t reqIndex) {
            Bytes p = packet(reqIndex, "F1=x&", index);
            link.AsyncSendData(p, static_cast<std::int32_t>(p.size()), static_cast<std::int16_t>(index), reqIndex);
        };
        sendOn(20);
        ASSERT_TRUE(waitRequests(before + 1));
        advance(26s);
        ASSERT_TRUE(runUntil([&] { return asker.got.size() == 1; }));
        const std::uint64_t serial = asker.got[0].parser->requestSerial;
        ASSERT_NE(serial, 0u);
        EXPECT_TRUE(asker.gone.empty());
        if (linkGoes) {
            server.closeConnections();
            ASSERT_TRUE(runUntil([&] { return !link.m_bconokflag; }));
        } else {
            sendOn(21);
            ASSERT_TRUE(runUntil([&] { return asker.got.size() == 2; }));
        }
        EXPECT_EQ(asker.gone, (std::vector<std::uint64_t>{serial}));
        EXPECT_TRUE(asker.late.empty());
        link.logout();
    }
}

// A late answer is told from the loop: while its box is open (its own turn of the loop) the
// link goes on reading answers and sends what the trader confirms behind the box.
TEST_F(ETradeCommTest, WhileALateAnswerIsToldTheLinkGoesOn) {
    login();
    server.setHandler(20, [](const TradeRequest& request, const TradePacketKey& k) {
        tradeserver::TradeReply reply =
            tradeserver::TradeReply::send(TradeAnswers::answerFor(request, message("0", "0", "late"), {}, k));
        reply.untilRelease();
        return reply;
    });
    server.setHandler(21, tradeserver::answerText(message("0", "0", "21")));
    server.setHandler(22, tradeserver::answerText(message("0", "0", "22")));
    send(20);
    ASSERT_TRUE(waitRequests(1));
    advance(26s);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    // On the wire when the late answer comes; the server answers it behind the late one.
    send(21);
    ASSERT_TRUE(waitRequests(2));
    bool answeredBehindTheBox = false;
    receiver.whileLateShown = [&] {
        send(22);
        answeredBehindTheBox = runUntil([&] { return receiver.got.size() == 3; }, 2000ms);
    };
    server.release();
    ASSERT_TRUE(runUntil([&] { return receiver.late.size() == 1; }));
    EXPECT_TRUE(answeredBehindTheBox);
    ASSERT_EQ(receiver.got.size(), 3u);
    EXPECT_EQ(receiver.got[1].parser->psErrorData, "21");
    EXPECT_EQ(receiver.got[2].parser->psErrorData, "22");
    EXPECT_EQ(receiver.late[0].parser->psErrorData, "late");
}

// A late answer is told in a turn of the loop of its own, never from inside the read that
// brought it: the answer read with it in the same bytes has ended its request by then. Told
// from the read, the asker's box (which runs the loop) would stand inside the link's read,
// whether or not the link reads on meanwhile.
TEST_F(ETradeCommTest, ALateAnswerIsToldAfterTheReadThatBroughtIt) {
    login();
    // One write: the client reads both answers at once.
    ASSERT_NO_FATAL_FAILURE(timeOutAnOrderAnsweredWithTheNext("late", "own"));
    std::size_t answersWhenToldLate = 0;
    receiver.whileLateShown = [&] { answersWhenToldLate = receiver.got.size(); };
    send(9);
    ASSERT_TRUE(runUntil([&] { return receiver.late.size() == 1; }));
    EXPECT_EQ(answersWhenToldLate, 2u);
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[1].parser->psErrorData, "own");
    EXPECT_EQ(receiver.late[0].parser->psErrorData, "late");
}

// What fails with a link that goes: the request on the wire has an unknown outcome, those
// still queued were never written.
TEST_F(ETradeCommTest, OnlyTheRequestOnTheWireIsMarkedAsSentWhenItsLinkGoes) {
    login();
    server.setDefaultHandler(tradeserver::silentHandler());
    send(20);
    ASSERT_TRUE(waitRequests(1));
    send(21);
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].reqIndex, 21);
    EXPECT_FALSE(receiver.got[0].parser->IsOutcomeUnknown());
    EXPECT_EQ(receiver.got[1].reqIndex, 20);
    EXPECT_TRUE(receiver.got[1].parser->IsOutcomeUnknown());
    EXPECT_EQ(receiver.got[1].parser->psErrorNum, "-100");
}

struct RefusalCase {
    const char* name;
    std::function<void(ETradeComm&, Hub&)> setup;
    const char* number;
    const char* text;
    bool tip;
};

TEST_F(ETradeCommTest, RefusalsAreAnsweredAtOnceAndHeartbeatsDroppedSilently) {
    const RefusalCase cases[] = {
        {"not logged in", [](ETradeComm&, Hub&) {}, "-103", "您还没有登录交易系统,请登录后再操作!", true},
        {"network down",
         [](ETradeComm& c, Hub& h) {
             c.tradeLoginFlag = 1;
             h.net = false;
         },
         "-102", "网络已断开,请检查网络环境!", true},
        {"logged out", [](ETradeComm& c, Hub&) { c.logout(); }, "-102", "已经退出了交易系统", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeComm fresh(loop);
        Hub h;
        fresh.setMygetDataDelegate(&h);
        fresh.setMyDelegate(&h);
        Receiver r;
        const std::int32_t index = fresh.areceiver().SetWinobjs(&r);
        c.setup(fresh, h);
        const Bytes p = packet(5, "x", index);
        fresh.AsyncSendData(p, static_cast<std::int32_t>(p.size()), static_cast<std::int16_t>(index), 5);
        fresh.AsyncSendData(p, static_cast<std::int32_t>(p.size()), static_cast<std::int16_t>(index), 0);
        ASSERT_EQ(r.got.size(), 1u);
        const ParseRecv& refused = *r.got[0].parser;
        EXPECT_FALSE(refused.bsucflag);
        EXPECT_EQ(refused.psErrorSign, "R");
        EXPECT_EQ(refused.psErrorNum, c.number);
        EXPECT_EQ(refused.psErrorData, c.text);
        EXPECT_EQ(refused.btipflag, c.tip);
        EXPECT_TRUE(refused.IsTimeOut());
    }
}

TEST_F(ETradeCommTest, NinetySecondsOfSilenceReconnectFirstEightyNineDoNot) {
    login();
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "ok")));
    advance(89s);
    send(5);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_TRUE(receiver.got[0].parser->bsucflag);

    advance(90s);
    send(6);
    ASSERT_EQ(receiver.got.size(), 2u);
    const ParseRecv& refused = *receiver.got[1].parser;
    EXPECT_EQ(refused.psErrorSign, "R");
    EXPECT_EQ(refused.psErrorNum, "-101");
    // Words for the trader; the connection's state goes to the log only.
    EXPECT_EQ(refused.psErrorData, ETradeComm::kReconnectingText);
    EXPECT_FALSE(refused.btipflag);
    EXPECT_TRUE(comm.btipreloginflag);
    ASSERT_TRUE(runUntil([&] { return recon.starts == 1; }));
    EXPECT_TRUE(comm.breloginflag);

    // While reconnecting: refused again, no new reconnection, and this time it is shown.
    send(7);
    settle(30ms);
    ASSERT_EQ(receiver.got.size(), 3u);
    EXPECT_EQ(receiver.got[2].parser->psErrorNum, "-101");
    EXPECT_TRUE(receiver.got[2].parser->btipflag);
    EXPECT_EQ(recon.starts, 1);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ETradeCommTest, TwoTimeOutsInARowReconnectFirst) {
    login();
    server.setDefaultHandler(tradeserver::silentHandler());
    for (int i = 0; i < 2; ++i) {
        send(static_cast<std::int16_t>(30 + i));
        ASSERT_TRUE(waitRequests(static_cast<std::size_t>(i + 1)));
        advance(26s);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == static_cast<std::size_t>(i + 1); }));
    }
    send(40);
    ASSERT_EQ(receiver.got.size(), 3u);
    EXPECT_EQ(receiver.got[2].parser->psErrorNum, "-101");
    ASSERT_TRUE(runUntil([&] { return recon.starts == 1; }));
    EXPECT_EQ(comm.timeoutCount(), 0);
}

// A logged-in link that has said nothing for a while is asked a heartbeat; one whose
// heartbeat goes unanswered is taken for lost about 20 seconds after it last spoke, and
// what waited behind the heartbeat fails as never sent.
TEST_F(ETradeCommTest, AQuietLinkIsAskedAHeartbeatAndOneThatStaysSilentIsTakenForLost) {
    login();
    auto silent = std::make_shared<std::atomic<bool>>(false);
    server.setHandler(0,
                      [silent, answer = tradeserver::answerText(message("0", "0", "beat"))](const TradeRequest& r,
                                                                                            const TradePacketKey& k) {
                          return *silent ? tradeserver::TradeReply::silence() : answer(r, k);
                      });
    hub.heartbeat = [this] { send(0, "F110=0&"); };

    advance(9s);
    settle(30ms);
    EXPECT_EQ(server.requestCount(), 0u);
    advance(1s);
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(runUntil([&] { return hub.chbSessions.size() == 1; }));
    // An answered heartbeat keeps the link; the next one waits for another quiet spell.
    advance(9s);
    settle(30ms);
    EXPECT_EQ(server.requestCount(), 1u);

    // The network goes.
    silent->store(true);
    advance(1s);
    ASSERT_TRUE(waitRequests(2));
    send(5);  // waits behind the heartbeat
    advance(10s);
    settle(30ms);
    EXPECT_EQ(recon.starts, 0);
    EXPECT_TRUE(receiver.got.empty());
    advance(1s);
    ASSERT_TRUE(runUntil([&] { return recon.starts == 1; }));
    EXPECT_TRUE(comm.breloginflag);
    EXPECT_FALSE(comm.btipreloginflag);  // no request of the user's started it
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_EQ(receiver.got[0].reqIndex, 5);
    EXPECT_FALSE(receiver.got[0].parser->bsentflag);
    settle(30ms);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(ETradeCommTest, SessionInvalidEndsEachRequestOnceAndTheHandshakeStillGoesOut) {
    login();
    server.setHandler(30, tradeserver::delayedAnswer(message("1", "423", "SESSION无效"), 100ms));
    server.setDefaultHandler(tradeserver::answerText(message("0", "0", "shake")));
    send(30);
    send(31);  // waits behind 30
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    settle();
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].reqIndex, 30);
    EXPECT_EQ(receiver.got[0].parser->psErrorSign, "F");
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "423");
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "SESSION无效");
    EXPECT_FALSE(receiver.got[0].parser->btipflag);
    EXPECT_EQ(receiver.got[1].reqIndex, 31);
    EXPECT_EQ(receiver.got[1].parser->psErrorNum, "-100");
    EXPECT_FALSE(receiver.got[1].parser->btipflag);
    EXPECT_EQ(recon.starts, 1);
    EXPECT_TRUE(comm.breloginflag);
    EXPECT_EQ(comm.queuedRequests(), 0u);

    // The reconnection's key handshake is not held back by the answered request.
    send(98, "");
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 3; }));
    EXPECT_EQ(server.requests().back().path(), "/Session.dll?CMD=ssltouch");
    EXPECT_TRUE(receiver.got[2].parser->bsucflag);
}

TEST_F(ETradeCommTest, SessionInvalidForALoginOutsideAReconnectionIsShown) {
    connect();
    server.setDefaultHandler(tradeserver::sessionInvalidAnswer());
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_TRUE(receiver.got[0].parser->btipflag);
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "423");
}

TEST_F(ETradeCommTest, ReloginPassesTheQueueAndItsAnswerReachesTheReconnectionObject) {
    login();
    Receiver reconObject;
    const std::int32_t reconIndex = comm.areceiver().SetWinobjs(&reconObject);
    comm.setLoginwindindex(reconIndex);
    hub.reloginData = [&](Bytes& p) { p = packet(1, "F100=relogin&", reconIndex); };
    server.setHandler(1, tradeserver::answerText(message("0", "0", "welcome back"), [] {
                          AnswerOptions o;
                          o.sessionID = 4242;
                          return o;
                      }()));
    comm.breloginflag = true;
    comm.relogin();
    ASSERT_TRUE(runUntil([&] { return !reconObject.got.empty(); }));
    EXPECT_EQ(reconObject.got[0].reqIndex, 1);
    EXPECT_EQ(reconObject.got[0].parser->psErrorData, "welcome back");
    EXPECT_EQ(reconObject.got[0].parser->sessionID, 4242u);
    EXPECT_TRUE(receiver.got.empty());
    EXPECT_EQ(server.requests()[0].text, "F100=relogin&");

    // The relogin answer times out like a login: after six seconds, to the same object.
    server.setHandler(1, tradeserver::silentHandler());
    comm.relogin();
    ASSERT_TRUE(waitRequests(2));
    advance(7s);
    ASSERT_TRUE(runUntil([&] { return reconObject.got.size() == 2; }));
    EXPECT_TRUE(reconObject.got[1].parser->IsTimeOut2());
}

TEST_F(ETradeCommTest, HeartbeatAnswerReachesNoViewButItsSessionReachesTheHub) {
    login();
    AnswerOptions o;
    o.sessionID = 77;
    o.transkey = 0;
    server.setHandler(0, tradeserver::answerText(message("0", "0", "alive"), o));
    send(0);
    ASSERT_TRUE(runUntil([&] { return !hub.chbSessions.empty(); }));
    EXPECT_EQ(hub.chbSessions, (std::vector<std::uint64_t>{77}));
    settle(30ms);
    EXPECT_TRUE(receiver.got.empty());
    EXPECT_FALSE(comm.brecving());
}

TEST_F(ETradeCommTest, LostSocketWhileLoggedInReconnectsAndOtherwiseFailsTheRequestAtOnce) {
    server.setDefaultHandler(tradeserver::closingHandler());
    connect();
    send(1);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-100");
    EXPECT_FALSE(comm.m_bconokflag);
    EXPECT_EQ(recon.starts, 0);

    connect();
    comm.tradeLoginFlag = 1;
    // The client can see its connection before the server has taken it from the backlog.
    ASSERT_TRUE(runUntil([&] { return server.connectionsAccepted() == 2; }));
    server.closeConnections();
    ASSERT_TRUE(runUntil([&] { return recon.starts == 1; }));
    EXPECT_FALSE(comm.m_bconokflag);
    EXPECT_FALSE(comm.btipreloginflag);
}

TEST_F(ETradeCommTest, UnframeableOrAbsurdAnswersFailAsUndecodable) {
    struct Case {
        const char* name;
        AnswerOptions options;
        bool closes;
    };
    Case cases[3] = {
        {"negative Content-Length", {}, true}, {"absurd Content-Length", {}, true}, {"absurd Raw-Length", {}, false}};
    cases[0].options.contentLength = -1;
    cases[1].options.contentLength = std::int64_t{1} << 40;
    cases[2].options.rawLength = std::int64_t{1} << 40;
    cases[2].options.compression = TradeBodyCodec::Compression::Zlib;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.got.clear();
        connect();
        server.setDefaultHandler(tradeserver::answerText(message("0", "0", "x"), c.options));
        send(1);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
        EXPECT_EQ(receiver.got[0].parser->psErrorSign, "S");
        EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-104");
        if (c.closes) {
            EXPECT_TRUE(runUntil([&] { return !comm.m_bconokflag; }));
        } else {
            EXPECT_TRUE(comm.m_bconokflag);
        }
        EXPECT_FALSE(comm.brecving());
    }
}

TEST_F(ETradeCommTest, ConnectFailuresAlert) {
    hub.net = false;
    EXPECT_EQ(comm.connect(1, 1, 0), -1);
    hub.net = true;
    EXPECT_EQ(comm.connect(1, 1, 1), -1);  // no credit site
    EXPECT_EQ(comm.connect(0, 1, 1), -1);  // the same, silently
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"连接交易主站失败,请检查网络环境!", "没有可用的交易中心,请检查交易中心设置!"}));
    hub.creditSite = loopbackSite(port);
    EXPECT_EQ(comm.connect(1, 1, 1), 1);
    EXPECT_TRUE(runUntil([&] { return comm.m_bconokflag; }));
}

TEST_F(ETradeCommTest, LogoutFailsWaitingRequestsSilentlyAndIgnoresLaterBytes) {
    login();
    server.setHandler(50, tradeserver::delayedAnswer(message("0", "0", "late"), 150ms));
    send(50);
    send(51);
    ASSERT_TRUE(waitRequests(1));
    comm.logout();
    ASSERT_EQ(receiver.got.size(), 2u);
    for (const auto& g : receiver.got) {
        EXPECT_EQ(g.parser->psErrorData, "已经退出了交易系统");
        EXPECT_FALSE(g.parser->btipflag);
    }
    settle(300ms);
    EXPECT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(comm.tradeLoginFlag, 0);
}

// The answer to request 10, followed in the same write by more bytes.
tradeserver::TradeHandler answerWithMore(const std::function<Bytes(Bytes)>& change) {
    return [change](const TradeRequest& request, const TradePacketKey& k) {
        return tradeserver::TradeReply::send(change(TradeAnswers::answerFor(request, "0|0|first|", {}, k)));
    };
}

TEST_F(ETradeCommTest, BytesBehindAnAnswerDoNotHoldUpTheRequestsWaiting) {
    struct Case {
        const char* name;
        tradeserver::TradeHandler first;
        bool answered;  // the first request gets its answer (else a failure)
    };
    const Case cases[] = {
        {"the answer twice", answerWithMore([](Bytes a) {
             Bytes twice = a;
             twice.insert(twice.end(), a.begin(), a.end());
             return twice;
         }),
         true},
        {"the answer and CR LF", answerWithMore([](Bytes a) {
             a.push_back('\r');
             a.push_back('\n');
             return a;
         }),
         true},
        {"a Content-Length short of the packet",
         [](const TradeRequest& request, const TradePacketKey& k) {
             AnswerOptions o;
             o.contentLength = 20;  // the answer head alone; the text follows as stray bytes
             return tradeserver::TradeReply::send(TradeAnswers::answerFor(request, "0|0|first|", o, k));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.got.clear();
        login();
        server.setDefaultHandler(tradeserver::answerText(message("0", "0", "next")));
        server.setHandler(10, c.first);
        send(10);
        send(11);  // both wait behind 10
        send(12);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 3; }));
        settle();
        ASSERT_EQ(receiver.got.size(), 3u);
        EXPECT_EQ(receiver.got[0].reqIndex, 10);
        EXPECT_EQ(receiver.got[0].parser->bsucflag, c.answered);
        for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(receiver.got[i].parser->psErrorData, "next");
        send(13);
        ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 4; }));
        EXPECT_EQ(receiver.got[3].parser->psErrorData, "next");
        EXPECT_EQ(comm.queuedRequests(), 0u);
    }
}

TEST_F(ETradeCommTest, AnUnframeableAnswerBeforeALoginFailsWhatWaitedAndTheNextLoginGoesOut) {
    AnswerOptions negative;
    negative.contentLength = -1;
    server.setHandler(1, tradeserver::answerText(message("0", "0", "x"), negative));
    connect();
    send(1);
    send(98);  // waits behind the login
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    EXPECT_EQ(receiver.got[0].reqIndex, 1);
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-104");
    EXPECT_EQ(receiver.got[1].reqIndex, 98);
    EXPECT_EQ(receiver.got[1].parser->psErrorSign, "T");
    EXPECT_EQ(receiver.got[1].parser->psErrorNum, "-100");
    EXPECT_EQ(comm.queuedRequests(), 0u);
    EXPECT_EQ(recon.starts, 0);

    // The next login's key touch goes out on a new link.
    server.setDefaultHandler(tradeserver::answerText(message("I", "0", "touched")));
    connect();
    send(98);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 3; }));
    EXPECT_EQ(receiver.got[2].parser->psErrorData, "touched");
}

TEST_F(ETradeCommTest, ALinkThatIsGoneBeforeALoginFailsItsRequestsAtOnce) {
    server.setHandler(1, tradeserver::silentHandler());
    connect();
    send(1);
    send(98);
    ASSERT_TRUE(waitRequests(1));
    // Closed under the login: both end now, not at the login's time-out.
    server.closeConnections();
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 2; }));
    for (const auto& g : receiver.got) {
        EXPECT_EQ(g.parser->psErrorNum, "-100");
        EXPECT_EQ(g.parser->psErrorData, "接收应答超时或网络已断开");
    }
    // A login given on the closed link fails as it is given.
    send(1);
    ASSERT_EQ(receiver.got.size(), 3u);
    EXPECT_EQ(receiver.got[2].parser->psErrorNum, "-100");
    settle(30ms);
    EXPECT_EQ(receiver.got.size(), 3u);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ETradeCommTest, ARefusedConnectionFailsWhatWaitedSayingSo) {
    platform::test::ClosedPort refusing;
    hub.site = loopbackSite(refusing.port());
    // The connect may be refused while it starts (said by connect's own alert) or later.
    if (comm.connect(1, 1, 0) != 1) {
        EXPECT_EQ(alerts, (std::vector<std::string>{"连接交易服务器失败,请检查网络环境!"}));
        return;
    }
    send(98);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    expectFailure(*receiver.got[0].parser, "T", "-100", "连接交易服务器失败,请检查网络环境!", true);
}

TEST_F(ETradeCommTest, ASessionInvalidBeforeALoginStartsNoReconnection) {
    connect();
    server.setDefaultHandler(tradeserver::sessionInvalidAnswer());
    send(98);
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    settle();
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "423");
    EXPECT_EQ(recon.starts, 0);
    // Nothing marks a login as needed, so the hub's next login request is not held back.
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_FALSE(comm.breloginflag);
}

TEST_F(ETradeCommTest, ANetworkGoneFailsTheRequestsWaitingToo) {
    login();
    server.setDefaultHandler(tradeserver::silentHandler());
    send(10);
    send(11);
    ASSERT_TRUE(waitRequests(1));
    hub.net = false;
    advance(1s);
    ASSERT_EQ(receiver.got.size(), 2u);
    EXPECT_EQ(receiver.got[0].reqIndex, 10);
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-100");
    EXPECT_EQ(receiver.got[1].reqIndex, 11);
    EXPECT_EQ(receiver.got[1].parser->psErrorNum, "-102");
    EXPECT_EQ(comm.queuedRequests(), 0u);
}

TEST_F(ETradeCommTest, ASiteNameIsLookedUpOffTheLoop) {
    // The lookup thread owns the gate with the test, as it may outlive the test's frame.
    auto gate = std::make_shared<platform::test::ThreadGate>();
    comm.setAddressLookup([gate](const std::string& host, std::uint16_t) {
        gate->pass();
        return platform::ResolvedHost{host, "127.0.0.1"};
    });
    hub.site->ip = "trade-a.test";
    server.setDefaultHandler(tradeserver::answerText(message("I", "0", "touched")));
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    send(98);  // held by the link until it connects
    // The loop runs on while the resolver has not answered.
    bool ticked = false;
    platform::ScopedTimer tick = loop.postDelayed(1s, [&] { ticked = true; });
    advance(1s);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(receiver.got.empty());
    gate->open();
    ASSERT_TRUE(runUntil([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0].parser->psErrorData, "touched");
}

// A compressed answer announcing the largest raw length whose stream inflates past twice
// that: refused, while a timer on the loop keeps its time, and the next request is served.
TEST(ETradeCommBomb, ACompressedBombIsRefusedWhileTheLoopKeepsTime) {
    platform::MainLoop loop;  // real time: the timer's lateness is what is measured
    tradeserver::TradeServer server;
    Hub hub;
    hub.site = loopbackSite(server.start(0));
    Recon recon;
    Receiver receiver;
    ETradeComm comm(loop, "001122334455");
    comm.setMygetDataDelegate(&hub);
    comm.setMyDelegate(&hub);
    comm.setMyreconDelegate(&recon);
    const auto win = static_cast<std::int16_t>(comm.areceiver().SetWinobjs(&receiver));
    const Bytes bomb = TradeAnswers::compressedAnswer(
        static_cast<std::uint32_t>(TradePacketBuilder::makedword(10, win)),
        TradeAnswers::zlibZeros(2 * TradeBodyCodec::kMaxRawLength + 2048), TradeBodyCodec::kMaxRawLength);
    server.setHandler(
        10, [&bomb](const TradeRequest&, const TradePacketKey&) { return tradeserver::TradeReply::send(bomb); });
    server.setDefaultHandler(tradeserver::answerText(TradeAnswers::message("0", "0", "next")));
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    ASSERT_TRUE(loop.runUntil([&] { return comm.m_bconokflag; }, 3s));
    comm.tradeLoginFlag = 1;
    const TradePacketKey key = TradePacketKey::makeKeyFromString(TradeKeySettings().fixedKeyText());
    auto send = [&](std::int16_t reqIndex) {
        Bytes p;
        TradePacketBuilder::setExtendHead(p, 0, TradePacketBuilder::makedword(reqIndex, win), nullptr);
        TradePacketBuilder::appendText(p, "F1=x&", key);
        comm.AsyncSendData(p, static_cast<std::int32_t>(p.size()), win, reqIndex);
    };

    using Steady = std::chrono::steady_clock;
    std::vector<Steady::time_point> ticks{Steady::now()};
    platform::ScopedTimer timer = loop.postRepeating(5ms, [&] { ticks.push_back(Steady::now()); });
    send(10);
    ASSERT_TRUE(loop.runUntil([&] { return receiver.got.size() == 1; }, 30s));
    ticks.push_back(Steady::now());
    timer.cancel();
    EXPECT_EQ(receiver.got[0].parser->psErrorNum, "-104");
    // Inflated on the loop, the refusal would be one long gap; a busy machine may add a
    // short one, so the bound grows with the refusal's own length.
    Steady::duration longest{};
    for (std::size_t i = 1; i < ticks.size(); ++i) longest = std::max(longest, ticks[i] - ticks[i - 1]);
    const Steady::duration refusal = ticks.back() - ticks.front();
    EXPECT_LT(longest, std::max<Steady::duration>(100ms, refusal / 2)) << ticks.size() << " ticks";

    send(11);
    ASSERT_TRUE(loop.runUntil([&] { return receiver.got.size() == 2; }, 3s));
    EXPECT_EQ(receiver.got[1].parser->psErrorData, "next");
}

TEST(ETradeCommStatic, HttpFlag) {
    EXPECT_EQ(ETradeComm::getHttpFlag("HTTP/1.1 200 OK\r\n\r\nbody"), 19);
    EXPECT_EQ(ETradeComm::getHttpFlag("no blank line"), 0);
    EXPECT_TRUE(ETradeComm::IsLoginIndex(99));
    EXPECT_FALSE(ETradeComm::IsLoginIndex(0));
}

}  // namespace
}  // namespace tradetest
