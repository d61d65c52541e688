// A window of the trade session left open while the session ends: a refused relogin closes
// the pane (its pages go with it) and replaces the hub's client state, and the trader may log
// in again before pressing 确定. What is confirmed then is sent on no session, nothing of the
// ended one is touched, and the trader is told that it did not go.
#include "OrderEntryFixture.h"

#include "tradeviews/TradeSessionWatch.h"
#include "tradeviews/WtOrderKinds.h"

#include "quote/EGetData.h"

namespace tradeviewstest {
namespace {

using OrderEntrySessionEndTest = OrderEntryFixture;

TEST_F(OrderEntrySessionEndTest, AnOrderConfirmedAfterItsSessionEndedIsNotSentAndSaysSo) {
    const struct {
        const char* name;
        bool fastWindow;  // kept by the application, not by the pane that goes
        bool newLogin;  // 登 录 again before 确定, or 取 消 on the login window
    } cases[] = {
        {"the pane's page, after a new login", false, true},
        {"the pane's page, the login cancelled", false, false},
        {"the fast order window, after a new login", true, true},
        {"the fast order window, the login cancelled", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ETradeWTView> page = makePage(WtOrderKinds::kBuy, c.fastWindow);
        type(*page, "600000");
        page->OnUpdateSetCode(1);
        page->gppriceText->setText("29.50");
        page->gpnumText->setText("100");
        maximumIn(*page);
        const std::size_t before = h.requests().size();
        bool sessionEnded = false;
        {
            WhileTheBoxIsOpen trader([&] {
                // The session ends while the confirmation waits for the trader.
                if (!c.fastWindow) page.reset();
                h.hub->logoutTrade();
                if (c.newLogin) logInAgain();
                sessionEnded = true;
            });
            ETradeWTView* clicked = page.get();
            clicked->doneButtonClick();
            h.advance(1s);
            ASSERT_TRUE(sessionEnded);
            ASSERT_EQ(trader.shown.size(), 2u);
            EXPECT_TRUE(trader.shown[0].startsWith(QStringLiteral("请确认以下信息"))) << trader.shown[0].toStdString();
            EXPECT_EQ(trader.shown[1], QString::fromStdString(TradeSessionWatch::notSentText("委托")));
        }
        EXPECT_EQ(h.requests().size(), before);
        if (page) {
            EXPECT_FALSE(page->m_bbusy);
            page.reset();
        }
        logInAgain();
    }
}

}  // namespace
}  // namespace tradeviewstest
