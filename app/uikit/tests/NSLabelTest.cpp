#include "uikit/NSLabel.h"
#include "uikit/QorStringDrawing.h"

#include "ui/Fonts.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>

using namespace etrade;

namespace {

using platform::ui::Fonts;

const QString kText = QStringLiteral("ABCDEFGHIJKL");

double widthAt(double px) {
    return QorStringDrawing::sizeWithMyFont2(kText, Fonts::named(QStringLiteral("Arial"), px), 11.0f).width();
}

struct ShrinkCase {
    const char* name;
    double fontSize;
    double W;  // 0: one pixel less than the text needs at fontSize
    double expected;
};

TEST(NSLabelTest, ShrinksTheFontUntilTheTextFits) {
    const ShrinkCase cases[] = {
        {"fits", 12, 400, 12},
        {"one step", 12, 0, 11},
        {"nothing fits down to 9", 12, 10, 8},
        {"8 or less taken as it is", 8, 10, 8},
        {"fractional size truncated", 7.5, 10, 7},
    };
    for (const ShrinkCase& c : cases) {
        NSLabel label;
        label.setLabelFont(Fonts::named(QStringLiteral("Arial"), c.fontSize));
        label.setText(kText);
        const double W = c.W > 0 ? c.W : widthAt(c.fontSize) + 1.5;  // tw > W - 2
        const auto layout = label.layoutFor(W, 30);
        ASSERT_TRUE(layout.drawText);
        EXPECT_NEAR(Fonts::pixelSize(layout.font), c.expected, 1e-6) << c.name;
    }
}

TEST(NSLabelTest, HorizontalAndVerticalPlacement) {
    NSLabel label;
    const QFont font = Fonts::named(QStringLiteral("Arial"), 12);
    label.setLabelFont(font);
    label.setText(kText);
    const QSizeF size = QorStringDrawing::sizeWithMyFont2(kText, font, 11.0f);
    const double W = 300, H = 40;

    auto layout = label.layoutFor(W, H);
    EXPECT_EQ(layout.rect.x(), 1);
    EXPECT_EQ(layout.rect.width(), W);
    EXPECT_FLOAT_EQ(layout.rect.y(), (H - size.height()) / 2);

    label.setAlignment(1);
    layout = label.layoutFor(W, H);
    EXPECT_DOUBLE_EQ(layout.rect.x(), W - size.width() - 1);
    EXPECT_DOUBLE_EQ(layout.rect.width(), size.width());

    label.setTextAlignment(2);
    EXPECT_EQ(label.alignment(), 2);
    layout = label.layoutFor(W, H);
    EXPECT_DOUBLE_EQ(layout.rect.x(), (W - size.width()) / 2);

    label.setBtopflag(true);
    EXPECT_EQ(label.layoutFor(W, H).rect.y(), 5);
}

TEST(NSLabelTest, RightAlignedTextThatStaysTooWideStartsAtOne) {
    NSLabel label;
    label.setLabelFont(Fonts::named(QStringLiteral("Arial"), 12));
    label.setText(kText);
    label.setAlignment(1);
    const auto layout = label.layoutFor(10, 20);
    EXPECT_EQ(layout.rect.x(), 1);
}

TEST(NSLabelTest, WrappedMeasuringForBigLabels) {
    NSLabel label;
    const QFont font = Fonts::named(QStringLiteral("Arial"), 12);
    label.setLabelFont(font);
    label.setText(QStringLiteral("one two three four five six seven eight nine ten"));
    label.setBbiglabel(true);
    const auto layout = label.layoutFor(120, 200);
    const double line = QorStringDrawing::sizeWithMyFont2(QStringLiteral("x"), font, 11.0f).height();
    EXPECT_GE(layout.rect.height(), 2 * line - 0.01);
    EXPECT_NEAR(Fonts::pixelSize(layout.font), 12, 1e-6);
}

TEST(NSLabelTest, ColoursAndDebugDrawing) {
    NSLabel label;
    label.setText(QStringLiteral("x"));
    label.setLabelFont(Fonts::named(QStringLiteral("Arial"), 12));
    EXPECT_EQ(label.layoutFor(100, 20).color, QColor(Qt::black));
    label.setTextColor(QColor());
    EXPECT_EQ(label.layoutFor(100, 20).color, QColor(Qt::red));
    label.setAlignment(1);
    label.setDebugflag(true);
    const auto layout = label.layoutFor(100, 20);
    EXPECT_EQ(layout.background, QColor(Qt::red));
    EXPECT_EQ(layout.color, QColor(Qt::white));
    EXPECT_NEAR(Fonts::pixelSize(layout.font), 15, 1e-6);
    EXPECT_EQ(label.alignment(), 0);  // debug drawing keeps it left
}

TEST(NSLabelTest, EmptyLabelDrawsOnlyItsBackground) {
    NSLabel label;
    label.resize(60, 20);
    label.setBackgroundColor(Qt::blue);
    QImage image = platform::ui::test::blankImage(60, 20);
    label.render(&image);
    EXPECT_EQ(platform::ui::test::countColour(image, image.rect(), Qt::blue), 60 * 20);
    label.setText(QStringLiteral("Hi"));
    label.setLabelFont(Fonts::named(QStringLiteral("Arial"), 12));
    label.render(&image);
    EXPECT_LT(platform::ui::test::countColour(image, image.rect(), Qt::blue), 60 * 20);
}

class ReleaseRecorder : public QWidget {
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

class NSLabelClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        label = new NSLabel(QRectF(0, 0, 80, 20), &parent);
        parent.resize(100, 40);
        parent.show();
        label->initWithTarget(&target, [this](NSLabel* sender) {
            ++calls;
            lastSender = sender;
        });
    }
    void wait(int ms) { fake.advance(std::chrono::milliseconds(ms)); }

