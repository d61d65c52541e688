#include "DelegateFixture.h"
#include "StandInFastOrderController.h"

#include "shell/MyWindowController.h"
#include "shell/ShellWindow.h"

#include "records/ClientInfo.h"
#include "records/localCache.h"

#include "ui/Alert.h"
#include "uikit/PageTypes.h"
#include "uikit/WindowPlacement.h"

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
#include <algorithm>
#include <any>
#include <cstdlib>
#include <functional>
#include <limits>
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

// A place kept that does not show whole on a screen now (on a screen since taken away, larger
// than the screen, its title bar above the screen's top, values no window had) is not used:
// the window opens maximised over the screen, as at a first start, and out of that it stands
// whole on the screen, its frame included.
TEST(MainWindow, APlaceKeptThatDoesNotShowWholeIsNotUsed) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    OpenedFixture first;
    const QRect screen = first.delegate->qorwindow->screen()->availableGeometry();
    const struct {
        const char* name;
        MainWindowFrame kept;
    } cases[] = {
        {"off the screens", {screen.right() + 400, screen.top() + 40, 640, 420, false}},
        {"larger than the screen", {screen.left() + 120, screen.top() + 60, screen.width(), screen.height(), false}},
        {"the title bar above the top", {screen.left(), screen.top(), 640, 420, false}},
        {"overflowing", {kMax, screen.top() + 40, kMax, 420, false}},
        {"negative", {-2000, -2000, -640, -420, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(first.hub().clientinfos->caches->SaveMainWindowFrame(c.kept));
        first.delegate.reset();

        // The same user's home: the settings written above.
        first.launch();
        first.delegate->afterInit();
        QorMainWindow& window = *first.delegate->qorwindow;
        EXPECT_TRUE(runUntil([&] { return window.isVisible() && window.isMaximized(); }));
        EXPECT_TRUE(screen.intersects(window.geometry()));
        window.showNormal();
        ASSERT_TRUE(runUntil([&] { return !window.isMaximized(); }));
        EXPECT_TRUE(screen.contains(window.normalGeometry().marginsAdded(placement::frameOf(window))))
            << window.normalGeometry().x() << "," << window.normalGeometry().y() << " "
            << window.normalGeometry().width() << "x" << window.normalGeometry().height();
    }
}

// Where a kept place shows, the desktop's frame around it: as kept when it shows whole on a
// screen; moved within the screen its title bar is on when it reaches past that screen's edge;
// not at all when its title bar is on no screen, it is larger than its screen frame included,
// or the size is none a window had.
TEST(MainWindow, AKeptPlaceShowsWholeOnTheScreenItsTitleBarIsOn) {
    const QMargins frame(4, 24, 4, 4);
    const std::vector<QRect> two = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1024, 768)};
    const std::vector<QRect> small = {QRect(0, 0, 800, 600)};
    const std::vector<QRect> large = {QRect(0, 0, 1920, 1080)};
    const struct {
        const char* name;
        const std::vector<QRect>& screens;
        MainWindowFrame kept;
        std::optional<QRect> shown;
    } cases[] = {
        {"on the first", two, {60, 50, 640, 420, false}, QRect(60, 50, 640, 420)},
        {"on the second", two, {1500, 100, 800, 600, true}, QRect(1500, 100, 800, 600)},
        {"past the second's right", two, {2300, 100, 800, 600, false}, QRect(1660, 100, 800, 600)},
        {"past the first's bottom", two, {60, 600, 640, 420, false}, QRect(60, 476, 640, 420)},
        {"the frame just on the screen", two, {4, 24, 1432, 872, false}, QRect(4, 24, 1432, 872)},
        {"the frame a point wider than the screen", two, {4, 24, 1433, 872, false}, std::nullopt},
        {"the frame a point taller than the screen", two, {4, 24, 1432, 873, false}, std::nullopt},
        {"larger than its screen", two, {20, 40, 1600, 1000, false}, std::nullopt},
        {"closed on a larger screen", small, {120, 60, 1000, 650, false}, std::nullopt},
        {"the title bar above the screen's top", large, {0, 0, 800, 600, false}, std::nullopt},
        {"the title bar just on the screen", large, {0, 24, 800, 600, false}, QRect(4, 24, 800, 600)},
        {"top edge above the screens", two, {60, -300, 640, 420, false}, std::nullopt},
        {"right of every screen", two, {2500, 50, 640, 420, false}, std::nullopt},
        {"top edge below the screens", two, {60, 924, 640, 420, false}, std::nullopt},
        {"no size", two, {60, 50, 0, 0, false}, std::nullopt},
        {"a size no window had", two, {60, 50, -640, 420, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyWindowController::placeOnScreens(c.kept, c.screens, frame), c.shown);
    }
}

