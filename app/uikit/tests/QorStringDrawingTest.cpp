#include "uikit/QorNSViewEx.h"
#include "uikit/QorStringDrawing.h"

#include "ui/Fonts.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace etrade;

namespace {

using namespace QorStringDrawing;
using platform::ui::test::blankImage;
using platform::ui::test::inkBounds;

const QString kLongSentence = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away");

class QorStringDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::test::app(); }
    QFont font = platform::ui::Fonts::named(QStringLiteral("Arial"), 14);
};

TEST_F(QorStringDrawingTest, EmptyTextMeasuresZeroWithEveryOperation) {
    const QFont big = qorFontOfSize(40, true);
    EXPECT_EQ(sizeWithMyFont(QString(), big, 11.0f), QSizeF(0, 0));
    EXPECT_EQ(sizeWithMyFont2(QString(), big, 11.0f), QSizeF(0, 0));
    EXPECT_EQ(sizeWithMyFont3(QString(), big, 11.0f, 600), QSizeF(0, 0));
    EXPECT_EQ(sizeWithMyFont(std::string(), font, 11.0f), QSizeF(0, 0));
}

TEST_F(QorStringDrawingTest, LongTextWrapsAt310AndFitsOneLineAt600) {
    const double line = sizeWithMyFont2(QStringLiteral("x"), font, 11.0f).height();
    for (const QSizeF s : {sizeWithMyFont(kLongSentence, font, 11.0f), sizeWithMyFont2(kLongSentence, font, 11.0f)}) {
        EXPECT_LE(s.width(), 310);
        EXPECT_GE(s.height(), 2 * line - 0.01);
    }
    const QSizeF wide = sizeWithMyFont3(kLongSentence, font, 11.0f, 600);
    EXPECT_GT(wide.width(), 310);
    EXPECT_DOUBLE_EQ(wide.height(), line);
}

TEST_F(QorStringDrawingTest, VersionDoesNotChangeTheSize) {
    EXPECT_EQ(sizeWithMyFont(kLongSentence, font, 10.11f), sizeWithMyFont(kLongSentence, font, 10.9f));
    EXPECT_EQ(sizeWithMyFont(kLongSentence, font, 10.11f), sizeWithMyFont2(kLongSentence, font, 0));
    EXPECT_EQ(sizeWithMyFont(kLongSentence.toStdString(), font, 11.0f), sizeWithMyFont(kLongSentence, font, 11.0f));
}

TEST_F(QorStringDrawingTest, DrawingClipsAndReturnsThe310Size) {
    QImage image = blankImage(300, 100);
    QSizeF returned;
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 100, true);
        returned = drawInMyRect2(kLongSentence, canvas, QRectF(20, 20, 100, 20), font, 0, 0, 11.0f, Qt::black);
    }
    EXPECT_EQ(returned, sizeWithMyFont2(kLongSentence, font, 11.0f));
    const QRect box = inkBounds(image);
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(QRect(20, 20, 100, 20).contains(box));
}

TEST_F(QorStringDrawingTest, YUpDrawingStartsAtTheTopOfTheRectangle) {
    QImage image = blankImage(300, 100);
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 100);  // bottom-left origin
        drawInMyRect(QStringLiteral("Top"), canvas, QRectF(10, 10, 200, 80), font, 11.0f, Qt::black);
    }
    const QRect box = inkBounds(image);
    // (10, 10, 200, 80) in y-up covers device rows 10..90; the line sits at its top.
    EXPECT_GE(box.top(), 10);
    EXPECT_LT(box.bottom(), 35);
}

TEST_F(QorStringDrawingTest, DrawAtPointPaintsTheBackgroundUnwrapped) {
    QImage image = blankImage(700, 60);
    QSizeF size;
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 60, true);
        size = drawAtMyPoint2(kLongSentence, canvas, QPointF(0, 0), font, 11.0f, Qt::black, Qt::yellow);
    }
    EXPECT_EQ(size, sizeWithMyFont2(kLongSentence, font, 11.0f));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_GT(inkBounds(image).width(), 310);  // not wrapped
}

TEST_F(QorStringDrawingTest, YUpDrawAtPointTakesThePointAsTheBottomLeft) {
    QImage image = blankImage(300, 60);
    {
        QPainter p(&image);
        platform::ui::Canvas canvas(p, 60);  // bottom-left origin
        drawAtMyPoint(QStringLiteral("Base"), canvas, QPointF(10, 10), font, 11.0f, Qt::black);
    }
    // y = 10 in y-up is device row 50: the text stands on it, one line high.
    const QRect box = inkBounds(image);
    ASSERT_FALSE(box.isNull());
    EXPECT_GE(box.left(), 10);
    EXPECT_LE(box.bottom(), 50);
    EXPECT_GE(box.top(), 50 - sizeWithMyFont2(QStringLiteral("Base"), font, 11.0f).height());
}

TEST_F(QorStringDrawingTest, SystemFontOfSize) {
    EXPECT_TRUE(qorFontOfSize(12, true).bold());
    EXPECT_FALSE(qorFontOfSize(12, false).bold());
    EXPECT_DOUBLE_EQ(platform::ui::Fonts::pixelSize(qorFontOfSize(12, false)), 12);
}

class ViewOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::test::app();
        for (auto*& c : kids) {
            c = new QWidget(&parent);
        }
    }
    int place(QWidget* w) const { return static_cast<int>(parent.children().indexOf(w)); }
    QWidget parent;
    QWidget* kids[3];
};

TEST_F(ViewOrderTest, FrontAndBack) {
    QorNSViewEx::bringSubviewToFront(&parent, kids[0]);
    EXPECT_EQ(place(kids[0]), 2);
    QorNSViewEx::bringSubviewToFront(&parent, kids[0]);  // already front-most
    EXPECT_EQ(place(kids[0]), 2);
    EXPECT_EQ(place(kids[1]), 0);
    QorNSViewEx::sendSubviewToBack(&parent, kids[0]);
    EXPECT_EQ(place(kids[0]), 0);
    const QObjectList before = parent.children();
    QorNSViewEx::bringSubviewToFront(&parent, nullptr);
    QorNSViewEx::sendSubviewToBack(&parent, nullptr);
    EXPECT_EQ(parent.children(), before);
}

TEST_F(ViewOrderTest, RelativeToASibling) {
    // order: 0 1 2
    QorNSViewEx::bringSubviewToFront(&parent, kids[0], kids[1]);
    EXPECT_EQ(parent.children(), (QObjectList{kids[1], kids[0], kids[2]}));
    QorNSViewEx::sendSubviewToBack(&parent, kids[2], kids[1]);
    EXPECT_EQ(parent.children(), (QObjectList{kids[2], kids[1], kids[0]}));
    QorNSViewEx::bringSubviewToFront(&parent, kids[2], nullptr);
    EXPECT_EQ(place(kids[2]), 2);
}

TEST_F(ViewOrderTest, ChildOfAnotherParentMovesAndKeepsItsVisibility) {
    QWidget other;
    auto* shown = new QWidget(&other);
    auto* hidden = new QWidget(&other);
    hidden->hide();
    QorNSViewEx::bringSubviewToFront(&parent, shown);
    QorNSViewEx::sendSubviewToBack(&parent, hidden);
    EXPECT_EQ(shown->parentWidget(), &parent);
    EXPECT_EQ(place(shown), 4);  // front-most of five
    EXPECT_EQ(place(hidden), 0);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(hidden->isHidden());
}

}  // namespace
