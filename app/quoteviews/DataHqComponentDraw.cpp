// What the quote panel paints around its tables: frame lines, the chosen book row, the title
// and the field band with its note rows.
#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataHqComponent.h"
#include "quoteviews/EuTableView.h"
#include "quoteviews/HqNoticeTexts.h"

#include "quote/SecurityKind.h"
#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace etrade {

namespace {

using platform::ui::Canvas;
using platform::ui::Fonts;
using platform::ui::LineBreakMode;
using platform::ui::TextAlignment;

// Text wider than its rectangle is cut at the tail, so callers that want it whole pick the size
// with fittedSize first.
void text(Canvas& canvas, const QString& s, const QRectF& r, double size, const QColor& colour,
          TextAlignment alignment = TextAlignment::Left) {
    canvas.drawText(s, r, Fonts::systemFont(size), colour, LineBreakMode::TruncateTail, alignment);
}

double textWidth(const QString& s, double size) { return QFontMetricsF(Fonts::systemFont(size)).horizontalAdvance(s); }

double lineHeight(double size) { return QFontMetricsF(Fonts::systemFont(size)).height(); }

}  // namespace

double DataHqComponent::fittedSize(const QString& s, double limit, double largest) {
    // Tries whole steps downwards and takes the first that is strictly narrower; from 13 these are
    // 13, 12, 11, 10 and 9.
    for (double size = largest; size >= 9; size -= 1)
        if (textWidth(s, size) < limit) return size;
    // Not measured, so a very long text can still be wider than the limit and is then cut when
    // drawn.
    return 8;
}

QString DataHqComponent::titleText() const {
    if (!currInfo_) {
        // A code the tables do not list goes without a name rather than with itself twice.
        QString opened = QString::fromStdString(openedCode_);
        if (!openedName_.empty()) opened += QStringLiteral("  ") + QString::fromStdString(openedName_);
        return opened;
    }
    const SinHqInfo& q = *currInfo_;
    const bool star = m_strgglb == "KCB";
    QStringList markers;
    if (star) markers << QStringLiteral("K");
    // A name that already begins with N does not get the letter a second time.
    if ((q.zqflag & 2048) != 0 && q.gpname.rfind('N', 0) != 0) markers << QStringLiteral("N");
    if ((q.zqflag & 2) != 0) markers << QStringLiteral("R");
    const bool cdrType =
        (q.dspectype >= 50000 && q.dspectype <= 59999) || (q.dspectype >= 80000 && q.dspectype <= 89999);
    // The dspectype ranges count for the CYB breed alone; a KCB security with the same value gets
    // no z.
    if (m_strgglb == "CYB" && cdrType) markers << QStringLiteral("z");
    // Every price and amount of a B share's panel is in its trading currency, named once here
    // as the list and the company pages name it.
    const std::string_view unit = SecurityKind::currencyUnit(q.setcode, q.gpcode);
    if (!unit.empty()) markers << QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
    QString title = QString::fromStdString(q.gpcode) + QStringLiteral("  ") + QString::fromStdString(q.gpname);
    // One space precedes the markers and one separates them, so K and R end the title as " K R".
    if (!markers.isEmpty()) title += ' ' + markers.join(' ');
    return title;
}

// Uses the quote's code and market, or the opened stock's until a quote is there, so the colour
// belongs to the stock that titleText names. Without a delegate or a code it stays yellow.
QColor DataHqComponent::titleColour() const {
    OperZOZDelegate* zoz = operZOZDelegate();
    const std::string& code = currInfo_ ? currInfo_->gpcode : openedCode_;
    const std::int32_t market = currInfo_ ? currInfo_->setcode : openedMarket_;
    if (zoz && !code.empty() && zoz->stockIsIn(code, market)) return QColor(2, 226, 244);
    return ChartTexts::yellow();
}