// The frame a kept place must fit with is the desktop's as the windows shown tell it: without
// a window manager (the login window shown without a frame) none, so a place that fits the
// screen is used as kept; under one, its frame; before any window was shown, a common one.
TEST(MainWindow, AKeptPlaceFitsWithTheFrameTheDesktopDraws) {
    using placement::SeenFrame;
    const std::vector<SeenFrame> noWindowManager = {{QMargins(), false, false}, {QMargins(), true, false}};
    const std::vector<SeenFrame> thinFrame = {{QMargins(), false, false}, {QMargins(1, 20, 1, 5), true, false}};
    const std::vector<SeenFrame> frame = {{QMargins(), false, false}, {QMargins(4, 24, 4, 4), true, false}};
    const std::vector<SeenFrame> noneShown = {{QMargins(), false, false}};
    const std::vector<QRect> xga = {QRect(0, 0, 1024, 768)};
    const std::vector<QRect> svga = {QRect(0, 0, 800, 600)};
    const struct {
        const char* name;
        const std::vector<SeenFrame>& windows;
        const std::vector<QRect>& screens;
        MainWindowFrame kept;
        std::optional<QRect> shown;
    } cases[] = {
        {"no frame: where kept", noWindowManager, xga, {1, 20, 798, 575, false}, QRect(1, 20, 798, 575)},
        {"no frame: the whole screen", noWindowManager, xga, {0, 0, 1024, 768, false}, QRect(0, 0, 1024, 768)},
        {"no frame: a point wider", noWindowManager, xga, {0, 0, 1025, 768, false}, std::nullopt},
        {"no frame: on a small screen", noWindowManager, svga, {1, 20, 798, 575, false}, QRect(1, 20, 798, 575)},
        {"no frame: past the right", noWindowManager, svga, {100, 20, 798, 575, false}, QRect(2, 20, 798, 575)},
        {"a thin frame: where kept", thinFrame, xga, {1, 20, 798, 575, false}, QRect(1, 20, 798, 575)},
        {"a frame: the title bar above", frame, xga, {1, 20, 798, 575, false}, std::nullopt},
        {"a frame: where kept", frame, xga, {4, 24, 798, 575, false}, QRect(4, 24, 798, 575)},
        {"none shown: the title bar above", noneShown, xga, {1, 20, 798, 575, false}, std::nullopt},
        {"none shown: where kept", noneShown, xga, {8, 40, 798, 575, false}, QRect(8, 40, 798, 575)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyWindowController::placeOnScreens(c.kept, c.screens, placement::frameFrom(c.windows)), c.shown);
    }
}

