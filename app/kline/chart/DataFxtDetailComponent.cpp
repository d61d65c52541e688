/*
 * Paints a panel of eleven rows, a title at the left and a value at the right, for one bar of the
 * chart. showBar() stores the bar with the price it is compared to and asks for a repaint;
 * paintEvent() then gets the texts from valueTexts() and the colours from colourOf().
 * setCurrInfo() asks for no repaint, so it should come before the showBar() that relies on it.
 * Until a bar is set, the panel is a plain background. fittedWidth() measures the same texts in
 * the same font, so that an owner can size the panel to them.
 */
#include "kline/chart/DataFxtDetailComponent.h"

#include "quoteviews/ChartTexts.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "ui/StringDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

// The order ties three places together: valueTexts() fills its list in it and colourOf() switches
// on the row number. kRows must match the count.
const char* const kTitles[] = {"时间",   "开盘价", "最高价", "最低价", "收盘价", "成交量",
                               "成交额", "涨跌",   "振幅",   "换手率", "流通股"};
constexpr int kRows = 11;
constexpr double kTitleWidth = 50;
constexpr double kRightMargin = 2;

// 亿 is a hundred million and 万 ten thousand. Figures below 100000 are written out: 99999 stays as
// it is, 123456 becomes 12.3万.
QString volumeLabel(double v) {
    if (v >= 100000000.0) return QString::asprintf("%.1f亿", v / 100000000.0);
    if (v >= 100000.0) return QString::asprintf("%.1f万", v / 10000.0);
    if (v >= 1.0) return QString::asprintf("%.0f", v);
    return QStringLiteral("0");
}

// Decimals shrink as the number grows, to keep the text short: 1.234 billion reads 12.34亿, ten
// times that 123.4亿, and 12345亿 turns into 1.23万亿.
QString amountText(float a) {
    if (a >= 100000000.0f) {
        const float b = a / 100000000.0f;
        if (b >= 10000.0f) return QString::asprintf("%.2f万亿", static_cast<double>(b / 10000.0f));
        if (b >= 1000.0f) return QString::asprintf("%.0f亿", static_cast<double>(b));
        if (b >= 100.0f) return QString::asprintf("%.1f亿", static_cast<double>(b));
        return QString::asprintf("%.2f亿", static_cast<double>(b));
    }
    const float b = a / 10000.0f;
    if (b >= 1000.0f) return QString::asprintf("%.0f万", static_cast<double>(b));
    if (b > 100.0f) return QString::asprintf("%.1f万", static_cast<double>(b));
    return QString::asprintf("%.2f万", static_cast<double>(b));
}

// The argument is already in 万, so dividing by 10000 gives 亿: 12345 reads 1.23亿 and 9000 reads
// 9000万.
QString capitalLabel(float c) {
    if (c > 1000000.0f) return QString::asprintf("%.0f亿", static_cast<double>(c / 10000.0f));
    if (c > 100000.0f && c < 1000000.0f) return QString::asprintf("%.1f亿", static_cast<double>(c / 10000.0f));
    if (c > 10000.0f && c < 100000.0f) return QString::asprintf("%.2f亿", static_cast<double>(c / 10000.0f));
    return QString::asprintf("%.0f万", static_cast<double>(c));
}

}  // namespace

DataFxtDetailComponent::DataFxtDetailComponent(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    // The panel lies over the chart and must let the mouse through to what is beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame.toRect());
}

void DataFxtDetailComponent::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
}

void DataFxtDetailComponent::setCurrInfo(const SinHqInfo& info, std::int32_t showType) {
    info_ = info;
    showType_ = showType;
}

void DataFxtDetailComponent::showBar(const Analyse_Unit& bar, const Analyse_Unit* previous, float) {
    bar_ = bar;
    // Changes are measured from the previous close; the first bar has none and uses its own open.
    reference_ = previous ? previous->closep : bar.openp;
    update();
}

QString DataFxtDetailComponent::getDateFromMinute(std::int32_t date, std::int32_t type) {
    // Smaller values cannot hold year, month and day as digits. Of the last four digits, 0315
    // gives 3/15.
    if (date < 999999) return QStringLiteral("-");
    const std::int32_t month = (date % 10000) / 100;
    const std::int32_t day = date % 100;
    if (type <= 0) return QStringLiteral("%1/%2").arg(month).arg(day);
    return QStringLiteral("%1/%2/%3").arg(date / 10000).arg(month).arg(day);
}

