// Where the keys are once a box has closed or the trading pane has gone, on a display that
// hands them back to no window by itself (the tests' offscreen display, like a desktop without
// a window manager): in the main window, on the page the user is left with, so that a shortcut
// and a typed code act at once, without a click.
#include "DelegateFixture.h"

#include "records/ClientInfo.h"
#include "ui/Alert.h"
#include "uikit/PageTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <string>

using namespace etrade;
using namespace shell_test;

namespace {

class KeysAfterCloseTest : public ::testing::Test {
public:
    KeysAfterCloseTest() {
        f.launch();
        f.delegate->afterInit();
        f.hub().tradeLoginFlag = true;
        f.hub().clientinfos->m_blocking = false;
        f.delegate->afterLogin();
        window()->show();
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        view().currView->setFocus();
        f.paneLog.clear();
    }
    ~KeysAfterCloseTest() override {
        view().closeKeyBoard();
        window()->hide();
    }

    QWidget* window() const { return f.delegate->qorwindow.get(); }
    EUMainView& view() const { return *f.delegate->mainView(); }

    // A key as the display sends it: to the window under it, whichever widget then takes it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(window()->windowHandle(), key, modifiers);
    }
    void typeCode() const {
        for (Qt::Key digit : {Qt::Key_6, Qt::Key_0, Qt::Key_0}) press(digit);
    }

    // The next box is answered by Return, pressed in it once it is up.
    // 退出交易 answered, then F2: the login window over the main window, with the keys.
    void leaveTradingAndOpenTheLogin() {
        answerTheNextBoxByReturn();
        f.delegate->menuClick(7101);
        EXPECT_FALSE(f.hub().tradeLoginFlag);
        press(Qt::Key_F2);
        QWidget* login = f.delegate->loginWin.get();
        ASSERT_TRUE(login && login->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == login; }, 1000));
    }

    // Once it has been up a moment: without a main loop of the program's, a box's first moment
    // goes by the machine's clock.
    static void answerTheNextBoxByReturn() {
        QTimer::singleShot(0, [] {
            const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            QTimer::singleShot(platform::ui::Alert::kUnreadGuard + std::chrono::milliseconds(50), box,
                               [box] { QTest::keyClick(box, Qt::Key_Return); });
        });
    }

    DelegateFixture f;
};

// Each way the user is left in the main window: the keys are there, where a typed code opens the
// search and the shortcut named acts.
TEST_F(KeysAfterCloseTest, AShortcutAndATypedCodeActInTheMainWindowOnceItIsLeftThere) {
    const struct {
        const char* name;
        std::function<void(KeysAfterCloseTest&)> leave;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(KeysAfterCloseTest&)> acted;
    } cases[] = {
        {"a box over the main window closed by Return",
         [](KeysAfterCloseTest&) {
             answerTheNextBoxByReturn();
             platform::ui::Alert::inform(QStringLiteral("委托已提交,合同号1"), nullptr);
         },
         Qt::Key_L, Qt::ControlModifier, [](KeysAfterCloseTest& t) { return t.f.paneLog.has("trade.showlockscreen"); }},
        {"a question over the main window closed by Return",
         [](KeysAfterCloseTest& t) {
             answerTheNextBoxByReturn();
             platform::ui::Alert::show(QStringLiteral("撤单已提交"), false, t.window());
         },
         Qt::Key_3, Qt::ControlModifier,
         [](KeysAfterCloseTest& t) { return t.f.paneLog.has("trade.openFunction 撤单"); }},
        {"the pane hidden (显示/隐藏 F2) with the keys in it",
         [](KeysAfterCloseTest& t) {
             t.view().tradeView->setFocus();
             t.f.delegate->menuClick(7104);
             EXPECT_FALSE(t.view().tradeShowFlag);
         },
         Qt::Key_F2, Qt::NoModifier, [](KeysAfterCloseTest& t) { return t.view().tradeShowFlag; }},
        {"退出交易 answered by Return, the pane with the keys",
         [](KeysAfterCloseTest& t) {
             t.view().tradeView->setFocus();
             answerTheNextBoxByReturn();
             t.f.delegate->menuClick(7101);
             EXPECT_FALSE(t.f.hub().tradeLoginFlag);
         },
         Qt::Key_F2, Qt::NoModifier,
         [](KeysAfterCloseTest& t) { return t.f.delegate->loginWin && t.f.delegate->loginWin->isVisible(); }},
        {"the login window opened by F2, closed by a login",
         [](KeysAfterCloseTest& t) {
             t.leaveTradingAndOpenTheLogin();
             t.f.hub().tradeLoginFlag = true;
             t.f.hub().clientinfos->m_blocking = false;
             t.f.delegate->afterLogin();
         },
         Qt::Key_1, Qt::ControlModifier,
         [](KeysAfterCloseTest& t) { return t.f.paneLog.has("trade.openFunction 买入"); }},
        {"the login window opened by F2, closed by 取 消",
         [](KeysAfterCloseTest& t) {
             t.leaveTradingAndOpenTheLogin();
             t.f.delegate->closeLogin();
         },
         Qt::Key_F2, Qt::NoModifier,
         [](KeysAfterCloseTest& t) { return t.f.delegate->loginWin && t.f.delegate->loginWin->isVisible(); }},
        {"the settings window over the main window closed",
         [](KeysAfterCloseTest& t) {
             t.f.delegate->sysConfig();
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return QApplication::activeWindow() == t.f.delegate->sysConfigWin.get(); }, 1000));
             t.f.delegate->closeSysConfig();
         },
         Qt::Key_1, Qt::ControlModifier,
         [](KeysAfterCloseTest& t) { return t.f.paneLog.has("trade.openFunction 买入"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave(*this);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window(); }, 1000));
        typeCode();
        EXPECT_TRUE(view().keyShowFlag) << "a typed code opens the search";
        view().closeKeyBoard();
        press(c.key, c.modifiers);
        EXPECT_TRUE(c.acted(*this));
        if (f.delegate->loginWin) f.delegate->loginWin->hide();
        f.hub().tradeLoginFlag = true;
        f.hub().clientinfos->m_blocking = false;
        f.delegate->afterLogin();
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        view().currView->setFocus();
        f.paneLog.clear();
    }
}

