// What the trader is told, once the session is back, of the orders and cancels whose late
// answers can no longer come: one box naming each with what the broker's day orders say, or,
// when the day orders cannot be read, that they stay unknown, kept for the next return of
// the session. Only the account logged in is looked up.
#include "TradeViewsHarness.h"

#include "tradeviews/OwedRequestsTeller.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

using namespace std::chrono_literals;

OwedRequest owedBuy(const std::string& account) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Order;
    o.account = account;
    o.what = "买入 600000,价格10.00,数量100股";
    o.code = "600000";
    o.side = 0;
    o.price = "10.00";
    o.quantity = "100";
    return o;
}

OwedRequest owedCancel(const std::string& account) {
    OwedRequest o;
    o.kind = OwedRequest::Kind::Cancel;
    o.account = account;
    o.what = "合同编号1,买入 600000";
    o.contract = "1";
    return o;
}

class OwedRequestsTellerTest : public ::testing::Test {
protected:
    OwedRequestsTellerTest() { h.hub->inputSave.accout = "10000001"; }

    std::vector<SentRequest> lookups() const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : h.requests())
            if (r.reqIndex == OwedRequestsTeller::kDayOrdersIndex) out.push_back(r);
        return out;
    }
    void answerLookup(ParseRecv answer) {
        h.link.answer(lookups().back().objIndex, OwedRequestsTeller::kDayOrdersIndex, std::move(answer));
        QCoreApplication::processEvents();
        h.advance(0ms);
    }

    TradeViewsHarness h;
    QWidget owner;
};

TEST_F(OwedRequestsTellerTest, AFailedLookupKeepsThemOwedAndTheNextTellsThemOnce) {
    h.hub->owedRequests = {owedBuy("10000001"), owedCancel("10000001"), owedBuy("20000002")};
    OwedRequestsTeller teller(h.hub.get(), h.hub.get(), &owner);
    teller.lookUp();
    teller.lookUp();  // one lookup at a time
    ASSERT_EQ(lookups().size(), 1u);
    EXPECT_EQ(lookups()[0].function(), 1102);

    answerLookup(failedAnswer("-1", "系统忙"));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text,
              QStringLiteral("查询当日委托失败(系统忙),以下请求的结果仍未知,请在“当日委托”中查看:\r"
                             "委托:买入 600000,价格10.00,数量100股\r撤销的委托:合同编号1,买入 600000"));
    EXPECT_FALSE(h.alerts.shown()[0].information);
    EXPECT_EQ(h.hub->owedRequests.size(), 3u);

    // The session is back again: the day orders are read, and each is told what became of it.
    teller.lookUp();
    ASSERT_EQ(lookups().size(), 2u);
    answerLookup(
        answerTable({146, 140, 130, 145, 144, 147},
                    {{"1", "600000", "0", "9.50", "100", "已撤"}, {"16", "600000", "0", "10.00", "100", "已成"}}));
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].text,
              QStringLiteral("连接恢复后,查得以下结果未知的请求:\r"
                             "委托:买入 600000,价格10.00,数量100股\r委托已提交,合同号16,已成\r"
                             "撤销的委托:合同编号1,买入 600000\r该委托在当日委托中的状态:合同号1,已撤"));
    EXPECT_TRUE(h.alerts.shown()[1].information);
    // Told once: only the other account's stays, and nothing more is asked for this one.
    ASSERT_EQ(h.hub->owedRequests.size(), 1u);
    EXPECT_EQ(h.hub->owedRequests[0].account, "20000002");
    teller.lookUp();
    EXPECT_EQ(lookups().size(), 2u);
}

}  // namespace
}  // namespace tradeviewstest
