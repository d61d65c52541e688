// The intraday chart's drawing and its answers to the pointer and the keys.
#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataZstComponent.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "ui/KeyCodes.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

using platform::ui::Canvas;
using platform::ui::LineBreakMode;
using platform::ui::TextAlignment;

// Decimals of the price labels: the snapshot's, kept to what a price can carry.
int labelDecimals(std::int32_t dataPre) { return std::clamp(dataPre, 0, 4); }

void drawLabel(Canvas& canvas, const QString& s, const QRectF& r, double size, const QColor& colour, bool right) {
    canvas.drawText(s, r, platform::ui::Fonts::systemFont(size), colour, LineBreakMode::TruncateTail,
                    right ? TextAlignment::Right : TextAlignment::Left);
}

}  // namespace

// The base paints before this painter opens, because a widget admits one active painter at a time.
// The grid goes down first, then the curves, so that labels and title lie on top of both.
void DataZstComponent::paintEvent(QPaintEvent* event) {
    EUBase::paintEvent(event);
    QPainter painter(this);
    Canvas canvas(painter, height());
    drawGrid(canvas);
    canvas.setAntialias(true);
    if (dataFlag && !m_MinuteData.empty()) drawLines(canvas);
    drawLabels(canvas);
    drawTitle(canvas);
}

// Heights count upward from the chart's bottom edge: 17 for the time labels, then fifteen rows of
// perSecHeight, then the title band. The thick line at row 5 parts the volume pane below from the
// price pane above.
void DataZstComponent::drawGrid(Canvas& canvas) const {
    const double W = viewWidth;
    const double H = viewHeight;
    const double T = titleHeight;
    const double psh = perSecHeight;
    // Straight grid lines stay sharp without smoothing; paintEvent turns it on again before the
    // curves.
    canvas.setAntialias(false);
    canvas.setStrokeColor(ChartTexts::gridRed());
    canvas.setLineWidth(2);
    canvas.strokeLine(QPointF(60, 17 + 5 * psh), QPointF(W - 60, 17 + 5 * psh));
    canvas.setLineWidth(0.6);
    canvas.strokeRect(QRectF(60, 17, W - 120, H - 17 - T));
    canvas.strokeRect(QRectF(0, 0, W - 1, H - 1));
    canvas.strokeLine(QPointF(0, 17), QPointF(W - 1, 17));
    for (int i = 1; i <= 7; ++i)
        canvas.strokeLine(QPointF(60 + i * perSecWidth, 17), QPointF(60 + i * perSecWidth, H - T));
    for (int i = 1; i <= 14; ++i) canvas.strokeLine(QPointF(60, 17 + i * psh), QPointF(W - 60, 17 + i * psh));
}

// Reads m_MinuteData[0] without a check of its own, so the caller must make sure that there are
// minutes, as paintEvent does.
void DataZstComponent::drawLines(Canvas& canvas) const {
    if (!currInfo) return;
    const double step = double(viewWidth - 120) / 240;
    // The plot has 240 steps, whatever the number of minutes received. At a viewWidth of 600 a
    // step is 2: minute 0 is drawn at 61, half a step in, minute 1 at 62 and minute 2 at 64.
    const auto xOf = [&](std::size_t i) { return i == 0 ? 60 + step / 2 : 60 + double(i) * step; };
    canvas.setLineWidth(1);

    // A line stops at its first point that is not a number.
    const auto polyline = [&](double x0, double y0, auto yOf) {
        canvas.beginPath();
        if (!platform::ui::SafeMoveToPoint(canvas, x0, y0)) return;
        for (std::size_t i = 0; i < m_MinuteData.size(); ++i) {
            const double x = xOf(i);
            const double y = yOf(m_MinuteData[i]);
            if (std::isnan(x) || std::isnan(y)) break;
            canvas.addLineTo(x, y);
        }
        // Also reached after the break, so the stretch before a point that is not a number is
        // still drawn.
        canvas.strokePath();
    };
    // The price line starts on the plot's left edge at the opening price, or at the previous close
    // while no opening price is set.
    const float start = currInfo->openP > 0.00001f ? currInfo->openP : currInfo->closeP;
    canvas.setStrokeColor(ChartTexts::white());
    polyline(60, getYFromValue(start, 1), [&](const Minute_Unit& m) { return getYFromValue(m.now, 1); });
    canvas.setStrokeColor(ChartTexts::yellow());
    polyline(60 + step / 2, getYFromValue(m_MinuteData[0].average, 1),
             [&](const Minute_Unit& m) { return getYFromValue(m.average, 1); });
    // Volume bars rise from the pane's floor at 17 and keep the yellow set for the average line.
    // The second argument of getYFromValue picks the scale: 1 for prices, 0 for volumes. Bar 0
    // stands on the left edge itself, without the half step of the curves.
    for (std::size_t i = 0; i < m_MinuteData.size(); ++i) {
        const double x = 60 + double(i) * step;
        const double y = getYFromValue(static_cast<float>(m_MinuteData[i].nowvol), 0);
        if (!std::isnan(y)) canvas.strokeLine(QPointF(x, 17), QPointF(x, y));
    }
}