// The main window's keys wherever in it the keys are, with and without a window manager
// (which hands the window the keys once the last box has gone): F2 from a field of the trading
// pane, and Ctrl+1 and Ctrl+2 over a stock, whose form takes that stock as the fast order
// window does.
TEST_F(KeysAfterCloseTest, TheWindowsKeysActFromThePaneAndTakeTheStockShown) {
    const struct {
        const char* name;
        std::function<void(KeysAfterCloseTest&)> key;
        std::function<bool(KeysAfterCloseTest&)> acted;
    } cases[] = {
        {"F2 in a field of the trading pane hides the pane",
         [](KeysAfterCloseTest& t) {
             auto* field = new QLineEdit(t.view().tradeView);
             field->show();
             field->setFocus(Qt::OtherFocusReason);
             EXPECT_EQ(QApplication::focusWidget(), field);
             QTest::keyClick(field, Qt::Key_F2);
             delete field;
         },
         [](KeysAfterCloseTest& t) { return !t.view().tradeShowFlag; }},
        {"Ctrl+1 over 600000 buys 600000",
         [](KeysAfterCloseTest& t) {
             t.view().getHQProcess("600000", 1, pagetype::kStockPage, 1, -1);
             t.press(Qt::Key_1, Qt::ControlModifier);
         },
         [](KeysAfterCloseTest& t) {
             return t.f.paneLog.has("trade.openFunction 买入") &&
                 t.f.paneLog.has("trade.dealTradeProcess 600000 1 6101 0 0 ?");
         }},
        {"Ctrl+2 over 000001 sells 000001",
         [](KeysAfterCloseTest& t) {
             t.view().getHQProcess("000001", 0, pagetype::kStockPage, 1, -1);
             t.press(Qt::Key_2, Qt::ControlModifier);
         },
         [](KeysAfterCloseTest& t) {
             return t.f.paneLog.has("trade.openFunction 卖出") &&
                 t.f.paneLog.has("trade.dealTradeProcess 000001 0 6101 1 0 ?");
         }},
        {"Ctrl+1 over an index opens the empty form",
         [](KeysAfterCloseTest& t) {
             t.view().getHQProcess("999999", 1, pagetype::kStockPage, 1, -1);
             t.press(Qt::Key_1, Qt::ControlModifier);
         },
         [](KeysAfterCloseTest& t) {
             return t.f.paneLog.has("trade.openFunction 买入") &&
                 !t.f.paneLog.has("trade.dealTradeProcess 999999 1 6101 0 0 ?");
         }},
    };
    for (const bool windowManager : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (windowManager ? ", with a window manager" : ", without one"));
            answerTheNextBoxByReturn();
            platform::ui::Alert::inform(QStringLiteral("委托已提交,合同号1"), window());
            if (windowManager) window()->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window(); }, 1000));
            view().tradeShowFlag = true;
            view().dealTradeViewShow();
            f.paneLog.clear();
            c.key(*this);
            EXPECT_TRUE(c.acted(*this));
            view().currView->setFocus();
        }
    }
}

// At start, 系统设置 opened from the login window and closed: the keys are back in the login
// window, in the field that had them, so that typed digits and Tab go on where they were.
TEST(KeysAfterCloseAtStart, TheSettingsClosedGiveTheKeysBackToTheLoginWindow) {
    DelegateFixture f;
    f.launch();
    QWidget* login = f.delegate->loginWin.get();
    ASSERT_TRUE(login && login->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    QWidget* field = QApplication::focusWidget();
    ASSERT_TRUE(field);
    f.delegate->onTeleSet();
    QWidget* settings = f.delegate->sysConfigWin.get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == settings; }, 1000));
    f.delegate->closeSysConfig();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == login; }, 1000));
    EXPECT_EQ(QApplication::focusWidget(), field);
    login->hide();
}

}  // namespace