// The frame and the highlighted row come first so that text lies on top of them. Qt paints child
// widgets after their parent, so the transparent tables then draw their cells over the highlight.
void DataHqComponent::paintEvent(QPaintEvent* event) {
    EUBase::paintEvent(event);
    QPainter painter(this);
    Canvas canvas(painter, height());
    drawFrame(canvas);
    if (!currInfo_) {
        drawTitle(canvas);  // the opened stock's, while its quote has not come
        return;
    }
    // With a quote stored but the flag clear, the panel shows just its frame, in step with
    // bookText and indexText, which return blanks.
    if (!showFlag) return;
    drawTitle(canvas);
    if (currInfo_->zsflag) {
        drawIndexBand(canvas);
        return;
    }
    drawFields(canvas);
    drawNotes(canvas);
}

void DataHqComponent::drawFrame(Canvas& canvas) const {
    const double w = viewRect.width();
    const double h = viewRect.height();
    const double f = rowHeight();
    const bool zs = currInfo_ && currInfo_->zsflag;
    const TableLayout layout = tableLayout();
    // The line between the sell and the buy half; its place for the usual row pitch is kept.
    const double squeezed = layout.band + 5 * layout.pitch - 0.5;
    // Both sides come from the same sum, so the exact comparison holds unless tableLayout has
    // squeezed the rows. Then the divider goes above the five buy rows: a band of 147 and a pitch
    // of 20 put it at 147 + 100 - 0.5 = 246.5.
    const bool usualPitch = layout.pitch == f + EuTableView::kRowSpacing;
    canvas.setAntialias(false);
    canvas.setStrokeColor(ChartTexts::red());
    canvas.setLineWidth(0.6);
    // The top edge, the bottom edge and the line under the title, common to stocks and indexes.
    std::vector<double> ys{h - 1, 0, h - layout.title};
    // The multiples of f follow drawNotes: lines part the three lowest notes, close the block of
    // six at 6f and end the band just above 13f. JYSJJ has its single note below f and ends above
    // 8f. A change of note rows must be made in bandRows, here and in drawNotes.
    if (!zs) {
        if (m_strgglb == "KCB" || m_strgglb == "CYB")
            ys.insert(ys.end(),
                      {f + 1, 2 * f + 1, 3 * f + 1, 6 * f + 1, 13.1 * f - 1, usualPitch ? 18.5 * f - 1 : squeezed});
        else if (m_strgglb == "JYSJJ")
            ys.insert(ys.end(), {f + 1, 8.1 * f - 1, usualPitch ? 13.5 * f - 1 : squeezed});
        else
            ys.insert(ys.end(), {7.1 * f - 1, usualPitch ? 12.5 * f - 1 : squeezed});
    }
    for (double y : ys) canvas.strokeLine(QPointF(2, y), QPointF(w - 1, y));
    canvas.setAntialias(true);
    // Rows are counted from the bottom: row 9 lies directly on the band, row 8 one pitch higher
    // and row 0 nine pitches up. The top rows are the ones left out of a short panel, so a chosen
    // row that is not shown gets no highlight.
    if (selectIndex >= 0 && !zs && std::abs(selectIndex - 9) < layout.shown) {
        canvas.setFillColor(QColor(0, 0, 255));
        canvas.fillRect(QRectF(0, std::abs(selectIndex - 9) * layout.pitch + layout.band, w, layout.pitch));
    }
}

void DataHqComponent::drawTitle(Canvas& canvas) const {
    const QString title = titleText();
    // A quote without a code draws no title, even though titleText would still return its
    // separating spaces.
    if (currInfo_ ? currInfo_->gpcode.empty() : title.isEmpty()) return;
    const double w = viewRect.width();
    const double h = viewRect.height();
    const double strip = tableLayout().title;
    // As wide as fits, and no taller than the strip; 10 below the top edge when there is room.
    double size = fittedSize(title, w - 2, 20);
    while (size > 8 && lineHeight(size) > strip) size -= 1;
    // A strip of 40 with a line height of 26 leaves 14, capped to an inset of 10; a strip of 24
    // with a line of 22 gives 2. If the line is higher than the strip even at size 8, the inset is
    // 0.
    const double inset = std::clamp(strip - lineHeight(size), 0.0, 10.0);
    text(canvas, title, QRectF(0, h - strip, w, strip - inset), size, titleColour(), TextAlignment::Center);
}

