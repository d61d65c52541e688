// The pane in the main view, as the program installs it: after a trade login the main view
// makes it and opens "资金股份"; the windows and pages it opens reach the program's own
// application delegate and watch list.
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/InstallTradeViews.h"
#include "tradeviews/LockScreen.h"
#include "uikit/TradeSessionWatch.h"
#include "tradeviews/TradeViewParts.h"

#include "OrderEntryFixture.h"
#include "TradeViewsHarness.h"

#include "quoteviews/StockArray.h"
#include "shell/EUMainView.h"
#include "shell/LeaveQuestion.h"
#include "shell/LoginSDXWindowController.h"
#include "shell/QorWebViewController.h"
#include "shell/ShellMakers.h"
#include "shell/ShellWindow.h"
#include "shell/qorMacAppDelegate.h"
#include "shell/testsupport/StandInPanes.h"
#include "uikit/myTableView2.h"

#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

TEST(TradePaneInstall, TheMainViewOpensThePaneOnFundsAndShares) {
    TradeViewsHarness h;
    MainViewPaneMakers parts = standInPanes();
    installTradeViews(parts);
    parts.registerTradeReceiver = [&h](EGetData*, AsyncRecvDelegate* receiver) {
        return h.link.areceiver().SetWinobjs(receiver);
    };
    EUMainView view(h.hub.get(), QRectF(0, 0, 1024, 680), h.fake.loop(), std::move(parts));
    view.show();
    // What the delegate does after the login.
    view.tradeShowFlag = true;
    view.dealTradeViewShow();
    view.getTradeProcess("", -1, 6102, 6, -1, std::string());

    auto* pane = dynamic_cast<ETradeMainView*>(view.tradeView.data());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->width(), 1024);
    EXPECT_EQ(pane->height(), 285);
    EXPECT_EQ(pane->titleText()->text(), QStringLiteral("资金股份"));
    EXPECT_TRUE(pane->button(ETradeMainView::kHoldings)->isChecked());
    EXPECT_EQ(pane->funcList()->segment()->tabText(0), QStringLiteral("    股  票    "));
    ASSERT_NE(pane->funcList()->selectedNode(), nullptr);
    EXPECT_EQ(pane->funcList()->selectedNode()->name, "资金股份");
    EXPECT_EQ(view.getTradeCurrFunc(), 6102);
    EXPECT_EQ(pane->bodyView()->userInfo()->ntag(), 6);
    EXPECT_TRUE(pane->bodyView()->isShown(pane->bodyView()->userInfo()));
    EXPECT_GT(pane->tradeindex, 0);

    // The pane's buttons reach the real main view, which calls back into the pane.
    pane->button(ETradeMainView::kBuy)->click();
    EXPECT_EQ(view.getTradeCurrFunc(), 6101);
    EXPECT_EQ(pane->titleText()->text(), QStringLiteral("买入"));
    EXPECT_EQ(pane->funcList()->selectedNode()->name, "买入");
    EXPECT_EQ(h.hub->tradeType, 0);
}

// The main view as the program makes it after a trade login, with the program's trading
// pane and watch list and a real application delegate. The questionnaire's window is built
// as the program builds it but not shown: a shown page would start the web engine.
class ProgramPaneTest : public OrderEntryFixture {
protected:
    ProgramPaneTest() {
        MainViewPaneMakers parts = standInPanes();
        TradeViewParts trade;
        trade.treeWindows.questionnaire = [this](EGetData* hub, showBodyDelegate* appDelegate, QorVCProtocol1* listener,
                                                 QWidget* owner) {
            questionnaire = ETradeFuncListView::Windows::questionnaireWindow(hub, appDelegate, listener, owner);
            questionnaireWindow = questionnaire->window();
        };
        installTradeViews(parts, std::move(trade));
        LockScreen::install(parts);
        parts.watchList = [] { return std::make_unique<StockArray>(); };
        // Leaving trading replaces the hub's client state, as in the program.
        parts.logoutTrade = [](EGetData& data) { data.logoutTrade(); };
        parts.registerTradeReceiver = [this](EGetData*, AsyncRecvDelegate* receiver) {
            return h.link.areceiver().SetWinobjs(receiver);
        };
        view = std::make_unique<EUMainView>(h.hub.get(), QRectF(0, 0, 1024, 680), h.fake.loop(), std::move(parts));
        view->setShowDelegate(&app);
        view->show();
        view->tradeShowFlag = true;
        view->dealTradeViewShow();
    }
    ~ProgramPaneTest() override { delete questionnaireWindow.data(); }

