#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform::ui {
namespace {

using test::blankImage;
using test::inkBounds;
using test::inkIn;

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    QImage image = blankImage(100, 100);
};

TEST_F(CanvasTest, RectanglesUseBottomLeftOriginUnlessFlipped) {
    struct Case {
        bool flipped;
        QPoint inside;
        QPoint outside;
    };
    for (const Case& c : {Case{false, {15, 85}, {15, 15}}, Case{true, {15, 15}, {15, 85}}}) {
        image = blankImage(100, 100);
        {
            QPainter p(&image);
            Canvas canvas(p, 100, c.flipped);
            canvas.setFillColor(Qt::red);
            canvas.fillRect(QRectF(10, 10, 20, 20));
        }
        EXPECT_EQ(image.pixelColor(c.inside), QColor(Qt::red)) << "flipped=" << c.flipped;
        EXPECT_EQ(image.pixelColor(c.outside), QColor(Qt::white)) << "flipped=" << c.flipped;
        EXPECT_EQ(inkBounds(image), c.flipped ? QRect(10, 10, 20, 20) : QRect(10, 70, 20, 20));
    }
}

TEST_F(CanvasTest, MousePositionsMapBackToViewCoordinates) {
    EXPECT_EQ(Canvas::viewPoint(QPointF(5, 10), 100, false), QPointF(5, 90));
    EXPECT_EQ(Canvas::viewPoint(QPointF(5, 10), 100, true), QPointF(5, 10));
    QPainter p(&image);
    Canvas canvas(p, 100);
    EXPECT_EQ(canvas.fromDevice(canvas.toDevice(QPointF(3, 7))), QPointF(3, 7));
}

TEST_F(CanvasTest, HalfPointLineWithoutAntialiasingIsOnePixel) {
    {
        QPainter p(&image);
        Canvas canvas(p, 100, true);
        canvas.setAntialias(false);
        canvas.setLineWidth(0.5);
        canvas.setStrokeColor(Qt::black);
        canvas.strokeLine(QPointF(0, 40), QPointF(100, 40));
    }
    const QRect box = inkBounds(image);
    EXPECT_EQ(box.height(), 1);
    EXPECT_EQ(box.width(), 100);
    EXPECT_NEAR(box.top(), 40, 1);
    EXPECT_EQ(image.pixelColor(50, box.top()), QColor(Qt::black));
}

TEST_F(CanvasTest, PolylineAndDashes) {
    {
        QPainter p(&image);
        Canvas canvas(p, 100);
        canvas.setAntialias(false);
        canvas.setStrokeColor(Qt::blue);
        canvas.setLineDash(0, {10, 10});
        canvas.strokeLine(QPointF(0, 50), QPointF(100, 50));
        canvas.setLineDash(0, {});
        canvas.strokePolyline({QPointF(10, 10), QPointF(10, 30), QPointF(30, 30)});
    }
    const int dashed = inkIn(image, QRect(0, 48, 100, 4));
    EXPECT_GT(dashed, 30);
    EXPECT_LT(dashed, 75);  // gaps left
    EXPECT_GT(inkIn(image, QRect(8, 68, 4, 24)), 10);  // vertical leg, y-up
    EXPECT_GT(inkIn(image, QRect(10, 68, 22, 4)), 10);  // top leg at y = 30
}

TEST_F(CanvasTest, NanSafePathStepsSkipMissingPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        QPainter p(&image);
        Canvas canvas(p, 100);
        canvas.setStrokeColor(Qt::black);
        canvas.beginPath();
        EXPECT_FALSE(SafeMoveToPoint(canvas, nan, 5));
        EXPECT_FALSE(SafeMoveToPoint(canvas, 5, nan));
        EXPECT_FALSE(canvas.hasCurrentPoint());
        SafeAddLineToPoint(canvas, 90, 90);  // no current point: nothing
        canvas.strokePath();
    }
    EXPECT_EQ(inkIn(image, image.rect()), 0);
    {
        QPainter p(&image);
        Canvas canvas(p, 100);
        canvas.setStrokeColor(Qt::black);
        canvas.beginPath();
        EXPECT_TRUE(SafeMoveToPoint(canvas, 0, 50));
        SafeAddLineToPoint(canvas, nan, 0);  // refused
        SafeAddLineToPoint(canvas, 100, 50);
        canvas.strokePath();
    }
    const QRect box = inkBounds(image);
    EXPECT_LE(box.height(), 2);
    EXPECT_NEAR(box.center().y(), 50, 1);
}

TEST_F(CanvasTest, TextStaysUprightAndInsideItsRectangle) {
    image = blankImage(200, 100);
    {
        QPainter p(&image);
        Canvas canvas(p, 100);
        canvas.drawText(QStringLiteral("Tj 下"), QRectF(10, 50, 150, 40), Fonts::systemFont(16), Qt::black);
    }
    const QRect box = inkBounds(image);
    ASSERT_FALSE(box.isNull());
    // Rectangle (10, 50, 150, 40) in y-up is device rows 10..50; the text starts at its top.
    EXPECT_GE(box.top(), 10);
    EXPECT_LE(box.top(), 16);
    EXPECT_LE(box.bottom(), 50);
    EXPECT_GE(box.left(), 10);
    // Upright: the T's bar is at the top of its glyph, so the top ink row is wide.
    int topRowInk = inkIn(image, QRect(box.left(), box.top(), 10, 2));
    EXPECT_GT(topRowInk, 4);
}

TEST_F(CanvasTest, FlippedImagesAreMirrored) {
    QImage src(2, 2, QImage::Format_ARGB32_Premultiplied);
    src.setPixelColor(0, 0, Qt::red);
    src.setPixelColor(1, 0, Qt::red);
    src.setPixelColor(0, 1, Qt::blue);
    src.setPixelColor(1, 1, Qt::blue);
    for (bool mirror : {false, true}) {
        image = blankImage(100, 100);
        {
            QPainter p(&image);
            Canvas canvas(p, 100, true);
            canvas.drawImage(src, QRectF(0, 0, 2, 2), QRectF(0, 0, 20, 20), mirror);
        }
        EXPECT_EQ(image.pixelColor(10, 2), mirror ? QColor(Qt::blue) : QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(10, 17), mirror ? QColor(Qt::red) : QColor(Qt::blue));
    }
}

}  // namespace
}  // namespace platform::ui
