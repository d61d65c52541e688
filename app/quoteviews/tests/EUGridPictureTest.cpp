// What the quote list draws: the black ground, the red frame and the blue bar of the
// selected row, which lines up with the rows of both tables.
#include "GridFixture.h"

#include "uitestsupport/PixelProbe.h"

namespace gridtest {

using platform::ui::test::countColour;

TEST_F(GridFixture, TheSelectionBarFollowsTheSelectedRow) {
    const QColor blue(0, 0, 255);
    // The strip between the fixed columns and the scrolling table shows the pane itself.
    auto barAt = [&](const QImage& image, int row) {
        return countColour(image, QRect(280, 18 + row * 27 + 2, 20, 23), blue);
    };
    QImage before = grid->grab().toImage();
    EXPECT_EQ(barAt(before, 0), 0);  // no rows, no bar
    EXPECT_GT(countColour(before, QRect(0, 100, 1, 100), QColor(255, 0, 0)), 90);  // the frame
    openList(-1, -1);
    grid->singleClick(*grid->tableView(), 3);
    const QImage after = grid->grab().toImage();
    EXPECT_EQ(barAt(after, 3), 20 * 23);
    EXPECT_EQ(barAt(after, 2), 0);
    EXPECT_EQ(barAt(after, 4), 0);
    // Row 3 of the fixed table sits on the bar.
    EXPECT_EQ(grid->fixTableView()->rowViewportPosition(3) +
                  grid->fixTableView()->viewport()->mapTo(grid, QPoint()).y(),
              18 + 3 * 27);
}

}  // namespace gridtest
