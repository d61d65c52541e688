// The panels in the program: the main view built with the program's trading pane, panels and
// trade session parts shows the lock panel over the pane when the idle lock engages, and the
// panels' answers go through the real main view (unlock, leaving trading).
#include "ProgramMainViewFixture.h"

#include "tradeviews/DBPHZLockScreen.h"
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/LockScreen.h"

#include "shell/EUMainView.h"
#include "uikit/PageTypes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace lockpaneltest;
using namespace std::chrono_literals;

namespace {

class ProgramLockTest : public ProgramMainViewFixture {
protected:
    ProgramLockTest() {
        EXPECT_TRUE(f.hub.EncryptJymm("135790"));
        f.hub.njylockspan = 1;
        makeView();
        view->tradeShowFlag = true;
        view->dealTradeViewShow();
    }

    LockScreen* lock() const { return pane() ? dynamic_cast<LockScreen*>(pane()->lockScreen()) : nullptr; }
};

TEST_F(ProgramLockTest, TheIdleLockShowsTheLockPanelOverTheTradingPane) {
    ASSERT_NE(pane(), nullptr);
    EXPECT_GT(pane()->tradeindex, 0);
    // Idle for a minute and more: the next one-second check locks.
    f.hub.m_nlastopertime = 0;
    f.fake.advance(1s);
    ASSERT_TRUE(f.hub.clientinfos->m_blocking);
    ASSERT_NE(lock(), nullptr);
    EXPECT_TRUE(lock()->shownOver());
    EXPECT_EQ(lock()->geometry(), pane()->rect());

    lock()->passwordText->setText(QStringLiteral("135790"));
    lock()->doneButton->click();
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    EXPECT_FALSE(lock()->shownOver());
}

TEST_F(ProgramLockTest, TheLockButtonShowsThePanelAndItsQuitEndsTheTradeSession) {
    view->lockButtonClick();
    ASSERT_NE(lock(), nullptr);
    EXPECT_TRUE(lock()->shownOver());
    f.alerts.script(platform::ui::AlertAnswer::Ok);
    lock()->closeButton->click();
    EXPECT_FALSE(f.hub.tradeLoginFlag);
    EXPECT_TRUE(f.comm.m_blogout);
    EXPECT_EQ(view->tradeView, nullptr);
    EXPECT_TRUE(f.hub.GetJymmString().empty());
}

TEST_F(ProgramLockTest, CollateralTransferShowsTheLoginPanelWhileItIsDue) {
    view->getTradeProcess("", -1, 6101, 8, -1, std::string());
    auto* login = dynamic_cast<DBPHZLockScreen*>(pane()->collateralLogin());
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->shownOver());
    // Another function takes it away, collateral transfer brings it back as it was.
    login->ptGDDMText->setText(QStringLiteral("9001"));
    view->getTradeProcess("", -1, 6102, 6, -1, std::string());
    EXPECT_FALSE(login->shownOver());
    view->getTradeProcess("", -1, 6101, 8, -1, std::string());
    EXPECT_TRUE(login->shownOver());
    EXPECT_EQ(login->ptGDDMText->text(), QStringLiteral("9001"));
}

// Unlocked by the password and Return, the keys are back where they were before 锁定: a
// typed code opens the keyboard search, with no click first. Where they were is gone by
// then (a page no longer shown), they go to the trading pages.
TEST_F(ProgramLockTest, AfterTheUnlockTheKeysAreWhereTheyWere) {
    struct Case {
        const char* name;
        std::function<QWidget*()> focusBefore;
        std::function<QWidget*()> focusAfter;
    };
    const Case cases[] = {
        {"the quote pane", [this] { return static_cast<QWidget*>(view->currView); },
         [this] { return static_cast<QWidget*>(view->currView); }},
        {"a page gone meanwhile",
         [this] {
             auto* gone = new QWidget(pane()->bodyView());
             gone->setFocusPolicy(Qt::StrongFocus);
             gone->show();
             return gone;
         },
         [this] { return static_cast<QWidget*>(pane()->bodyView()); }},
    };
    view->show();
    QApplication::setActiveWindow(view.get());
    view->getHQProcess("", 1, pagetype::kQuoteList, pagetype::kWatchList, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* before = c.focusBefore();
        ASSERT_NE(before, nullptr);
        before->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), before);
        view->lockButtonClick();
        ASSERT_NE(lock(), nullptr);
        ASSERT_TRUE(lock()->passwordText->hasFocus());
        if (before->parentWidget() == pane()->bodyView()) delete before;
        QTest::keyClicks(lock()->passwordText, QStringLiteral("135790"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_FALSE(f.hub.clientinfos->m_blocking);
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_6, Qt::NoModifier);
        EXPECT_TRUE(view->keyShowFlag);
        view->closeKeyBoard();
    }
}

// 交易锁定 chosen in the menu with the keys: the menu takes Return's press and shows the
// lock, whose password field has the keys when the release comes. That release is no
// attempt: nothing is counted and no box says the password was wrong. The password typed
// then, with Return, unlocks.
TEST_F(ProgramLockTest, TheLockChosenFromTheMenuByReturnCountsNoTry) {
    view->show();
    QApplication::setActiveWindow(view.get());
    QMenu menu;
    QAction* lockItem = menu.addAction(QStringLiteral("交易锁定"));
    QObject::connect(lockItem, &QAction::triggered, view.get(), [this] { view->lockButtonClick(); });
    menu.popup(QPoint(0, 0));
    menu.setActiveAction(lockItem);
    QTest::keyPress(&menu, Qt::Key_Return);
    ASSERT_FALSE(menu.isVisible());
    ASSERT_NE(lock(), nullptr);
    ASSERT_TRUE(lock()->shownOver());
    // The menu gone, the main window has the keys again.
    QApplication::processEvents();
    QApplication::setActiveWindow(view.get());
    f.fake.advance(100ms);
    ASSERT_EQ(QApplication::focusWidget(), lock()->passwordText);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    f.fake.advance(100ms);
    EXPECT_EQ(lock()->nerrornum, 0);
    EXPECT_TRUE(f.alerts.shown().empty());
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("135790"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    EXPECT_TRUE(f.alerts.shown().empty());
}

// The idle lock coming while the pane is hidden (F2) locks it but leaves the keys where the
// user is: a code typed on the quote pages opens the search and counts as no password try.
// F2 shows the pane locked, its password field with the keys.
TEST_F(ProgramLockTest, ALockWhileThePaneIsHiddenLeavesTheKeysOnTheQuotePages) {
    view->show();
    QApplication::setActiveWindow(view.get());
    view->getHQProcess("", 1, pagetype::kQuoteList, pagetype::kWatchList, 0);
    view->currView->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_FALSE(pane()->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), view->currView);

    f.hub.m_nlastopertime = 0;
    f.fake.advance(1s);
    ASSERT_TRUE(f.hub.clientinfos->m_blocking);
    ASSERT_NE(lock(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), view->currView);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("600001"));
    EXPECT_TRUE(view->keyShowFlag);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    f.fake.advance(100ms);
    EXPECT_EQ(lock()->nerrornum, 0);
    EXPECT_TRUE(lock()->passwordText->text().isEmpty());
    EXPECT_TRUE(f.alerts.shown().empty());
    view->closeKeyBoard();

    view->currView->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(pane()->isVisible());
    EXPECT_TRUE(lock()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), lock()->passwordText);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("135790"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    EXPECT_TRUE(f.alerts.shown().empty());
}

}  // namespace