void DataHqComponent::drawIndexBand(Canvas& canvas) const {
    const SinHqInfo& q = *currInfo_;
    const double f = rowHeight();
    const double B = bandWidth();
    const double L2 = textWidth(QStringLiteral("跌家数"), 13);
    const QColor white = ChartTexts::white();
    text(canvas, QStringLiteral("涨家数"), QRectF(5, 0, 45, f), 13, white);
    text(canvas, QStringLiteral("跌家数"), QRectF(B / 2 + 5, 0, 45, f), 13, white);
    // An empty list, a zero and text that is not a whole number all convert to 0 and leave the
    // field blank, whatever is passed as none.
    const auto count = [](const std::vector<std::string>& list, const char* none) {
        const QString s = list.empty() ? QString::fromUtf8(none) : QString::fromStdString(list.front());
        return s.toLongLong() == 0 ? QString() : s;
    };
    text(canvas, count(q.buyV, ""), QRectF(L2 + 10, 0, B / 2 - L2 - 15, f), 13, ChartTexts::red(),
         TextAlignment::Center);
    text(canvas, count(q.sellV, "0"), QRectF(B / 2 + L2 + 10, 0, B / 2 - L2 - 15, f), 13, ChartTexts::green(),
         TextAlignment::Center);
}

void DataHqComponent::drawFields(Canvas& canvas) const {
    const SinHqInfo& q = *currInfo_;
    const double f = rowHeight();
    const double B = bandWidth();
    const double L = textWidth(QStringLiteral("PE(动)"), 13);
    // The topmost band row, from which the fields count down. With 13 rows they run from 12f to 6f
    // and leave six rows for notes; with 7 they run from 6f to 0.
    const int t = bandRows() - 1;
    const QColor white = ChartTexts::white();
    static const char* const labels[7][2] = {{"现价", "今开"}, {"涨跌", "最高"}, {"涨幅", "最低"},  {"涨停", "跌停"},
                                             {"总量", "总额"}, {"换手", "股本"}, {"PE(动)", "流通"}};
    for (int i = 0; i < 7; ++i) {
        const double y = (t - i) * f;
        text(canvas, QString::fromUtf8(labels[i][0]), QRectF(5, y, 45, f), 13, white);
        text(canvas, QString::fromUtf8(labels[i][1]), QRectF(B / 2 + 5, y, 45, f), 13, white);
    }
    // The value begins 10 past the width of PE(动) and ends at the middle of the band, so it cannot
    // run into the right half's labels.
    const auto left = [&](int i, const QString& s, const QColor& c) {
        text(canvas, s, QRectF(L + 10, (t - i) * f, B / 2 - L - 10, f), 13, c, TextAlignment::Right);
    };
    const auto right = [&](int i, const QString& s, const QColor& c) {
        text(canvas, s, QRectF(B / 2 + L + 10, (t - i) * f, B / 2 - L - 5, f), 13, c, TextAlignment::Right);
    };
    const float buy1 = q.buyP.empty() ? 0.f : std::strtof(q.buyP.front().c_str(), nullptr);
    // Needs all three signs: no percentage, no price and no first buy price. A stock that has a
    // bid but no price yet still shows its change fields.
    const bool noTrade = q.zaf == 0 && q.nowP < 0.001f && (q.buyP.empty() || buy1 < 0.001f);
    const bool traded = q.nowP > 0.01f;
    left(0, q.nowP > 0.00001f ? priceText(q.nowP) : QString(), GetHqColor(q.nowP));
    right(0, q.openP > 0.01f ? priceText(q.openP) : QString(), GetHqColor(q.openP));
    // Coloured by the percentage and not by zad itself, so this row and the percentage below it
    // match.
    text(canvas, noTrade ? QString() : priceText(q.zad), QRectF(B / 4 + 5, (t - 1) * f, 45, f), 13, GetHqColor2(q.zaf),
         TextAlignment::Right);
    right(1, traded ? priceText(q.maxP) : QString(), GetHqColor(q.maxP));
    left(2, noTrade ? QString() : ChartTexts::percentText(q.zaf), GetHqColor2(q.zaf));
    right(2, traded ? priceText(q.minP) : QString(), GetHqColor(q.minP));
    // The two limits have fixed colours, unlike the other prices, which are compared with the
    // previous close.
    left(3, q.topP >= 0.00001f ? priceText(q.topP) : QString(), ChartTexts::red());
    right(3, q.lowP >= 0.00001f ? priceText(q.lowP) : QString(), ChartTexts::green());
    left(4, HqNoticeTexts::volumeText(q), ChartTexts::yellow());
    right(4, HqNoticeTexts::amountText(q), white);
    // Turnover is shown only with a positive ActiveCapital; otherwise a dash replaces it.
    left(5, q.ActiveCapital > 0 ? QString::asprintf("%.2f%%", double(q.exchange)) : QStringLiteral("－"), white);
    right(5, HqNoticeTexts::shareCapitalText(q.J_zgb), white);
    left(6, q.J_syl > 0 ? QString::asprintf("%.1f", double(q.J_syl)) : QStringLiteral("-"), white);
    right(6, HqNoticeTexts::floatSharesText(q.ActiveCapital), white);
}

