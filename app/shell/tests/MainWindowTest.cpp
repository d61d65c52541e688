#include "DelegateFixture.h"
#include "StandInFastOrderController.h"

#include "shell/MyWindowController.h"
#include "shell/ShellWindow.h"

#include "records/ClientInfo.h"
#include "records/localCache.h"

#include "ui/Alert.h"
#include "uikit/PageTypes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QMouseEvent>
#include <QScreen>
#include <any>
#include <optional>
#include <vector>

using namespace etrade;
using namespace shell_test;

namespace {

class OpenedFixture : public DelegateFixture {
public:
    OpenedFixture() {
        launch();
        delegate->afterInit();
        paneLog.clear();
    }
    MyWindowController& controller() { return *delegate->myWindowsController; }
    EUMainView& view() { return *delegate->mainView(); }
    QSizeF told() const { return delegate->mainView()->viewRect.size(); }
};

TEST(MainWindow, ResizeTellsTheViewTheFrameLessTheTitleBar) {
    OpenedFixture f;
    f.controller().windowDidResize(QSizeF(1280, 800));
    EXPECT_EQ(f.told(), QSizeF(1280, 780));
    EXPECT_EQ(f.view().size(), QSize(1280, 780));
}

TEST(MainWindow, TheRealWindowsContentSizeReachesTheView) {
    OpenedFixture f;
    QorMainWindow& window = *f.delegate->qorwindow;
    window.resize(1000, 700);
    ASSERT_TRUE(runUntil([&] { return window.centralWidget()->width() == 1000; }));
    EXPECT_EQ(f.told(), QSizeF(window.centralWidget()->size()));
}

TEST(MainWindow, FullScreenReportsTheScreenAndLeavingReportsTheWindow) {
    OpenedFixture f;
    f.controller().screenFrame = [] { return QRect(0, 0, 1920, 1080); };
    f.controller().windowFrame = [] { return QSizeF(1280, 800); };
    f.delegate->menuClick(7105);
    EXPECT_TRUE(f.controller().getFullScreenFlag());
    EXPECT_EQ(f.told(), QSizeF(1920, 1080));
    EXPECT_FALSE(f.delegate->qorwindow->menuBar()->isVisible());
    // Size changes of the window while full screen do not shrink the view.
    f.controller().windowDidResize(QSizeF(800, 600));
    EXPECT_EQ(f.told(), QSizeF(1920, 1080));
    f.controller().dealFullScreen();
    EXPECT_FALSE(f.controller().getFullScreenFlag());
    EXPECT_EQ(f.told(), QSizeF(1280, 780));
    EXPECT_TRUE(f.delegate->qorwindow->menuBar()->isVisible());
}

// Full screen left by Escape gives the window back the size and place it had, maximised or
// not, however often it is entered; while it lasts, a note says how to leave it.
TEST(MainWindow, LeavingFullScreenGivesBackTheSizeAndPlace) {
    const struct {
        const char* name;
        bool maximized;
        QRect normal;
    } cases[] = {{"maximised", true, QRect()}, {"placed", false, QRect(60, 50, 640, 420)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedFixture f;
        QorMainWindow& window = *f.delegate->qorwindow;
        if (!c.maximized) {
            window.showNormal();
            window.setGeometry(c.normal);
        }
        ASSERT_TRUE(runUntil([&] { return window.isMaximized() == c.maximized && window.isVisible(); }));
        ASSERT_TRUE(c.maximized || runUntil([&] { return window.geometry() == c.normal; }));
        const QRect before = window.geometry();
        for (int turn = 0; turn < 2; ++turn) {
            SCOPED_TRACE(turn);
            f.delegate->menuClick(7105);
            ASSERT_TRUE(runUntil([&] { return window.isFullScreen(); }));
            const QLabel* note = f.controller().fullScreenNote();
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), QStringLiteral("按Esc退出全屏"));
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            f.view().getKeyBoardEvent(&escape);
            EXPECT_FALSE(f.controller().getFullScreenFlag());
            EXPECT_TRUE(runUntil([&] { return window.geometry() == before; }))
                << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width() << "x"
                << window.geometry().height();
            EXPECT_EQ(window.isMaximized(), c.maximized);
            EXPECT_FALSE(window.isFullScreen());
            EXPECT_FALSE(note->isVisible());
            EXPECT_TRUE(window.menuBar()->isVisible());
        }
    }
}

// The note goes after a few seconds: full screen stays, only its word on how to leave goes.
TEST(MainWindow, TheFullScreenNoteGoesAfterAWhile) {
    OpenedFixture f;
    f.delegate->menuClick(7105);
    const QLabel* note = f.controller().fullScreenNote();
    ASSERT_NE(note, nullptr);
    f.clock->advance(MyWindowController::kNoteSpan - std::chrono::milliseconds(1));
    f.loop.processPending();
    EXPECT_TRUE(note->isVisible());
    f.clock->advance(std::chrono::milliseconds(1));
    f.loop.processPending();
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(f.controller().getFullScreenFlag());
}