void DataZstComponent::drawLabels(Canvas& canvas) const {
    const double W = viewWidth;
    const double psh = perSecHeight;
    // The axes are the quote's: a page whose quote has not come shows the grid alone.
    if (!currInfo) return;
    // Time labels go to every second column, each box starting 20 left of its grid line.
    for (std::size_t k = 0; k < timeTitleArray.size(); ++k)
        drawLabel(canvas, timeTitleArray[k], QRectF(60 + 2 * double(k) * perSecWidth - 20, 0, 50, 17), 12,
                  ChartTexts::red(), false);
    // Volumes have a scale once minutes have traded.
    const QStringList volumes = m_MinuteData.empty() ? QStringList() : volumeLabels();
    // Row i's box starts 15 below its grid line and is 25 high. With perSecHeight 20, row 3 has
    // its line at 77 and its box from 62 to 87.
    for (int i = 1; i <= volumes.size(); ++i) {
        const QString& s = volumes[i - 1];
        drawLabel(canvas, s, QRectF(0, 17 + i * psh - 15, 58, 25), 12, ChartTexts::yellow(), true);
        drawLabel(canvas, s, QRectF(W - 55, 17 + i * psh - 15, 60, 25), 12, ChartTexts::yellow(), false);
    }
    const QStringList prices = priceLabels();
    const QStringList percents = percentLabels();
    const auto rowY = [&](int row) { return 17 + row * psh - 15; };
    // Entry 4 of both lists is the close itself, drawn in white on row 10, the middle of the price
    // pane.
    drawLabel(canvas, prices[4], QRectF(0, rowY(10), 58, 25), 12, ChartTexts::white(), true);
    drawLabel(canvas, percents[4], QRectF(W - 55, rowY(10), 60, 25), 12, ChartTexts::white(), false);
    // Five rows rise above the close but only four are labelled below it, because row 5 already
    // carries the topmost volume label.
    for (int i = 1; i <= 5; ++i) {
        if (i <= 4) {
            drawLabel(canvas, prices[4 - i], QRectF(0, rowY(10 - i), 58, 25), 12, ChartTexts::green(), true);
            drawLabel(canvas, percents[4 - i], QRectF(W - 55, rowY(10 - i), 60, 25), 12, ChartTexts::green(), false);
        }
        drawLabel(canvas, prices[4 + i], QRectF(0, rowY(10 + i), 58, 25), 12, ChartTexts::red(), true);
        drawLabel(canvas, percents[4 + i], QRectF(W - 55, rowY(10 + i), 60, 25), 12, ChartTexts::red(), false);
    }
}

// Returns ten prices, lowest first, from four steps below the close to five above. A step is a
// fifth of the distance from the close to m_dMaxPrice: a close of 10 and a maximum of 11 give 0.2,
// so the labels run from 9.20 to 11.00 at two decimals.
QStringList DataZstComponent::priceLabels() const {
    const float c = currInfo ? currInfo->closeP : 0;
    // Written as a negation so that a close that is not a number counts as missing too.
    const bool noClose = !(c > 0.00001f);
    const float u = (m_dMaxPrice - c) / 15 * 3;
    const int decimals = labelDecimals(currInfo ? currInfo->dataPre : 2);
    QStringList out;
    for (int i = -4; i <= 5; ++i)
        out.push_back(QString::number(noClose ? 0.0 : double(c + float(i) * u), 'f', decimals));
    return out;
}

// Has the same order and step as priceLabels, so equal positions in the two lists describe the
// same row. A close of 10 and a maximum of 11 run from -8.00% to 10.00%. Without a close the rows
// read 0.00%, which also avoids dividing by zero.
QStringList DataZstComponent::percentLabels() const {
    const float c = currInfo ? currInfo->closeP : 0;
    const bool noClose = !(c > 0.00001f);
    const float u = (m_dMaxPrice - c) / 15 * 3;
    QStringList out;
    // Rows below the close read negative: the sign, not only the colour, tells a fall.
    for (int i = -4; i <= 5; ++i)
        out.push_back(
            (i == 0 || noClose ? QStringLiteral("0.00") : QString::number(double(float(i) * u * 100 / c), 'f', 2)) +
            QLatin1Char('%'));
    return out;
}

