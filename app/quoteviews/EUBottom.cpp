/*
 * Paints four index tickers and shows a connection tip on one bar, and answers clicks on both.
 * getDpData sends the request, OnReceiveData decodes the answer into the hub's codeinfo_data, and
 * painting and tooltips read it from there once dataFlag is set. Painting, tooltips, clicks and
 * the tip's place all take their geometry from tickerStep(), so they agree at any width. The whole
 * tip is kept in tipText_, while the label holds what fits. connFlag and initFlag, kept by the tip
 * methods, decide whether a click on the tip may reconnect.
 */
#include "quoteviews/EUBottom.h"

#include "quoteviews/ChartTexts.h"

#include "quote/EComm.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "ui/QtAppearance.h"
#include "uikit/PageTypes.h"
#include "uikit/UiText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <cstring>

namespace etrade {

namespace {

// The four tickers' labels and the records of the index list they show.
const char* const kBottomTickerLabels[] = {"上证", "深证", "中小", "创业"};
// Positions in the answer to kIndexCodes, which follows the order of that string: 999999, 399001,
// 399005 and 399006. They must match the codes in clickAt and stay ascending, because painting
// stops at the first missing record.
constexpr std::size_t kBottomTickerRecords[] = {0, 3, 6, 7};

}  // namespace

EUBottom::EUBottom(const QRectF& frame, EGetData* theData, QWidget* parent) : StatusBarPane(frame, theData, parent) {
    tipField_ = new QLabel(this);
    tipField_->setFont(platform::ui::Fonts::systemFont(12));
    // Comes after setFont, since the text is cut to length with the label's font metrics.
    layOutTip();
    colourTip();
    tipField_->setAutoFillBackground(false);
    // Clicks and hovering over the tip thus reach the bar, which handles them by position.
    tipField_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EUBottom::getDpData() {
    const QuoteRequests* quotes = quoteRequests();
    if (!quotes || !quotes->g_pEComm()) return;
    // The 8 is the number of codes in kIndexCodes; the two have to change together.
    const Bytes body = QuoteRequests::getCombHQReq2(kIndexCodes, 8);
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), kTickerRequest);
}

void EUBottom::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    const QuoteRequests* quotes = quoteRequests();
    HubState* state = hubState();
    // A failed or foreign answer changes nothing, so the tickers keep the quotes they had.
    if (funcCode != hqfunc::kCombinedQuoteShort || hqResult.resultStat <= 0 || !quotes || !state) return;
    // Decoded over the indexes of the last answer, reusing their texts and book lists.
    quotes->getCombHQAns(state->codeinfo_data, hqResult);
    dataFlag = true;
    update();
}

QString EUBottom::tickerText(const SinHqInfo& q) {
    // Before the first trade the close stands in for the price, and 0 when there is no close
    // either.
    const double price = q.nowP > 0.00001f ? q.nowP : q.closeP > 0.00001f ? q.closeP : 0.0;
    return QString::asprintf("%.2f   %.2f   %.2f%%", price, double(q.zad), double(q.zaf));
}

QColor EUBottom::tickerColour(const SinHqInfo& q, bool dark) {
    if (q.nowP > q.closeP) return ChartTexts::red();
    if (q.nowP < q.closeP) return ChartTexts::green();
    return dark ? ChartTexts::white() : QColor(Qt::black);
}

QColor EUBottom::ground(bool dark) {
    return dark ? QGuiApplication::palette().color(QPalette::Window) : QColor(210, 210, 210);
}

QColor EUBottom::labelColour(bool dark) {
    return dark ? QGuiApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
}

// Called again on a palette change because the label keeps its own palette; the painted parts pick
// their colours afresh at each paint.
void EUBottom::colourTip() {
    QPalette p = tipField_->palette();
    p.setColor(QPalette::WindowText, labelColour(platform::ui::QtAppearance::paletteIsDark()));
    tipField_->setPalette(p);
}

void EUBottom::changeEvent(QEvent* event) {
    StatusBarPane::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) colourTip();
}

// What remains after the tip's room and the gap of 20 is shared by four: a width of 800 gives 165,
// and 1000 would give 215 but is held at 200. Below a width of 260 the pitch stays at 30 and the
// tip gets less than kTipRoom.
double EUBottom::tickerStep() const { return std::clamp((width() - kTipRoom - 20) / 4, 30.0, 200.0); }

void EUBottom::layOutTip() {
    const double left = tipLeft();
    // The geometry has to be set before the text, which is cut to the label's new width.
    tipField_->setGeometry(QRectF(left, 0, std::max(0.0, width() - left), 20).toRect());
    // Cut at the bar's end, the tip would lose its end unmarked.
    tipField_->setText(
        tipField_->fontMetrics().elidedText(tipText_, Qt::ElideRight, tipField_->contentsRect().width()));
}

void EUBottom::resizeEvent(QResizeEvent* event) {
    StatusBarPane::resizeEvent(event);
    // The text is cut again from tipText_, so a widened bar shows more of it.
    layOutTip();
}

