/*
 * Polls for a security's trades after 15:00 while the pane is visible and draws their volume
 * minute by minute. Showing the pane clears the counters and starts two timers; each tick sends a
 * request, and the answer comes back through OnReceiveData(), is decoded and checked against the
 * current security, and is summed into minute bins by ShowPhzst(). Painting reads only those
 * results. Hiding the pane stops the timers.
 */
#include "quoteviews/QorKcbPhZst.h"

#include "quoteviews/ChartTexts.h"

#include "foundation/Bytes.h"
#include "foundation/TextCodec.h"
#include "quote/EComm.h"
#include "quote/QuoteRequests.h"
#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <algorithm>

namespace etrade {

namespace {

constexpr std::size_t kRequestSize = 40;
constexpr std::size_t kRecordsAt = 54;
constexpr std::size_t kRecordSize = 18;
// The minutes past 15:00 the axis runs over: from 15:04 to the last trade's minute, 15:30.
constexpr int kFirstBin = 4;
constexpr int kLastBin = 30;

// Writes the low byte first, whatever the byte order of the machine.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// Both timers lead to OnTime(): firstPoll_ fires once after each start, m_timer keeps repeating.
QorKcbPhZst::QorKcbPhZst(const QRectF& frame, EGetData* theData, QWidget* parent) : EUBase(frame, theData, parent) {
    connect(&m_timer, &QTimer::timeout, this, &QorKcbPhZst::OnTime);
    firstPoll_.setSingleShot(true);
    connect(&firstPoll_, &QTimer::timeout, this, &QorKcbPhZst::OnTime);
}

// Layout: function code at 0, market at 2, security code from 4, and a further number at 26. The
// buffer starts zeroed, so a shorter code is padded with zeros.
Bytes QorKcbPhZst::phzstRequest(std::int16_t setcode, const std::string& code) {
    Bytes b(kRequestSize, 0);
    put16(b, 0, kFuncCode);
    put16(b, 2, static_cast<std::uint16_t>(setcode));
    // At most 21 bytes are copied, into 4 to 24, which leaves byte 25 as a closing zero.
    std::copy_n(code.begin(), std::min<std::size_t>(code.size(), 21), b.begin() + 4);
    put16(b, 26, 1000);
    return b;
}

// A last minute of 1 and a largest volume of 0 make paintEvent() draw an empty frame with a single
// axis group.
void QorKcbPhZst::resetCounters() {
    m_nlastminute = 1;
    m_ntickcount = 0;
    m_flastprice = 0;
    m_nmaxvol = 0;
    m_nphvol.fill(0);
    update();
}

// The counters are cleared before polling starts, so bars from an earlier showing do not stand
// until the first answer.
void QorKcbPhZst::viewWilAppear() {
    resetCounters();
    ProcessTimerInfo();
}

void QorKcbPhZst::viewWilDisAppear() {
    m_timer.stop();
    firstPoll_.stop();
}

void QorKcbPhZst::showEvent(QShowEvent* event) {
    EUBase::showEvent(event);
    viewWilAppear();
}

void QorKcbPhZst::hideEvent(QHideEvent* event) {
    EUBase::hideEvent(event);
    viewWilDisAppear();
}

void QorKcbPhZst::ProcessTimerInfo() {
    firstPoll_.start(kFirstPollMs);
    m_timer.start(kPollMs);
}

// A tick that finds the pane hidden stops both timers instead of sending; the next showEvent()
// starts them again.
void QorKcbPhZst::OnTime() {
    if (isVisible())
        FetchPhzstInfo();
    else
        viewWilDisAppear();
}

void QorKcbPhZst::FetchPhzstInfo() {
    const QuoteRequests* quotes = quoteRequests();
    // Without a connection this tick is skipped and the repeating timer tries again.
    if (!quotes || !quotes->g_pEComm()) return;
    quotes->g_pEComm()->AsyncSendData(phzstRequest(m_setcode, m_zqdm), kRequestSize,
                                      static_cast<std::int16_t>(windindex), 0);
}

// Returns false, with trades untouched, when the answer is too short or belongs to another
// security. The market and code it carries are compared with the current ones, so a late answer
// for a security shown before is dropped.
bool QorKcbPhZst::decodeAnswer(const Bytes& answer, std::vector<TickInfo2>& trades) const {
    if (answer.size() < kRecordsAt) return false;
    const platform::ByteReader r(std::span<const std::uint8_t>(answer.data(), answer.size()));
    if (r.at<std::int16_t>(16) != m_setcode) return false;
    const std::string code = platform::FixedField::read(std::span<const std::uint8_t>(answer.data() + 18, 22));
    if (code != m_zqdm) return false;
    // A count above the records present would repeat the last one as made-up trades.
    const std::int64_t n = std::min<std::int64_t>(r.at<std::int16_t>(52), (answer.size() - kRecordsAt) / kRecordSize);
    // The count is already limited to whole records: 100 bytes leave 46 after the header, which
    // hold two of 18. A zero or negative count skips the loop and gives an empty list, still a
    // valid answer.
    trades.clear();
    for (std::int64_t k = 0; k < n; ++k) {
        // Fields are read at their byte offsets because the records are packed: 4 + 4 + 4 + 4 + 2
        // bytes make 18, a size a struct with these members would normally pad to 20.
        const std::size_t at = kRecordsAt + static_cast<std::size_t>(k) * kRecordSize;
        TickInfo2 t;
        t.second = r.at<std::int32_t>(at);
        t.nowPrice = r.at<float>(at + 4);
        t.nowVol = r.at<std::uint32_t>(at + 8);
        t.volinstock_dif = r.at<std::int32_t>(at + 12);
        t.inOutFlag = r.at<std::int16_t>(at + 16);
        trades.push_back(t);
    }
    return true;
}

void QorKcbPhZst::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    if (funcCode != kFuncCode || hqResult.resultStat <= 0) return;
    std::vector<TickInfo2> trades;
    // An answer that fails to decode leaves the last picture in place.
    if (decodeAnswer(hqResult.resultData, trades)) ShowPhzst(std::move(trades));
}

// Rebuilds the bins from the whole list on each answer, so repeated polls do not add the same
// trades twice.
void QorKcbPhZst::ShowPhzst(std::vector<TickInfo2> trades) {
    m_phzstarr = std::move(trades);
    std::array<std::int64_t, 35> bins{};
    std::int64_t maxBin = 0;
    std::int64_t maxVol = 0;
    std::int32_t count = 0;
    float last = 0;
    // Leaves the seconds within the hour: 15:05:12 is 54312, less 15 * 3600 gives 312, which falls
    // into bin 5.
    const auto secondsPastHour = [](std::int64_t s) { return s - (s / 3600) * 3600; };
    for (std::size_t k = 0; k < m_phzstarr.size(); ++k) {
        const std::int64_t e = secondsPastHour(m_phzstarr[k].second);
        // The upper limit is 30:59, so the bin is at most 30 and stays inside the array; values
        // from -59 to -1 divide to bin 0. The loop ends at the first trade outside the range, so
        // later ones are not counted either.
        if (e < -59 || e > 1859) break;
        std::int64_t bin = e / 60;
        // A first trade within minute 5 is counted in minute 4 if the second trade is also in
        // minute 5; alone, or followed by a trade in another minute, it stays in 5.
        if (k == 0 && e >= 300 && e <= 359) {
            bin = 5;
            if (m_phzstarr.size() > 1) {
                const std::int64_t e2 = secondsPastHour(m_phzstarr[1].second);
                if (e2 >= 300 && e2 <= 359) bin = 4;
            }
        }
        last = m_phzstarr[k].nowPrice;
        bins[static_cast<std::size_t>(bin)] += m_phzstarr[k].nowVol;
        ++count;
        maxBin = std::max(maxBin, bin);
        maxVol = std::max(maxVol, bins[static_cast<std::size_t>(bin)]);
    }
    // One past the last bin used, at most 31; paintEvent() derives the length of the axis from it.
    m_nlastminute = m_phzstarr.empty() ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(maxBin + 1, 31));
    m_flastprice = last;
    m_ntickcount = count;
    // Rounds the scale's top up to 5 or a multiple of 10: 3 becomes 5, 7 becomes 10, 47 becomes
    // 50, while 40 stays. Zero stays zero, which paintEvent() takes as nothing to draw.
    if (maxVol % 10 != 0) maxVol = maxVol <= 5 ? 5 : maxVol <= 9 ? 10 : ((maxVol + 10) / 10) * 10;
    m_nmaxvol = maxVol;
    m_nphvol.fill(0);
    // Every minute to 15:30, the last one's trade included.
    std::copy_n(bins.begin(), kLastBin + 1, m_nphvol.begin());
    update();
}