// Up to 100000 the figure is written out; from 100001 it is cut, not rounded, to whole 万, so
// 129999 reads 12万.
QString DataZstComponent::volumeLabel(std::int64_t v) {
    return v >= 100001 ? QString::number(v / 10000) + QStringLiteral("万") : QString::number(v);
}

QStringList DataZstComponent::volumeLabels() const {
    if (currInfo && currInfo->zsflag) {
        // An index's pane plots amounts, its scale in 万 yuan: labelled in 万 or 亿 (yuan), one
        // unit for the five rows, as the detail box reads a minute's amount.
        std::vector<double> yuan;
        for (int i = 1; i <= 5; ++i) yuan.push_back(static_cast<double>(std::int64_t(i) * m_lVolStep) * 10000);
        return ChartTexts::axisTexts(yuan, 0, 5, 1);
    }
    QStringList out;
    // The product is taken in 64 bits so that a large step does not overflow. A step of 30000
    // gives 30000, 60000, 90000, 12万 and 15万.
    for (int i = 1; i <= 5; ++i) out.push_back(volumeLabel(std::int64_t(i) * m_lVolStep));
    return out;
}

void DataZstComponent::drawTitle(Canvas& canvas) const {
    const double H = viewHeight;
    const double T = titleHeight;
    drawLabel(canvas, titleName(), QRectF(60, H - T, 80, T), 14, ChartTexts::white(), false);
    if (!currInfo) return;
    // Industries are numbered from 1; every listed one has its name shown.
    const std::int32_t hy = currInfo->J_hy;
    // An index has no industry, and a number outside the table draws nothing instead of reading
    // past its end.
    if (!currInfo->zsflag && hy >= 1 && hy <= static_cast<std::int32_t>(hyTitleArray.size()))
        drawLabel(canvas, QString::fromStdString(hyTitleArray[static_cast<std::size_t>(hy - 1)]),
                  QRectF(140, H - T, 80, T), 14, ChartTexts::white(), false);
}

// ---- Cross-hair and detail box ----

std::int32_t DataZstComponent::cursorFromX(float x) const {
    // Maps a position to a minute by cutting down to a whole step: at a viewWidth of 600, x = 100
    // gives 40 * 240 / 480 = 20. A width that leaves no plot gives 0.
    const float span = static_cast<float>(viewWidth - 120);
    std::int32_t c = span > 0 ? static_cast<std::int32_t>((x - 60) * 240 / span) : 0;
    if (c < 0) c = 0;
    // Right of the last received minute the cursor stays on that minute. The result is 0 even when
    // lastIndex() is negative, so callers must still check it before indexing.
    if (c > lastIndex()) c = std::max(0, lastIndex());
    return c;
}

void DataZstComponent::showCrossInfo(float x) {
    cursor = cursorFromX(x);
    showzstDetail(cursor);
}

void DataZstComponent::showCrossInfoWithCursor(std::int32_t index) { showzstDetail(index); }

// Returns before showing the box when there are no minutes. The box is placed from the
// cross-hair's xPos, so placeCross has to run first, or the box may cover the line it describes.
void DataZstComponent::showzstDetail(std::int32_t index) {
    if (m_MinuteData.empty()) return;
    if (!detailShowFlag) {
        detailComponent_->show();
        detailComponent_->raise();
        detailShowFlag = true;
    }
    // Placed anew on each call, since the box changes sides as the cross-hair passes the middle.
    placeDetail(zstCross_->xPos);
    if (index >= 0 && index <= lastIndex() && currInfo)
        detailComponent_->showDetail(m_MinuteData[static_cast<std::size_t>(index)], currInfo->zsflag, currInfo->dataPre,
                                     currInfo->closeP);
}

QRectF DataZstComponent::detailFrame(float crossX) const {
    // Inside the plot, below the title band and on the side away from the cross-hair: the
    // price and percent labels at either edge stay readable.
    constexpr double kWidth = 60, kHeight = 280, kPlotEdge = 60;
    // At a viewWidth of 600 a cross-hair at 300 or less puts the box at 479, and one further right
    // puts it at 61.
    const bool right = crossX <= 0.5f * static_cast<float>(viewWidth);
    const double x = right ? viewWidth - kPlotEdge - 1 - kWidth : kPlotEdge + 1;
    return QRectF(x, std::max(0.0, viewHeight - titleHeight - kHeight), kWidth, kHeight);
}

