#include "uikit/BundleIcons.h"

#include "foundation/ResourceLocator.h"
#include "testsupport/TempDir.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using etrade::BundleIcons;

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor& c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The luminances of an icon's opaque pixels, drawn at `size`.
std::vector<double> opaqueLuminances(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<double> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) out.push_back(luminance(c));
    return out;
}

class BundleIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
    }
    void TearDown() override { platform::ResourceLocator::setRoot({}); }
};

// The grounds an icon stands on: the light appearance's white list and the dark one's base.
const QColor kLightGround(255, 255, 255);
const QColor kDarkGround(0x1e, 0x1f, 0x22);

TEST_F(BundleIconsTest, ShippedIconsAreDrawnSharpAndReadOnBothAppearances) {
    for (const char* name : {"buy", "sell", "cancel", "query", "ipo", "repay"}) {
        const QIcon icon = BundleIcons::named(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull()) << name;
        // Drawn at the size asked, not scaled from another.
        for (int size : {16, 32}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << name << " " << size;
        std::vector<double> lums = opaqueLuminances(icon, 32);
        ASSERT_GT(lums.size(), 400u) << name;
        // The disc (most of the drawing) stands out from both grounds...
        std::nth_element(lums.begin(), lums.begin() + static_cast<std::ptrdiff_t>(lums.size() / 2), lums.end());
        const double disc = lums[lums.size() / 2];
        EXPECT_GE(contrast(disc, luminance(kLightGround)), 3.0) << name;
        EXPECT_GE(contrast(disc, luminance(kDarkGround)), 3.0) << name;
        // ...and the sign on it from the disc.
        const auto sign = std::count_if(lums.begin(), lums.end(), [disc](double l) { return contrast(l, disc) >= 3; });
        EXPECT_GT(static_cast<double>(sign) / static_cast<double>(lums.size()), 0.05) << name;
    }
}

TEST_F(BundleIconsTest, AnImageWithoutADrawingIsUsedAsItIs) {
    const QIcon icon = BundleIcons::named(QStringLiteral("up_quick"));
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(BundleIcons::named(QStringLiteral("sortDown.png")).isNull());
}

TEST_F(BundleIconsTest, MissingBrokenOrOversizedFilesGiveNoIcon) {
    platform::test::TempDir folder("bundle-icons");
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><circle cx=\"8\" cy=\"8\" r=\"7\" "
        "fill=\"#1a73e8\"/>";
    folder.write("good.svg", drawing + "</svg>");
    folder.write("broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle");
    folder.write("empty.svg", "");
    folder.write("huge.svg", drawing + "<!--" + std::string(BundleIcons::kMaxSvgBytes, 'x') + "--></svg>");
    platform::ResourceLocator::setRoot(folder.path());
    EXPECT_FALSE(BundleIcons::named(QStringLiteral("good")).isNull());
    EXPECT_FALSE(BundleIcons::named(QStringLiteral("good.svg")).isNull());
    for (const char* name : {"broken", "empty", "huge", "missing", "../good", ""})
        EXPECT_TRUE(BundleIcons::named(QString::fromLatin1(name)).isNull()) << name;
}

}  // namespace
