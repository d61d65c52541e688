// The funds and the maximum an open order page shows are the account's: an order of the
// fast order window, the pane's 刷新 and the trading lock lifted read them again, the form
// left as the trader typed it.
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/WtOrderKinds.h"

#include "OrderEntryPaneFixture.h"

#include "foundation/ResourceLocator.h"

#include <functional>

namespace tradeviewstest {
namespace {

constexpr std::int32_t kAgainRefreshPage = 6105;

class OrderEntryFundsAgainTest : public OrderEntryPaneFixture {
protected:
    // 买入 in the pane with 600000 typed, its funds, price and maximum in, and a quantity.
    ETradeWTView& buyPageWithCode(ETradeMainView& p) {
        ETradeWTView& page = buyPage(p);
        type(page, "600000");
        page.OnUpdateSetCode(1);
        answer(page, 133, rulesOf600000());
        answer(page, 51, fundsOf600000("108095.00"));
        page.gppriceText->setText("10.00");
        maximumIn(page, "10800");
        page.gpnumText->setText("200");
        h.advance(100ms);
        return page;
    }
};

TEST_F(OrderEntryFundsAgainTest, TheAccountChangedReadsTheOrderPagesFundsAndMaximumAgain) {
    const struct {
        const char* name;
        std::function<void(ETradeMainView&)> action;
    } cases[] = {
        // The main view's call once the fast order window's order went through.
        {"an order of the fast order window", [](ETradeMainView& p) { p.refreshLists(); }},
        {"刷新",
         [](ETradeMainView& p) {
             p.dealTradeProcess(std::string(), 0, kAgainRefreshPage, WtOrderKinds::kBuy, -1, std::string());
         }},
        {"the lock lifted",
         [this](ETradeMainView& p) {
             h.hub->clientinfos->m_blocking = true;
             p.showlockscreen();
             h.hub->clientinfos->m_blocking = false;
             p.unlockscreen();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeWTView& page = buyPageWithCode(makePane());
        ASSERT_EQ(text(page.moneynumText), "108095.00");
        ASSERT_EQ(text(page.maxbuysellLabel), "10800");
        const std::size_t funds = sent(51).size(), maxima = sent(5).size();

        c.action(*pane);
        h.advance(100ms);
        ASSERT_EQ(sent(51).size(), funds + 1);
        EXPECT_EQ(sent(51).back().objIndex, page.tradeindex);
        EXPECT_EQ(sent(51).back().field("F140"), "600000");
        answer(page, 51, fundsOf600000("108043.40"));
        EXPECT_EQ(text(page.moneynumText), "108043.40");
        // The maximum follows the funds, at the price typed.
        ASSERT_EQ(sent(5).size(), maxima + 1);
        EXPECT_EQ(sent(5).back().field("F949"), "10.00");
        answer(page, 5, answerTable({201}, {{"10700"}}));
        EXPECT_EQ(text(page.maxbuysellLabel), "10700");
        // The form stays as typed.
        EXPECT_EQ(page.codeText(), "600000");
        EXPECT_EQ(page.priceText(), "10.00");
        EXPECT_EQ(page.gpnumText->text(), QStringLiteral("200"));
        EXPECT_EQ(page.gpnameLabel->text(), QStringLiteral("浦发银行"));
    }
}

// The funds asked again get no answer when the page is left before it comes, or when the
// request is dropped unsent because a new login is needed: the next code's own funds are then
// that code's (its missing price asked for), not taken for the re-read.
TEST_F(OrderEntryFundsAgainTest, AReReadThatGetsNoAnswerLeavesTheNextCodesFundsItsOwn) {
    const struct {
        const char* name;
        std::function<void(ETradeWTView&)> loseTheAnswer;
    } cases[] = {
        {"page left",
         [this](ETradeWTView& page) {
             pane->refreshLists();
             h.advance(100ms);
             page.RemoveObjs();
             page.onviewWillAppear();
             page.onviewDidAppear(false);
         }},
        {"dropped for a new login",
         [this](ETradeWTView&) {
             h.link.bneedreloginflag = true;
             pane->refreshLists();
             h.advance(100ms);
             h.link.bneedreloginflag = false;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeWTView& page = buyPageWithCode(makePane());
        c.loseTheAnswer(page);
        h.advance(100ms);
        type(page, "600000");
        page.OnUpdateSetCode(1);
        answer(page, 133, rulesOf600000());
        ASSERT_TRUE(page.priceText().empty());
        const std::size_t quotes = sent(4).size();
        answer(page, 51, fundsOf600000("108043.40"));
        EXPECT_EQ(text(page.moneynumText), "108043.40");
        // Without a price, the code's own funds answer asks for its quote.
        EXPECT_EQ(sent(4).size(), quotes + 1);
    }
}

// A form without a code shows no funds: nothing is asked for it.
TEST_F(OrderEntryFundsAgainTest, AnEmptyFormAsksNothing) {
    ETradeMainView& p = makePane();
    h.hub->tradeType = WtOrderKinds::kBuy;
    p.dealSelect(kOrderPage, WtOrderKinds::kBuy);
    p.dealTradeProcess(std::string(), -1, kOrderPage, WtOrderKinds::kBuy, -1, std::string());
    h.advance(100ms);
    const std::size_t funds = sent(51).size();
    p.refreshLists();
    h.advance(100ms);
    EXPECT_EQ(sent(51).size(), funds);
}

}  // namespace
}  // namespace tradeviewstest