void DataHqComponent::drawNotes(Canvas& canvas) const {
    const SinHqInfo& q = *currInfo_;
    const double f = rowHeight();
    const double B = bandWidth();
    const QColor white = ChartTexts::white();
    // The size is chosen for 2 less than the rectangle's width, so a note is cut only if it is too
    // long even at size 8.
    const auto fitted = [&](const QString& s, double y) {
        text(canvas, s, QRectF(5, y, B, f), fittedSize(s, B - 2), white);
    };
    if (m_strgglb == "JYSJJ") {
        fitted(HqNoticeTexts::GetJysjjInfo(static_cast<std::int32_t>(q.dspectype), m_strgglb), 0);
        return;
    }
    // Other breeds have a band of just the seven field rows, so a note here would be painted over
    // them.
    if (m_strgglb != "KCB" && m_strgglb != "CYB") return;
    fitted(QStringLiteral("笼子价格2%(随基准价格调整)参考"), 5 * f);
    const QString buyLabel = QStringLiteral("连续竞价买入价上限");
    // Both labels share the size found for the first so that the two rows look alike. They take
    // three quarters of the band, 172.5 of 230, and the prices the rest.
    const double size = fittedSize(buyLabel, 0.75 * B - 2);
    text(canvas, buyLabel, QRectF(5, 4 * f, 0.75 * B, f), size, white);
    text(canvas, QStringLiteral("连续竞价卖出价下限"), QRectF(5, 3 * f, 0.75 * B, f), size, white);
    // A limit that is missing or 0 stays blank; otherwise it is coloured against the previous
    // close like a traded price.
    const auto cage = [&](float v, double y) {
        text(canvas, v > 0.00001f ? priceText(v) : QString(), QRectF(0.75 * B + 5, y, 0.25 * B, f), 13, GetHqColor(v),
             TextAlignment::Right);
    };
    cage(HqNoticeTexts::buyCeiling(q), 4 * f);
    cage(HqNoticeTexts::sellFloor(q), 3 * f);
    fitted(HqNoticeTexts::GetCDRInfo(q, m_strgglb), 2 * f);
    fitted(HqNoticeTexts::GetJyZtInfo(q, m_strgglb), f);
    fitted(HqNoticeTexts::GetPhInfo(q, m_strgglb), 0);
}

}  // namespace etrade