    ETradeMainView* pane() const { return dynamic_cast<ETradeMainView*>(view->tradeView.data()); }
    // The watch list as the file holds it.
    static StockArray savedWatchList() {
        StockArray saved;
        saved.readData();
        return saved;
    }

    platform::NotificationCenter center;
    qorMacAppDelegate app{h.fake.loop(), ShellMakers::defaults(), ShellOptions{}, center};
    std::unique_ptr<EUMainView> view;
    LoginSDXWindowController* questionnaire = nullptr;
    QPointer<ShellWindow> questionnaireWindow;
};

TEST_F(ProgramPaneTest, TheQuestionnaireOfTheFunctionTreeKeepsItsDataInTheApplicationStore) {
    ASSERT_NE(pane(), nullptr);
    ETradeFuncListView* tree = pane()->funcList();
    // The risk level holds no notice: the questionnaire opens.
    h.link.answer(tree->tradeindex, ETradeFuncListView::kRiskQueryIndex, answerTable({1223}, {{"3"}}));
    h.advance(0ms);
    ASSERT_NE(questionnaire, nullptr);
    EXPECT_EQ(questionnaire->vcdelegate(), static_cast<QorVCProtocol1*>(tree));
    ASSERT_NE(questionnaire->fxcpvc(), nullptr);

    const std::string args = R"({"WebCacheKey":"fxcpAnswers","WebCacheValue":"A,B,C"})";
    const auto encoded = QUrl::toPercentEncoding(QString::fromStdString(args)).toStdString();
    questionnaire->fxcpvc()->urlCall("qor-frame:WebCall;;sdx;;qorWebSetCacheData;;" + encoded + ";;onSaved");
    EXPECT_TRUE(app.CenterobjectForKey("fxcpAnswers").has_value());
}

TEST_F(ProgramPaneTest, ASentOrderAddsItsCodeToTheSavedWatchListOnce) {
    view->getTradeProcess("", -1, 6101, 0, -1, std::string());
    auto* page = dynamic_cast<ETradeWTView*>(pane()->bodyView()->wtView());
    ASSERT_NE(page, nullptr);
    type(*page, "600000");
    page->OnUpdateSetCode(1);
    page->gppriceText->setText(QStringLiteral("10.00"));
    page->gpnumText->setText(QStringLiteral("100"));
    EXPECT_EQ(savedWatchList().nCount(), 0);

    page->handleResult(true, 0);
    ASSERT_EQ(sent(9).size(), 1u);
    EXPECT_TRUE(view->stockIsIn("600000", 1));
    StockArray saved = savedWatchList();
    EXPECT_EQ(saved.stockArray(), (std::vector<std::string>{"1600000"}));

    // The same code again: sent, but listed once.
    page->handleResult(true, 0);
    EXPECT_EQ(sent(9).size(), 2u);
    EXPECT_EQ(savedWatchList().stockArray(), (std::vector<std::string>{"1600000"}));
}

// A double-click on an order of the cancel page opens its confirmation inside the grid's own
// handler. While it is open the session ends as a refused relogin ends it (the pane closes),
// and the trader may log in again. Its 确定 then sends nothing and says so; the pane goes once
// the handler has returned, not in the next box's loop with the grid's handler under it.
TEST_F(ProgramPaneTest, ACancelPageDoubleClickOutlivesItsSessionEndingUnderTheConfirmation) {
    const struct {
        const char* name;
        bool newLogin;  // 登 录 again before 确定, or 取 消 on the login window
    } cases[] = {{"after a new login", true}, {"the login cancelled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!pane()) {
            logInAgain();
            view->tradeShowFlag = true;
            view->dealTradeViewShow();
        }
        ASSERT_NE(pane(), nullptr);
        view->getTradeProcess("", -1, 6104, 7, -1, std::string());
        auto* page = dynamic_cast<ETradeWTCancelView*>(pane()->bodyView()->wtCancel());
        ASSERT_NE(page, nullptr);
        h.advance(0ms);
        QCoreApplication::processEvents();
        h.link.answer(
            page->tradeindex, 1011,
            answerTable({140, 141, 146, 131, 123, 125}, {{"600000", "浦发银行", "1001", "买入", "A123", "1"}}));
        h.advance(0ms);
        const QPointer<QAbstractItemView> grid = page->tableView();
        const QPoint row = grid->visualRect(page->gridModel()->index(0, 0)).center();
        const QPointer<QWidget> closedPane = pane();
        const std::size_t before = h.requests().size();
        {
            WhileTheBoxIsOpen trader(
                [&] {
                    view->closeButtonClick();
                    if (c.newLogin) logInAgain();
                },
                true);
            // As the window system delivers a double-click, from a turn of the running event
            // loop: the first click, then the second press as a double-click (which is all
            // QTest::mouseDClick sends) and its release.
            QEventLoop program;
            QTimer::singleShot(0, &program, [&] {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row);
                if (grid) QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, row);
                program.quit();
            });
            program.exec();
            ASSERT_EQ(trader.shown.size(), 2u);
            EXPECT_TRUE(trader.shown[0].startsWith(QStringLiteral("请确认以下信息"))) << trader.shown[0].toStdString();
            EXPECT_EQ(trader.shown[1], QString::fromStdString(TradeSessionWatch::notSentText("撤单")));
        }
        EXPECT_EQ(h.requests().size(), before);
        EXPECT_EQ(pane(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closedPane.isNull());
    }
}

