#pragma once

#include "ui/StringDrawing.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace platform::ui {

// A drawing surface in the coordinates the views were laid out in: the origin at the bottom
// left with y growing upwards, unless the view is flipped (origin top left, y downwards).
// It wraps a QPainter on the view's device; rectangles, points and sizes are in view
// coordinates, and text and images stay upright either way.
class Canvas {
public:
    Canvas(QPainter& painter, double viewHeight, bool flipped = false);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool flipped() const { return flipped_; }
    double viewHeight() const { return height_; }
    QPainter& painter() { return painter_; }

    // Coordinate mapping between view coordinates and Qt's top-left device coordinates.
    QPointF toDevice(QPointF p) const;
    QRectF toDevice(const QRectF& r) const;
    QPointF fromDevice(QPointF p) const;
    // A mouse position (Qt widget coordinates) in view coordinates.
    static QPointF viewPoint(QPointF widgetPos, double viewHeight, bool flipped);

    // Graphics state.
    void saveState();
    void restoreState();
    void setFillColor(const QColor& c);
    void setStrokeColor(const QColor& c);
    void setLineWidth(double width);
    double lineWidth() const { return lineWidth_; }
    // Dash lengths in view units; an empty list draws solid lines.
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setAntialias(bool on);
    void clipToRect(const QRectF& r);

    // Shapes.
    void fillRect(const QRectF& r);
    void strokeRect(const QRectF& r);
    void strokeLine(QPointF from, QPointF to);
    void strokePolyline(const std::vector<QPointF>& points);

    // Path building; a path is consumed by strokePath/fillPath.
    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void closePath();
    bool hasCurrentPoint() const { return hasCurrent_; }
    void strokePath();
    void fillPath();

    // Text, laid out from the top left of the rectangle and clipped to it.
    void drawText(const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
                  LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Natural);
    // Images: source rectangle in the image's own pixels (top-left origin), destination in
    // view coordinates. With drawFlipped the image is mirrored vertically.
    void drawImage(const QImage& image, const QRectF& source, const QRectF& dest, bool drawFlipped = false);

private:
    QPen currentPen() const;

    QPainter& painter_;
    double height_;
    bool flipped_;
    QColor fill_{Qt::black};
    QColor stroke_{Qt::black};
    double lineWidth_ = 1.0;
    std::vector<double> dash_;
    double dashPhase_ = 0;
    QPainterPath path_;
    bool hasCurrent_ = false;

    struct Saved {
        QColor fill, stroke;
        double lineWidth;
        std::vector<double> dash;
        double dashPhase;
    };
    std::vector<Saved> saved_;
};

// Path steps that refuse coordinates that are not numbers, so one missing value in a series
// never draws a stray line. SafeMoveToPoint answers whether the point was taken.
bool SafeMoveToPoint(Canvas& canvas, double x, double y);
void SafeAddLineToPoint(Canvas& canvas, double x, double y);

}  // namespace platform::ui
