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

QString ChartTexts::percentText(double value) { return QString::number(value, 'f', 2) + QLatin1Char('%'); }

namespace {

struct AxisUnit {
    double size;
    const char16_t* name;
};

constexpr AxisUnit kAxisUnits[] = {{1, u""}, {1e4, u"万"}, {1e8, u"亿"}, {1e12, u"万亿"}};

QString axisNumber(double value, int decimals) {
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return QString::number(value, 'f', decimals);
}

qsizetype digitCount(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QStringList ChartTexts::axisTexts(const std::vector<double>& values, int decimals, int digits, int smallestUnit) {
    double largest = 0;
    for (double v : values)
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    auto write = [&](const AxisUnit& unit, int places) {
        const QString name = QString::fromUtf16(unit.name);
        QStringList out;
        for (double v : values) out.push_back(axisNumber(v / unit.size, places) + name);
        return out;
    };
    const auto first =
        static_cast<std::size_t>(std::clamp(smallestUnit, 0, static_cast<int>(std::size(kAxisUnits)) - 1));
    for (std::size_t u = first; u < std::size(kAxisUnits); ++u) {
        const AxisUnit& unit = kAxisUnits[u];
        const auto nameLength = QString::fromUtf16(unit.name).size();
        // Amounts in whole 万 read 330万, not 330.00万.
        const bool whole = std::all_of(values.begin(), values.end(), [&](double v) {
            return !std::isfinite(v) || std::fabs(v / unit.size - std::round(v / unit.size)) < 1e-9;
        });
        const int most = u == 0 ? std::max(decimals, 0) : whole ? 0 : 2;
        // Rounding can carry into one more digit (9999.6万 as 10000万): the digits are counted
        // on the label as written.
        for (int places = most; places >= 0; --places)
            if (digitCount(axisNumber(largest / unit.size, places)) + nameLength <= digits) return write(unit, places);
    }
    return write(kAxisUnits[std::size(kAxisUnits) - 1], 0);  // past 9999万亿: whole numbers, however long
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