// detailFrame measures from the bottom; childFrame turns that into the geometry a child widget
// takes.
void DataZstComponent::placeDetail(float crossX) {
    detailComponent_->setGeometry(ChartTexts::childFrame(detailFrame(crossX), viewHeight));
}

// Clearing the flag makes the next showzstDetail show and raise the box again. The cursor and the
// cross-hair are left as they are.
void DataZstComponent::dismissDetailComponent() {
    detailShowFlag = false;
    detailComponent_->hide();
}

// The vertical line follows x as given, while the height is the price of the minute in cursor, so
// cursor must be set beforehand. With cursor out of range the former height stays.
void DataZstComponent::placeCross(float x) {
    zstCross_->xPos = x;
    if (cursor >= 0 && cursor <= lastIndex())
        zstCross_->yPos = getYFromValue(m_MinuteData[static_cast<std::size_t>(cursor)].now, 1);
    zstCross_->refreshShow();
}

void DataZstComponent::dealKeyBoardEvent(QKeyEvent* event) {
    const int code = platform::ui::KeyCodes::fromQt(*event);
    if (code != platform::ui::KeyCode::kRightArrow && code != platform::ui::KeyCode::kLeftArrow) return;
    const bool right = code == platform::ui::KeyCode::kRightArrow;
    if (m_MinuteData.empty()) {
        // Nothing to point at: the cross-hair shows at the plot's left edge.
        zstCross_->showFlag = true;
        cursor = 0;
        zstCross_->xPos = 60;
        zstCross_->refreshShow();
        showCrossInfoWithCursor(0);
        return;
    }
    if (zstCross_->showFlag) {
        // The arrows wrap round: with 100 minutes, right from 99 goes to 0 and left from 0 goes to
        // 99.
        cursor = right ? (cursor + 1 > lastIndex() ? 0 : cursor + 1) : (cursor - 1 < 0 ? lastIndex() : cursor - 1);
    } else {
        zstCross_->showFlag = true;
        // The first key press brings the cross-hair up at the end it will move away from: the
        // first minute for right, the last for left.
        cursor = right ? 0 : lastIndex();
    }
    const float step = static_cast<float>(viewWidth - 120) / 240;
    placeCross(60 + step * static_cast<float>(cursor));
    // The index is passed on directly; working it out again from x could round down to the minute
    // before.
    showCrossInfoWithCursor(cursor);
}

// ---- Pointer ----

QPointF DataZstComponent::viewPoint(const QMouseEvent& event) const {
    return Canvas::viewPoint(event.position(), height(), false);
}

void DataZstComponent::mousePressEvent(QMouseEvent* event) {
    moveFlag = false;
    m_nStartPosX = static_cast<float>(viewPoint(*event).x());
    // The keyboard focus goes to the parent widget, not to the chart.
    if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
    // An ignored press travels on to the parent widget.
    if (event->button() == Qt::RightButton) event->ignore();
}

void DataZstComponent::mouseMoveEvent(QMouseEvent* event) {
    if (!zstCross_->showFlag) return;
    const float x = std::clamp(static_cast<float>(viewPoint(*event).x()), 60.0f, float(viewWidth - 60));
    // Must come before placeCross, which looks up the price of the minute in cursor.
    cursor = cursorFromX(x);
    placeCross(x);
    showCrossInfo(x);
}

// Qt reports the second press of a double click as its own event; the chart acts on it.
void DataZstComponent::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const float x = static_cast<float>(viewPoint(*event).x());
    // The strip of percent labels on the right switches the chart; elsewhere a double click turns
    // the cross-hair on or off.
    if (x > float(viewWidth - 60) && x < float(viewWidth)) {
        if (auto* d = operProcessDelegate()) d->getHQProcess("", -1, kSwitchChart, -1, -1);
        return;
    }
    if (zstCross_->showFlag) {
        if (!moveFlag) zstCross_->showFlag = false;
        zstCross_->refreshShow();
        dismissDetailComponent();
        return;
    }
    if (moveFlag) return;
    // Positions left of the plot's edge at 60 still count and fall on minute 0.
    const float X = std::clamp(x, 50.0f, float(viewWidth - 60));
    cursor = cursorFromX(X);
    placeCross(X);
    zstCross_->showFlag = true;
    showCrossInfo(X);
}

void DataZstComponent::contextMenuEvent(QContextMenuEvent* event) {
    if (!menu_) {
        event->ignore();
        return;
    }
    // popup returns at once, so the chart goes on updating while the menu is open.
    menu_->popup(event->globalPos());
}

}  // namespace etrade