QStringList DataFxtDetailComponent::valueTexts() const {
    QStringList out;
    if (!bar_) return out;
    const Analyse_Unit& b = *bar_;
    const float P = reference_;
    auto price = [&](double v) { return ChartTexts::priceText(v, info_.dataPre); };
    auto percent = [&](float diff) {
        // A reference of 0 would divide by zero, so the percentage becomes a dash. From 10, a
        // close of 10.5 is a change of 0.5, or 5 percent.
        return QStringLiteral("%1(%2)").arg(price(diff),
                                            P != 0 ? ChartTexts::percentText(diff * 100.0f / P) : QStringLiteral("-%"));
    };
    out << (showType_ < 4
                ? QStringLiteral("%1/%2").arg(getDateFromMinute(b.date, 0), ChartTexts::getTimeFromMinute(b.time))
                : getDateFromMinute(b.date, 1));
    out << price(b.openp) << price(b.highp) << price(b.lowp) << price(b.closep);
    // In whole hands of 100 shares, as the volume caption reads it: an index's bars hold
    // shares like a stock's.
    // NOLINTNEXTLINE(bugprone-integer-division): whole hands
    out << volumeLabel(static_cast<double>(b.volumn / 100));
    out << amountText(b.amount);
    out << percent(b.closep - P) << percent(b.highp - b.lowp);
    // ActiveCapital counts in ten thousands of shares. At 10000 that is 100 million shares, and a
    // volume of 3 million gives 3.00%.
    const float shares = info_.ActiveCapital * 10000.0f;
    // An empty text still takes its place in the list, or the rows after it would move up under
    // the wrong titles.
    out << (info_.zsflag || shares <= 0 ? QString()
                                        : QString::asprintf("%.2f%%", static_cast<double>(b.volumn) * 100.0 / shares));
    out << (info_.zsflag ? QString() : capitalLabel(info_.ActiveCapital));
    return out;
}

QFont DataFxtDetailComponent::textFont() { return platform::ui::Fonts::systemFont(12); }

double DataFxtDetailComponent::valueWidth() const { return width() - kTitleWidth - kRightMargin; }

double DataFxtDetailComponent::fittedWidth(double least) const {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& text : valueTexts())
        widest = std::max(
            {widest, metrics.horizontalAdvance(text), platform::ui::StringDrawing::measure(text, font, 1e9).width()});
    // Rounded up because a widget's width is whole: a widest text of 70.3 gives 50 + 70.3 + 2, so
    // 123. valueWidth() takes the same two margins off again.
    return std::max(least, std::ceil(kTitleWidth + widest + kRightMargin));
}

QColor DataFxtDetailComponent::colourOf(int row) const {
    // Reads bar_ unchecked; paintEvent() has returned by then if no bar is set.
    const Analyse_Unit& b = *bar_;
    switch (row) {
    case 1: return ChartTexts::priceColour(b.openp, reference_);
    case 2: return ChartTexts::priceColour(b.highp, reference_);
    case 3: return ChartTexts::priceColour(b.lowp, reference_);
    case 4:
    case 7: return ChartTexts::priceColour(b.closep, reference_);
    case 5: return ChartTexts::yellow();
    default: return ChartTexts::white();
    }
}

void DataFxtDetailComponent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    canvas.setFillColor(QColor(49, 49, 49));
    canvas.fillRect(QRectF(0, 0, width(), height()));
    if (!bar_) return;
    const QStringList values = valueTexts();
    const QFont font = textFont();
    const double h = height();
    for (int k = 0; k < kRows; ++k) {
        // Rows are 20 high and y grows upward, so row 0 is at the top: in a height of 220 it
        // starts at 200 and row 10 at 0.
        const QRectF row(1, h - 20 - 20 * k, kTitleWidth, 20);
        canvas.drawText(QString::fromUtf8(kTitles[k]), row, font, ChartTexts::white(),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
        canvas.drawText(values.value(k), QRectF(kTitleWidth, row.y(), valueWidth(), 20), font, colourOf(k),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Right);
    }
}

}  // namespace etrade
