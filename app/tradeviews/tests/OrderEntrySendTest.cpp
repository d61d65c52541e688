/*
 * Drives the trade order page from a filled-in form through its confirmation to the request it
 * sends, then through the answer, refusal or timeout that ends the wait. Pages come from the
 * fixture, and `h` records the requests and alert boxes the tests compare. Many tests skip the
 * confirmation box by calling handleResult directly, while others press the button to test the box
 * itself. The state checked again and again is m_bbusy: it must hold from sending until an outcome
 * arrives, and must be cleared when nothing could be sent. Scripted alert answers have to be
 * queued before the action that opens the box.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/BodyDelegate.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtOrderKinds.h"

#include "uikit/myTableView2.h"

#include "quote/EGetData.h"
#include "shell/showBodyDelegate.h"

#include "foundation/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tradeviewstest {
namespace {

using namespace std::chrono_literals;

// Counts the successes reported to one page's delegate. With one counter per page, a test can tell
// which page was told of an accepted order, and that a refused one was not reported.
class CountingBody final : public BodyDelegate {
public:
    int successes = 0;
    void OnWtSuccess() override { ++successes; }
};

// Stands in for the owner of the fast window and only counts the requests to close it, so a test
// can check closing without a real window.
class RecordingOwner final : public showBodyDelegate {
public:
    int closes = 0;
    void closeFastWT() override { ++closes; }
};

class OrderEntrySendTest : public OrderEntryFixture {
protected:
    // Builds a pane page with an order ready to confirm. Code and market go in first and the price
    // and quantity after them, so that the test's values are the last ones written to the form.
    std::unique_ptr<ETradeWTView> confirmed(std::int32_t type, const std::string& code, std::int32_t market,
                                            const std::string& price, const std::string& quantity) {
        auto page = makePage(type);
        // The call is qualified because the parameter `type` hides the fixture's function of the
        // same name.
        OrderEntryFixture::type(*page, code);
        page->OnUpdateSetCode(market);
        page->gppriceText->setText(QString::fromStdString(price));
        page->gpnumText->setText(QString::fromStdString(quantity));
        maximumIn(*page);
        return page;
    }
    // Confirms the order as if the trader had pressed 确定, without opening the box, and returns
    // just the requests this added. It keeps requests of every index, so a size of 1 also proves
    // that nothing else was sent along with the order.
    std::vector<SentRequest> sendAndRead(ETradeWTView& page) {
        const std::size_t before = h.requests().size();
        page.handleResult(true, 0);
        // A copy, so that both iterators below come from the same vector.
        const auto all = h.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

// The table ties account, order kind and code to the request index and fields expected. The same
// code can take two routes: 688001 goes to index 132 on an ordinary account but to index 9 on a
// credit account, with a different F130.
TEST_F(OrderEntrySendTest, TheConfirmedOrderGoesToItsBuilder) {
    struct Case {
        const char* name;
        bool credit;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        std::string price, quantity;
        int way;  // index of a market-order kind, -1 for the limit order
        std::int16_t index;
        std::string flag, sentPrice, sentQuantity, feature;
        std::int32_t bondUnit = -1;  // m_ngzdw set after the code's rules; -1 keeps them
    };
    const std::vector<Case> cases = {
        {"limit buy", false, 0, "600000", 1, "10.00", "100", -1, 9, "0", "10.00", "100", "MAC.Stock.Buy"},
        {"limit sell", false, 1, "600000", 1, "10.00", "100", -1, 9, "1", "10.00", "100", "MAC.Stock.Sell"},
        {"market buy sends 1.000", false, 0, "000001", 0, "", "100", 1, 9, "67", "1.000", "100", "MAC.Stock.Buy"},
        {"STAR limit on an ordinary account", false, 0, "688001", 1, "50.00", "200", -1, 132, "0", "50.00", "200",
         "MAC.Stock.Buy"},
        {"STAR on a credit account", true, 0, "688001", 1, "50.00", "200", -1, 9, "15", "50.00", "200",
         "MAC.Credit.dbpmr"},
        {"STAR market, credit, keeps the protection price", true, 0, "688001", 1, "50.00", "200", 1, 9, "67", "50.00",
         "200", "MAC.Credit.dbpmr"},
        {"margin buy", true, 2, "600000", 1, "10.00", "100", -1, 9, "69", "10.00", "100", "MAC.Credit.Rzbuy"},
        {"bond in 手 times ten", false, 0, "120001", 0, "100.000", "5", -1, 9, "0", "100.000", "50", "MAC.Stock.Buy",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account kind is set before the page is made, so the page is built and filled under
        // it.
        h.setCredit(c.credit);
        auto page = confirmed(c.type, c.code, c.market, c.price, c.quantity);
        if (c.way >= 0) page->comboBoxSelectionDidChange(page->bjfsCombobox, c.way);
        // Only the bond case sets this: with a unit of 1, the 5 typed must leave as 50 in F144.
        if (c.bondUnit >= 0) page->m_ngzdw = c.bondUnit;
        // Written again after the order kind is chosen, so that whatever the choice did to the
        // field, the case's own price is in it when the order is confirmed.
        page->gppriceText->setText(QString::fromStdString(c.price));
        const auto sent = sendAndRead(*page);
        // An assertion that stops the test, since the lines below index the first element.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].reqIndex, c.index);
        EXPECT_EQ(sent[0].field("F130"), c.flag);
        EXPECT_EQ(sent[0].field("F145"), c.sentPrice);
        EXPECT_EQ(sent[0].field("F144"), c.sentQuantity);
        EXPECT_EQ(sent[0].field("F362"), c.feature);
        // No answer has been delivered, so the page must still be waiting.
        EXPECT_TRUE(page->m_bbusy);
    }
}

// These kinds leave by indexes of their own, 111 for the collateral transfer and 114 for the cash
// repayment. The transfer is built with an empty price, which must not stop it.
TEST_F(OrderEntrySendTest, TransfersAndRepaymentsGoToTheirOwnIndexes) {
    h.setCredit(true);
    auto transfer = confirmed(WtOrderKinds::kCollateral, "600000", 1, "", "300");
    auto sentNow = sendAndRead(*transfer);
    ASSERT_EQ(sentNow.size(), 1u);
    EXPECT_EQ(sentNow[0].reqIndex, 111);
    EXPECT_EQ(sentNow[0].field("F140"), "600000");
    EXPECT_EQ(sentNow[0].field("F144"), "300");
    EXPECT_EQ(sentNow[0].field("F362"), "MAC.Credit.Dbphz");

    // The repayment has no code, price or quantity to fill in: its amount sits in a panel field of
    // its own, yet is sent in F144, where an order carries its quantity.
    auto repay = makePage(WtOrderKinds::kCashRepay);
    repay->panels.xjhkpriceText->setText("5000.00");
    sentNow = sendAndRead(*repay);
    ASSERT_EQ(sentNow.size(), 1u);
    EXPECT_EQ(sentNow[0].reqIndex, 114);
    EXPECT_EQ(sentNow[0].field("F144"), "5000.00");
    EXPECT_EQ(sentNow[0].field("F362"), "MAC.Credit.hk");
    EXPECT_TRUE(repay->m_bbusy);
}

TEST_F(OrderEntrySendTest, ARepaymentAnswerKeepsTheFormAndAsksForTheFiguresAgain) {
    h.setCredit(true);
    h.hub->clientinfos->m_nQsbs = 16;  // the repayment's text is the same for every broker
    auto page = makePage(WtOrderKinds::kCashRepay);
    page->m_strzqdm = "600000";
    page->panels.xjhkpriceText->setText("5000.00");
    ASSERT_EQ(sendAndRead(*page).size(), 1u);
    // Counted after the repayment has gone out, so that the one extra request 113 expected below
    // can only be due to the answer.
    const std::size_t before = sent(113).size();
    answer(*page, 114, answerTable({146}, {{"R7"}}));
    EXPECT_FALSE(page->m_bbusy);
    // A repayment is called one throughout.
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("还款已提交,合同号是R7"));
    EXPECT_TRUE(page->panels.xjhkpriceText->text().isEmpty());
    EXPECT_EQ(sent(113).size(), before + 1);
    // An accepted repayment clears the amount but keeps the code, unlike an accepted order, which
    // empties the code field.
    EXPECT_EQ(page->m_strzqdm, "600000");
}

TEST_F(OrderEntrySendTest, CancellingTheConfirmationSendsNothing) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    // Queued before the click, because the box is answered while doneButtonClick is still running.
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->doneButtonClick();
    EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("交易确认"));
    EXPECT_TRUE(sent(9).empty());
    EXPECT_FALSE(page->m_bbusy);
}

// The id depends on the account as well as the kind: 20 gives Stock.Sell on an ordinary account
// but Credit.mqhk on a credit one, while 24, 27 and 28 give the same id on both. The ids here lack
// the "MAC." that precedes them in a request's F362.
TEST_F(OrderEntrySendTest, FeatureIdsByAccountAndKind) {
    struct Case {
        bool credit;
        std::int32_t ntag, type;
        const char* id;
    };
    const std::vector<Case> cases = {
        {false, 0, 0, "Stock.Buy"},          {false, 24, 24, "Stock.Buy"},       {false, 27, 27, "Stock.Kcb_phdjmr"},
        {false, 28, 28, "Stock.Kcb_phdjmc"}, {false, 1, 1, "Stock.Sell"},        {false, 20, 20, "Stock.Sell"},
        {true, 0, 0, "Credit.dbpmr"},        {true, 1, 1, "Credit.dbpmc"},       {true, 2, 2, "Credit.Rzbuy"},
        {true, 3, 3, "Credit.Rqsell"},       {true, 20, 20, "Credit.mqhk"},      {true, 21, 21, "Credit.Mqhq"},
        {true, 23, 23, "Credit.Xqhq"},       {true, 22, 22, "Credit.hk"},        {true, 8, 8, "Credit.Dbphz"},
        {true, 28, 28, "Stock.Kcb_phdjmc"},  {true, 27, 27, "Stock.Kcb_phdjmr"}, {true, 24, 24, "Stock.Buy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "credit " << c.credit << " ntag " << c.ntag);
        h.setCredit(c.credit);
        auto page = makePage(c.type);
        page->setNtag(c.ntag);
        // Set last, after the page is made and tagged, so that the hub holds the case's kind when
        // the id is asked for.
        h.hub->tradeType = c.type;
        EXPECT_EQ(page->GetFeatureID(), c.id);
    }
}

// From the confirmed order to its answer the order button says the order is under way and
// takes no click; the answer, whatever it says, gives the button back.
TEST_F(OrderEntrySendTest, TheOrderButtonShowsAnOrderUnderWayUntilItsAnswer) {
    const struct {
        const char* name;
        std::int32_t type;
        const char* title;
        bool success;
    } cases[] = {
        {"buy accepted", WtOrderKinds::kBuy, "买入下单", true},
        {"buy refused", WtOrderKinds::kBuy, "买入下单", false},
        {"sell accepted", WtOrderKinds::kSell, "卖出下单", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = confirmed(c.type, "600000", 1, "10.00", "100");
        // Checks the starting title and state first; otherwise the return to them after the answer
        // would prove little.
        ASSERT_EQ(page->doneButton->text(), QString::fromUtf8(c.title));
        ASSERT_TRUE(page->doneButton->isEnabled());
        ASSERT_EQ(sendAndRead(*page).size(), 1u);
        EXPECT_EQ(page->doneButton->text(), QString::fromUtf8(ETradeWTView::kSendingTitle));
        EXPECT_FALSE(page->doneButton->isEnabled());
        // The columns are 149, the server's own text, and 146, the contract number. A refusal
        // comes as a failure with a reason instead of a table, and must free the button just the
        // same.
        answer(*page, 9, c.success ? answerTable({149, 146}, {{"", "A001"}}) : failedAnswer("-1", "资金不足"));
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_EQ(page->doneButton->text(), QString::fromUtf8(c.title));
        EXPECT_TRUE(page->doneButton->isEnabled());
    }
}

// The order is given up (no answer in time) just before the trader locks trading: the box
// that says its outcome is unknown names the order, and waits for the unlock as a late
// answer's does.
TEST_F(OrderEntrySendTest, AnOrderGivenUpJustBeforeTheLockIsToldAfterTheUnlock) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    ASSERT_EQ(sendAndRead(*page).size(), 1u);
    const std::size_t before = h.alerts.shown().size();
    // The timeout goes through the receiver, which leaves the box to the event loop. That gap lets
    // the lock come after the outcome has arrived but before it is told.
    h.link.areceiver().OnReceive(page->tradeindex, 9, std::make_shared<ParseRecv>(sentTimeOut(1)));
    // Must be set before events are processed, or the box would appear at once and the test would
    // not reach the held state.
    h.hub->clientinfos->m_blocking = true;
    platform::ui::test::processEvents();
    EXPECT_EQ(h.alerts.shown().size(), before);
    h.hub->clientinfos->m_blocking = false;
    // Lifting the lock comes first, then the release, then the event loop that shows the box.
    // Exactly one box may come of it.
    HeldForUnlock::release();
    platform::ui::test::processEvents();
    ASSERT_EQ(h.alerts.shown().size(), before + 1);
    EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托结果未知:\r委托:买入 600000")))
        << h.alerts.shown().back().text.toStdString();
}

// The trader leaves trading with an order on the wire: the question they answered named it,
// and the connection's failure of it says nothing more.
TEST_F(OrderEntrySendTest, AnOrderOnTheWireWhenTheTraderLeavesIsNotToldAgain) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    ASSERT_EQ(sendAndRead(*page).size(), 1u);
    const std::size_t before = h.alerts.shown().size();
    // What the connection's log-out hands the asker of the request on the wire.
    ParseRecv left;
    left.setFailure("R", "-102", "已经退出了交易系统");
    // Marks the request as already sent when the connection failed, so this is not the case of an
    // order that never left.
    left.bsentflag = true;
    // Set before the answer arrives: the page has to see the log-out when it decides whether to
    // show a box.
    h.link.m_blogout = true;
    answer(*page, 9, left);
    // Silence must not mean that the answer was ignored: the wait still has to end.
    EXPECT_FALSE(page->m_bbusy);
    EXPECT_EQ(h.alerts.shown().size(), before);
}

// A new code typed while an order is out, on the page as it stayed or after the trader left
// it and came back, asks the code's quote and no more: the order button stays on the order
// under way, so that no second order takes the first one's place in the page's keeping, and
// the first one's outcome names it.
TEST_F(OrderEntrySendTest, ANewCodeWhileAnOrderIsOutKeepsTheButtonOnIt) {
    for (const bool leftAndBack : {false, true}) {
        SCOPED_TRACE(leftAndBack ? "left and shown again" : "on the page");
        auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
        ASSERT_EQ(sendAndRead(*page).size(), 1u);
        // Kept from before the page is left and reopened, so that the timeout is addressed to the
        // index the order was sent under even if the page has another by then.
        const std::int32_t sentUnder = page->tradeindex;
        if (leftAndBack) {
            page->RemoveObjs();
            open(*page, WtOrderKinds::kBuy);
        }
        // The form now shows 000001 while 600000 is still out. The box further down must name
        // 600000, so the name has to come from what was sent and not from the fields.
        type(*page, "000001");
        page->OnUpdateSetCode(0);
        EXPECT_TRUE(page->m_bbusy);
        EXPECT_EQ(page->doneButton->text(), QString::fromUtf8(ETradeWTView::kSendingTitle));
        EXPECT_FALSE(page->doneButton->isEnabled());

        const std::size_t before = h.alerts.shown().size();
        h.link.areceiver().OnReceive(sentUnder, 9, std::make_shared<ParseRecv>(sentTimeOut(1)));
        platform::ui::test::processEvents();
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托结果未知:\r委托:买入 600000")))
            << h.alerts.shown().back().text.toStdString();
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_EQ(page->doneButton->text(), QStringLiteral("买入下单"));
        EXPECT_TRUE(page->doneButton->isEnabled());
    }
}

// 300000000 units of ten make 3,000,000,000, above the 2,147,483,647 a 32-bit int can hold. The
// order must be refused with a message, not sent with a wrapped or cut quantity.
TEST_F(OrderEntrySendTest, AnOverRangeQuantityIsRefusedNotSent) {
    auto page = confirmed(WtOrderKinds::kBuy, "120001", 0, "100.000", "300000000");
    page->m_ngzdw = 1;  // counted in units of ten: 3e9 pieces pass the int range
    EXPECT_TRUE(sendAndRead(*page).empty());
    EXPECT_FALSE(page->m_bbusy);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("请输入委托数量"));
}

// The same page is confirmed twice. The first failure must therefore end the wait and leave the
// form filled, or the second attempt could not reach its own message.
TEST_F(OrderEntrySendTest, ADroppedRequestEndsTheWaitWithAFailure) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    h.link.bneedreloginflag = true;
    EXPECT_TRUE(sendAndRead(*page).empty());
    EXPECT_FALSE(page->m_bbusy);
    // The login is in force and its link is being brought back: no new login is asked for.
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托未能发送:与交易服务器的连接已中断,请在连接恢复后再试"));
    // Without a login in force, one is.
    h.link.tradeLoginFlag = 0;
    EXPECT_TRUE(sendAndRead(*page).empty());
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托未能发送,请重新登录后再试"));
}

// A request is made of named fields, so a typed & or = could pass for its structure: "10&F144=1"
// would read as a price of 10 followed by another quantity. The builder refuses such values
// instead of sending them.
TEST_F(OrderEntrySendTest, AValueTheBuilderRefusesEndsTheWaitWithAFailure) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        std::string price;
    };
    const std::vector<Case> cases = {
        {"& in the price", WtOrderKinds::kBuy, "600000", 1, "10&F144=1"},
        {"= in the price", WtOrderKinds::kSell, "600000", 1, "10=5"},
        {"STAR order", WtOrderKinds::kBuy, "688001", 1, "50&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = confirmed(c.type, c.code, c.market, c.price, "100");
        // Puts the raw text back after the steps in confirmed(), so that the forbidden character
        // is surely in the field when the order is sent.
        page->gppriceText->setText(QString::fromStdString(c.price));
        EXPECT_TRUE(sendAndRead(*page).empty());
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托未能发送,委托内容不能含有“&”或“=”"));
    }
    // A cash repayment amount goes the same way.
    h.setCredit(true);
    auto repay = makePage(WtOrderKinds::kCashRepay);
    repay->panels.xjhkpriceText->setText("12=5");
    sendAndRead(*repay);
    // Looks at index 114 alone, so only the repayment itself is required to be missing.
    EXPECT_TRUE(sent(114).empty());
    EXPECT_FALSE(repay->m_bbusy);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托未能发送,委托内容不能含有“&”或“=”"));
}

// Two pages of the same kind are open at once, one in the pane and one in the fast window. An
// order answered in the fast one must clear and notify that page alone.
TEST_F(OrderEntrySendTest, EachHomeShowsOnlyItsOwnAnswers) {
    CountingBody paneBody, fastBody;
    auto pane = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    pane->setBDelegates(&paneBody);
    auto fast = makePage(WtOrderKinds::kBuy, true);
    fast->setBDelegates(&fastBody);
    // Filled by hand, because confirmed() makes pane pages only.
    type(*fast, "600000");
    fast->OnUpdateSetCode(1);
    fast->gppriceText->setText("10.00");
    fast->gpnumText->setText("100");
    // The number after the last underscore is the home, 0 for the pane and 1 for the fast window.
    // The argument picks the notification: 0 adds nothing to the name, 1 adds a 1.
    EXPECT_EQ(pane->notificationName(0), "Notification_WTChange_0");
    EXPECT_EQ(fast->notificationName(1), "Notification_WTChange1_1");

    ASSERT_EQ(sendAndRead(*fast).size(), 1u);
    const std::size_t before = h.alerts.shown().size();
    answer(*fast, 9, answerTable({149, 146}, {{"", "F9"}}));
    EXPECT_EQ(h.alerts.shown().size(), before + 1);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托已提交,合同号是F9"));
    EXPECT_EQ(fastBody.successes, 1);
    // The pane's delegate hears nothing and its code stays, although both pages hold the same
    // order.
    EXPECT_EQ(paneBody.successes, 0);
    EXPECT_TRUE(fast->gpcodeText->text().isEmpty());
    EXPECT_EQ(pane->codeText(), "600000");
}

TEST_F(OrderEntrySendTest, TheThirdNotificationAsksAgainAMomentLater) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    // Answers are used in order: Ok closes the notification's own text, Cancel then declines the
    // confirmation that follows, which is why no order is sent.
    h.alerts.script(platform::ui::AlertAnswer::Ok);
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    platform::NotificationCenter::defaultCenter().post("Notification_WTChange2_0", nullptr,
                                                       std::any(std::string("价格已变动")));
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text, QStringLiteral("价格已变动"));
    // The second box is due 21 ms after the first: still absent at 20, present one millisecond
    // later.
    h.advance(20ms);
    EXPECT_EQ(h.alerts.shown().size(), 1u);
    h.advance(1ms);
    ASSERT_EQ(h.alerts.shown().size(), 2u);
    EXPECT_EQ(h.alerts.shown()[1].title, QStringLiteral("交易确认"));
    EXPECT_TRUE(sent(9).empty());
    // The fast window's number is not the pane page's.
    platform::NotificationCenter::defaultCenter().post("Notification_WTChange2_1", nullptr, std::any(std::string("x")));
    // The count stays at two, because the pane's page does not listen under the number 1.
    EXPECT_EQ(h.alerts.shown().size(), 2u);
}

// The field refused takes the focus, its text chosen: a subscription's quantity as an
// order's.
TEST_F(OrderEntrySendTest, ARefusalMovesTheFocusATenthOfASecondLater) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::string code, price, quantity;
        const char* field;  // the field that takes the focus
    };
    const std::vector<Case> cases = {
        {"no code", WtOrderKinds::kBuy, "", "10.00", "100", "code"},
        {"no price", WtOrderKinds::kBuy, "600000", "", "100", "price"},
        {"no quantity", WtOrderKinds::kBuy, "600000", "10.00", "", "quantity"},
        {"subscription, no quantity", WtOrderKinds::kSubscribe, "732001", "", "", "quantity"},
        {"subscription, 0", WtOrderKinds::kSubscribe, "732001", "", "0", "quantity"},
        {"subscription, not a number", WtOrderKinds::kSubscribe, "732001", "", "1e3", "quantity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = confirmed(c.type, c.code, 1, c.price, c.quantity);
        page->show();
        // A widget reports focus only in the active window, so without this the checks below would
        // fail whatever the page did.
        QApplication::setActiveWindow(page.get());
        // Focus starts on the button, so finding it later in the field proves that the refusal
        // moved it there.
        page->doneButton->setFocus();
        page->doneButtonClick();
        QWidget* field = std::string(c.field) == "code" ? static_cast<QWidget*>(page->gpcodeText)
            : std::string(c.field) == "price"           ? static_cast<QWidget*>(page->gppriceText)
                                                        : static_cast<QWidget*>(page->gpnumText);
        // Checked on both sides of the limit: no focus after 99 ms, focus after 100.
        h.advance(99ms);
        EXPECT_FALSE(field->hasFocus());
        h.advance(1ms);
        EXPECT_TRUE(field->hasFocus());
        // An empty field has no text to select, so the selection is compared only where something
        // was typed, as with "0" and "1e3". The latter is 1000 to a floating-point parser, but is
        // refused here.
        if (auto* typed = qobject_cast<QLineEdit*>(field); typed && !typed->text().isEmpty()) {
            EXPECT_EQ(typed->selectedText(), typed->text());
        }
    }
}

// Return typed in the quantity field asks for the order's confirmation, as 买入下单 does; its
// press stays with the form, so the main window neither opens a quote page nor takes the keys.
TEST_F(OrderEntrySendTest, ReturnInTheQuantityFieldAsksForTheOrder) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    page->show();
    QApplication::setActiveWindow(page.get());
    page->gpnumText->setFocus();
    // Ok this time, so the key press leads through the confirmation to a request on index 9.
    h.alerts.script(platform::ui::AlertAnswer::Ok);
    QTest::keyClick(page->gpnumText, Qt::Key_Return);
    // Had the key press escaped the form, the main window's opener would have recorded it here.
    EXPECT_TRUE(opener.keys.empty());
    ASSERT_FALSE(h.alerts.shown().empty());
    EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("请确认以下信息")))
        << h.alerts.shown().back().text.toStdString();
    ASSERT_EQ(sent(9).size(), 1u);
    EXPECT_EQ(sent(9)[0].field("F144"), "100");
}

// In the fast window, tags 1 and 4 close it and open the cancel page once. Tag 2 and the unknown
// tag 10 do neither, and nor does the pane's page for tag 1.
TEST_F(OrderEntrySendTest, ACodeRefusalInTheFastWindowClosesItForTheCancelPage) {
    struct Case {
        const char* name;
        bool fast;
        std::int32_t tag;
        int closes;
        std::size_t opened;
    };
    const std::vector<Case> cases = {
        {"fast, code", true, 1, 1, 1},
        {"fast, shown answer", true, 4, 1, 1},
        {"fast, price", true, 2, 0, 0},
        {"pane, code", false, 1, 0, 0},
        {"fast, a tag that names no field", true, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the page so that it outlives it: the page is handed its address.
        RecordingOwner owner;
        // The opener belongs to the fixture and would otherwise carry over the calls of earlier
        // cases.
        opener.tradeCalls.clear();
        auto page = makePage(WtOrderKinds::kBuy, c.fast);
        page->setShowDelegate(&owner);
        page->dealErrorFocus(c.tag);
        EXPECT_EQ(owner.closes, c.closes);
        ASSERT_EQ(opener.tradeCalls.size(), c.opened);
        if (c.opened) {
            const auto& call = opener.tradeCalls[0];
            EXPECT_EQ(call.code, "");
            EXPECT_EQ(call.setcode, -1);
            EXPECT_EQ(call.typeID, 6104);
            EXPECT_EQ(call.pareOne, 12);
            EXPECT_EQ(call.paraTwo, 1);
        }
        // Escape closes the fast window only.
        page->getEsc(ETradeWTView::kCodeTag);
        // Escape adds one close to those already counted: "fast, code" goes from 1 to 2, "fast,
        // price" from 0 to 1, and the pane's page stays at 0.
        EXPECT_EQ(owner.closes, c.closes + (c.fast ? 1 : 0));
    }
}

TEST_F(OrderEntrySendTest, TheContractNoticeIsShownByThePage) {
    auto page = makePage(WtOrderKinds::kExtendFinancing);
    QWidget* owner = nullptr;
    // The callback takes the place of the real notice and keeps the widget it is given, which must
    // be the page itself so that the notice belongs to the right window.
    page->contractNotice = [&](QWidget* w) { owner = w; };
    page->OnZqConfirm();
    EXPECT_EQ(owner, page.get());
}

// Broker 16 has its own wording for both outcomes, while 40 and 51 share the wording of 0. A text
// in field 149 replaces the standard sentence, contract number included. A refusal leaves the form
// filled so that the trader can correct it.
TEST_F(OrderEntrySendTest, AnswersAreShownByBrokerAndAnAcceptedOrderClearsTheForm) {
    struct Case {
        const char* name;
        std::int16_t broker;
        bool success;
        std::vector<std::string> row;  // fields 149, 146
        std::string text;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"accepted", 0, true, {"", "A001"}, "委托已提交,合同号是A001", true},
        {"accepted, broker 16", 16, true, {"", "A001"}, "您的申请已提交,合同号是A001", true},
        {"accepted with its own text", 0, true, {"已受理", "A001"}, "已受理", true},
        {"refused", 0, false, {}, "委托失败,证券系统返回的原因:\r资金不足", false},
        {"refused, broker 51", 51, false, {}, "委托失败,证券系统返回的原因:\r资金不足", false},
        {"refused, broker 16", 16, false, {}, "您的申请处理失败,原因是:\r资金不足", false},
        {"refused, broker 40", 40, false, {}, "委托失败,证券系统返回的原因:\r资金不足", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page is made, so both the page and its answer work under this broker.
        h.hub->clientinfos->m_nQsbs = c.broker;
        CountingBody body;
        auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
        page->setBDelegates(&body);
        ASSERT_EQ(sendAndRead(*page).size(), 1u);
        answer(*page, 9, c.success ? answerTable({149, 146}, {c.row}) : failedAnswer("-1", "资金不足"));
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), c.text);
        EXPECT_EQ(h.alerts.shown().back().information, c.success);  // the icon of a success
        EXPECT_EQ(page->gpcodeText->text().isEmpty(), c.cleared);
        // The delegate is told once for an accepted order and not at all for a refused one.
        EXPECT_EQ(body.successes, c.cleared ? 1 : 0);
    }
}

// The book of the order just sent stays in the form under the box of its answer: the window
// takes the keys back once the confirmation has closed and draws the form again, which must
// still show the five prices the trader ordered against until the box is answered.
TEST_F(OrderEntrySendTest, TheBookStaysUnderTheAnswerOfTheOrderSent) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.01", "100");
    // The first two prices are the best sell and best buy, 10.01 and 9.99. With five levels a cent
    // apart, the book runs from 10.05 in the top row to 9.95 in the last, as asserted below.
    h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f)});
    page->show();
    // Reads the price column of all ten rows from the model, so the same reading can be taken
    // before the order and again while the box is open.
    const auto shownPrices = [&page] {
        std::vector<std::string> prices;
        const QAbstractItemModel* book = page->myTableView->model();
        for (int row = 0; row < 10; ++row) prices.push_back(book->index(row, 1).data().toString().toStdString());
        return prices;
    };
    const std::vector<std::string> before = shownPrices();
    ASSERT_EQ(before.front(), "10.05");
    ASSERT_EQ(before.back(), "9.95");

    // Takes the place of the alert sink for the rest of the test and puts the former one back when
    // destroyed. `previous` is initialised before the constructor's body runs, so it holds the old
    // sink and not this one.
    struct WindowBackUnderTheBox final : platform::ui::AlertSink {
        std::function<void()> look;
        platform::ui::AlertSink* previous = platform::ui::Alert::sink();
        WindowBackUnderTheBox() { platform::ui::Alert::setSink(this); }
        ~WindowBackUnderTheBox() override { platform::ui::Alert::setSink(previous); }
        platform::ui::AlertAnswer answer(const QString&, const QString&, bool) override {
            return platform::ui::AlertAnswer::Ok;
        }
        // Runs while the page is still inside its call to show the answer, the one moment when the
        // form under the open box can be examined. `look` must be set by then, since calling an
        // empty std::function throws.
        void informed(const QString&, const QString&) override { look(); }
    } box;
    std::vector<std::string> underTheBox;
    box.look = [&] {
        // Activating the window imitates its taking the keys back after the confirmation, the step
        // that redraws the form.
        QApplication::setActiveWindow(page->window());
        underTheBox = shownPrices();
    };
    ASSERT_EQ(sendAndRead(*page).size(), 1u);
    answer(*page, 9, answerTable({149, 146}, {{"", "A001"}}));
    // If the form were cleared before the box was shown, the prices read under it would already
    // differ from those before.
    EXPECT_EQ(underTheBox, before);
    EXPECT_TRUE(page->gpcodeText->text().isEmpty()) << "emptied once the box is answered";
}

}  // namespace
}  // namespace tradeviewstest
