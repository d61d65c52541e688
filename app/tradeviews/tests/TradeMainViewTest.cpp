#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"

#include "trade/NSReconnObject.h"

#include "RecordingTradePages.h"
#include "TradeViewsHarness.h"

#include "ui/BottomLeftFrame.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>

namespace tradeviewstest {
namespace {

class TradeMainViewTest : public ::testing::Test {
protected:
    ETradeMainView& makePane(bool credit, double width = 1024) {
        h.setCredit(credit);
        TradeViewParts parts;
        parts.pages = loggingPages(log);
        parts.treeWindows = {};
        pane = std::make_unique<ETradeMainView>(h.hub.get(), QRectF(0, 0, width, 285), nullptr, parts);
        pane->resize(static_cast<int>(width), 285);
        pane->setLockPanelMakers(loggingPanel(log, "lock"), loggingPanel(log, "collateral"));
        pane->setOperDelegates(&mainView);
        pane->setTradeDelegate(&mainView);
        pane->show();
        return *pane;
    }
    QRectF frameOf(const QWidget* w) const {
        return platform::ui::BottomLeftFrame::frameOf(w).value_or(QRectF(-1, -1, -1, -1));
    }
    QRectF buttonFrame(std::int32_t tag) const { return frameOf(pane->button(tag)); }

