/*
 * Checks that FirstExposure runs its callback once, either when a window first appears on screen
 * or when a time limit runs out. The callbacks count themselves, so a test can tell a call made
 * too early, inside the constructor, from one made by the event loop, and can catch a second call.
 */
#include "shell/FirstExposure.h"

#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <memory>

using etrade::FirstExposure;
using platform::ui::test::processEvents;
using platform::ui::test::runUntil;

namespace {

// With a limit of an hour, a call that arrives during a test did not come from the limit running
// out.
constexpr std::chrono::hours kNever{1};

TEST(FirstExposure, AShownWindowGetsTheCallOnceAfterItIsOnScreen) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    int calls = 0;
    bool exposedAtCall = false;
    FirstExposure later(&window, kNever, [&] {
        ++calls;
        exposedAtCall = window.windowHandle() && window.windowHandle()->isExposed();
    });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    EXPECT_TRUE(exposedAtCall);
    // This exposes the window a second time, which must leave the count at 1.
    window.hide();
    window.show();
    processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(later.called());
}

// Nothing to wait for: the call comes once the event loop runs, not inside the constructor.
TEST(FirstExposure, NoWindowHiddenOrAlreadyOnScreenCallsOnTheNextTurn) {
    QWidget shown;
    shown.show();
    ASSERT_TRUE(runUntil([&] { return shown.windowHandle() && shown.windowHandle()->isExposed(); }));
    QWidget hidden;
    // The cast gives the list one element type; a bare nullptr would stop it being deduced.
    for (QWidget* window : {static_cast<QWidget*>(nullptr), &hidden, &shown}) {
        int calls = 0;
        FirstExposure later(window, kNever, [&] { ++calls; });
        EXPECT_EQ(calls, 0);
        ASSERT_TRUE(runUntil([&] { return calls > 0; }));
        processEvents();
        EXPECT_EQ(calls, 1);
    }
}

TEST(FirstExposure, AWindowNeverOnScreenGetsTheCallAtTheLatest) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Forces the native window into being, since windowHandle() is null until there is one.
    window.winId();
    ASSERT_NE(window.windowHandle(), nullptr);
    ASSERT_FALSE(window.windowHandle()->isExposed());
    int calls = 0;
    FirstExposure later(&window, std::chrono::milliseconds(1), [&] { ++calls; });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(FirstExposure, ACallNotYetMadeGoesWithIt) {
    QWidget hidden;
    int calls = 0;
    auto later = std::make_unique<FirstExposure>(&hidden, kNever, [&] { ++calls; });
    // Destroyed before the event loop turns, while the call for a hidden window is still pending.
    later.reset();
    // A call that was due would have come by the time this one does.
    bool after = false;
    QTimer::singleShot(std::chrono::milliseconds(5), [&] { after = true; });
    ASSERT_TRUE(runUntil([&] { return after; }));
    EXPECT_EQ(calls, 0);
}

}  // namespace
