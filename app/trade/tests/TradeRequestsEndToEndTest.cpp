// The trading pages' requests against the broker simulator on loopback: positions and the
// sellable quantity, orders and cancels with the cancel page's list, the bank list, a
// transfer and the funds page, and the password change.
#include "TradeSessionFixture.h"

#include "trade/TradeQueryLists.h"

#include "demomarket/DemoMarket.h"

#include <cstdio>

namespace tradetest {
namespace {

// Keeps every answer with its request index, in order of arrival, so that a test can wait for the
// list to grow and then look at the last entry.
struct Page : AsyncRecvDelegate {
    std::vector<std::pair<std::int32_t, std::shared_ptr<ParseRecv>>> got;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        got.emplace_back(reqIndex, parser);
        return true;
    }
    using AsyncRecvDelegate::OnReceiveData;
};

class TradeRequestsTest : public TradeSessionTest {
protected:
    void SetUp() override {
        TradeSessionTest::SetUp();
        // The registration number goes out with each request and brings the answer back to this
        // page. The servers must be started before login, which connects to the sites they fill
        // in.
        win = static_cast<std::int16_t>(comm.areceiver().SetWinobjs(&page));
        startServers(1);
        login();
    }
    // Sends through `send` and waits for the answer to request index `index`.
    std::shared_ptr<ParseRecv> ask(std::int16_t index, const std::function<void()>& send) {
        // The count is taken before sending, so an answer from an earlier request cannot end the
        // wait. On timeout the result is null, which callers must check before using it.
        const std::size_t before = page.got.size();
        send();
        if (!runUntil([&] { return page.got.size() > before; })) return nullptr;
        EXPECT_EQ(page.got.back().first, index);
        return page.got.back().second;
    }
    std::shared_ptr<ParseRecv> list(std::int16_t number) {
        // A list's answer index is its number plus 1004, so list 6 is answered under 1010.
        const auto index = static_cast<std::int16_t>(number + 1004);
        return ask(index, [&] { hub->sendTradeQueryData(number, index, win, session(), 0, 300, 900000, ""); });
    }
    std::uint64_t session() const { return hub->inputSave.sessionID; }

    // The demo market's book of a code, which the broker prices and fills against.
    static demomarket::DayBook bookOf(const char* code) {
        const demomarket::DemoMarket market;
        // The result of tradable is used unchecked, so only codes the demo market lists may be
        // passed.
        return demomarket::DemoMarket::book(*market.tradable(code));
    }
    // Two decimals, the form in which the order request takes its price as text.
    static std::string priceText(float price) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(price));
        return text;
    }

    Page page;
    std::int16_t win = 0;
    AnswerCellFormat format;
};

