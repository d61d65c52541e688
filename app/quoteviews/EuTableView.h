#pragma once
// A transparent quote table over a pane that draws its own ground and selection bar: no
// selection, no focus, no vertical scrolling, fixed column widths, a row pitch of the row height
// plus the 2-point row spacing. Wheel turns and clicks go to the table's MouseDelegate; a
// sideways turn (tilt or Shift) moves the columns by one, so a narrow window reaches them all.
// The context menu is the pane's, and while it is open clickedRow() names the row under it.

#include "quoteviews/MouseDelegate.h"

#include "uikit/iTableHeaderView.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>

namespace etrade {

class EuTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 18;
    static constexpr int kRowSpacing = 2;
    // Wheel turns smaller than this many lines are ignored.
    static constexpr double kWheelThreshold = 0.5;

    EuTableView(int tag, int rowHeight, QWidget* parent = nullptr);

    int tag() const { return tag_; }
    MouseDelegate* m_delegate() const { return m_delegate_; }
    void setM_delegate(MouseDelegate* d) { m_delegate_ = d; }
    void setRightMenu(QMenu* menu) { menu_ = menu; }
    iTableHeaderView* header() const { return header_; }

    int clickedRow() const { return clickedRow_; }
    void setClickedRow(int row) { clickedRow_ = row; }

    // One wheel turn of `lines` (positive away from the user), as the pane handles it.
    void turnWheel(double lines);
    // Moves the columns sideways by `steps` whole columns (positive shows later ones).
    void scrollColumns(int steps);
    // Moves the columns sideways so that `column` shows whole, first where it can; one shown
    // whole already stays where it is.
    void showColumnWhole(int column);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int rowUnder(const QPoint& pos) const;
    // Puts the first column shown at the left edge whole.
    void alignFirstColumn();

    int tag_;
    bool m_bbusy = false;
    MouseDelegate* m_delegate_ = nullptr;  // the pane, which owns the table
    QPointer<QMenu> menu_;
    iTableHeaderView* header_;
    int clickedRow_ = -1;
};

}  // namespace etrade