    platform::ui::test::FakeMainLoop fake;
    ReleaseRecorder parent;
    NSLabel* label = nullptr;
    QObject target;
    int calls = 0;
    NSLabel* lastSender = nullptr;
};

TEST_F(NSLabelClickTest, ClickWithInteractionOffReachesTheBase) {
    QTest::mouseClick(label, Qt::LeftButton);
    wait(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(parent.releases, 1);  // passed on, as the base control does
}

TEST_F(NSLabelClickTest, ClickCallsTheTargetOnceAfterTheDelay) {
    label->setUserInteractionEnabled(true);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(calls, 0);  // never synchronous
    wait(NSLabel::kClickDelayMs - 1);
    EXPECT_EQ(calls, 0);
    wait(1);
    EXPECT_EQ(calls, 1);
    wait(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastSender, label);
    EXPECT_EQ(parent.releases, 0);
}

TEST_F(NSLabelClickTest, SwitchingInteractionOffBeforeTheDelayCancels) {
    label->setUserInteractionEnabled(true);
    QTest::mouseClick(label, Qt::LeftButton);
    label->setUserInteractionEnabled(false);
    wait(1000);
    EXPECT_EQ(calls, 0);
}

TEST_F(NSLabelClickTest, MissingTargetOrActionCallsNothing) {
    label->setUserInteractionEnabled(true);
    label->setM_target(nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    wait(1000);
    EXPECT_EQ(calls, 0);
    auto gone = std::make_unique<QObject>();
    label->setM_target(gone.get());
    QTest::mouseClick(label, Qt::LeftButton);
    gone.reset();  // target destroyed before the delay ends
    wait(1000);
    EXPECT_EQ(calls, 0);
}

TEST_F(NSLabelClickTest, ALabelGoneBeforeItsReportCallsNothing) {
    label->setUserInteractionEnabled(true);
    QTest::mouseClick(label, Qt::LeftButton);
    delete label;  // during the delay
    wait(1000);
    EXPECT_EQ(calls, 0);

    // Gone after the delay, while the report waits for the next turn of the event loop.
    label = new NSLabel(QRectF(0, 0, 80, 20), &parent);
    label->initWithTarget(&target, [this](NSLabel*) { ++calls; });
    label->setUserInteractionEnabled(true);
    label->show();
    QTest::mouseClick(label, Qt::LeftButton);
    fake.clock().advance(std::chrono::milliseconds(NSLabel::kClickDelayMs));
    fake.loop().processPending();  // the delay ends and the report is posted
    delete label;
    platform::ui::test::processEvents();
    EXPECT_EQ(calls, 0);
}

}  // namespace
