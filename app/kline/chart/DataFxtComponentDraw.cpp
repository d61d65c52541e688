// Painting of the K-line chart: frames and grid, candles with the price averages, volume
// bars with their averages, the indicator, the caption rows, the axis labels and the labels
// of the window's highest and lowest price. Nothing here computes an indicator.

#include "quoteviews/ChartTexts.h"
#include "kline/chart/DataFxtComponent.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include <QPainter>
#include <cmath>

namespace etrade {

using platform::ui::Canvas;
using platform::ui::LineBreakMode;
using platform::ui::TextAlignment;

namespace {

// Red marks a rise and cyan a fall, the red-for-up habit of Chinese markets. Candles, volume bars
// and the price bars of the indicator area share these helpers, so a change here recolours them
// together.
QColor upColour() { return QColor(255, 0, 0); }
QColor downColour() { return QColor(84, 255, 255); }
QColor flatColour() { return QColor(255, 255, 255); }
QColor purple() { return QColor(128, 0, 128); }
QColor green() { return QColor(0, 255, 0); }

// One caption and line of an indicator.
struct ZbLine {
    const char* label;
    // Pointer to the zb_Unit member to plot. An empty entry has a null pointer here too, so the
    // label must be tested before the field is followed.
    ZbField field;
};

// Up to four lines, filled from the front, since the loops over them stop at the first null label.
struct ZbLook {
    std::array<ZbLine, 4> lines;
};

// Caption labels and fields of the 21 indicators, zbIndex order; a null label ends a list.
const std::array<ZbLook, 21>& looks() {
    // The row number is the zbIndex that drawZb() switches on and that indicatorCaption() tests,
    // so a row moved here must be moved there as well. From row 4 on the fields are the shared
    // slots zb_1 to zb_4, whose meaning depends on the indicator: the records in zb must have been
    // computed for the current zbIndex.
    static const std::array<ZbLook, 21> table = {{
        {{{{"DIF:", &zb_Unit::macd_DIF}, {"DEA:", &zb_Unit::macd_DEF}, {"MACD:", &zb_Unit::macd_MACD}, {}}}},
        {{{{"K:", &zb_Unit::kdj_K}, {"D:", &zb_Unit::kdj_D}, {"J:", &zb_Unit::kdj_J}, {}}}},
        {{{{"RSI1:", &zb_Unit::rsi_RSI1}, {"RSI2:", &zb_Unit::rsi_RSI2}, {"RSI3:", &zb_Unit::rsi_RSI3}, {}}}},
        {{{{"BIAS1:", &zb_Unit::bias_BIAS1}, {"BIAS2:", &zb_Unit::bias_BIAS2}, {"BIAS3:", &zb_Unit::bias_BIAS3}, {}}}},
        {{{{"DIF:", &zb_Unit::zb_1}, {"AMA:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"OBV:", &zb_Unit::zb_1}, {"MAOBV:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"ROC:", &zb_Unit::zb_1}, {"MAROC:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"MTM:", &zb_Unit::zb_1}, {"MAMTM:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"CR:", &zb_Unit::zb_1}, {"MA1:", &zb_Unit::zb_2}, {"MA2:", &zb_Unit::zb_3}, {}}}},
        {{{{"PDI:", &zb_Unit::zb_1}, {"MDI:", &zb_Unit::zb_2}, {"ADX:", &zb_Unit::zb_3}, {"ADXR:", &zb_Unit::zb_4}}}},
        {{{{"BR:", &zb_Unit::zb_1}, {"AR:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"VR:", &zb_Unit::zb_1}, {"MAVR:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"TRIX:", &zb_Unit::zb_1}, {"MATRIX:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"EMV:", &zb_Unit::zb_1}, {"MAEMV:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"WR1:", &zb_Unit::zb_1}, {"WR2:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"CCI:", &zb_Unit::zb_1}, {}, {}, {}}}},
        {{{{"PSY:", &zb_Unit::zb_1}, {"MAPSY:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"DPO:", &zb_Unit::zb_1}, {"MADOP:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"BOLL:", &zb_Unit::zb_1}, {"UPPER:", &zb_Unit::zb_2}, {"LOWER:", &zb_Unit::zb_3}, {}}}},
        {{{{"ASI:", &zb_Unit::zb_1}, {"MAASI:", &zb_Unit::zb_2}, {}, {}}}},
        {{{{"SAR:", &zb_Unit::zb_1}, {}, {}, {}}}},
    }};
    return table;
}

// Colours by position in a ZbLook: white, yellow, purple, cyan. The captions take their first
// three from here too, which is how a figure is matched to its line.
const std::array<QColor, 4>& lineColours() {
    static const std::array<QColor, 4> c = {flatColour(), QColor(255, 255, 0), purple(), downColour()};
    return c;
}

}  // namespace

// Middle of slot i, measured from the left edge of an area: half a gap, half a candle, then i
// steps of dPer. With m_dDistance 2, m_dWidth 6 and dPer 8, slot 3 lies at 1 + 3 + 24 = 28. Slots
// count from the window's left bar, so bar k is slot k - m_LeftNum.
double DataFxtComponent::slotCentre(double i) const {
    return m_dDistance * 0.5 + m_dWidth * 0.5 + i * static_cast<double>(dPer);
}

// Candles, volume bars, averages and indicator lines take their x from here, which keeps one bar's
// marks in one column across the three areas.
double DataFxtComponent::centre(const QRectF& area, int i) const {
    return static_cast<float>(area.x() + slotCentre(i));
}

// Paints from back to front: background, grid, bars, indicator, texts, then the price labels. The
// two early returns leave a frame with the caption alone while there is no data, and one without
// bars or axis while the areas are not shown.
void DataFxtComponent::paintEvent(QPaintEvent* event) {
    EUBase::paintEvent(event);
    QPainter painter(this);
    // The canvas gets the widget's height because its y grows upward from the bottom edge: a
    // rect's y() is its lower side, and y() + height() its top.
    Canvas canvas(painter, height());
    canvas.setFillColor(Qt::black);
    canvas.fillRect(QRectF(0, 0, width(), height()));
    drawFrame(canvas);
    if (!dataFlag) {
        drawCaption(canvas);
        return;
    }
    if (!areasShown()) {
        drawTexts(canvas);
        return;
    }
    // Without a positive price scale the candles are left out, while the volume and the indicator,
    // which have scales of their own, are still drawn.
    if (m_PricePerUnit > 0) drawKLine(canvas);
    drawVol(canvas);
    // An indicator's lines stay in their own area, whatever a line off its scale reaches.
    canvas.saveState();
    canvas.clipToRect(zbRect);
    drawZb(canvas);
    // The clip has to end before the texts, which also belong to the title band, the volume area
    // and the axis.
    canvas.restoreState();
    drawTexts(canvas);
    // The highest and lowest prices are written inside the price area, which must hold both.
    if (m_PricePerUnit > 0 && kLineRect.height() >= 2 * (dateHeight + 2)) drawMaxMinPrice(canvas);
    // The cross is moved during painting, so it follows a window that has scrolled or been
    // rescaled since the cursor was set. A cursor left of the window leaves it where it was.
    if (fxtCross_->showFlag && cursor >= m_LeftNum) {
        fxtCross_->xPos = static_cast<float>(slotCentre(cursor - m_LeftNum));
        // A cursor past the last bar has no close to read; the cross then keeps its former height
        // and moves sideways only.
        if (cursor >= 0 && cursor < static_cast<int>(m_AnalyseData.size()))
            fxtCross_->yPos = getYPos(m_AnalyseData[cursor].closep, 1);
        fxtCross_->refreshShow();
    }
}

// Runs before any test for data, so the grid shows in an empty chart too. Antialiasing is off to
// keep one-pixel lines sharp. It and the solid dash are set back at the end, since the drawing
// that follows uses the same canvas.
void DataFxtComponent::drawFrame(Canvas& canvas) const {
    canvas.setStrokeColor(ChartTexts::gridRed());
    canvas.setLineWidth(1);
    canvas.setAntialias(false);
    for (const QRectF& r : {kLineRect, volRect, zbRect}) canvas.strokeRect(r);
    // The volume unit's box, empty in a frame that leaves its label out.
    if (areasShown()) canvas.strokeRect(QRectF(drawWidth + 1, volRect.y(), 45, 20));
    canvas.strokeLine(QPointF(0, 1), QPointF(viewWidth, 1));
    canvas.strokeLine(QPointF(viewWidth - 1, 1), QPointF(viewWidth - 1, viewHeight));
    canvas.setLineDash(0, {2});
    const double u = m_fPerUnitHeight;
    // Dotted lines at multiples of m_fPerUnitHeight above the area's lower side, both ends of the
    // range included. They stop one short of the right side so as not to dot over the border.
    auto rows = [&](const QRectF& r, int from, int to) {
        for (int k = from; k <= to; ++k)
            canvas.strokeLine(QPointF(r.x(), r.y() + k * u), QPointF(r.x() + r.width() - 1, r.y() + k * u));
    };
    // Row 0 of the price area would fall on its lower border, already stroked above, so the rows
    // start at 1.
    rows(kLineRect, 1, 5);
    rows(volRect, 0, 2);
    rows(zbRect, 0, 2);
    canvas.setLineDash(0, {});
    canvas.setAntialias(true);
}

// Candles first, then the four averages over them. getYPos(value, 1) gives a y on the canvas
// itself, with no area offset to add. The bounds test on m_LeftNum + i lets a window reach past
// the last bar, leaving those slots empty.
void DataFxtComponent::drawKLine(Canvas& canvas) const {
    const double w2 = m_dWidth / 2.0;
    const int count = static_cast<int>(m_AnalyseData.size());
    canvas.setLineWidth(1);
    canvas.setAntialias(false);
    for (int i = 0; i < m_DrawNum && m_LeftNum + i < count; ++i) {
        const Analyse_Unit& b = m_AnalyseData[m_LeftNum + i];
        const double x = centre(kLineRect, i);
        const double o = getYPos(b.openp, 1), c = getYPos(b.closep, 1);
        const double h = getYPos(b.highp, 1), l = getYPos(b.lowp, 1);
        // A rising candle is hollow, so its wick is drawn in two pieces, above the close and below
        // the open; one line from high to low would cross the empty body. The max and min turn a
        // piece to zero length if the high or low lies inside the body.
        if (b.closep > b.openp) {
            canvas.setStrokeColor(upColour());
            canvas.strokeRect(QRectF(x - w2, o, m_dWidth, std::fabs(c - o)));
            canvas.strokeLine(QPointF(x, std::max(h, c)), QPointF(x, c));
            canvas.strokeLine(QPointF(x, o), QPointF(x, std::min(l, o)));
        } else if (b.closep < b.openp) {
            canvas.setStrokeColor(downColour());
            canvas.setFillColor(downColour());
            // Here the close is below the open, so the rect starts at the lower of the two and its
            // height stays positive. The fill comes last and covers the part of the wick that runs
            // through the body.
            const QRectF body(x - w2, std::min(o, c), m_dWidth, std::fabs(c - o));
            canvas.strokeRect(body);
            canvas.strokeLine(QPointF(x, l), QPointF(x, h));
            canvas.fillRect(body);
        } else {
            // With open equal to close the body has no height: a level stroke as wide as a candle
            // takes its place, crossed by the wick.
            canvas.setStrokeColor(flatColour());
            canvas.strokeLine(QPointF(x - w2, c), QPointF(x + w2, c));
            canvas.strokeLine(QPointF(x, l), QPointF(x, h));
        }
    }
    canvas.setAntialias(true);
    struct Average {
        float Analyse_Unit::*field;
        // Index, in the whole bar array, of the first bar that gets a point, not a slot in the
        // window. For the 60 average, m_LeftNum 0 starts the line at slot 60, m_LeftNum 58 at slot
        // 2, and m_LeftNum 200 at slot 0.
        int first;
        QColor colour;
    };
    const Average averages[] = {{&Analyse_Unit::maFive, 5, flatColour()},
                                {&Analyse_Unit::maTen, 10, QColor(255, 255, 0)},
                                {&Analyse_Unit::maTwn, 20, purple()},
                                {&Analyse_Unit::maSxn, 60, green()}};
    for (const Average& a : averages) {
        std::vector<QPointF> points;
        for (int i = 0; i < m_DrawNum && m_LeftNum + i < count; ++i)
            if (m_LeftNum + i >= a.first)
                points.emplace_back(centre(kLineRect, i), getYPos(m_AnalyseData[m_LeftNum + i].*a.field, 1));
        canvas.setStrokeColor(a.colour);
        // A single point makes no line, so an average that has just begun at the window's right
        // end is not drawn yet.
        if (points.size() >= 2) canvas.strokePolyline(points);
    }
}

// Bars and their averages stand on the lower side of volRect. getYPos(value, 0) gives a height
// above that side, not a canvas y as it does for prices.
void DataFxtComponent::drawVol(Canvas& canvas) const {
    const int count = static_cast<int>(m_AnalyseData.size());
    // The window must lie wholly within the data, or no bar is drawn: 95 bars with m_LeftNum 40
    // and m_DrawNum 60 would need 100, so the area stays empty.
    if (count == 0 || count < m_LeftNum + m_DrawNum) return;
    const double w2 = m_dWidth / 2.0;
    canvas.setLineWidth(1);
    canvas.setAntialias(false);
    for (int i = 0; i < m_DrawNum; ++i) {
        const int k = m_LeftNum + i;
        const Analyse_Unit& b = m_AnalyseData[k];
        if (b.volumn <= 0) continue;
        double h = getYPos(static_cast<float>(b.volumn), 0);
        if (h <= 0) continue;
        // Lifts a very small volume so that it can still be seen: a height of 0.4 becomes 1.4.
        // Bars without volume were skipped above.
        if (h <= 1) h += 1;
        const QRectF bar(centre(volRect, i) - w2, volRect.y(), m_dWidth, h);
        bool up = b.closep > b.openp;
        // A bar that closes where it opened takes its colour from the close before it, which may
        // lie left of the window. The very first bar has none before it and is skipped. A close
        // equal to the former one counts as down.
        if (b.closep == b.openp) {
            if (k == 0) continue;
            up = b.closep > m_AnalyseData[k - 1].closep;
        }
        canvas.setStrokeColor(up ? upColour() : downColour());
        canvas.strokeRect(bar);
        if (!up) {
            canvas.setFillColor(downColour());
            canvas.fillRect(bar);
        }
    }
    canvas.setAntialias(true);
    const auto& rec = zb.m_ZbData;
    const int n = static_cast<int>(rec.size());
    // The averages come from the indicator records, a separate array with its own length, so the
    // window is checked against it again. The bars above are already drawn by then.
    if (n == 0 || n < m_LeftNum + m_DrawNum || n <= m_LeftNum) return;
    const double top = volRect.y() + volRect.height();
    struct VolumeAverage {
        ZbField field;
        int first;  // the first bar with as many bars as it averages
        QColor colour;
    };
    for (const VolumeAverage& a : {VolumeAverage{&zb_Unit::vol_Five, kVol5First, flatColour()},
                                   {&zb_Unit::vol_Ten, kVol10First, QColor(255, 255, 0)}}) {
        std::vector<QPointF> points;
        for (int i = 0; i < m_DrawNum; ++i) {
            if (m_LeftNum + i < a.first) continue;
            const float v = rec[m_LeftNum + i].*a.field;
            if (i > 0 && v < 1) continue;
            double y = volRect.y() + getYPos(v, 0);
            // Both tests are written as negations so that a NaN, for which each comparison is
            // false, is replaced by a finite y as well. The limit at the top comes second and so
            // has the last word if the area is lower than one title row.
            if (!(y > volRect.y() + titleHeight)) y = volRect.y() + titleHeight;
            if (!(y < top)) y = top - 1;
            points.emplace_back(centre(volRect, i), y);
        }
        canvas.setStrokeColor(a.colour);
        if (points.size() >= 2) canvas.strokePolyline(points);
    }
}

// One line across the window from a single record field. The two scales differ in sign: mode 1
// gives an offset to add to the area's lower side, mode 2 one to subtract. MACD's two lines use
// mode 1; the lines drawn from the table use mode 2.
void DataFxtComponent::drawZbLine(Canvas& canvas, ZbField field, const QColor& colour, bool aroundZero) const {
    const auto& rec = zb.m_ZbData;
    const int n = static_cast<int>(rec.size());
    const double z0 = zbRect.y();
    std::vector<QPointF> points;
    for (int i = 0; i < m_DrawNum && m_LeftNum + i < n; ++i) {
        const float v = rec[m_LeftNum + i].*field;
        points.emplace_back(centre(zbRect, i), aroundZero ? z0 + getZBYPos(v, 1) : z0 - getZBYPos(v, 2));
    }
    canvas.setStrokeColor(colour);
    if (points.size() >= 2) canvas.strokePolyline(points);
}

// A dotted level across the whole area, on the same mode 2 scale as the lines it is read against.
// It hands back a solid dash, or the lines drawn next would be dotted.
void DataFxtComponent::drawLevel(Canvas& canvas, float level) const {
    const double y = zbRect.y() - getZBYPos(level, 2);
    canvas.setStrokeColor(flatColour());
    canvas.setLineDash(0, {2});
    canvas.strokeLine(QPointF(zbRect.x(), y), QPointF(zbRect.x() + zbRect.width(), y));
    canvas.setLineDash(0, {});
}

// Open-high-low-close bars: a tick to the right at the close, a stem from high to low, a tick to
// the left at the open. Prices come from m_AnalyseData but are placed on the indicator's scale,
// not the price area's, so they line up with the bands or dots drawn with them.
void DataFxtComponent::drawBARLine(Canvas& canvas) const {
    const int count = static_cast<int>(m_AnalyseData.size());
    const double w2 = m_dWidth / 2.0;
    canvas.setAntialias(false);
    for (int i = 0; i < m_DrawNum && m_LeftNum + i < count; ++i) {
        const Analyse_Unit& b = m_AnalyseData[m_LeftNum + i];
        auto Z = [&](float v) { return zbRect.y() - getZBYPos(v, 2); };
        const double x = centre(zbRect, i);
        canvas.setStrokeColor(b.closep > b.openp ? upColour() : b.closep < b.openp ? downColour() : flatColour());
        canvas.strokeLine(QPointF(x, Z(b.closep)), QPointF(x + w2, Z(b.closep)));
        canvas.strokeLine(QPointF(x, Z(b.highp)), QPointF(x, Z(b.lowp)));
        canvas.strokeLine(QPointF(x, Z(b.openp)), QPointF(x - w2, Z(b.openp)));
    }
    canvas.setAntialias(true);
}

void DataFxtComponent::drawZb(Canvas& canvas) const {
    const auto& rec = zb.m_ZbData;
    const int n = static_cast<int>(rec.size());
    // The bound of 20 keeps looks() within its 21 rows; the test on m_LeftNum keeps the record
    // index from being negative.
    if (n == 0 || m_LeftNum < 0 || m_LeftNum >= n || zbIndex < 0 || zbIndex > 20) return;
    canvas.setLineWidth(1);
    const float maxZ = zb.m_MaxZb, minZ = zb.m_MinZb;
    const ZbLook& look = looks()[static_cast<std::size_t>(zbIndex)];
    // Three indicators are drawn by hand and return from their case: MACD for its columns, RSI for
    // its common start, SAR for its dots. The others fall through to the table-driven lines at the
    // end.
    switch (zbIndex) {
    case 0: {
        drawZbLine(canvas, &zb_Unit::macd_DIF, flatColour(), true);
        drawZbLine(canvas, &zb_Unit::macd_DEF, QColor(255, 255, 0), true);
        // The columns stand on the middle of the area's three dotted rows: positive values go up
        // from it in red, the rest down in cyan.
        const double z0 = zbRect.y() + m_fPerUnitHeight;
        canvas.setAntialias(false);
        for (int i = 0; i < m_DrawNum && m_LeftNum + i < n; ++i) {
            const float v = rec[m_LeftNum + i].macd_MACD;
            canvas.setStrokeColor(v > 0 ? upColour() : downColour());
            const double x = centre(zbRect, i);
            canvas.strokeLine(QPointF(x, z0), QPointF(x, zbRect.y() + getZBYPos(v, 1)));
        }
        canvas.setAntialias(true);
        return;
    }
    case 2: {
        // The three lines start together at the first bar with a value.
        int j = 0;
        while (j < m_DrawNum && m_LeftNum + j < n && !(rec[m_LeftNum + j].rsi_RSI1 > 0)) ++j;
        const std::array<ZbField, 3> fields = {&zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2, &zb_Unit::rsi_RSI3};
        for (std::size_t f = 0; f < fields.size(); ++f) {
            std::vector<QPointF> points;
            for (int m = j; m < m_DrawNum && m_LeftNum + m < n; ++m) {
                const zb_Unit& r = rec[m_LeftNum + m];
                // A longer RSI without a value yet borrows RSI1, so that its line runs along the
                // first until its own values begin: with RSI1 at 55 and RSI2 at 0 the second line
                // is drawn at 55.
                const float v = r.*fields[f] > 0 ? r.*fields[f] : r.rsi_RSI1;
                points.emplace_back(centre(zbRect, m), zbRect.y() - getZBYPos(v, 2));
            }
            canvas.setStrokeColor(lineColours()[f]);
            if (points.size() >= 2) canvas.strokePolyline(points);
        }
        return;
    }
    case 20: {
        drawBARLine(canvas);
        // The colour outlives the turn of the loop: a flag of 1 sets green, 0 sets red, and
        // another value, or a record past the end of positionArray, keeps the colour of the dot
        // before.
        QColor colour = flatColour();
        for (int i = 4; i < m_DrawNum && m_LeftNum + i < n; ++i) {
            const auto k = static_cast<std::size_t>(m_LeftNum) + static_cast<std::size_t>(i);
            if (k < zb.positionArray.size()) {
                const auto flag = static_cast<std::int16_t>(zb.positionArray[k]);
                if (flag == 1) colour = QColor(0, 255, 0);
                if (flag == 0) colour = upColour();
            }
            canvas.setStrokeColor(colour);
            canvas.setFillColor(colour);
            const QPointF c(centre(zbRect, i), zbRect.y() - getZBYPos(rec[k].zb_1, 2));
            canvas.painter().save();
            canvas.painter().setPen(colour);
            canvas.painter().setBrush(colour);
            // The ellipse goes straight to the QPainter, so its rect must first be turned into
            // device coordinates. It is 4 by 4 about the point. The save and restore around it
            // keep the canvas's own pen and brush as they were.
            canvas.painter().drawEllipse(canvas.toDevice(QRectF(c.x() - 2, c.y() - 2, 4, 4)));
            canvas.painter().restore();
        }
        return;
    }
    default: break;
    }
    const bool after = zbIndex == 6;
    // Levels are drawn when the window's range makes them useful. For index 16 a range of 30 to 80
    // shows 75 but not 25; for index 10 a maximum of 430 shows no line at 400, since it has to
    // pass 450.
    auto levels = [&] {
        switch (zbIndex) {
        case 6:
            if (maxZ > 7 && minZ < -7)
                for (float v : {-6.5f, 0.0f, 6.5f}) drawLevel(canvas, v);
            break;
        case 7:
            if (maxZ > 110 && minZ < 90) drawLevel(canvas, 100);
            break;
        case 10:
        case 11:
        case 12:
            if (maxZ > 450) drawLevel(canvas, 400);
            if (minZ < 40) drawLevel(canvas, 40);
            break;
        case 13:
        case 17:
            if (maxZ > 0 && minZ < 0) drawLevel(canvas, 0);
            break;
        case 15:
            if (maxZ > 0 && minZ < 0) drawLevel(canvas, 0);
            if (maxZ > 100) drawLevel(canvas, 100);
            if (minZ < -100) drawLevel(canvas, -100);
            break;
        case 16:
            if (maxZ > 75 && minZ < 75) drawLevel(canvas, 75);
            if (maxZ > 25 && minZ < 25) drawLevel(canvas, 25);
            break;
        default: break;
        }
    };
    // Levels lie under the lines, except for index 6, whose levels are drawn over them.
    if (!after) levels();
    for (std::size_t f = 0; f < look.lines.size() && look.lines[f].label; ++f)
        drawZbLine(canvas, look.lines[f].field, f < 3 ? lineColours()[f] : downColour(), false);
    if (after) levels();
    // The BOLL bands are read against the price, so the price bars are laid over them.
    if (zbIndex == 18) drawBARLine(canvas);
}

QString DataFxtComponent::averageCaption(const QString& label, float value, std::int32_t dataPre) {
    // The placeholder would read as an average of 0.00, which no price has.
    if (value == kMissingAverage) return label;
    return label + ChartTexts::priceText(value, dataPre);
}

QString DataFxtComponent::indicatorCaption(std::size_t record, std::size_t line) const {
    // The clamp keeps the table lookup in range even for a bad zbIndex. A line the indicator
    // lacks, or a record past the end, gives an empty text.
    const ZbLook& look = looks()[static_cast<std::size_t>(std::clamp(zbIndex, 0, kIndicatorCount - 1))];
    if (line >= look.lines.size() || !look.lines[line].label || record >= zb.m_ZbData.size()) return {};
    const double value = zb.m_ZbData[record].*look.lines[line].field;
    // OBV and its average count shares: whole, as the volumes read.
    const QString text =
        zbIndex == 5 ? QString::number(value, 'f', 0) : indicatorText(value, info_ ? info_->dataPre : 2);
    return QString::fromUtf8(look.lines[line].label) + text;
}

// The three labels come back in any case and figures are appended as far as they are known, so a
// caller may index the result without checking its contents.
std::array<QString, 3> DataFxtComponent::volumeCaptions() const {
    std::array<QString, 3> out = {QStringLiteral("VOL:"), QStringLiteral("VOL5:"), QStringLiteral("VOL10:")};
    const int count = static_cast<int>(m_AnalyseData.size());
    if (cursor < 0 || cursor >= count || fVolUnit <= 0) return out;
    // Whole hands: a fraction of a hand is no volume anyone traded.
    auto lots = [](double shares) { return QString::number(shares / 100, 'f', 0); };
    out[0] += lots(static_cast<double>(m_AnalyseData[cursor].volumn));
    const auto& rec = zb.m_ZbData;
    if (rec.empty()) return out;
    // There may be fewer records than bars; the last record then stands in. With 180 records and
    // the cursor at 190, record 179 is read.
    const zb_Unit& z = rec[static_cast<std::size_t>(std::min(cursor, static_cast<int>(rec.size()) - 1))];
    // Before its first full span an average reads its label alone, as the price averages do:
    // the record holds the bar's own volume there, which is no average.
    if (cursor >= kVol5First) out[1] += lots(z.vol_Five);
    if (cursor >= kVol10First) out[2] += lots(z.vol_Ten);
    return out;
}

void DataFxtComponent::drawCaption(Canvas& canvas) const {
    const double t = titleHeight;
    const QFont font = platform::ui::Fonts::systemFont(13);
    const QString text = caption();
    const double w = QFontMetricsF(font).horizontalAdvance(text) + 2;
    // Centres 18 points of text in the title band, which is 1.5 t high and starts 1.75 t below the
    // top. With viewHeight 400 and t 20 the band starts at 365 and the text at 371. captionRows()
    // computes the same band for the averages beside it.
    const double y = viewHeight - 2 * t + 0.25 * t + (1.5 * t - 18) / 2;
    canvas.drawText(text, QRectF(0, y, w, 18), font, flatColour(), LineBreakMode::Clip, TextAlignment::Left);
}

// Works out text, place and colour without painting; drawTexts() paints the result. Widths are
// measured with the 13 point font used there, and the two must stay the same or the figures would
// be clipped.
std::vector<DataFxtComponent::CaptionField> DataFxtComponent::captionFields() const {
    const double t = titleHeight;
    const QFontMetricsF metrics(platform::ui::Fonts::systemFont(13));
    const std::vector<QRectF> rows = captionRows();
    std::vector<CaptionField> out;
    // Each row's figures end short of the selector at its right end. The first that would run
    // under it is elided to the room left, with those after it left out: the sign tells the
    // trader that the row goes on (a line drawn whose figure is not shown). With no room even
    // for the sign, the figure before gives up its end for it.
    auto row = [&](double x, double y, double h, double end, const std::vector<std::pair<QString, QColor>>& texts) {
        const std::size_t first = out.size();
        for (const auto& [text, colour] : texts) {
            const double w = metrics.horizontalAdvance(text) + 2;
            // Texts are 5 apart and carry 2 of slack. From x 120 with end 296, widths of 60 give
            // 120 to 180 and 185 to 245; the third would reach 310, so it is cut to 296 - 250 - 2
            // = 44.
            if (x + w <= end) {
                out.push_back({text, QRectF(x, y + (h - 18) / 2, w, 18), colour});
                x += w + 5;
                continue;
            }
            QString cut = metrics.elidedText(text, Qt::ElideRight, end - x - 2);
            QColor shade = colour;
            // The size test confines this to figures of the same row; without it a narrow row
            // could take away the last figure of the row before.
            if (cut.isEmpty() && out.size() > first) {
                const CaptionField before = out.back();
                out.pop_back();
                x = before.rect.x();
                shade = before.colour;
                // The rect is 2 wider than its text, so taking off 3 leaves one less than the text
                // needs and forces the cut: a text of 60 has a rect of 62 and gets 59.
                cut = metrics.elidedText(before.text, Qt::ElideRight, before.rect.width() - 3);
            }
            if (!cut.isEmpty())
                out.push_back({cut, QRectF(x, y + (h - 18) / 2, metrics.horizontalAdvance(cut) + 2, 18), shade});
            return;
        }
    };
    const int count = static_cast<int>(m_AnalyseData.size());
    if (readNum < 1 || cursor < 0 || cursor >= count) return out;
    const double gap = 4;
    // Title band: the price averages of the cursor bar after the name and period.
    const double captionWidth = metrics.horizontalAdvance(caption()) + 2;
    const Analyse_Unit& b = m_AnalyseData[cursor];
    const int pre = info_ ? info_->dataPre : 2;
    // The averages start at 120 or further right, so a short name does not shift them: a caption
    // 80 wide still gives 120, one of 140 gives 145.
    row(std::max(captionWidth + 5, 120.0), rows[0].y(), 1.5 * t, drawWidth - 100 - gap,
        {{averageCaption(QStringLiteral("MA5: "), b.maFive, pre), flatColour()},
         {averageCaption(QStringLiteral("MA10:"), b.maTen, pre), QColor(255, 255, 0)},
         {averageCaption(QStringLiteral("MA20:"), b.maTwn, pre), purple()},
         {averageCaption(QStringLiteral("MA60:"), b.maSxn, pre), green()}});
    if (rows.size() < 3) return out;  // nor any axis: the areas have no height
    const std::array<QString, 3> vol = volumeCaptions();
    const auto& rec = zb.m_ZbData;
    std::vector<std::pair<QString, QColor>> volumes = {{vol[0], flatColour()}};
    if (!rec.empty()) {
        volumes.emplace_back(vol[1], QColor(255, 255, 0));
        volumes.emplace_back(vol[2], purple());
    }
    row(volRect.x(), rows[1].y(), t, drawWidth - 100 - gap, volumes);
    // The figures need a record for the cursor's own bar. Unlike the volume averages, they do not
    // fall back on the last one.
    if (cursor < static_cast<int>(rec.size()) && zbIndex >= 0 && zbIndex <= 20) {
        const ZbLook& look = looks()[static_cast<std::size_t>(zbIndex)];
        std::vector<std::pair<QString, QColor>> lines;
        for (std::size_t f = 0; f < look.lines.size() && look.lines[f].label; ++f)
            lines.emplace_back(indicatorCaption(static_cast<std::size_t>(cursor), f),
                               f < 3 ? lineColours()[f] : green());
        row(zbRect.x(), rows[2].y(), t, zbRect.width() - 100 - gap, lines);
    }
    return out;
}

void DataFxtComponent::drawTexts(Canvas& canvas) {
    drawCaption(canvas);
    const QFont font = platform::ui::Fonts::systemFont(13);
    for (const CaptionField& f : captionFields())
        canvas.drawText(f.text, f.rect, font, f.colour, LineBreakMode::Clip, TextAlignment::Left);
    if (!areasShown()) return;
    // Axis labels at the right.
    const std::vector<QString> axis = axisTexts();
    const QFont small = platform::ui::Fonts::systemFont(11);
    for (const auto& [index, rect] : axisLabelRects())
        canvas.drawText(axis[index], rect, small, QColor(200, 200, 200), LineBreakMode::Clip, TextAlignment::Left);
}

// Places the labels by index: 0 to 5 prices from the top down, 6 and 7 volume, 8 the volume unit,
// 9 to 11 the indicator. The order of the calls is also the order of precedence, as a later label
// gives way to an earlier one.
std::vector<std::pair<std::size_t, QRectF>> DataFxtComponent::axisLabelRects() const {
    const double t = titleHeight, u = m_fPerUnitHeight;
    const double lx = drawWidth + 2;
    std::vector<std::pair<std::size_t, QRectF>> out;
    if (!areasShown()) return out;
    // Each label in a row of 14 points about its line; in a short frame the lines stand
    // closer than that, and a label that would cover one placed before is left out.
    auto label = [&](std::size_t index, double y, double w, double h) {
        const QRectF rect(lx, y + (h - 14) / 2, w, 14);
        // Rects that merely touch do not intersect. At a pitch of 14 the six price labels fit; at
        // 10 the second covers part of the first and is dropped, while the third, 20 away, stays.
        for (const auto& placed : out)
            if (placed.second.intersects(rect)) return;
        out.emplace_back(index, rect);
    };
    const double kTop = kLineRect.y() + kLineRect.height();
    for (int i = 0; i < 6; ++i) label(std::size_t(i), kTop - i * u - 10, 47, 20);
    const double vTop = volRect.y() + volRect.height();
    for (int i = 6; i < 8; ++i) label(std::size_t(i), vTop - t - (i - 6) * u - 10, 47, 20);
    // Sits in the box that drawFrame() strokes beside the volume area. It is placed after labels 6
    // and 7, so in a short frame it is the unit that goes.
    label(8, volRect.y() + 1, 40, 18);
    const double zTop = zbRect.y() + zbRect.height();
    for (int i = 9; i < 12; ++i) label(std::size_t(i), zTop - t - (i - 9) * u - 10, 47, 20);
    return out;
}

// Bands for the caption texts, from the top down: title, volume, indicator. Without areas there is
// just the title, so callers must check the size before they read the other two.
std::vector<QRectF> DataFxtComponent::captionRows() const {
    const double t = titleHeight, u = m_fPerUnitHeight, H = viewHeight;
    std::vector<QRectF> rows = {QRectF(0, H - 2 * t + 0.25 * t, drawWidth, 1.5 * t)};
    if (!areasShown()) return rows;
    rows.emplace_back(volRect.x(), H - 3 * t - 6 * u, drawWidth, t);
    rows.emplace_back(zbRect.x(), 2 * u + dateHeight, drawWidth, t);
    return rows;
}

void DataFxtComponent::drawMaxMinPrice(Canvas& canvas) const {
    const int count = static_cast<int>(m_AnalyseData.size());
    if (count == 0 || !info_) return;
    // The decimals come from the server: clamped, and never part of a format string.
    const int decimals = std::clamp(info_->dataPre, 0, 4);
    const QFont font = platform::ui::Fonts::systemFont(11);
    const double right = kLineRect.x() + kLineRect.width();
    auto place = [&](int index, bool highest) {
        if (index < 0 || index >= count) return;
        const Analyse_Unit& b = m_AnalyseData[index];
        // The index counts from the first bar of the data, so m_LeftNum is taken off to get the
        // slot. The text starts 15 left of the bar's centre.
        double x = kLineRect.x() + slotCentre(index - m_LeftNum) - 15;
        // Keeps the 80 wide label inside the area: with the right side at 300, a bar at 290 would
        // start it at 275, and it is moved to 219. The left limit is applied last and wins in an
        // area narrower than the label.
        if (!(x < right - 81)) x = right - 81;
        if (x < kLineRect.x() + 1) x = kLineRect.x() + 1;
        double y = 0;
        // The highest price is written 6 above its bar and the lowest 6 below, the latter less the
        // label's own height because y() is the lower side. Both are held 2 inside the area.
        if (highest)
            y = std::min<double>(getYPos(b.highp, 1) + 6, kLineRect.y() + kLineRect.height() - dateHeight - 2);
        else
            y = std::max<double>(getYPos(b.lowp, 1) - 6 - dateHeight, kLineRect.y() + 2);
        canvas.drawText(QString::number(highest ? b.highp : b.lowp, 'f', decimals), QRectF(x, y, 80, dateHeight), font,
                        flatColour(), LineBreakMode::Clip, TextAlignment::Left);
    };
    place(m_MaxIndex, true);
    place(m_MinIndex, false);
}

}  // namespace etrade
