// Text colours by appearance: the light one shows them as named; on the dark one the
// five-level table's black, red and green and the order form's side colours read on the
// order page's grey ground.
#include "tradeviews/PaletteColours.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtSidePanels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tradeviewstest {
namespace {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// The ratio of the lighter colour's luminance to the darker's, each plus 0.05: 1 for
// equal colours, 21 for white on black.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PaletteColours, TheLightAppearanceKeepsEveryColour) {
    for (const QColor& c : {QColor(Qt::black), QColor(Qt::blue), QColor(Qt::red), QColor(0, 192, 0), QColor(Qt::white),
                            QColor(128, 0, 128)})
        EXPECT_EQ(etrade::onPalette(c, false), c) << c.name().toStdString();
}

TEST(PaletteColours, TheTableColoursReadOnTheDarkGroundAndKeepTheirHue) {
    const QColor ground = etrade::WtSidePanels::ground(true);
    const struct {
        QColor light;
        int hue;  // -1: achromatic
        double minContrast;
    } cases[] = {
        {QColor(Qt::black), -1, 4.5},
        {QColor(Qt::red), 0, 2.5},
        {QColor(0, 192, 0), 120, 2.5},
        {etrade::WtControls::red(), 0, 2.5},
        {etrade::WtControls::green(), 120, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.light.name().toStdString());
        const QColor dark = etrade::onPalette(c.light, true);
        EXPECT_GE(contrastRatio(dark, ground), c.minContrast);
        EXPECT_EQ(dark.hue(), c.hue);
    }
    // A colour of its own stays as it is.
    EXPECT_EQ(etrade::onPalette(QColor(128, 0, 128), true), QColor(128, 0, 128));
}

}  // namespace
}  // namespace tradeviewstest
