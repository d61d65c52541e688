#pragma once
// Texts and colours the single-stock page's charts and lists share: clock minutes, prices by
// the snapshot's decimals and the quote colours on a black ground.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

namespace etrade {

class ChartTexts {
public:
    // "09:30" for 570: hours and minutes with two digits each.
    static QString getTimeFromMinute(std::int32_t minute);
    // A price in the security's own decimals (dataPre, from its category rule), at most
    // kMaxPriceDecimals: every view writes one security's prices alike.
    static constexpr std::int32_t kMaxPriceDecimals = 4;
    static QString priceText(double value, std::int32_t dataPre);
    // A change in percent on the single-stock page's panel and detail boxes, "-0.39%": two
    // decimals whatever the price's own, as the list and the company pages write it.
    static QString percentText(double value);
    // The labels of one value axis, all in one unit and with one number of decimals, so that
    // they read alike and as the values they stand for. Both come from the largest magnitude:
    // the smallest unit (none, 万, 亿, 万亿) that keeps its label within `digits` digits, a
    // unit's characters counted as digits, with as many decimals as fit, at most `decimals`
    // without a unit and two with one (none when every value is whole in it). So every label
    // fits a margin that holds `digits` digits, a sign and a point. `smallestUnit` 1 starts at
    // 万, for an axis of amounts. A value that rounds to nothing reads 0, not -0.
    static QStringList axisTexts(const std::vector<double>& values, int decimals, int digits, int smallestUnit = 0);

    // Red above the reference, green below, white when equal.
    static QColor priceColour(double value, double reference);

    static QColor red() { return QColor(255, 0, 0); }
    static QColor green() { return QColor(0, 192, 0); }
    static QColor yellow() { return QColor(255, 255, 0); }
    static QColor white() { return QColor(255, 255, 255); }
    static QColor gridRed() { return QColor(190, 0, 0); }

    // The room a cell of `view` keeps clear beside its text, both sides together.
    static int cellMargins(const QWidget& view);
    // The width a column of `view` needs to show each text whole in `font`, its margins
    // included, but at least `least`.
    static int fittedColumnWidth(const QWidget& view, const QFont& font, const QStringList& texts, int least);

    // A child's frame given bottom-up (origin at the parent's lower left) in Qt's top-down
    // geometry of a parent `parentHeight` high.
    static QRect childFrame(const QRectF& bottomUp, double parentHeight);
};

}  // namespace etrade
