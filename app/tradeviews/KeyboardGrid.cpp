#include "tradeviews/KeyboardGrid.h"

#include "ui/QtAppearance.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>

namespace etrade {
namespace {

constexpr int kFocusFrameWidth = 2;

// The keys the grid keeps: those that move to or choose a row. Tab and Backtab never get
// here while the grid leaves them to the focus chain.
// Shift, Ctrl and the like pressed on their own: held for the grid's own keys.
bool modifierAlone(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt: return true;
    default: return false;
    }
}

bool movesOrChooses(const QKeyEvent& event) {
    return KeyboardGrid::stepsAmongRows(event.key()) || event.key() == Qt::Key_Space ||
        event.matches(QKeySequence::SelectAll);
}

}  // namespace

KeyboardGrid::KeyboardGrid(QWidget* parent) : myTableView2(parent) {}

QColor KeyboardGrid::focusFrameColour() {
    // A blue that stands out on the grid's ground and on the grey of a chosen row alike.
    return platform::ui::QtAppearance::paletteIsDark() ? QColor(80, 160, 255) : QColor(0, 90, 220);
}

bool KeyboardGrid::stepsAmongRows(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

void KeyboardGrid::drawFocusFrame(QWidget* viewport, const QRect& row) {
    QPainter painter(viewport);
    painter.setPen(QPen(focusFrameColour(), kFocusFrameWidth));
    painter.setBrush(Qt::NoBrush);
    const int half = kFocusFrameWidth / 2;
    const QRect frame = row.isValid() ? QRect(0, row.y(), viewport->width(), row.height()) : viewport->rect();
    painter.drawRect(frame.adjusted(half, half, -half, -half));
}

void KeyboardGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!event->isAutoRepeat() && returnAction_) returnAction_();
        return;
    }
    if (modifierAlone(*event)) {
        event->accept();
        return;
    }
    const bool plainStep = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plainStep && currentIndex().isValid() && selectionModel() && !selectionModel()->hasSelection()) {
        // The keys' frame is on a row but nothing is chosen yet (the grid just took the
        // focus): the first step chooses that row rather than passing it by.
        event->accept();
        selectionModel()->setCurrentIndex(currentIndex(),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    if (movesOrChooses(*event)) {
        myTableView2::keyPressEvent(event);
        return;
    }
    // Not the grid's: the page above hands it to the main window.
    event->ignore();
}

void KeyboardGrid::paintEvent(QPaintEvent* event) {
    myTableView2::paintEvent(event);
    if (!hasFocus()) return;
    // No row yet (the list is empty or still coming): the grid itself shows that it has the keys.
    const QModelIndex current = currentIndex();
    QRect row;
    if (current.isValid())
        row = QRect(0, rowViewportPosition(current.row()), viewport()->width(), rowHeight(current.row()));
    drawFocusFrame(viewport(), row);
}

void KeyboardGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    myTableView2::currentChanged(current, previous);
    // The frame spans the whole row, beyond the cells the view repaints for a new current one.
    viewport()->update();
}

void KeyboardGrid::focusOutEvent(QFocusEvent* event) {
    myTableView2::focusOutEvent(event);
    viewport()->update();
}

}  // namespace etrade