TEST_F(TradeRequestsTest, PositionsOrdersAndCancels) {
    auto positions = list(6);
    ASSERT_TRUE(positions && positions->bsucflag);
    // Must run before the checks below: it adds up the holdings from the answer into strawzjgf.
    hub->GetGfcxInfo(positions.get());
    // The demo account holds 1000 of 600000 and 500 of 000001, each valued at the last price of
    // the same book the broker uses.
    const double value =
        1000 * static_cast<double>(bookOf("600000").last) + 500 * static_cast<double>(bookOf("000001").last);
    EXPECT_NEAR(hub->clientinfos->strawzjgf.zsz[0], value, 0.005);
    EXPECT_EQ(hub->GetKmsl(positions.get(), "600000", "A123456789", "", hub->clientinfos->GetZjzh()), "1000");
    EXPECT_EQ(hub->GetGfGddm(positions.get(), "000001", ""), "0123456789");

    // Below the best ask, so the order waits in the book to be cancelled.
    const std::string price = priceText(bookOf("600000").bids[1].price);
    auto bought =
        ask(9, [&] { hub->sendTradeWTData2(9, win, session(), "600000", price, 100, 0, false, 0, "Stock.Buy"); });
    ASSERT_TRUE(bought);
    ASSERT_TRUE(bought->bsucflag) << bought->psErrorData;
    // Field 146 of the first row is the order's number; the cancel page's first cell shows it, and
    // both cancel requests below name it.
    const std::string id = bought->getFieldData(0, 146);
    EXPECT_FALSE(id.empty());
    hub->tradeType = 1;
    // Asks for 5000 where 1000 are held, so the broker refuses. The refusal is an answer like any
    // other, with bsucflag false and the reason in psErrorData.
    auto refused =
        ask(9, [&] { hub->sendTradeWTData2(9, win, session(), "600000", price, 5000, 1, false, 0, "Stock.Sell"); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->bsucflag);
    EXPECT_EQ(refused->psErrorData, "可卖数量不足");

    TradeQueryLists lists(*hub, *hub, format);
    std::vector<QueryRow> rows;
    std::int32_t count = 0;
    bool ok = false;
    auto open = list(7);
    ASSERT_TRUE(open);
    lists.getCXInfo(open.get(), rows, 7, count, ok);
    EXPECT_TRUE(ok);
    // Only the accepted buy is open; the refused sale must leave no entry.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells.at(0), id);

    auto cancelled =
        ask(8, [&] { hub->sendTradeWTData(8, win, session(), "600000", id, "1", "1", "A123456789", "0"); });
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->bsucflag) << cancelled->psErrorData;
    // The same cancel a second time must be refused, since the order is no longer open, and the
    // list read afterwards is empty.
    auto again = ask(8, [&] { hub->sendTradeWTData(8, win, session(), "600000", id, "1", "1", "A123456789", "0"); });
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->bsucflag);
    rows.clear();
    open = list(7);
    ASSERT_TRUE(open);
    lists.getCXInfo(open.get(), rows, 7, count, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(rows.empty());
}

TEST_F(TradeRequestsTest, BankTransferFundsAndPassword) {
    auto banks = ask(3, [&] { hub->sendTradeQueryData(3, win, session()); });
    ASSERT_TRUE(banks);
    ASSERT_TRUE(hub->getYHXXInfo(banks.get()));
    ASSERT_EQ(hub->clientinfos->yhxxs->yhmxs.size(), 1u);
    // A copy, so the link stays valid whatever later answers do to the hub's bank list.
    const Yhxxmx link = hub->clientinfos->yhxxs->yhmxs[0];
    EXPECT_EQ(link.yhmc, "工商银行");

    // Direction 0 moves money in from the bank: the cash of 100000 becomes 100500.50, which the
    // funds page has to show further down.
    auto in =
        ask(14, [&] { hub->sendTradeBankData(14, win, session(), "", 0, link.yhdm, "", "500.50", link.yhzh, 0); });
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->bsucflag) << in->psErrorData;
    // Direction 1 with a wrong password is refused. Had the 10 gone out, the funds page would read
    // 100490.50.
    auto out =
        ask(14, [&] { hub->sendTradeBankData(14, win, session(), "wrong", 1, link.yhdm, "", "10", link.yhzh, 0); });
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->bsucflag);
    auto balance = ask(16, [&] { hub->sendTradeBankData(16, win, session(), "", 0, link.yhdm, "", "", link.yhzh, 0); });
    ASSERT_TRUE(balance);
    EXPECT_TRUE(balance->bsucflag) << balance->psErrorData;
    EXPECT_FALSE(balance->getFieldData(0, 1109).empty());

    auto funds = list(10);
    ASSERT_TRUE(funds);
    TradeQueryLists lists(*hub, *hub, format);
    std::vector<QueryRow> rows;
    std::int32_t count = 0;
    bool ok = false;
    lists.getCXInfo(funds.get(), rows, 10, count, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells.at(1), "100500.50");
    EXPECT_DOUBLE_EQ(hub->clientinfos->stzjgf.keyong[0], 100500.50);

    // Comes last because it replaces the password that the fixture's login typed.
    auto changed = ask(13, [&] { hub->sendTradePasswordData(13, win, session(), "135790", "246802"); });
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->bsucflag) << changed->psErrorData;
}

}  // namespace
}  // namespace tradetest
