/*
 * Draws crosshair lines in a child widget laid over a chart. setFrame moves the widget and asks
 * for a repaint, and paintEvent draws from the mode, position and pane rectangles held in members.
 */
#include "quoteviews/CrossView.h"

#include "ui/Canvas.h"

#include <QPaintEvent>

namespace etrade {

CrossView::CrossView(const QRectF& frame, float rowHeight, QWidget* parent)
    : QWidget(parent), perRowHeight(rowHeight), viewWidth(static_cast<float>(frame.width())) {
    setGeometry(frame.toRect());
    // The overlay only draws; presses, moves and the context menu belong to the chart.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CrossView::setFrame(const QRectF& frame) {
    setGeometry(frame.toRect());
    // Kept in step with the geometry, as the horizontal line of mode 2 is measured from it.
    viewWidth = static_cast<float>(frame.width());
    update();
}

void CrossView::paintEvent(QPaintEvent*) {
    // Modes other than 1 and 2 draw nothing.
    if (!showFlag || (typeFlag != 1 && typeFlag != 2)) return;
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    canvas.setStrokeColor(Qt::white);
    const double w = width();
    const double h = height();
    canvas.beginPath();
    if (typeFlag == 1) {
        canvas.setLineWidth(1);
        canvas.moveTo(xPos, 17);
        canvas.addLineTo(xPos, h - titleHeight);
        canvas.moveTo(60, yPos);
        canvas.addLineTo(w - 60, yPos);
    } else {
        canvas.setLineWidth(0.8);
        // Three separate strokes at one x, so the line can break between the panes; the lower two
        // stop titleHeight short of their rectangle's full height.
        canvas.moveTo(xPos, topRect.y());
        canvas.addLineTo(xPos, topRect.y() + topRect.height());
        canvas.moveTo(xPos, midRect.y());
        canvas.addLineTo(xPos, midRect.y() + midRect.height() - titleHeight);
        canvas.moveTo(xPos, btmRect.y());
        canvas.addLineTo(xPos, btmRect.y() + btmRect.height() - titleHeight);
        canvas.moveTo(topRect.x(), yPos);
        // With topRect at x 0 and a viewWidth of 400 the line runs from 0 to 350.
        canvas.addLineTo(topRect.x() + viewWidth - 50, yPos);
    }
    canvas.strokePath();
}

}  // namespace etrade
