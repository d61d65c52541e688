// The harness itself: what the recording link reads back is what the hub's builders wrote,
// and the quote side's answers decode as the hub decodes a server's.
#include "TradeViewsHarness.h"

#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// Keeps quote answers in three parallel vectors, so one index picks out the same callback in all
// of them. The using declaration keeps the base class's other OnReceiveData overloads visible,
// which this override would otherwise hide.
struct QuoteReceiver final : AsyncRecvDelegate {
    using AsyncRecvDelegate::OnReceiveData;
    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& result) override {
        // The function code arrives in the first argument and the request index in the second,
        // whatever the parameters are called: answer4603(win, 21, ...) comes in as 4603, then 21.
        functions.push_back(reqid);
        requests.push_back(funcId);
        results.push_back(result);
    }
    std::vector<std::int32_t> functions, requests;
    std::vector<HqResultData> results;
};

struct TradeReceiver final : AsyncRecvDelegate {
    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        // Storing the shared pointer keeps the parsed answer alive, so a test can read it after
        // the callback has returned.
        got.emplace_back(reqIndex, parser);
        return true;
    }
    std::vector<std::pair<std::int32_t, std::shared_ptr<ParseRecv>>> got;
};

TEST(TradeViewsHarness, ReadsRequestsBackByFunctionAndFields) {
    TradeViewsHarness h;
    h.hub->sendTradeQueryData(3, 12, TradeViewsHarness::kSession);
    h.hub->sendTradeQueryData(129, 129, 12, TradeViewsHarness::kSession, 0, 300, 900000, "");
    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].reqIndex, 3);
    EXPECT_EQ(sent[0].objIndex, 12);
    EXPECT_EQ(sent[0].function(), 908);
    EXPECT_EQ(sent[0].field("F120"), "10000001");
    EXPECT_EQ(sent[1].function(), 198);
    EXPECT_EQ(sent[1].field("F362"), "CP_TZFXCPEX");
}

TEST(TradeViewsHarness, AnswersReachTheRegisteredReceiver) {
    TradeViewsHarness h;
    TradeReceiver receiver;
    // SetWinobjs returns the number under which the receiver is registered, and answers are
    // addressed to that number.
    const std::int32_t win = h.link.areceiver().SetWinobjs(&receiver);
    h.link.answer(win, 6, answerTable({140, 141}, {{"600000", "浦发银行"}}));
    h.link.answer(win, 7, timeOutAnswer());
    ASSERT_EQ(receiver.got.size(), 2u);
    // Cells are looked up by row and field number, not by column position: 141 is the second
    // column of the table above.
    EXPECT_EQ(receiver.got[0].second->getFieldData(0, 141), "浦发银行");
    EXPECT_TRUE(receiver.got[1].second->IsTimeOut());
    // A plain failure must not read as a time-out.
    EXPECT_FALSE(failedAnswer().IsTimeOut());
}

TEST(TradeViewsHarness, QuoteAnswersDecodeAsTheHubReadsThem) {
    TradeViewsHarness h;
    QuoteReceiver receiver;
    const std::int32_t win = h.comm.areceiver().SetWinobjs(&receiver);
    quoteserver::SnapshotValues stock;
    stock.setcode = 1;
    stock.code = "600000";
    stock.name = "浦发银行";
    stock.closeP = 10.0f;
    stock.nowP = 10.5f;
    stock.buyP = {10.49f, 10.48f, 10.47f, 10.46f, 10.45f};
    stock.buyV = {100, 200, 300, 400, 500};
    h.quotes.answer4603(win, 21, {stock});
    h.quotes.answer4651(win, 22, {stock});
    h.quotes.fail(win, 23);
    // The failure arrives with its 23 in the function slot and 0 as the request index. Stopping
    // here on a mismatch also guards the indexing of results below.
    ASSERT_EQ(receiver.functions, (std::vector<std::int32_t>{4603, 4651, 23}));
    EXPECT_EQ(receiver.requests, (std::vector<std::int32_t>{21, 22, 0}));
    std::vector<SinHqInfo> levels;
    h.hub->getCombHQAns(levels, receiver.results[0]);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].gpcode, "600000");
    EXPECT_FLOAT_EQ(levels[0].nowP, 10.5f);
    std::vector<SinHqInfo> combined;
    std::int32_t total = 0;
    // A 4651 answer has its own decoder, which also takes a total to fill in; the 4603 answer
    // above goes through the hub's getCombHQAns.
    QuoteRequests::getCombHQAnsNew(combined, total, receiver.results[1]);
    ASSERT_EQ(combined.size(), 1u);
    EXPECT_EQ(combined[0].gpcode, "600000");
    EXPECT_FLOAT_EQ(combined[0].nowP, 10.5f);
    EXPECT_EQ(receiver.results[2].resultStat, 0);
}

TEST(TradeViewsHarness, ALoopbackQuoteServerKeepsTheRequestsItAnswers) {
    TradeViewsHarness h;
    auto market = std::make_shared<quoteserver::MarketData>(20240102);
    // Calling front() on an empty list is undefined, so the test stops here if there is nothing to
    // take a code from.
    ASSERT_FALSE(market->securities(1).empty());
    const std::string code = market->securities(1).front().code;
    h.serveQuotes(market);
    QuoteReceiver receiver;
    const std::int32_t win = h.comm.areceiver().SetWinobjs(&receiver);
    const Bytes combined = QuoteRequests::getCombHQReq3(code, 1, 1);
    ASSERT_TRUE(h.comm.AsyncSendData(combined, static_cast<std::uint16_t>(combined.size()),
                                     static_cast<std::int16_t>(win), 31));
    // The answer comes back asynchronously, so the quote side has to run until the receiver holds
    // a result before anything is read.
    ASSERT_TRUE(h.runQuotesUntil([&] { return !receiver.results.empty(); }));
    const auto kept = h.quoteRequests();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].funcCode(), 4651);
    EXPECT_EQ(kept[0].winIndex, win);
    EXPECT_EQ(kept[0].reqIndex, 31);
    EXPECT_EQ(receiver.functions.front(), 4651);
    std::vector<SinHqInfo> rows;
    std::int32_t total = 0;
    QuoteRequests::getCombHQAnsNew(rows, total, receiver.results.front());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].gpcode, code);
}

}  // namespace
}  // namespace tradeviewstest