QString EUBottom::toolTipAt(double x) const {
    // If the label holds the same text as tipText_, nothing was cut and no tooltip is needed.
    if (x >= 4 * tickerStep()) return tipField_->text() == tipText_ ? QString() : tipText_;
    const HubState* state = hubState();
    const int k = static_cast<int>(x / tickerStep());
    // A slightly negative x would be cut to ticker 0, hence its own test. The bounds on k come
    // first because the record table is indexed in the same condition.
    if (x < 0 || k > 3 || !dataFlag || !state || kBottomTickerRecords[k] >= state->codeinfo_data.size()) return {};
    const QString text = tickerText(state->codeinfo_data[kBottomTickerRecords[k]]);
    // Measured with the font and the width paintEvent uses: the pitch less 30 for the ticker's
    // name, so 135 at a pitch of 165.
    if (QFontMetricsF(platform::ui::Fonts::systemFont(12)).horizontalAdvance(text) <= tickerStep() - 30) return {};
    return QString::fromUtf8(kBottomTickerLabels[k]) + QLatin1Char(' ') + text;
}

bool EUBottom::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return StatusBarPane::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos().x());
    // An empty text also takes away a tooltip left from another part of the bar.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, this);
    return true;
}

void EUBottom::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    const bool dark = platform::ui::QtAppearance::paletteIsDark();
    canvas.setFillColor(ground(dark));
    canvas.fillRect(QRectF(0, 0, width(), height()));
    const QFont font = platform::ui::Fonts::systemFont(12);
    const double step = tickerStep();
    for (int i = 0; i < 4; ++i)
        canvas.drawText(QString::fromUtf8(kBottomTickerLabels[i]), QRectF(step * i, 0, 30, 20), font, labelColour(dark),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
    const HubState* state = hubState();
    // The names are already painted by now, so the bar shows them even before any quotes.
    if (!dataFlag || !state) return;
    for (int i = 0; i < 4; ++i) {
        if (kBottomTickerRecords[i] >= state->codeinfo_data.size()) break;
        const SinHqInfo& q = state->codeinfo_data[kBottomTickerRecords[i]];
        canvas.drawText(tickerText(q), QRectF(step * i + 30, 0, step - 30, 20), font, tickerColour(q, dark),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
    }
}

void EUBottom::setTips(const QString& text) {
    tipText_ = text;
    layOutTip();
}

void EUBottom::showTips() {
    EComm* comm = quoteRequests() ? quoteRequests()->g_pEComm() : nullptr;
    // A socket that connects is no proof of a server that answers: after a failed request
    // the site is named again only once an answer has come (which clears the count).
    if (comm && comm->connFlag && comm->ntimeoutnum == 0) {
        connFlag = true;
        // Without a known site the former tip stays.
        if (const auto site = hubSites() ? hubSites()->GetHqLoginSite(1) : std::nullopt)
            setTips(QStringLiteral("行情主站_") + QString::fromStdString(site->sname));
        return;
    }
    connFlag = false;
    // While the server initialises, the countdown must not be overwritten by a message about the
    // connection.
    if (initFlag) return;
    // The reason, when it is the proxy: the terminal keeps retrying without an alert.
    if (comm && comm->proxyFailing())
        setTips(uitext::fromUtf8(comm->proxyFailureText()));
    else if (comm && (comm->bconnflag || comm->connFlag))
        setTips(QStringLiteral("正在尝试重新连接....."));
    else
        setTips(QStringLiteral("未连接到行情主站"));
}

void EUBottom::showInitTips() {
    initFlag = true;
    // Set before showRefreshTips, which writes the count into the text but does not change it.
    theRepeatCount = 300;
    showRefreshTips();
}

void EUBottom::showRefreshTips() {
    setTips(QStringLiteral("行情主站正在初始化，请耐心等待%1秒......").arg(theRepeatCount));
}

void EUBottom::showAfterInitTips() {
    // From here on showTips may report a lost connection again and a click on the tip may
    // reconnect.
    initFlag = false;
    setTips(QStringLiteral("正在尝试重新连接....."));
}

void EUBottom::clickAt(double x, int clickCount) {
    EComm* comm = quoteRequests() ? quoteRequests()->g_pEComm() : nullptr;
    const double tickersEnd = 4 * tickerStep();
    // Reconnects only when disconnected, not initialising and with no attempt marked by bconnflag,
    // so repeated clicks do not pile up.
    if (x > tickersEnd && !connFlag && !initFlag && comm && !comm->bconnflag) {
        setTips(QStringLiteral("正在尝试重新连接......"));
        // A count other than zero keeps showTips from naming the site before the server has
        // answered.
        comm->ntimeoutnum = 1;
        comm->userActed();
        if (OperProcessDelegate* oper = operProcessDelegate()) oper->startReconnect();
    }
    if (x <= tickersEnd && clickCount == 2) {
        static const char* const codes[] = {"999999", "399001", "399005", "399006"};
        const int k = static_cast<int>(x / tickerStep());
        // A click exactly on the tickers' end gives 4, which has no code.
        if (k < 0 || k > 3) return;
        // The market passed on is 1 for the first code and 0 for the others, the same digits as in
        // kIndexCodes.
        if (OperProcessDelegate* oper = operProcessDelegate())
            oper->getHQProcess(codes[k], k == 0 ? 1 : 0, pagetype::kStockPage, 1, -1);
    }
}

void EUBottom::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Counts as a single click, which acts on the tip but not on the tickers.
    clickAt(event->position().x(), 1);
}

void EUBottom::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // The release that follows reports the tip click; the double click only opens tickers.
    if (event->position().x() <= 4 * tickerStep()) clickAt(event->position().x(), 2);
}

}  // namespace etrade