// The window's size and place go into the user's settings when it closes and come back at the
// next start, maximised again if it was; closed in full screen, the place before it is kept.
TEST(MainWindow, TheSizeAndPlaceComeBackAtTheNextStart) {
    const QRect placed(60, 50, 640, 420);
    const struct {
        const char* name;
        bool maximized;
        bool fullScreen;
    } cases[] = {{"placed", false, false}, {"maximised", true, false}, {"closed in full screen", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedFixture f;
        {
            QorMainWindow& window = *f.delegate->qorwindow;
            window.showNormal();
            window.setGeometry(placed);
            ASSERT_TRUE(runUntil([&] { return window.geometry() == placed; }));
            if (c.maximized) window.showMaximized();
            ASSERT_TRUE(runUntil([&] { return window.isMaximized() == c.maximized; }));
            if (c.fullScreen) f.delegate->menuClick(7105);
            window.close();
            ASSERT_EQ(f.terminated, 1);
        }
        f.delegate.reset();
        f.launch();
        f.delegate->afterInit();
        QorMainWindow& window = *f.delegate->qorwindow;
        EXPECT_TRUE(runUntil([&] { return window.isVisible() && window.isMaximized() == c.maximized; }));
        EXPECT_EQ(window.normalGeometry(), placed);
        if (!c.maximized) {
            EXPECT_EQ(window.geometry(), placed);
        }
    }
}

// A place kept on no screen now (a screen since taken away) is not used: the window opens
// maximised over the screen, as at a first start.
TEST(MainWindow, APlaceKeptOffTheScreensIsNotUsed) {
    OpenedFixture first;
    const QRect screen = first.delegate->qorwindow->screen()->availableGeometry();
    const MainWindowFrame offScreen{screen.right() + 400, screen.top() + 40, 640, 420, false};
    ASSERT_TRUE(first.hub().clientinfos->caches->SaveMainWindowFrame(offScreen));
    first.delegate.reset();

    // The same user's home: the settings written above.
    first.launch();
    first.delegate->afterInit();
    QorMainWindow& window = *first.delegate->qorwindow;
    EXPECT_TRUE(runUntil([&] { return window.isVisible() && window.isMaximized(); }));
    EXPECT_TRUE(screen.intersects(window.geometry()));
}

// Where a kept place shows: as kept on a screen; moved within the screen its top edge is on when
// it reaches past it, and shrunk to that screen; not at all when its top edge is on no screen or
// the size is none a window had.
TEST(MainWindow, AKeptPlaceShowsOnTheScreenItsTopEdgeIsOn) {
    const std::vector<QRect> screens = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1024, 768)};
    const struct {
        const char* name;
        MainWindowFrame kept;
        std::optional<QRect> shown;
    } cases[] = {
        {"on the first", {60, 50, 640, 420, false}, QRect(60, 50, 640, 420)},
        {"on the second", {1500, 100, 800, 600, true}, QRect(1500, 100, 800, 600)},
        {"past the second's right", {2300, 100, 800, 600, false}, QRect(1664, 100, 800, 600)},
        {"larger than its screen", {-20, 10, 1600, 1000, false}, QRect(0, 0, 1440, 900)},
        {"top edge above the screens", {60, -300, 640, 420, false}, std::nullopt},
        {"right of every screen", {2500, 50, 640, 420, false}, std::nullopt},
        {"top edge below the screens", {60, 900, 640, 420, false}, std::nullopt},
        {"no size", {60, 50, 0, 0, false}, std::nullopt},
        {"a size no window had", {60, 50, -640, 420, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyWindowController::placeOnScreens(c.kept, screens), c.shown);
    }
}

TEST(MainWindow, ThePageKeepsTheKeyboardInAndOutOfFullScreen) {
    OpenedFixture f;
    f.controller().screenFrame = [] { return QRect(0, 0, 1920, 1080); };
    f.controller().windowFrame = [] { return QSizeF(1280, 800); };
    QorMainWindow& window = *f.delegate->qorwindow;
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        f.delegate->menuClick(7105);
        ASSERT_NE(f.view().currView, nullptr);
        EXPECT_EQ(window.focusWidget(), f.view().currView);
    }
    // With the keyboard search open, the search pane keeps the keys.
    f.view().appendKey("6");
    f.delegate->menuClick(7105);
    EXPECT_EQ(window.focusWidget(), f.view().euKey);
}

TEST(MainWindow, MouseMovementCountsAsTradingActivity) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.hub().m_nlastopertime = 0;
    QWidget* pane = f.view().euBottom;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), pane->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane, &move);
    EXPECT_GT(f.hub().m_nlastopertime, 0);
}