// "你确定要退出交易系统吗？" of the pane and of its lock, held open while the
// session ends (a refused relogin closes the pane) and the trader logs in again: its 确定
// leaves the new session as it is.
TEST_F(ProgramPaneTest, AQuitConfirmedAfterItsSessionEndedLeavesTheNextSessionAlone) {
    enum class Quit { Pane, Lock };
    const struct {
        const char* name;
        Quit quit;
    } cases[] = {{"the pane's 退出", Quit::Pane}, {"the lock's 退出", Quit::Lock}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(pane(), nullptr);
        const QPointer<QWidget> closedPane = pane();
        {
            WhileTheBoxIsOpen trader(
                [&] {
                    view->closeButtonClick();
                    logInAgain();
                    view->tradeShowFlag = true;
                    view->dealTradeViewShow();
                },
                true);
            switch (c.quit) {
            case Quit::Pane: pane()->closeButtonClick(); break;
            case Quit::Lock: {
                auto* lock = dynamic_cast<LockScreen*>(pane()->lockScreen());
                ASSERT_NE(lock, nullptr);
                lock->closeButtonClick();
                break;
            }
            }
            ASSERT_EQ(trader.shown.size(), 1u);
            EXPECT_TRUE(trader.shown[0].startsWith(QStringLiteral("你确定要退出交易系统吗？")));
        }
        ASSERT_NE(pane(), nullptr);
        EXPECT_NE(pane(), closedPane.data());
        EXPECT_TRUE(h.hub->tradeLoginFlag);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closedPane.isNull());
    }
}

// Each way out of trading asks one question naming every request whose outcome the trader
// has not been told: an order on the wire, the same order given up after its time-out (its
// late answer awaited), and a trading password change given up too. The pane's 退出 and the
// lock's ask it; the shell's ways (退出交易, 切换用户, the window's closing, the application's
// 退出) read the same question from the hub. 取消 keeps the session and what is out.
TEST_F(ProgramPaneTest, EveryWayOutNamesEachRequestWhoseOutcomeIsUntold) {
    view->getTradeProcess("", -1, 6101, 0, -1, std::string());
    auto* page = dynamic_cast<ETradeWTView*>(pane()->bodyView()->wtView());
    ASSERT_NE(page, nullptr);
    type(*page, "600000");
    page->OnUpdateSetCode(1);
    page->gppriceText->setText(QStringLiteral("10.00"));
    page->gpnumText->setText(QStringLiteral("100"));
    ETradePasswordView password(QRectF(0, 0, 900, 250), h.hub.get());
    password.onviewWillAppear();
    ASSERT_TRUE(h.hub->EncryptJymm("135790"));

    const QString lead =
        QStringLiteral("你确定要退出交易系统吗？\r\r以下请求已发出,尚未收到结果,退出后将不再等待其应答,"
                       "其结果将在该账户下次登录后向券商查询:");
    const QString order = QStringLiteral("\r委托:买入 600000,价格10.00,数量100股");
    const struct {
        const char* name;
        std::function<void()> step;
        QString named;
    } states[] = {
        {"an order on the wire", [&] { page->handleResult(true, 0); }, order},
        {"the order given up",
         [&] {
             h.link.answer(page->tradeindex, 9, sentTimeOut(41));
             QCoreApplication::processEvents();
         },
         order},
        {"a password change given up too",
         [&] {
             password.oldPasswordText->setText(QStringLiteral("135790"));
             password.newPasswordText->setText(QStringLiteral("246802"));
             password.newPasswordConfirmText->setText(QStringLiteral("246802"));
             password.doneButton->click();
             h.link.answer(password.tradeindex, ETradePasswordView::kTradePasswordIndex, sentTimeOut(42));
             h.advance(100ms);
             QCoreApplication::processEvents();
         },
         order +
             QStringLiteral("\r\r修改交易密码的请求已发出,尚未收到结果,退出后将不再等待其应答,原交易密码和新交易密码都"
                            "可能有效,下次登录请先用新交易密码,如提示密码错误再用原交易密码。")},
    };
    const struct {
        const char* name;
        std::function<QString()> ask;  // the question asked, answered 取消
    } ways[] = {
        {"the pane's 退出",
         [&] {
             const std::size_t before = h.alerts.shown().size();
             pane()->closeButtonClick();
             EXPECT_EQ(h.alerts.shown().size(), before + 1);
             return h.alerts.shown().back().text;
         }},
        {"the lock's 退出",
         [&] {
             auto* lock = dynamic_cast<LockScreen*>(pane()->lockScreen());
             EXPECT_NE(lock, nullptr);
             if (!lock) return QString();
             const std::size_t before = h.alerts.shown().size();
             lock->closeButtonClick();
             EXPECT_EQ(h.alerts.shown().size(), before + 1);
             return h.alerts.shown().back().text;
         }},
        {"the shell's ways",
         [&] {
             const LeaveQuestion question = LeaveQuestion::of(h.hub.get());
             EXPECT_TRUE(question.names);
             return QString::fromStdString(question.text);
         }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        state.step();
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            h.alerts.script(platform::ui::AlertAnswer::Cancel);
            EXPECT_EQ(way.ask(), lead + state.named);
            ASSERT_NE(pane(), nullptr);
            EXPECT_TRUE(h.hub->tradeLoginFlag);
        }
    }
    h.alerts.script(platform::ui::AlertAnswer::Ok);
}

