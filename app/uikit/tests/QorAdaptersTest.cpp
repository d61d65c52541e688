#include "uikit/QorAppearance.h"
#include "uikit/QorTextMeasurer.h"

#include "records/ClientInfo.h"
#include "ui/QtTextMeasurer.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QPalette>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace etrade;

namespace {

TextAttributes attributesOf(std::int32_t lineBreakMode = TextAttributes::kWordWrap) {
    TextAttributes attributes;
    attributes.fontSize = 12;
    attributes.lineBreakMode = lineBreakMode;
    return attributes;
}

const std::string kLongChineseText = "证券代码 600000 浦发银行 可用数量 12345 成本价 10.25 当前价 11.30";

TEST(QorTextMeasurerTest, EmptyTextHasNoSize) {
    EXPECT_EQ(QorTextMeasurer().boundingSize("", attributesOf()), TextSize{});
}

TEST(QorTextMeasurerTest, WordWrapMeasuresAsTheToolkitMeasurerDoes) {
    const QorTextMeasurer measurer;
    const auto expected = platform::ui::QtTextMeasurer::measure(kLongChineseText, "", 12, 80);
    const TextSize size = measurer.boundingSize(kLongChineseText, attributesOf(), 80);
    EXPECT_DOUBLE_EQ(size.width, expected.width);
    EXPECT_DOUBLE_EQ(size.height, expected.height);
    EXPECT_LE(size.width, 80);
}

TEST(QorTextMeasurerTest, UnlimitedWidthKeepsOneLine) {
    const QorTextMeasurer measurer;
    const TextSize line = measurer.boundingSize("A", attributesOf());
    const TextSize wide = measurer.boundingSize(kLongChineseText, attributesOf());
    const TextSize wrapped = measurer.boundingSize(kLongChineseText, attributesOf(), 80);
    EXPECT_GT(line.height, 0);
    EXPECT_DOUBLE_EQ(wide.height, line.height);
    EXPECT_GT(wide.width, 80);
    EXPECT_GT(wrapped.height, wide.height);
}

// Clipping and truncating keep each paragraph on one line and report at most the width.
TEST(QorTextMeasurerTest, NonWrappingModesStayOnOneLineWithinTheWidth) {
    const QorTextMeasurer measurer;
    const double lineHeight = measurer.boundingSize("A", attributesOf()).height;
    for (std::int32_t mode : {TextAttributes::kClip, TextAttributes::kTruncateHead, TextAttributes::kTruncateTail,
                              TextAttributes::kTruncateMiddle}) {
        SCOPED_TRACE(mode);
        const TextSize size = measurer.boundingSize(kLongChineseText, attributesOf(mode), 80);
        EXPECT_DOUBLE_EQ(size.height, lineHeight);
        EXPECT_LE(size.width, 80);
        EXPECT_GT(size.width, 0);
    }
}

TEST(QorTextMeasurerTest, HeightIsCutAtTheLimit) {
    const TextSize size = QorTextMeasurer().boundingSize(kLongChineseText, attributesOf(), 40, 10);
    EXPECT_DOUBLE_EQ(size.height, 10);
}

TEST(QorTextMeasurerTest, DegenerateLimitsAndFontSizeGiveFiniteSizes) {
    const QorTextMeasurer measurer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double maxWidth;
        double maxHeight;
        double fontSize;
    };
    for (const Case& c : {Case{nan, nan, 12}, Case{-5, 100, 12}, Case{0, 0, 12}, Case{100, 100, 0},
                          Case{std::numeric_limits<double>::infinity(), TextMeasurer::kUnlimited, -3}}) {
        TextAttributes attributes = attributesOf();
        attributes.fontSize = c.fontSize;
        const TextSize size = measurer.boundingSize(kLongChineseText, attributes, c.maxWidth, c.maxHeight);
        EXPECT_TRUE(std::isfinite(size.width) && size.width >= 0);
        EXPECT_TRUE(std::isfinite(size.height) && size.height >= 0);
    }
}

class QorAppearanceTest : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(saved); }
    QPalette saved = QApplication::palette();
};

TEST_F(QorAppearanceTest, FollowsTheSettingAndThePalette) {
    QorAppearance appearance;
    appearance.qtAppearance().setMode(platform::ui::QtAppearance::Mode::Dark);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(appearanceTextColor(&appearance, kSystemProductVersion), Color::white());
    appearance.qtAppearance().setMode(platform::ui::QtAppearance::Mode::Light);
    EXPECT_FALSE(appearance.isDark());
    EXPECT_EQ(appearanceTextColor(&appearance, kSystemProductVersion), Color::black());

    appearance.qtAppearance().setMode(platform::ui::QtAppearance::Mode::FollowSystem);
    for (bool dark : {true, false}) {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        QApplication::setPalette(palette);
        EXPECT_EQ(appearance.isDark(), dark);
    }
}

// The client state takes both through its plain interfaces.
TEST_F(QorAppearanceTest, ClientStateTakesTheAdapters) {
    ClientInfo client;
    auto appearance = std::make_shared<QorAppearance>();
    client.setTextMeasurer(std::make_shared<QorTextMeasurer>());
    client.setAppearance(appearance);
    appearance->qtAppearance().setMode(platform::ui::QtAppearance::Mode::Dark);
    EXPECT_EQ(client.textColor(), Color::white());
    appearance->qtAppearance().setMode(platform::ui::QtAppearance::Mode::Light);
    EXPECT_EQ(client.textColor(), Color::black());
}

}  // namespace