    TradeViewsHarness h;
    RecordingMainView mainView;
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
    std::unique_ptr<ETradeMainView> pane;
};

TEST_F(TradeMainViewTest, LaysOutTreeBodyAndTheButtonRow) {
    ETradeMainView& p = makePane(false);
    EXPECT_EQ(frameOf(p.funcList()), QRectF(0, 0, 200, 285));
    EXPECT_EQ(frameOf(p.bodyView()), QRectF(203, 0, 821, 243));
    EXPECT_EQ(frameOf(p.collateralLogin()), QRectF(203, 0, 821, 243));
    EXPECT_EQ(frameOf(p.lockScreen()), QRectF(0, 0, 1024, 285));
    EXPECT_EQ(p.button(ETradeMainView::kMarginBuy), nullptr);
    EXPECT_EQ(p.button(ETradeMainView::kShortSell), nullptr);
    const std::pair<std::int32_t, double> row[] = {{1, 205}, {2, 249}, {3, 293}, {4, 337},
                                                   {5, 381}, {6, 425}, {7, 469}};
    for (const auto& [tag, x] : row) EXPECT_EQ(buttonFrame(tag), QRectF(x, 255, 40, 20)) << tag;
    // In Qt's own coordinates the row is 10 below the top.
    EXPECT_EQ(p.button(1)->geometry(), QRect(205, 10, 40, 20));
}

TEST_F(TradeMainViewTest, ACreditAccountHasWiderButtonsAndTheMarginPair) {
    ETradeMainView& p = makePane(true);
    const std::tuple<std::int32_t, double, double> row[] = {{1, 205, 80}, {2, 289, 80}, {8, 373, 80},
                                                            {9, 457, 80}, {3, 543, 40}, {4, 587, 40},
                                                            {5, 631, 40}, {6, 675, 40}, {7, 719, 40}};
    for (const auto& [tag, x, w] : row) EXPECT_EQ(buttonFrame(tag), QRectF(x, 255, w, 20)) << tag;
    EXPECT_EQ(p.button(1)->text(), QStringLiteral("担保品买入"));
    EXPECT_EQ(p.button(2)->text(), QStringLiteral("担保品卖出"));
}

TEST_F(TradeMainViewTest, RightHandItemsShowOnlyBeyondTheButtonRow) {
    struct Case {
        bool credit;
        double width;
        bool title, lock, hide, exit;
    };
    // Ordinary limits: title 908, lock 661, hide 617, exit 573; credit 1408, 911, 867, 823.
    const Case cases[] = {
        {false, 573, false, false, false, false}, {false, 574, false, false, false, true},
        {false, 617, false, false, false, true},  {false, 618, false, false, true, true},
        {false, 661, false, false, true, true},   {false, 662, false, true, true, true},
        {false, 908, false, true, true, true},    {false, 909, true, true, true, true},
        {true, 823, false, false, false, false},  {true, 824, false, false, false, true},
        {true, 867, false, false, false, true},   {true, 868, false, false, true, true},
        {true, 911, false, false, true, true},    {true, 912, false, true, true, true},
        {true, 1024, false, true, true, true},    {true, 1408, false, true, true, true},
        {true, 1409, true, true, true, true},
    };
    for (const Case& c : cases) {
        ETradeMainView& p = makePane(c.credit, c.width);
        const double W = c.width;
        const auto expect = [&](QWidget* item, bool shown, const QRectF& frame, const char* what) {
            EXPECT_EQ(frameOf(item), shown ? frame : QRectF()) << what << " at " << W << (c.credit ? " credit" : "");
            EXPECT_EQ(item->isVisible(), shown) << what << " at " << W;
        };
        expect(p.titleText(), c.title, QRectF((W - 200) / 2 + 165, 245, 120, 30), "title");
        expect(p.button(ETradeMainView::kLockTag), c.lock, QRectF(W - 142, 255, 40, 20), "lock");
        expect(p.button(ETradeMainView::kHideTag), c.hide, QRectF(W - 98, 255, 40, 20), "hide");
        expect(p.button(ETradeMainView::kExitTag), c.exit, QRectF(W - 54, 255, 40, 20), "exit");
    }
}

TEST_F(TradeMainViewTest, AResizePlacesTheRowAgain) {
    ETradeMainView& p = makePane(false, 600);
    EXPECT_FALSE(p.titleText()->isVisible());
    p.resize(1200, 300);
    EXPECT_TRUE(p.titleText()->isVisible());
    EXPECT_EQ(frameOf(p.titleText()), QRectF(665, 260, 120, 30));
    EXPECT_EQ(frameOf(p.bodyView()), QRectF(203, 0, 997, 258));
}

TEST_F(TradeMainViewTest, TitleAndHighlightFollowThePageOpened) {
    struct Case {
        bool credit;
        std::int32_t typeID, one;
        std::int32_t lit;  // 0: none
        QColor colour;
        QString title;
    };
    const QColor red(Qt::red), green(0, 170, 0), blue(Qt::blue);
    const Case cases[] = {
        {false, 6101, 0, 1, red, QStringLiteral("买入")},
        {true, 6101, 0, 1, red, QStringLiteral("担保品买入")},
        {false, 6101, 1, 2, green, QStringLiteral("卖出")},
        {true, 6101, 2, 8, red, QStringLiteral("融资买入")},
        {true, 6101, 3, 9, green, QStringLiteral("融券卖出")},
        {false, 6101, 2, 0, {}, QStringLiteral("融资买入")},  // no such button on an ordinary account
        {false, 6101, 8, 0, {}, QStringLiteral("担保品划转")},
        {false, 6101, 22, 0, {}, QStringLiteral("直接还款")},
        {false, 6101, 30, 0, {}, QStringLiteral("融券合约展期")},
        {false, 6102, 6, 5, blue, QStringLiteral("资金股份")},
        {false, 6102, 211, 4, blue, QStringLiteral("当日成交")},
        {false, 6102, 108, 0, {}, QStringLiteral("中签查询")},
        {false, 6102, 15, 0, {}, QStringLiteral("中签查询")},  // as the function tree opens it
        {false, 6102, 163, 0, {}, QStringLiteral("签约信息查询")},
        // Credit pages opened after another, 合约展期申请 say: each has its own title.
        {true, 6102, 145, 0, {}, QStringLiteral("合约展期申请查询")},
        {true, 6102, 149, 0, {}, QStringLiteral("风险等级查询")},
        {true, 6102, 151, 0, {}, QStringLiteral("自定义负债偿还顺序")},
        {false, 6103, 14, 7, blue, QStringLiteral("银证转账")},
        {false, 6103, 16, 0, {}, QStringLiteral("银行余额")},
        {false, 6103, 50, 0, {}, QStringLiteral("银行余额")},
        {false, 6103, 143, 0, {}, QStringLiteral("转账查询")},
        {false, 6104, 7, 3, blue, QStringLiteral("撤单")},
        {false, 6104, 138, 3, blue, QStringLiteral("撤单")},
        {false, 6104, 12, 0, {}, QStringLiteral("当日委托")},
        {false, 6107, 13, 0, {}, QStringLiteral("修改密码")},
        {false, 6107, -1, 0, {}, QStringLiteral("修改密码")},
    };
    for (const Case& c : cases) {
        ETradeMainView& p = makePane(c.credit);
        p.buttonClick(ETradeMainView::kTransfer);  // something lit before
        p.dealTitleAndButton(c.typeID, c.one);
        const std::string where = std::to_string(c.typeID) + "/" + std::to_string(c.one);
        EXPECT_EQ(p.currIndex, c.typeID) << where;
        EXPECT_EQ(p.titleText()->text(), c.title) << where;
        for (std::int32_t tag : {1, 2, 3, 4, 5, 7, 8, 9}) {
            QPushButton* b = p.button(tag);
            if (!b) continue;
            EXPECT_EQ(b->isChecked(), tag == c.lit) << where << " button " << tag;
            if (tag == c.lit) {
                EXPECT_EQ(ETradeMainView::titleColor(b), c.colour) << where;
            }
        }
    }
}

TEST_F(TradeMainViewTest, UnknownPairsResetAndRefreshChangesNothing) {
    ETradeMainView& p = makePane(false);
    p.dealTitleAndButton(6102, 6);
    p.dealTitleAndButton(6105, -1);
    EXPECT_EQ(p.currIndex, 6102);
    EXPECT_TRUE(p.button(5)->isChecked());
    EXPECT_EQ(p.titleText()->text(), QStringLiteral("资金股份"));
    p.dealTitleAndButton(6102, 9999);
    EXPECT_FALSE(p.button(5)->isChecked());
    EXPECT_EQ(p.titleText()->text(), QStringLiteral("资金股份"));
}

TEST_F(TradeMainViewTest, PageButtonsAskTheMainViewForTheirPage) {
    struct Case {
        std::int32_t tag;
        std::int32_t tradeType;  // -1: left as it was
        std::int32_t typeID, one;
    };
    const Case cases[] = {{1, -1, 6101, 0}, {2, -1, 6101, 1},  {3, -1, 6104, 7}, {4, -1, 6102, 211},
                          {5, 0, 6102, 6},  {7, -1, 6103, 14}, {8, 2, 6101, 2},  {9, 3, 6101, 3}};
    ETradeMainView& p = makePane(true);
    for (const Case& c : cases) {
        h.hub->tradeType = 77;
        h.hub->saveDate.xwdm = "X1";
        mainView.tradeCalls.clear();
        p.button(c.tag)->click();
        ASSERT_EQ(mainView.tradeCalls.size(), 1u) << c.tag;
        const auto& call = mainView.tradeCalls[0];
        EXPECT_EQ(call.code, "");
        EXPECT_EQ(call.setcode, -1);
        EXPECT_EQ(call.typeID, c.typeID) << c.tag;
        EXPECT_EQ(call.pareOne, c.one) << c.tag;
        EXPECT_EQ(call.paraTwo, -1);
        EXPECT_EQ(call.pareThree, "");
        EXPECT_EQ(h.hub->tradeType, c.tradeType < 0 ? 77 : c.tradeType) << c.tag;
        EXPECT_TRUE(h.hub->saveDate.xwdm.empty());
        EXPECT_TRUE(p.button(c.tag)->isChecked());
        EXPECT_EQ(p.currIndex, c.tag);
    }
    // The same button again (the page was refused, say) opens nothing.
    mainView.tradeCalls.clear();
    p.button(9)->click();
    EXPECT_TRUE(mainView.tradeCalls.empty());
    EXPECT_TRUE(p.button(9)->isChecked());
}

TEST_F(TradeMainViewTest, RefreshAsksForTheRefreshPageASecondLater) {
    ETradeMainView& p = makePane(false);
    p.button(ETradeMainView::kRefresh)->click();
    EXPECT_TRUE(mainView.tradeCalls.empty());
    h.advance(999ms);
    EXPECT_TRUE(mainView.tradeCalls.empty());
    h.advance(1ms);
    ASSERT_EQ(mainView.tradeCalls.size(), 1u);
    EXPECT_EQ(mainView.tradeCalls[0].typeID, 6105);
    EXPECT_EQ(mainView.tradeCalls[0].pareOne, -1);
    EXPECT_EQ(mainView.tradeCalls[0].paraTwo, -1);
}

TEST_F(TradeMainViewTest, ExitAsksFirstAndCancelKeepsTheSession) {
    ETradeMainView& p = makePane(false, 1100);
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    p.button(ETradeMainView::kExitTag)->click();
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text, QStringLiteral("你确定要退出交易系统吗？"));
    EXPECT_TRUE(h.alerts.shown()[0].withCancel);
    EXPECT_TRUE(mainView.delegateCalls.empty());
    h.alerts.script(platform::ui::AlertAnswer::Ok);
    p.button(ETradeMainView::kExitTag)->click();
    EXPECT_EQ(mainView.delegateCalls, (std::vector<std::string>{"closeButtonClick"}));
    p.button(ETradeMainView::kLockTag)->click();
    p.button(ETradeMainView::kHideTag)->click();
    EXPECT_EQ(mainView.delegateCalls,
              (std::vector<std::string>{"closeButtonClick", "lockButtonClick", "minButtonClick"}));
}

TEST_F(TradeMainViewTest, TheLockPanelCoversThePaneOnlyWhileLocked) {
    ETradeMainView& p = makePane(false);
    p.dealTradeProcess("", 0, 6102, 6, 1, std::string());
    log->lines.clear();
    p.showlockscreen();
    EXPECT_FALSE(p.lockScreen()->isVisible());
    h.hub->clientinfos->m_blocking = true;
    p.showlockscreen();
    EXPECT_TRUE(p.lockScreen()->isVisible());
    EXPECT_FALSE(p.funcList()->isVisible());
    EXPECT_FALSE(p.bodyView()->isVisible());
    EXPECT_TRUE(log->has("lock.onviewWillAppear"));
    // Taken away with the lock still set (leaving trading): nothing is read.
    p.unlockscreen();
    EXPECT_FALSE(p.lockScreen()->isVisible());
    EXPECT_TRUE(p.funcList()->isVisible());
    EXPECT_TRUE(p.bodyView()->isVisible());
    EXPECT_FALSE(log->has("query.refreshpage"));

    // Unlocked by the right password: the lists shown before the lock are read again.
    p.showlockscreen();
    h.hub->clientinfos->m_blocking = false;
    p.unlockscreen();
    EXPECT_TRUE(p.bodyView()->isVisible());
    EXPECT_TRUE(log->has("query.refreshpage"));
}

// While the session is lost the pane says its account data is not current; once the
// reconnection brings it back, the notice goes and the lists are read again.
TEST_F(TradeMainViewTest, ALostSessionIsMarkedUntilItIsBackAndTheListsAreReadAgain) {
    ETradeMainView& p = makePane(false);
    p.dealTradeProcess("", 0, 6102, 6, 1, std::string());
    log->lines.clear();
    ASSERT_NE(p.reconObject(), nullptr);
    EXPECT_TRUE(p.staleNotice()->isHidden());
    ASSERT_TRUE(p.reconObject()->AsyncReconnect());
    EXPECT_FALSE(p.staleNotice()->isHidden());
    EXPECT_TRUE(p.titleText()->isHidden());
    EXPECT_EQ(p.staleNotice()->text(), ETradeMainView::kStaleText);
    EXPECT_FALSE(log->has("query.refreshpage"));

    p.reconObject()->OnReceiveData(1, std::make_shared<ParseRecv>(answerTable({1248}, {{"token"}})));
    EXPECT_TRUE(p.staleNotice()->isHidden());
    EXPECT_FALSE(p.titleText()->isHidden());
    EXPECT_TRUE(log->has("query.refreshpage"));
}

// The notice that the account data is not current ends with what the trader must do: each of
// its texts shows whole between the button row and the window buttons, over none of them, in
// type no smaller than 9 px; only where even that cannot hold it (a credit account's longer row
// on a narrow window) is it cut, its whole text then the tip.
TEST_F(TradeMainViewTest, TheLostSessionNoticeShowsWholeBesideTheButtons) {
    struct Case {
        bool credit;
        double width;
        bool whole;  // every text whole, the proxy's longest included
    };
    const Case cases[] = {{false, 800, false}, {false, 1024, true}, {false, 1280, true},
                          {true, 1024, false}, {true, 1280, true},  {true, 1920, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.credit ? "credit " : "") + std::to_string(static_cast<int>(c.width)));
        ETradeMainView& p = makePane(c.credit, c.width);
        p.dealTradeProcess("", 0, 6102, 6, 1, std::string());
        ASSERT_NE(p.reconObject(), nullptr);
        ASSERT_TRUE(p.reconObject()->AsyncReconnect());
        QLabel& notice = *p.staleNotice();
        ASSERT_TRUE(notice.isVisible());
        for (const QString& text :
             {ETradeMainView::kStaleText, ETradeMainView::kEndedText, ETradeMainView::kProxyRefusedText}) {
            SCOPED_TRACE(text.toStdString());
            notice.setText(text);
            p.fitStaleNotice();
            const QRect room = notice.contentsRect();
            const QRect need = QFontMetrics(notice.font()).boundingRect(room, Qt::TextWordWrap | Qt::AlignCenter, text);
            const bool shown = room.contains(need);
            EXPECT_GE(QFontInfo(notice.font()).pixelSize(), 9);
            if (c.whole || text != ETradeMainView::kProxyRefusedText) {
                EXPECT_TRUE(shown) << need.width() << "x" << need.height();
            }
            EXPECT_EQ(notice.toolTip(), shown ? QString() : text);
            for (const QPushButton* button : p.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                if (button->isVisible()) {
                    EXPECT_FALSE(notice.geometry().intersects(button->geometry())) << button->text().toStdString();
                }
            }
        }
    }
}