// Whatever the file holds, a place used shows whole on a screen, frame included; values at the
// ends of the range do not overflow into a place far off.
TEST(MainWindow, AnyKeptPlaceUsedShowsWholeOnAScreen) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::vector<QRect> screens = {QRect(0, 0, 1440, 900), QRect(-1024, 100, 1024, 768)};
    const std::int32_t places[] = {kMin, kMin + 1, -100000, -1024, -30,    -1,       0,
                                   1,    30,       500,     1440,  100000, kMax - 1, kMax};
    const std::int32_t sizes[] = {kMin, -1, 0, 99, 100, 640, 1432, 1433, 100000, kMax - 1, kMax};
    const QMargins frame(4, 24, 4, 4);
    int used = 0;
    for (const std::int32_t x : places)
        for (const std::int32_t y : places)
            for (const std::int32_t size : sizes) {
                const MainWindowFrame kept{x, y, size, size == kMax ? 420 : size, false};
                const std::optional<QRect> shown = MyWindowController::placeOnScreens(kept, screens, frame);
                if (!shown) continue;
                ++used;
                SCOPED_TRACE(testing::Message() << x << "," << y << " " << size);
                EXPECT_EQ(shown->size(), QSize(kept.width, kept.height));
                const QRect framed = shown->marginsAdded(frame);
                EXPECT_TRUE(std::any_of(screens.begin(), screens.end(),
                                        [&](const QRect& screen) { return screen.contains(framed); }))
                    << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
            }
    EXPECT_GT(used, 0);
    const MainWindowFrame overflowing{kMax, 100, kMax, 420, false};
    EXPECT_EQ(MyWindowController::placeOnScreens(overflowing, screens, frame), std::nullopt);
}

// 通讯设置 and 系统状态 open level with the main window's top, across its middle, whole on the
// screen: over a main window at the screen's top, their title bars too.
TEST(MainWindow, TheSheetsOpenWholeOnTheScreenOverAWindowAtItsTop) {
    OpenedFixture f;
    QorMainWindow& window = *f.delegate->qorwindow;
    const QRect screen = window.screen()->availableGeometry();
    const QRect placed(screen.left() + 100, screen.top(), 600, 400);
    window.showNormal();
    window.setGeometry(placed);
    ASSERT_TRUE(runUntil([&] { return window.geometry() == placed; }));
    const struct {
        const char* name;
        std::function<void()> open;
        ShellWindow* sheet;
    } cases[] = {
        {"通讯设置", [&] { f.delegate->sysConfig(); }, f.delegate->sysConfigWin.get()},
        {"系统状态", [&] { f.delegate->sysPara(); }, f.delegate->sysStatWin.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.sheet, nullptr);
        c.open();
        ASSERT_TRUE(runUntil([&] { return c.sheet->isVisible(); }));
        const QRect shown = c.sheet->geometry();
        const QRect framed = shown.marginsAdded(placement::frameOf(*c.sheet));
        EXPECT_TRUE(screen.contains(framed))
            << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
        EXPECT_LE(std::abs(shown.center().x() - placed.center().x()), 1);
        c.sheet->close();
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

// A box the trading pane asked for, open when its session ends (the 确定 of a refused relogin's
// box leaves trading and opens the login window), goes with the session: what it told is told
// again over the login window, as the ended session's, and never shows over the next session.
// A box of the quotes stays.
TEST(TradingPane, ABoxItAskedForGoesWithItsSession) {
    const QString text = QStringLiteral("转账未能发送:与交易服务器的连接已中断,请在连接恢复后再试");
    for (const bool ofThePane : {true, false}) {
        SCOPED_TRACE(ofThePane ? "a box of the pane" : "a box of the quotes");
        OpenedFixture f;
        f.hub().tradeLoginFlag = true;
        f.delegate->afterLogin();
        ASSERT_TRUE(f.view().tradeView);
        QWidget* asker = ofThePane ? static_cast<QWidget*>(f.view().tradeView.data()) : &f.view();
        bool stayed = false;
        QString retold;
        const QWidget* retoldOver = nullptr;
        QTimer::singleShot(0, [&] {
            const QPointer<QWidget> told = QApplication::activeModalWidget();
            f.view().showSystemFunc(1);
            stayed = told && told->isVisible();
            if (auto* box = qobject_cast<QMessageBox*>(told.data()); box && box->isVisible())
                box->buttons().first()->click();
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                retold = box->text();
                retoldOver = box->parentWidget();
                box->buttons().first()->click();
            });
        });
        platform::ui::Alert::show(text, false, asker);
        QCoreApplication::processEvents();
        EXPECT_EQ(stayed, !ofThePane);
        EXPECT_EQ(retold, ofThePane ? QStringLiteral("以下为已结束的交易登录中的提示:\r") + text : QString());
        if (ofThePane) {
            EXPECT_EQ(retoldOver, f.delegate->loginWin.get());
        }
        f.delegate->closeLogin();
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
