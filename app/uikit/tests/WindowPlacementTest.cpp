// Where a window shows whole on a screen, its frame (title bar included) within the screen's
// available area.
#include "uikit/WindowPlacement.h"

#include <gtest/gtest.h>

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

TEST(WindowPlacement, AWindowIsOnTheScreenThatHoldsMostOfIt) {
    const std::vector<QRect> screens = {QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};
    EXPECT_EQ(placement::screenUnder(QRect(700, 100, 300, 200), screens), screens[1]);
    EXPECT_EQ(placement::screenUnder(QRect(-900, 100, 300, 200), screens), screens[0]);
    EXPECT_EQ(placement::screenUnder(QRect(0, 0, 10, 10), {}), QRect());
}

}  // namespace
