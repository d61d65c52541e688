/*
 * Draws through a QPainter while taking view coordinates, flipping y on the way unless the view is
 * already top-down. Colours, line width and dashes are kept here and become a pen at each stroke,
 * while the clip and render hints live in the painter, so saveState() and restoreState() move both
 * stacks together. Path points are converted as they are added, which leaves the path in device
 * coordinates. The painter is held by reference and must outlive the canvas.
 */
#include "ui/Canvas.h"

#include <cmath>

namespace platform::ui {

Canvas::Canvas(QPainter& painter, double viewHeight, bool flipped)
    : painter_(painter), height_(viewHeight), flipped_(flipped) {
    painter_.save();
}

// Undoes the constructor's save, provided each saveState() has been matched by then.
Canvas::~Canvas() { painter_.restore(); }

QPointF Canvas::toDevice(QPointF p) const { return flipped_ ? p : QPointF(p.x(), height_ - p.y()); }

QRectF Canvas::toDevice(const QRectF& r) const {
    // Negative sizes are turned positive first, so the subtraction below finds the true top edge:
    // in a view 100 high, y 10 with height 20 starts at device y 70.
    const QRectF n = r.normalized();
    if (flipped_) {
        return n;
    }
    return {n.x(), height_ - n.y() - n.height(), n.width(), n.height()};
}

// Flipping y is its own inverse, so the same formula serves both directions.
QPointF Canvas::fromDevice(QPointF p) const { return viewPoint(p, height_, flipped_); }

QPointF Canvas::viewPoint(QPointF widgetPos, double viewHeight, bool flipped) {
    return flipped ? widgetPos : QPointF(widgetPos.x(), viewHeight - widgetPos.y());
}

void Canvas::saveState() {
    painter_.save();
    // The path under construction is not part of the saved state.
    saved_.push_back({fill_, stroke_, lineWidth_, dash_, dashPhase_});
}

void Canvas::restoreState() {
    // A surplus restore is ignored; passing it on would pop the state the constructor saved.
    if (saved_.empty()) {
        return;
    }
    painter_.restore();
    const Saved& s = saved_.back();
    fill_ = s.fill;
    stroke_ = s.stroke;
    lineWidth_ = s.lineWidth;
    dash_ = s.dash;
    dashPhase_ = s.dashPhase;
    saved_.pop_back();
}

void Canvas::setFillColor(const QColor& c) { fill_ = c; }
void Canvas::setStrokeColor(const QColor& c) { stroke_ = c; }
void Canvas::setLineWidth(double width) { lineWidth_ = width < 0 ? 0 : width; }

void Canvas::setLineDash(double phase, const std::vector<double>& lengths) {
    dashPhase_ = phase;
    dash_ = lengths;
}

void Canvas::setAntialias(bool on) {
    painter_.setRenderHint(QPainter::Antialiasing, on);
    painter_.setRenderHint(QPainter::TextAntialiasing, on);
}

void Canvas::clipToRect(const QRectF& r) {
    // A new clip can only narrow the one in force; going back to a wider one takes restoreState().
    painter_.setClipRect(toDevice(r), painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

QPen Canvas::currentPen() const {
    QPen pen(stroke_);
    // Without antialiasing a hairline covers one whole pixel; Qt would fade it instead.
    const bool aliased = !painter_.testRenderHint(QPainter::Antialiasing);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the scale.
    pen.setWidthF(aliased && lineWidth_ < 1.0 ? 0.0 : lineWidth_);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (!dash_.empty()) {
        // Qt measures dashes in pen widths; the views give them in view units.
        const double unit = pen.widthF() > 0 ? pen.widthF() : 1.0;
        QList<qreal> pattern;
        for (double d : dash_) {
            pattern.append(std::max(d, 0.0) / unit);
        }
        // Qt expects dash and gap in pairs, so an odd list is repeated: 4, 2, 1 becomes 4, 2, 1,
        // 4, 2, 1.
        if (pattern.size() % 2 == 1) {
            pattern += pattern;
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(dashPhase_ / unit);
    }
    return pen;
}

void Canvas::fillRect(const QRectF& r) { painter_.fillRect(toDevice(r), fill_); }

void Canvas::strokeRect(const QRectF& r) {
    painter_.setPen(currentPen());
    // drawRect() also fills with the current brush, so it is cleared to leave the outline alone.
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(toDevice(r));
}

void Canvas::strokeLine(QPointF from, QPointF to) {
    painter_.setPen(currentPen());
    painter_.drawLine(toDevice(from), toDevice(to));
}

void Canvas::strokePolyline(const std::vector<QPointF>& points) {
    if (points.size() < 2) {
        return;
    }
    QPolygonF poly;
    for (const QPointF& p : points) {
        poly << toDevice(p);
    }
    painter_.setPen(currentPen());
    painter_.drawPolyline(poly);
}

void Canvas::beginPath() {
    path_ = QPainterPath();
    hasCurrent_ = false;
}

void Canvas::moveTo(double x, double y) {
    path_.moveTo(toDevice(QPointF(x, y)));
    hasCurrent_ = true;
}

void Canvas::addLineTo(double x, double y) {
    // QPainterPath would otherwise start the line at (0, 0), the device's top-left corner.
    if (!hasCurrent_) {
        return;  // no current point: nothing to draw from
    }
    path_.lineTo(toDevice(QPointF(x, y)));
}

void Canvas::closePath() { path_.closeSubpath(); }

void Canvas::strokePath() {
    painter_.setPen(currentPen());
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path_);
    // The outline is dropped after use, so filling and stroking the same shape means building it
    // twice.
    beginPath();
}

void Canvas::fillPath() {
    painter_.fillPath(path_, fill_);
    beginPath();
}

void Canvas::drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
                      LineBreakMode mode, TextAlignment alignment) {
    StringDrawing::drawInRect(painter_, text, toDevice(rect), font, color, mode, alignment);
}

void Canvas::drawImage(const QImage& image, const QRectF& source, const QRectF& dest, bool drawFlipped) {
    if (image.isNull() || source.isEmpty() || dest.isEmpty()) {
        return;
    }
    const QRectF target = toDevice(dest);
    if (!drawFlipped) {
        painter_.drawImage(target, image, source);
        return;
    }
    painter_.save();
    // Together with the scale this maps y to top + bottom - y, mirroring the image within its own
    // target: for 20 to 50, y 20 lands on 50 and 50 on 20.
    painter_.translate(0, target.top() + target.bottom());
    painter_.scale(1, -1);
    painter_.drawImage(target, image, source);
    painter_.restore();
}

bool SafeMoveToPoint(Canvas& canvas, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) {
        // The previous current point stays in force, so a caller that ignores this result may draw
        // its next line from there.
        return false;
    }
    canvas.moveTo(x, y);
    return true;
}

void SafeAddLineToPoint(Canvas& canvas, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) {
        // The point is skipped without breaking the path: the next valid one is joined straight to
        // the last valid one.
        return;
    }
    canvas.addLineTo(x, y);
}

}  // namespace platform::ui
