#include "quoteviews/EuTableView.h"

#include "uikit/WholeCellTextDelegate.h"

#include <QContextMenuEvent>
#include <cstdlib>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace etrade {

EuTableView::EuTableView(int tag, int rowHeight, QWidget* parent)
    : QTableView(parent), tag_(tag), header_(new iTableHeaderView(this)) {
    setHorizontalHeader(header_);
    header_->setFixedHeight(kHeaderHeight);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    header_->setSectionsMovable(false);
    header_->setSectionsClickable(true);
    header_->setHighlightSections(false);
    // A dragged header scrolls its table by itself while the pointer is within the scroll
    // margin of an edge, and on a header lower than twice that margin the pointer always is:
    // the columns slid under a drag, which then dropped its column off by one or took another.
    // Columns beyond the window are reached sideways first.
    header_->setAutoScroll(false);
    // The header strip beyond the last column stays dark in either appearance.
    QPalette headerPalette = header_->palette();
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        headerPalette.setColor(role, QColor(0x20, 0x20, 0x20));
    header_->setPalette(headerPalette);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight + kRowSpacing);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new WholeCellTextDelegate(this));
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    setPalette(p);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
}

void EuTableView::turnWheel(double lines) {
    if (m_bbusy) return;  // a turn that arrives while the last one is being handled
    m_bbusy = true;
    // A turn away from the user is wheel-up here, so it goes back a page.
    if (m_delegate_) {
        if (lines > kWheelThreshold)
            m_delegate_->OnMouseWheel(true);
        else if (lines < -kWheelThreshold)
            m_delegate_->OnMouseWheel(false);
    }
    m_bbusy = false;
}

void EuTableView::scrollColumns(int steps) {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + steps);
}

void EuTableView::showColumnWhole(int column) {
    const int x = columnViewportPosition(column);
    if (x >= 0 && x + columnWidth(column) <= viewport()->width()) return;
    // The columns scroll by whole columns: the bar's value is the first one shown.
    horizontalScrollBar()->setValue(horizontalHeader()->visualIndex(column));
}

// Scrolled by whole columns to the bar's end, the table would line its last column up with
// the right edge, and the left edge, which the fixed columns of a list meet, would cut a column
// in part. The first column shown starts at the left edge at every value, the end's too: the
// columns that fit there show whole before the pane's ground.
void EuTableView::alignFirstColumn() {
    if (horizontalScrollMode() != QAbstractItemView::ScrollPerItem) return;
    const QScrollBar* bar = horizontalScrollBar();
    if (bar->value() <= 0 || bar->value() != bar->maximum()) return;
    const int before = header_->offset();
    header_->setOffsetToSectionPosition(bar->value());
    const int dx = before - header_->offset();
    if (dx != 0) viewport()->scroll(isRightToLeft() ? -dx : dx, 0);
}

void EuTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) alignFirstColumn();
}

void EuTableView::updateGeometries() {
    QTableView::updateGeometries();
    alignFirstColumn();
}

void EuTableView::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPoint delta = event->angleDelta();
    // Columns that do not fit are reached sideways: a tilt, or Shift with the wheel.
    const bool sideways = std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    if (sideways) {
        const int d = delta.x() != 0 ? delta.x() : delta.y();
        if (std::abs(d) / 120.0 > kWheelThreshold) scrollColumns(d > 0 ? -1 : 1);
        return;
    }
    turnWheel(delta.y() / 120.0);
}

int EuTableView::rowUnder(const QPoint& pos) const { return rowAt(pos.y()); }

void EuTableView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_delegate_ && event->button() == Qt::LeftButton) m_delegate_->singleClick(*this, rowUnder(event->pos()));
}

void EuTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (m_delegate_ && event->button() == Qt::LeftButton) m_delegate_->doubleClick(*this, rowUnder(event->pos()));
}

void EuTableView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!menu_) return;
    clickedRow_ = rowUnder(event->pos());  // viewport coordinates
    QPointer<EuTableView> self(this);
    menu_->exec(event->globalPos());
    if (self) clickedRow_ = -1;
}

}  // namespace etrade
