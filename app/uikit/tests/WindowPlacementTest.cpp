// Where a window shows whole on a screen, its frame (title bar included) within the screen's
// available area.
#include "uikit/WindowPlacement.h"

#include "uitestsupport/QtTestApp.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

#include <optional>
#include <vector>

namespace {

using namespace etrade;

const QMargins kFrame(4, 24, 4, 4);
const QRect kScreen(0, 30, 800, 570);  // a panel above it

TEST(WindowPlacement, AWindowIsMovedByTheLeastToShowWholeFrameIncluded) {
    const struct {
        const char* name;
        QRect content;
        std::optional<QRect> placed;
    } cases[] = {
        {"whole already", QRect(100, 100, 300, 200), QRect(100, 100, 300, 200)},
        {"its title bar above the screen", QRect(150, 0, 500, 320), QRect(150, 54, 500, 320)},
        {"past the right", QRect(700, 100, 300, 200), QRect(496, 100, 300, 200)},
        {"past the left and the bottom", QRect(-50, 500, 300, 200), QRect(4, 396, 300, 200)},
        {"the frame just fits", QRect(4, 54, 792, 542), QRect(4, 54, 792, 542)},
        {"a point too wide", QRect(4, 54, 793, 542), std::nullopt},
        {"a point too tall", QRect(4, 54, 792, 543), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placement::movedOnto(c.content, kFrame, kScreen), c.placed);
    }
}

TEST(WindowPlacement, APlaceCentredOnTheScreenIsNoLargerThanItFrameIncluded) {
    const struct {
        const char* name;
        QSize wanted;
        QRect placed;
    } cases[] = {
        {"smaller", QSize(400, 300), QRect(200, 175, 400, 300)},
        {"wider and taller", QSize(1024, 700), QRect(4, 54, 792, 542)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = placement::centredOn(c.wanted, kFrame, kScreen);
        EXPECT_EQ(placed, c.placed);
        EXPECT_TRUE(kScreen.contains(placed.marginsAdded(kFrame)));
    }
}

// The desktop's frame is told by the windows shown: a maximised or full-screen window's
// frame is thinner than the one a normal window gets, and a window shown without a frame
// tells a desktop that draws none.
TEST(WindowPlacement, TheFrameIsTheOneANormalWindowWasShownWith) {
    using placement::SeenFrame;
    const QMargins normal(1, 38, 1, 1);
    const QMargins maximised(0, 37, 0, 0);
    const SeenFrame notYetShown{QMargins(), false, false};
    const struct {
        const char* name;
        std::vector<SeenFrame> windows;
        QMargins frame;
    } cases[] = {
        {"its own", {{normal, true, false}, {QMargins(4, 24, 4, 4), true, false}}, normal},
        {"another's", {notYetShown, {normal, true, false}}, normal},
        {"not a maximised one's", {notYetShown, {maximised, true, true}, {normal, false, false}}, normal},
        {"only a maximised one framed", {notYetShown, {maximised, true, true}}, placement::kCommonFrame},
        {"a window shown without one", {notYetShown, {QMargins(), true, false}}, QMargins()},
        {"a framed one before an unframed one", {{QMargins(), true, false}, {normal, false, false}}, normal},
        {"none shown", {notYetShown, {QMargins(), false, false}}, placement::kCommonFrame},
        {"no window", {}, placement::kCommonFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placement::frameFrom(c.windows), c.frame);
    }
}

// A window opened level with the top of a main window maximised on a 1920x1080 screen under a
// window manager (the sheets do) shows its whole frame on the screen.
TEST(WindowPlacement, AWindowOpenedAtAMaximisedWindowsTopShowsItsFrameOnTheScreen) {
    using placement::SeenFrame;
    const QRect screen(0, 0, 1920, 1080);
    const QMargins normal(1, 38, 1, 1);
    const QMargins maximised(0, 37, 0, 0);
    const QRect mainContent = screen.marginsRemoved(maximised);
    const std::vector<SeenFrame> windows = {
        {QMargins(), false, false},  // the window placed, not yet shown
        {maximised, true, true},  // the main window
        {normal, true, false},  // the login window, closed
    };
    const QMargins frame = placement::frameFrom(windows);
    QRect content(QPoint(), QSize(460, 320));
    content.moveCenter(mainContent.center());
    content.moveTop(mainContent.top());
    const std::optional<QRect> placed = placement::movedOnto(content, frame, screen);
    ASSERT_TRUE(placed.has_value());
    const QRect framed = placed->marginsAdded(normal);
    EXPECT_TRUE(screen.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                         << framed.height();
}

// A window that notes its frame on hiding (the login window does).
class NotingWindow : public QWidget {
public:
    NotingWindow() : QWidget(nullptr, Qt::Window) {}

protected:
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        placement::noteFrameOnHiding(*this);
    }
};

// A window closed gives its frame up with its place on the desktop: a window opened after it
// while no other is on screen (the main window after the login window) takes the frame it had.
TEST(WindowPlacement, AWindowOpenedAfterAnotherClosedTakesTheFrameItHad) {
    platform::ui::test::app();
    auto first = std::make_unique<NotingWindow>();
    first->setGeometry(100, 100, 300, 200);
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    const QMargins had = first->windowHandle()->frameMargins();
    first->close();
    first.reset();
    QWidget next(nullptr, Qt::Window);
    next.setGeometry(100, 100, 300, 200);
    EXPECT_EQ(placement::frameOf(next), had);
}

TEST(WindowPlacement, AWindowIsOnTheScreenThatHoldsMostOfIt) {
    const std::vector<QRect> screens = {QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};
    EXPECT_EQ(placement::screenUnder(QRect(700, 100, 300, 200), screens), screens[1]);
    EXPECT_EQ(placement::screenUnder(QRect(-900, 100, 300, 200), screens), screens[0]);
    EXPECT_EQ(placement::screenUnder(QRect(0, 0, 10, 10), {}), QRect());
}

}  // namespace
