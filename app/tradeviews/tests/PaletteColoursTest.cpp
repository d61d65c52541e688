// Text colours by appearance: the light one shows them as named; on the dark one the
// five-level table's black, red and green and the order form's side colours read on the
// order page's grey ground, and the bank and password pages and the lock panels take the
// dark window's ground with their text reading on it.
#include "TradeViewsHarness.h"

#include "tradeviews/DBPHZLockScreen.h"
#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/LockScreen.h"
#include "tradeviews/PaletteColours.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtSidePanels.h"
#include "uikit/CustonTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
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

// In the dark appearance the bank and password pages and the two lock panels lie on the dark
// window's own ground, not a light grey one, and every caption, the amount in capitals among
// them, reads on it; made in either appearance, each follows a change to the other.
TEST(PaletteColours, TheFormPagesAndLockPanelsTakeTheDarkGroundAndTheirTextReadsOnIt) {
    const QPalette before = QApplication::palette();
    const QColor darkWindow(43, 45, 49);
    const QColor darkBase(30, 31, 34);
    const auto usePalette = [&](bool dark) {
        QPalette palette = before;
        palette.setColor(QPalette::Window, dark ? darkWindow : QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(Qt::black));
        palette.setColor(QPalette::Base, dark ? darkBase : QColor(Qt::white));
        palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(Qt::black));
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
    };
    for (const bool madeDark : {false, true}) {
        SCOPED_TRACE(madeDark ? "made in the dark appearance" : "made in the light appearance");
        usePalette(madeDark);
        TradeViewsHarness h;
        etrade::ETradeBankView bank(QRectF(0, 0, 900, 250), h.hub.get());
        bank.zzjeText->setText(QStringLiteral("12500.8"));
        ASSERT_FALSE(bank.zzjehzText->text().isEmpty());
        etrade::ETradePasswordView password(QRectF(0, 0, 900, 250), h.hub.get());
        QWidget host;
        host.resize(900, 285);
        auto* lock = new etrade::LockScreen(QRectF(host.rect()), h.hub.get(), &host);
        auto* collateral = new etrade::DBPHZLockScreen(QRectF(host.rect()), h.hub.get(), &host);
        const std::pair<const char*, QWidget*> forms[] = {
            {"bank page", &bank}, {"password page", &password}, {"lock panel", lock}, {"collateral panel", collateral}};
        for (const bool dark : {madeDark, !madeDark, madeDark}) {
            usePalette(dark);
            for (const auto& [name, form] : forms) {
                SCOPED_TRACE(std::string(name) + (dark ? ", dark" : ", light"));
                const QImage shot = form->grab().toImage();
                const QColor ground = shot.pixelColor(shot.width() - 3, 3);
                if (dark)
                    EXPECT_EQ(ground, darkWindow);
                else
                    EXPECT_GT(ground.lightness(), 200);
                // The fields (amount, passwords) take the appearance's own box: no white one on the
                // dark ground, and what is typed reads on it.
                for (const QLineEdit* field : form->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
                    SCOPED_TRACE(field->objectName().toStdString() + " " + field->metaObject()->className());
                    const QColor box = field->palette().color(QPalette::Base);
                    EXPECT_EQ(box, dark ? darkBase : QColor(Qt::white));
                    EXPECT_GE(contrastRatio(field->palette().color(QPalette::Text), box), 4.5);
                }
                // The light look stays as it was drawn; the dark one's text reads on its ground.
                if (!dark) continue;
                for (const QLabel* label : form->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                    if (label->text().isEmpty()) continue;
                    EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), ground), 4.5)
                        << label->text().toStdString();
                }
            }
        }
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace tradeviewstest
