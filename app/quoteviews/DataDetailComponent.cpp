/*
 * Paints a small black box of labelled values for one chart minute. showDetail stores the minute
 * with its previous close, decimals and index flag, then requests a repaint; paintEvent draws the
 * titles and takes texts and colours from valueRows. Titles and values share a 40-pixel rhythm
 * counted from the top, so offsets in both methods must change together. The index flag picks the
 * last rows: one amount row for an index, volume and amount for a stock.
 */
#include "quoteviews/DataDetailComponent.h"

#include "quoteviews/ChartTexts.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include <QContextMenuEvent>

namespace etrade {

namespace {

constexpr double kRow = 20;

}  // namespace

DataDetailComponent::DataDetailComponent(const QRectF& frame, QWidget* parent)
    : QWidget(parent), titleArray{QStringLiteral("时间"), QStringLiteral("价位"), QStringLiteral("均价"),
                                  QStringLiteral("涨跌"), QStringLiteral("涨幅")} {
    setGeometry(frame.toRect());
}

void DataDetailComponent::showDetail(const Minute_Unit& minute, bool zsFlag, std::int32_t thePre, float closeP) {
    closep = closeP;
    minuteInfo = minute;
    zsflag = zsFlag;
    dataPre = thePre;
    update();
}

std::vector<DataDetailComponent::Row> DataDetailComponent::valueRows() const {
    if (!minuteInfo) return {};
    const Minute_Unit& m = *minuteInfo;
    const QColor priceColour = ChartTexts::priceColour(m.now, closep);
    // Has the sign of now against closep, so the change and percentage rows can reuse priceColour.
    const float change = m.now - closep;
    std::vector<Row> rows{
        {ChartTexts::getTimeFromMinute(m.minute), ChartTexts::white(), 40},
        {ChartTexts::priceText(m.now, dataPre), priceColour, 80},
        {ChartTexts::priceText(m.average, dataPre), ChartTexts::priceColour(m.average, closep), 120},
        {ChartTexts::priceText(change, dataPre), priceColour, 160},
        // A previous close of 0 gives an infinite or undefined percentage, shown as such.
        {ChartTexts::percentText(change * 100 / closep), priceColour, 200},
    };
    if (zsflag) {
        // An index's minute carries its amount in hundreds of yuan; what does not reach 万 reads
        // in yuan as a stock's does, a minute without trade 0.0 rather than 0万.
        const double yuan = double(m.nowvol) * 100;
        // A nowvol of 300 makes 30000 yuan and reads 3万; 100 makes exactly 10000, which is not
        // above the limit, and reads 10000.0.
        const QString text = yuan > 10000 ? QStringLiteral("%1万").arg(m.nowvol / 100) : QString::number(yuan, 'f', 1);
        rows.push_back({text, ChartTexts::yellow(), 240});
    } else {
        rows.push_back({QString::number(m.nowvol), ChartTexts::yellow(), 240});
        // An estimate from the minute's own price, counting 100 shares to the volume unit: 50 at
        // 12.4 gives 62000, shown as 6.2万.
        const float amount = static_cast<float>(m.nowvol) * m.now * 100;
        const QString text = amount > 10000 ? QString::number(amount / 10000, 'f', 1) + QStringLiteral("万")
                                            : QString::number(amount, 'f', 1);
        rows.push_back({text, ChartTexts::yellow(), 280});
    }
    return rows;
}

void DataDetailComponent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    const double w = width();
    const double h = height();
    canvas.setFillColor(Qt::black);
    canvas.fillRect(QRectF(0, 0, w, h));
    canvas.setAntialias(false);
    canvas.setStrokeColor(ChartTexts::red());
    canvas.setLineWidth(1);
    // An index's last value ends at 240 where a stock's ends at 280, so the frame leaves the
    // lowest 40 pixels out.
    canvas.strokeRect(zsflag ? QRectF(0, 40, w - 1, h - 41) : QRectF(0, 0, w - 1, h - 1));
    canvas.setAntialias(true);
    const QFont font = platform::ui::Fonts::systemFont(12);
    using platform::ui::LineBreakMode;
    using platform::ui::TextAlignment;
    auto title = [&](const QString& text, double fromTop) {
        canvas.drawText(text, QRectF(1, h - fromTop, w, kRow), font, ChartTexts::white(), LineBreakMode::TruncateTail,
                        TextAlignment::Left);
    };
    // These titles end at 20, 60, 100, 140 and 180 and their values at 40 to 200, which puts a
    // value right under its title.
    for (std::size_t i = 0; i < titleArray.size(); ++i) title(titleArray[i], 20 + 40 * double(i));
    if (zsflag) {
        title(QStringLiteral("成交额"), 220);
    } else {
        title(QStringLiteral("成交量"), 220);
        title(QStringLiteral("成交额"), 260);
    }
    for (const Row& row : valueRows())
        canvas.drawText(row.text, QRectF(1, h - row.fromTop, w - 3, kRow), font, row.colour,
                        LineBreakMode::TruncateTail, TextAlignment::Right);
}

// Accepting the event keeps Qt from passing it on to the parent widget.
void DataDetailComponent::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace etrade