void QorKcbPhZst::paintEvent(QPaintEvent*) {
    using platform::ui::LineBreakMode;
    using platform::ui::TextAlignment;
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height(), true);
    const double W = width();
    const double H = height();
    const double chartH = H - m_titleheight - m_ftimeheight;
    const double bottom = m_titleheight + chartH;
    const double plotW = W - m_fleftblank - m_frightblank;
    canvas.setFillColor(Qt::black);
    canvas.fillRect(QRectF(0, 0, W, H));
    canvas.setStrokeColor(ChartTexts::gridRed());
    canvas.setAntialias(false);
    canvas.setLineWidth(0.5);
    canvas.strokeRect(QRectF(m_fleftblank, m_titleheight, plotW, chartH));
    // Fewer than one group (no trades after 15:04) still lays the axis out as one group.
    const std::int32_t k = m_nlastminute - 4;
    // Three minutes make a group, rounded up: a last minute of 12 gives k = 8 and three groups,
    // the full 31 gives k = 27 and nine, labelled 15:04 to 15:28.
    std::int32_t g = k / 3;
    if (k > 3 * g) ++g;
    g = std::max(g, 1);
    perSecWidth = static_cast<float>(plotW / g);
    // The width of one minute; ticks and bars both use it, so they line up.
    const double mw = plotW / (3.0 * g);
    for (int i = 1; i <= 4; ++i) {
        const double y = m_titleheight + i * chartH / 5;
        canvas.strokeLine(QPointF(m_fleftblank, y), QPointF(W - m_frightblank, y));
    }
    // Ticks hang below the axis: length 6 at the start of a group after the first, 4 at the
    // minutes inside one.
    auto tick = [&](double x, double len) { canvas.strokeLine(QPointF(x, bottom), QPointF(x, bottom + len)); };
    tick(m_fleftblank + mw, 4);
    tick(m_fleftblank + 2 * mw, 4);
    for (int j = 1; j < g; ++j) {
        const double x = m_fleftblank + j * perSecWidth;
        tick(x, 6);
        tick(x + mw, 4);
        tick(x + 2 * mw, 4);
    }
    canvas.strokeLine(QPointF(m_fleftblank, H - 1), QPointF(W - m_frightblank, H - 1));
    const QFont font = platform::ui::Fonts::systemFont(13);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(QStringLiteral("15:04"));
    const double th = metrics.height();
    const double ty = bottom + (H - bottom - th) / 2 + 2;
    // Each label under its own minute's tick, 15:04 at the axis's start as the others are.
    for (int j = 0; j < g; ++j)
        canvas.drawText(QString::asprintf("15:%02i", 4 + 3 * j),
                        QRectF(m_fleftblank + j * perSecWidth - tw / 2, ty, perSecWidth, th), font, ChartTexts::red(),
                        LineBreakMode::Clip, TextAlignment::Left);
    canvas.drawText(QString::number(m_nmaxvol), QRectF(2, m_titleheight, 46, th), font, ChartTexts::yellow(),
                    LineBreakMode::Clip, TextAlignment::Right);
    // The four labels step down by a fifth beside the grid lines: a top of 50 gives 40, 30, 20 and
    // 10. The top set by ShowPhzst() divides evenly by 5.
    if (m_nmaxvol >= 5) {
        const std::int64_t u = m_nmaxvol / 5;
        for (int i = 1; i <= 4; ++i)
            canvas.drawText(QString::number(m_nmaxvol - i * u),
                            QRectF(2, m_titleheight + i * chartH / 5 - th / 2, 46, th), font, ChartTexts::yellow(),
                            LineBreakMode::Clip, TextAlignment::Right);
    }
    // Leaves the empty frame and axis standing, and guards the division by m_nmaxvol below.
    if (m_nmaxvol <= 0) return;
    canvas.setStrokeColor(ChartTexts::yellow());
    int bars = 0;
    int lastMinute = 0;
    for (int j = 0; j <= kLastBin - kFirstBin; ++j) {
        const std::int64_t v = m_nphvol[static_cast<std::size_t>(j) + static_cast<std::size_t>(kFirstBin)];
        if (v <= 0) continue;
        // The inner max keeps the upper bound from falling under 55 in a narrow pane, as
        // std::clamp requires bounds in order.
        const double x = std::clamp(m_fleftblank + j * mw, 55.0, std::max(55.0, W - 15));
        // The largest possible volume reaches chartH - 2 above the bottom, just inside the frame.
        canvas.strokeLine(QPointF(x, bottom - 1), QPointF(x, bottom - double(v) * (chartH - 2) / double(m_nmaxvol)));
        ++bars;
        // Ends as the latest minute with a bar, the time shown beside the last price.
        lastMinute = kFirstBin + j;
    }
    // Without a bar there is no minute to name, so the heading is left out.
    if (bars == 0) return;
    const QString price = QString::asprintf("15:%02i 成交价: %.2f", lastMinute, double(m_flastprice));
    const QString ticks = QStringLiteral("分笔数: %1").arg(m_ntickcount);
    // The extra 10 gives the text room so that Clip does not cut its last character.
    const double pw = metrics.horizontalAdvance(price) + 10;
    const double cw = metrics.horizontalAdvance(ticks) + 10;
    const double y = (m_titleheight - th) / 2;
    canvas.drawText(price, QRectF(10, y, pw, th), font, ChartTexts::white(), LineBreakMode::Clip, TextAlignment::Left);
    canvas.drawText(ticks, QRectF(W - m_frightblank - cw, y, cw, th), font, ChartTexts::white(), LineBreakMode::Clip,
                    TextAlignment::Right);
}

}  // namespace etrade