// A key pressed in a box over the window (Return on a notice) or in another of the program's
// windows counts as the trader's activity as well: the idle lock waits its whole span after.
TEST(MainWindow, KeysInBoxesAndOtherWindowsCountAsTradingActivity) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    QMessageBox box(f.delegate->qorwindow.get());
    QWidget otherWindow;
    for (QWidget* target : {static_cast<QWidget*>(&box), &otherWindow}) {
        f.hub().m_nlastopertime = 0;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_GT(f.hub().m_nlastopertime, 0);
    }
}

TEST(MainWindow, ClosingWhileLoggedInLogsOutFirst) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.paneLog.clear();
    bool loggedInAtTheEnd = true;
    f.onTerminate = [&] { loggedInAtTheEnd = f.hub().tradeLoginFlag; };
    f.delegate->qorwindow->close();
    EXPECT_EQ(f.terminated, 1);
    EXPECT_FALSE(loggedInAtTheEnd);
    EXPECT_EQ(f.paneLog.calls.front(), "trade.cleandata");
    EXPECT_TRUE(f.paneLog.has("logoutTrade bexitsysflag=1"));
}

TEST(MainWindow, ClosingWithoutALoginOnlyTerminates) {
    OpenedFixture f;
    f.delegate->qorwindow->close();
    EXPECT_EQ(f.terminated, 1);
    EXPECT_FALSE(f.paneLog.has("logoutTrade bexitsysflag=1"));
}

TEST(MainWindow, LogoutTradeClosesTheSessionThroughTheMainView) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.delegate->logoutTrade();
    EXPECT_FALSE(f.hub().tradeLoginFlag);
    EXPECT_EQ(f.terminated, 0);
}

TEST(FastOrderWindow, OpensToSellThenToBuyAndRestoresTheTradeType) {
    OpenedFixture f;
    f.hub().tradeType = 5;
    f.delegate->showFastWT("600000", 1, "10.50");
    auto& order = static_cast<StandInFastOrderController&>(*f.delegate->fastWTWindowsController);
    ShellWindow& window = *f.delegate->fastWTWin;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("闪电卖出"));
    EXPECT_EQ(window.geometry(), QRect(300, 900 - 300 - 240, 250, 240));
    EXPECT_EQ(f.hub().tradeType, 1);
    EXPECT_EQ(order.codeText(), "600000");
    EXPECT_FALSE(order.codeEditable());
    EXPECT_EQ(order.priceText(), "10.50");
    EXPECT_TRUE(order.prePriceFlag());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(f.delegate->modalFastWTSession);
    // A sent order adds its code to the main view's watch list.
    EXPECT_EQ(order.watchListDelegate(), static_cast<OperZOZDelegate*>(&f.view()));

    f.delegate->showFastWT("", 0, "");
    EXPECT_EQ(f.delegate->fastWTWin.get(), &window);  // reused
    EXPECT_EQ(window.windowTitle(), QStringLiteral("闪电买入"));
    EXPECT_EQ(f.hub().tradeType, 0);
    EXPECT_EQ(order.codeText(), "");
    EXPECT_TRUE(order.codeEditable());
    EXPECT_EQ(order.priceText(), "");
    EXPECT_FALSE(order.prePriceFlag());

    // The close box ends the modal session and restores the type in force before the first
    // opening: the second request, made while the window was open, did not save the window's
    // own type over it.
    f.view().fastWTShowFlag = true;
    window.close();
    EXPECT_EQ(f.hub().tradeType, 5);
    EXPECT_FALSE(f.delegate->modalFastWTSession);

    f.delegate->showFastWT("000001", 0, "");
    f.delegate->closeFastWT();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(f.view().fastWTShowFlag);
}

TEST(FastOrderWindow, AnAcceptedOrderHasThePaneReadItsListsAgain) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.paneLog.clear();
    f.delegate->fastOrderSent();
    EXPECT_TRUE(f.paneLog.has("trade.refreshLists"));
}

// The window shows the funds and sends orders: while trading is locked it does not open,
// whoever asks.
TEST(FastOrderWindow, DoesNotOpenWhileTradingIsLocked) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    ASSERT_TRUE(f.hub().clientinfos);
    f.hub().clientinfos->m_blocking = true;
    f.delegate->showFastWT("600000", 0, "");
    f.delegate->showFastWT("", 1, "");
    EXPECT_FALSE(f.delegate->fastWTWin && f.delegate->fastWTWin->isVisible());
    EXPECT_FALSE(f.delegate->modalFastWTSession);

    f.hub().clientinfos->m_blocking = false;
    f.delegate->showFastWT("600000", 0, "");
    ASSERT_TRUE(f.delegate->fastWTWin);
    EXPECT_TRUE(f.delegate->fastWTWin->isVisible());
    f.delegate->closeFastWT();
}