TEST_F(TradeMainViewTest, TheCollateralLoginTakesTheBodysPlaceWhileNeeded) {
    ETradeMainView& p = makePane(true);
    ASSERT_TRUE(h.hub->clientinfos->m_DBPHZblocking);
    EXPECT_TRUE(p.DBPHZshowlockscreen());
    EXPECT_TRUE(p.collateralLogin()->isVisible());
    EXPECT_FALSE(p.bodyView()->isVisible());
    EXPECT_TRUE(p.funcList()->isVisible());
    p.DBPHZunlockscreen();
    EXPECT_FALSE(p.collateralLogin()->isVisible());
    EXPECT_TRUE(p.bodyView()->isVisible());
    h.hub->clientinfos->m_DBPHZblocking = false;
    EXPECT_FALSE(p.DBPHZshowlockscreen());
    EXPECT_FALSE(p.collateralLogin()->isVisible());
    // Not shown: nothing to take away.
    p.bodyView()->hide();
    p.DBPHZunlockscreen();
    EXPECT_FALSE(p.bodyView()->isVisible());
}

TEST_F(TradeMainViewTest, WithoutPanelsNothingCoversThePane) {
    ETradeMainView& p = makePane(true);
    p.setLockPanelMakers({}, {});
    h.hub->clientinfos->m_blocking = true;
    p.showlockscreen();
    EXPECT_FALSE(p.DBPHZshowlockscreen());
    p.DBPHZunlockscreen();
    p.unlockscreen();
    p.removeObservers();
    EXPECT_EQ(p.lockScreen(), nullptr);
    EXPECT_TRUE(p.funcList()->isVisible());
    EXPECT_TRUE(p.bodyView()->isVisible());
}