// The pane locked and unlocked over the cancel page: the page reads its list again (the
// account may have changed meanwhile), and the orders the trader had chosen stay chosen.
TEST_F(ProgramPaneTest, TheOrdersChosenToCancelStayChosenAcrossTheLock) {
    view->getTradeProcess("", -1, 6104, 7, -1, std::string());
    auto* page = dynamic_cast<ETradeWTCancelView*>(pane()->bodyView()->wtCancel());
    ASSERT_NE(page, nullptr);
    h.advance(0ms);
    QCoreApplication::processEvents();
    const auto list = [](const std::vector<std::vector<std::string>>& rows) {
        return answerTable({140, 141, 146, 131, 123, 125}, rows);
    };
    const std::vector<std::string> first = {"600000", "浦发银行", "1001", "买入", "A123", "1"};
    const std::vector<std::string> second = {"600036", "招商银行", "1002", "卖出", "A123", "1"};
    const std::vector<std::string> third = {"000001", "平安银行", "1003", "买入", "0123", "1"};
    h.link.answer(page->tradeindex, 1011, list({first, second}));
    h.advance(0ms);
    page->tableView()->selectionModel()->select(page->gridModel()->index(1, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto chosen = [&] {
        std::vector<std::string> numbers;
        const QueryGridModel& model = *page->gridModel();
        for (const QModelIndex& index : page->tableView()->selectionModel()->selectedRows())
            for (int column = 0; column < model.columnCount(); ++column)
                if (const QString text = model.index(index.row(), column).data().toString(); text.startsWith("100"))
                    numbers.push_back(text.toStdString());
        return numbers;
    };
    ASSERT_EQ(chosen(), std::vector<std::string>{"1002"});

    const std::size_t asked = sent(1011).size();
    h.hub->clientinfos->m_blocking = true;
    pane()->showlockscreen();
    h.hub->clientinfos->m_blocking = false;
    pane()->unlockscreen();
    QCoreApplication::processEvents();
    h.advance(0ms);
    ASSERT_EQ(sent(1011).size(), asked + 1);
    // An order came meanwhile, listed first.
    h.link.answer(page->tradeindex, 1011, list({third, first, second}));
    h.advance(0ms);
    EXPECT_EQ(chosen(), std::vector<std::string>{"1002"});

    // The trader's own refresh starts afresh, as before.
    page->refreshpage();
    QCoreApplication::processEvents();
    h.advance(0ms);
    h.link.answer(page->tradeindex, 1011, list({third, first, second}));
    h.advance(0ms);
    EXPECT_TRUE(chosen().empty());
}

}  // namespace
}  // namespace tradeviewstest