// Asked for over an index, which cannot be ordered, the window is refused in words and never
// opens: nothing takes it for open afterwards (Escape in the main view would close it instead
// of going back, and put the pane's order page on the side saved before).
TEST(FastOrderWindow, RefusedOverAnIndexItIsNotTakenForOpen) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    platform::ui::ScriptedAlertSink alerts;
    f.view().getTradeProcess("999999", 1, pagetype::kFastOrder, 0, 0, std::any());
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].text, QStringLiteral("该品种不能进行此操作"));
    EXPECT_FALSE(f.delegate->fastWTWin && f.delegate->fastWTWin->isVisible());
    EXPECT_FALSE(f.view().fastWTShowFlag);
}

// Closed by its title bar's ×, the window is gone for the lock that comes later: the lock
// tells of no window it closed and no order left unsent.
TEST(FastOrderWindow, ClosedByItsTitleBarItIsNotToldClosedByTheLock) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.delegate->showFastWT("600000", 0, "");
    f.view().fastWTShowFlag = true;
    f.delegate->fastWTWin->close();
    EXPECT_FALSE(f.view().fastWTShowFlag);
    platform::ui::ScriptedAlertSink alerts;
    f.delegate->menuClick(7103);  // 交易锁定
    EXPECT_TRUE(f.hub().clientinfos->m_blocking);
    EXPECT_TRUE(alerts.shown().empty()) << alerts.shown().front().text.toStdString();
}

// Closed while its confirmation is up (the idle lock, the session's end), the window takes the
// confirmation with it, declined: nothing is sent, and no box is left over a window that went.
TEST(FastOrderWindow, ClosingItDeclinesTheConfirmationOpenOverIt) {
    OpenedFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.delegate->showFastWT("600000", 0, "");
    ASSERT_TRUE(f.delegate->fastWTWin);
    QTimer::singleShot(0, [&f] {
        const QPointer<QWidget> question = QApplication::activeModalWidget();
        // Left open, it is confirmed a second later: the test fails rather than waits.
        QTimer::singleShot(1000, [question] {
            if (auto* box = qobject_cast<QMessageBox*>(question.data())) box->buttons().first()->click();
        });
        f.delegate->closeFastWT();
    });
    const auto answer = platform::ui::Alert::show(platform::ui::Alert::kTitle, QStringLiteral("请确认以下信息"), true,
                                                  f.delegate->fastWTWin.get());
    EXPECT_EQ(answer, platform::ui::AlertAnswer::Cancel);
    EXPECT_FALSE(f.delegate->fastWTWin->isVisible());
}

// A box that tells an order's outcome over the window stays when the lock closes the window (the
// session goes on, and the outcome with it), and goes with the window when its session ends.
TEST(FastOrderWindow, AnOutcomeToldOverItGoesOnlyWithItsSession) {
    for (const bool sessionEnded : {false, true}) {
        SCOPED_TRACE(sessionEnded ? "the session ended" : "the session goes on");
        OpenedFixture f;
        f.hub().tradeLoginFlag = true;
        f.delegate->afterLogin();
        f.delegate->showFastWT("600000", 0, "");
        ASSERT_TRUE(f.delegate->fastWTWin);
        bool stayed = false;
        QTimer::singleShot(0, [&f, &stayed, sessionEnded] {
            const QPointer<QWidget> told = QApplication::activeModalWidget();
            if (sessionEnded)
                f.delegate->closeFastWTOfEndedSession();
            else
                f.delegate->closeFastWT();
            stayed = told && told->isVisible();
            if (auto* box = qobject_cast<QMessageBox*>(told.data()); box && box->isVisible())
                box->buttons().first()->click();
        });
        platform::ui::Alert::show(QStringLiteral("委托结果未知"), false, f.delegate->fastWTWin.get());
        EXPECT_EQ(stayed, !sessionEnded);
        EXPECT_FALSE(f.delegate->fastWTWin->isVisible());
    }
}

TEST(Sheets, SettingsAndStatusOpenAsModalWindowsAndClose) {
    DelegateFixture f;
    f.launch();
    f.delegate->onTeleSet();
    EXPECT_TRUE(f.delegate->sysConfigWin->isVisible());
    EXPECT_EQ(f.delegate->sysConfigWin->windowModality(), Qt::ApplicationModal);
    f.delegate->closeSysConfig();
    EXPECT_FALSE(f.delegate->sysConfigWin->isVisible());

    f.delegate->afterInit();
    f.delegate->sysPara();
    EXPECT_TRUE(f.delegate->sysStatWin->isVisible());
    f.delegate->closeSysStat();
    EXPECT_FALSE(f.delegate->sysStatWin->isVisible());
    EXPECT_EQ(f.terminated, 0);
}

}  // namespace
