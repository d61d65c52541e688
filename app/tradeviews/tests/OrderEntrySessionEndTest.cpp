// A window of the trade session left open while the session ends: a refused relogin closes
// the pane (its pages go with it) and replaces the hub's client state, and the trader may log
// in again before pressing 确定. What is confirmed then is sent on no session, nothing of the
// ended one is touched, and the trader is told that it did not go.
#include "OrderEntryFixture.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "uikit/TradeSessionWatch.h"
#include "tradeviews/WtOrderKinds.h"

#include "quote/EGetData.h"
#include "records/YhxxInfo.h"
#include "uikit/CustonTextField.h"
#include "uikit/myTableView2.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>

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

// The cancel page and the bank page, their confirmation open while the session ends: the page
// stays (the pane goes once the box has closed), the session it confirms under does not.
TEST_F(OrderEntrySessionEndTest, ACancelOrATransferConfirmedAfterItsSessionEndedIsNotSentAndSaysSo) {
    // Opens the page with something to confirm and returns it with the action that asks.
    using Opening = std::function<std::unique_ptr<QWidget>(std::function<void()> & confirm)>;
    const Opening cancelPage = [this](std::function<void()>& confirm) {
        auto page = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
        page->setToolbarShowFlag(true);
        page->setNtag(7);
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(
            page->tradeindex, 1011,
            answerTable({140, 141, 146, 131, 123, 125}, {{"600000", "浦发银行", "1001", "买入", "A123", "1"}}));
        page->tableView()->selectionModel()->select(page->gridModel()->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        confirm = [p = page.get()] { p->myWtCancel(); };
        return std::unique_ptr<QWidget>(std::move(page));
    };
    const Opening bankPage = [this](std::function<void()>& confirm) {
        h.linkOneBank();
        auto page = std::make_unique<ETradeBankView>(QRectF(0, 0, 900, 250), h.hub.get());
        page->setNtag(10);
        page->onviewWillAppear();
        page->zzjeText->setText(QStringLiteral("500"));
        confirm = [p = page.get()] { p->doneButton->click(); };
        return std::unique_ptr<QWidget>(std::move(page));
    };
    const struct {
        const char* name;
        const Opening& open;
        const char* what;  // the not-sent box's word for it
        bool newLogin;  // 登 录 again before 确定, or 取 消 on the login window
    } cases[] = {
        {"the cancel page, after a new login", cancelPage, "撤单", true},
        {"the cancel page, the login cancelled", cancelPage, "撤单", false},
        {"the bank page, after a new login", bankPage, "转账", true},
        {"the bank page, the login cancelled", bankPage, "转账", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void()> confirm;
        std::unique_ptr<QWidget> page = c.open(confirm);
        const std::size_t before = h.requests().size();
        {
            WhileTheBoxIsOpen trader([&] {
                h.hub->logoutTrade();
                if (c.newLogin) logInAgain();
            });
            confirm();
            QCoreApplication::processEvents();
            h.advance(1s);
            QCoreApplication::processEvents();
            ASSERT_EQ(trader.shown.size(), 2u);
            EXPECT_TRUE(trader.shown[0].startsWith(QStringLiteral("请确认以下信息"))) << trader.shown[0].toStdString();
            EXPECT_EQ(trader.shown[1], QString::fromStdString(TradeSessionWatch::notSentText(c.what)))
                << trader.shown[1].toStdString();
        }
        EXPECT_EQ(h.requests().size(), before);
        page.reset();
        logInAgain();
    }
}

// The answer of an order comes in, and its session ends before the box can tell it (a refused
// relogin in a box already open): the box says that it is of the ended session, and the page,
// on which a later order may be typed, is left as it is.
TEST_F(OrderEntrySessionEndTest, AnAnswerWhoseSessionEndedBeforeItsBoxSaysItIsOld) {
    for (const bool fastWindow : {false, true}) {
        SCOPED_TRACE(fastWindow ? "the fast order window" : "the pane's page");
        std::unique_ptr<ETradeWTView> page = makePage(WtOrderKinds::kBuy, fastWindow);
        type(*page, "600000");
        page->OnUpdateSetCode(1);
        page->gppriceText->setText("29.50");
        page->gpnumText->setText("100");
        maximumIn(*page);
        const std::size_t orders = sent(9).size();
        page->handleResult(true, 0);
        ASSERT_EQ(sent(9).size(), orders + 1);
        const std::size_t shown = h.alerts.shown().size();
        h.link.areceiver().OnReceive(page->tradeindex, 9,
                                     std::make_shared<ParseRecv>(answerTable({149, 146}, {{"", "A001"}})));
        h.hub->logoutTrade();
        logInAgain();
        platform::ui::test::processEvents();
        ASSERT_EQ(h.alerts.shown().size(), shown + 1);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(),
                  "以下为已结束的交易登录中的应答,可能已过时:\r委托已提交,合同号是A001");
        EXPECT_EQ(page->gpcodeText->text().toStdString(), "600000") << "the form as it was";
        h.link.m_blogout = false;
    }
}

}  // namespace
}  // namespace tradeviewstest
