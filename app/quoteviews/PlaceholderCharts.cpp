/*
 * Draws simple panes in place of the chart and the quote panel and keeps the data handed to them.
 * The page's calls store bars or a snapshot and most then ask for a repaint; painting reads just
 * that stored state. Both paint handlers share frameAndNote(), which lays down the background, the
 * border and one line of text.
 */
#include "quoteviews/PlaceholderCharts.h"

#include "quoteviews/ChartTexts.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"

namespace etrade {

namespace {

// Fills the whole pane, so it has to run before anything else is drawn. Its painter ends on
// return, which lets a caller open its own on the same widget.
void frameAndNote(QWidget& pane, const QString& note) {
    QPainter painter(&pane);
    platform::ui::Canvas canvas(painter, pane.height());
    canvas.setFillColor(Qt::black);
    canvas.fillRect(QRectF(0, 0, pane.width(), pane.height()));
    canvas.setAntialias(false);
    canvas.setStrokeColor(ChartTexts::gridRed());
    canvas.setLineWidth(1);
    // One pixel less in each direction keeps the right and bottom lines inside the widget.
    canvas.strokeRect(QRectF(0, 0, pane.width() - 1, pane.height() - 1));
    canvas.drawText(note, QRectF(8, pane.height() - 28, pane.width() - 16, 20), platform::ui::Fonts::systemFont(13),
                    QColor(150, 150, 150), platform::ui::LineBreakMode::TruncateTail,
                    platform::ui::TextAlignment::Left);
}

}  // namespace

PlaceholderFxtChart::PlaceholderFxtChart(const QRectF& frame, EGetData* theData, QWidget* parent)
    : FxtChart(frame, theData, parent) {
    // The cross view is a child of the chart, which therefore deletes it, and covers the chart in
    // local coordinates from (0, 0).
    cross_ = new CrossView(QRectF(0, 0, frame.width(), frame.height()), 0, this);
    cross_->typeFlag = 2;
}

void PlaceholderFxtChart::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
    // The child does not follow its parent's size by itself, so it is resized here, again from (0,
    // 0).
    cross_->setFrame(QRectF(0, 0, frame.width(), frame.height()));
}

void PlaceholderFxtChart::showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& info) {
    bars_ = bars;
    currInfo_ = info;
    dataFlag_ = true;
    update();
}

// The new batch goes in front of the bars already held, keeping its own order: 200 bars added to
// 280 make 480, with the new ones at 0 to 199. Clearing the flag marks the request for more as
// answered.
void PlaceholderFxtChart::updateKLine(const std::vector<Analyse_Unit>& bars) {
    bars_.insert(bars_.begin(), bars.begin(), bars.end());
    moreFxtFlag_ = false;
}

bool PlaceholderFxtChart::refreshAnalyse(const SinHqInfo& info, std::int32_t, std::int32_t, std::int32_t) {
    currInfo_ = info;
    return true;
}

void PlaceholderFxtChart::paintEvent(QPaintEvent*) {
    frameAndNote(*this, QStringLiteral("K线图 (%1)").arg(bars_.size()));
}

PlaceholderHqPanel::PlaceholderHqPanel(const QRectF& frame, EGetData* theData, QWidget* parent)
    : HqPanel(frame, theData, parent) {}

void PlaceholderHqPanel::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
}

void PlaceholderHqPanel::showBase(const SinHqInfo& info) {
    currInfo_ = info;
    showFlag_ = true;
    update();
}

void PlaceholderHqPanel::paintEvent(QPaintEvent*) {
    // Both are needed, as setShowFlag(true) can come before a snapshot has arrived.
    if (!showFlag_ || !currInfo_) {
        frameAndNote(*this, QString());
        return;
    }
    const SinHqInfo& q = *currInfo_;
    frameAndNote(*this,
                 QStringLiteral("%1  %2").arg(QString::fromStdString(q.gpname), QString::fromStdString(q.gpcode)));
    // A second painter is allowed here because the one in frameAndNote() has already been
    // destroyed.
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    canvas.drawText(ChartTexts::priceText(q.nowP, q.dataPre), QRectF(8, height() - 56, width() - 16, 24),
                    platform::ui::Fonts::systemFont(20), ChartTexts::priceColour(q.nowP, q.closeP),
                    platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
}

}  // namespace etrade