TEST_F(TradeMainViewTest, PanelsMadeLaterGetTheTradeDelegate) {
    ETradeMainView& p = makePane(false);
    p.setLockPanelMakers(loggingPanel(log, "lock"), {});
    EXPECT_EQ(p.collateralLogin(), nullptr);
    auto* lock = dynamic_cast<LoggingPanel*>(p.lockScreen());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->delegate_, &mainView);
    EXPECT_FALSE(lock->isVisible());
    EXPECT_EQ(frameOf(lock), QRectF(0, 0, 1024, 285));
}

TEST_F(TradeMainViewTest, PassesTheMainViewsCallsOn) {
    ETradeMainView& p = makePane(false);
    h.hub->tradeType = 1;
    p.dealSelect(6101, 1);
    p.dealTradeProcess("", -1, 6101, 1, -1, std::string());
    EXPECT_EQ(p.bodyCurrFunc(), 6101);
    EXPECT_EQ(p.orderEntryTab(), 1);
    EXPECT_EQ(p.funcList()->selectedNode()->name, "卖出");
    EXPECT_EQ(p.bodyView()->operProcessDelegate(), &mainView);
    EXPECT_EQ(p.bodyView()->userInfo()->operProcessDelegate(), &mainView);
    EXPECT_EQ(p.funcList()->operProcessDelegate(), &mainView);
    EXPECT_NE(p.reconObject(), nullptr);
}

}  // namespace
}  // namespace tradeviewstest
