#include "ui/Fonts.h"
#include "ui/QtTextMeasurer.h"
#include "ui/StringDrawing.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using test::blankImage;
using test::inkBounds;
using test::inkIn;

const QString kLong = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away");

class StringDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    QFont font = Fonts::named(QStringLiteral("Arial"), 14);
};

TEST_F(StringDrawingTest, EmptyTextMeasuresZero) {
    EXPECT_EQ(StringDrawing::measure(QString(), font, 310), QSizeF(0, 0));
    EXPECT_EQ(StringDrawing::measure(QString(), Fonts::systemFont(40, true), 1), QSizeF(0, 0));
}

TEST_F(StringDrawingTest, LongTextWrapsAt310AndStaysOneLineAt600) {
    const double oneLine = QFontMetricsF(font).horizontalAdvance(kLong);
    ASSERT_GT(oneLine, 400);
    ASSERT_LT(oneLine, 600);
    const QSizeF single = StringDrawing::measure(QStringLiteral("x"), font, 310);
    const QSizeF narrow = StringDrawing::measure(kLong, font, 310);
    EXPECT_LE(narrow.width(), 310);
    EXPECT_GE(narrow.height(), 2 * single.height() - 0.01);
    const QSizeF wide = StringDrawing::measure(kLong, font, 600);
    EXPECT_DOUBLE_EQ(wide.height(), single.height());
    EXPECT_NEAR(wide.width(), oneLine, 1.0);
}

TEST_F(StringDrawingTest, LineHeightIncludesLeadingAndNewlinesBreak) {
    const QFontMetricsF m(font);
    const QSizeF one = StringDrawing::measure(QStringLiteral("Ag"), font, 310);
    EXPECT_GE(one.height(), m.height());
    const QSizeF two = StringDrawing::measure(QStringLiteral("Ag\nAg"), font, 310);
    EXPECT_DOUBLE_EQ(two.height(), 2 * one.height());
}

TEST_F(StringDrawingTest, DrawingClipsToTheRectangle) {
    QImage image = blankImage(300, 100);
    {
        QPainter p(&image);
        StringDrawing::drawInRect(p, kLong, QRectF(20, 20, 100, 20), font, Qt::black);
    }
    const QRect box = inkBounds(image);
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(QRect(20, 20, 100, 20).contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
}

TEST_F(StringDrawingTest, AlignmentPlacesLines) {
    const QRectF rect(0, 0, 200, 30);
    for (TextAlignment a : {TextAlignment::Left, TextAlignment::Right, TextAlignment::Center}) {
        QImage image = blankImage(200, 30);
        {
            QPainter p(&image);
            StringDrawing::drawInRect(p, QStringLiteral("MMM"), rect, font, Qt::black, LineBreakMode::WordWrap, a);
        }
        const QRect box = inkBounds(image);
        ASSERT_FALSE(box.isNull());
        if (a == TextAlignment::Left) {
            EXPECT_LT(box.left(), 5);
        } else if (a == TextAlignment::Right) {
            EXPECT_GT(box.right(), 194);
        } else {
            EXPECT_NEAR(box.center().x(), 100, 4);
        }
    }
}

TEST_F(StringDrawingTest, TruncatingModesStayOnOneLine) {
    for (LineBreakMode mode : {LineBreakMode::TruncateHead, LineBreakMode::TruncateTail, LineBreakMode::TruncateMiddle,
                               LineBreakMode::Clip}) {
        QImage image = blankImage(300, 100);
        {
            QPainter p(&image);
            StringDrawing::drawInRect(p, kLong, QRectF(0, 0, 150, 100), font, Qt::black, mode);
        }
        const QRect box = inkBounds(image);
        EXPECT_LT(box.height(), QFontMetricsF(font).lineSpacing() + 2) << static_cast<int>(mode);
        EXPECT_LE(box.right(), 150);
    }
}

TEST_F(StringDrawingTest, RawModeAndAlignmentValuesMap) {
    EXPECT_EQ(lineBreakModeFrom(4), LineBreakMode::TruncateTail);
    EXPECT_EQ(lineBreakModeFrom(99), LineBreakMode::WordWrap);
    EXPECT_EQ(textAlignmentFrom(1), TextAlignment::Right);
    EXPECT_EQ(textAlignmentFrom(2), TextAlignment::Center);
    EXPECT_EQ(textAlignmentFrom(-3), TextAlignment::Natural);
}

TEST_F(StringDrawingTest, DrawAtPointPaintsBackgroundWithoutWrapping) {
    QImage image = blankImage(600, 60);
    QSizeF size;
    {
        QPainter p(&image);
        size = StringDrawing::drawAtPoint(p, kLong, QPointF(0, 0), font, Qt::black, QColor(Qt::yellow));
    }
    EXPECT_GT(size.width(), 400);
    EXPECT_EQ(image.pixelColor(2, 1), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(2, static_cast<int>(size.height()) + 3), QColor(Qt::white));
}

TEST_F(StringDrawingTest, CjkTextHasGlyphs) {
    QImage image = blankImage(200, 40);
    {
        QPainter p(&image);
        StringDrawing::drawInRect(p, QStringLiteral("提示确定"), QRectF(0, 0, 200, 40), Fonts::systemFont(16),
                                  Qt::black);
    }
    EXPECT_GT(inkIn(image, image.rect()), 40);
}

TEST_F(StringDrawingTest, PlainMeasurerMatchesQtMeasuring) {
    const auto size = QtTextMeasurer::measure(kLong.toStdString(), "Arial", 14, 310);
    const QSizeF expected = StringDrawing::measure(kLong, font, 310);
    EXPECT_DOUBLE_EQ(size.width, expected.width());
    EXPECT_DOUBLE_EQ(size.height, expected.height());
    const auto empty = QtTextMeasurer::measure("", "", 12);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
}

TEST_F(StringDrawingTest, FontsKeepPixelSizes) {
    EXPECT_DOUBLE_EQ(Fonts::pixelSize(Fonts::systemFont(12)), 12);
    EXPECT_NEAR(Fonts::pixelSize(Fonts::systemFont(7.5)), 7.5, 1e-6);
    EXPECT_NEAR(Fonts::pixelSize(Fonts::resized(font, 9)), 9, 1e-6);
    EXPECT_TRUE(Fonts::systemFont(12, true).bold());
    EXPECT_TRUE(Fonts::systemFont(12).families().contains(QStringLiteral("Noto Sans CJK SC")));
}

}  // namespace
}  // namespace platform::ui
