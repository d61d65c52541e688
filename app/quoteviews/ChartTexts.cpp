#include "quoteviews/ChartTexts.h"

#include "ui/StringDrawing.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace etrade {

QString ChartTexts::getTimeFromMinute(std::int32_t minute) {
    // Truncating division, so a stray negative stamp still gives a text and never a crash.
    const std::int32_t hours = minute / 60;
    const std::int32_t rest = minute % 60;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString ChartTexts::priceText(double value, std::int32_t dataPre) {
    // The security's own decimals, as the list and the order page write its prices: a fund
    // quoted in tenths reads 27.9 here too, not 27.900.
    return QString::number(value, 'f', std::clamp(dataPre, 0, kMaxPriceDecimals));
}

QString ChartTexts::percentText(double value, std::int32_t dataPre) {
    return QString::number(value, 'f', dataPre == 2 ? 2 : 3) + QLatin1Char('%');
}

QColor ChartTexts::priceColour(double value, double reference) {
    if (value > reference) return red();
    if (value < reference) return green();
    return white();
}

QRect ChartTexts::childFrame(const QRectF& bottomUp, double parentHeight) {
    return QRectF(bottomUp.x(), parentHeight - bottomUp.y() - bottomUp.height(), bottomUp.width(), bottomUp.height())
        .toRect();
}

int ChartTexts::cellMargins(const QWidget& view) {
    // As the item views lay a cell's text out: a focus frame's margin and one point more a side.
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
}

int ChartTexts::fittedColumnWidth(const QWidget& view, const QFont& font, const QStringList& texts, int least) {
    constexpr double kOneLine = 1e9;
    double widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, platform::ui::StringDrawing::measure(text, font, kOneLine).width());
    return std::max(least, static_cast<int>(std::ceil(widest)) + cellMargins(view));
}

}  // namespace etrade
