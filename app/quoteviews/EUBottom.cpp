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

#include <QGuiApplication>
#include <QMouseEvent>
#include <cstring>

namespace etrade {

EUBottom::EUBottom(const QRectF& frame, EGetData* theData, QWidget* parent) : StatusBarPane(frame, theData, parent) {
    tipField_ = new QLabel(this);
    tipField_->setGeometry(820, 0, 300, 20);
    tipField_->setFont(platform::ui::Fonts::systemFont(12));
    colourTip();
    tipField_->setAutoFillBackground(false);
    tipField_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EUBottom::getDpData() {
    const QuoteRequests* quotes = quoteRequests();
    if (!quotes || !quotes->g_pEComm()) return;
    const Bytes body = QuoteRequests::getCombHQReq2(kIndexCodes, 8);
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), kTickerRequest);
}

void EUBottom::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    const QuoteRequests* quotes = quoteRequests();
    HubState* state = hubState();
    if (funcCode != hqfunc::kCombinedQuoteShort || hqResult.resultStat <= 0 || !quotes || !state) return;
    // Decoded over the indexes of the last answer, reusing their texts and book lists.
    quotes->getCombHQAns(state->codeinfo_data, hqResult);
    dataFlag = true;
    update();
}

QString EUBottom::tickerText(const SinHqInfo& q) {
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

void EUBottom::colourTip() {
    QPalette p = tipField_->palette();
    p.setColor(QPalette::WindowText, labelColour(platform::ui::QtAppearance::paletteIsDark()));
    tipField_->setPalette(p);
}

void EUBottom::changeEvent(QEvent* event) {
    StatusBarPane::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) colourTip();
}

void EUBottom::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    const bool dark = platform::ui::QtAppearance::paletteIsDark();
    canvas.setFillColor(ground(dark));
    canvas.fillRect(QRectF(0, 0, width(), height()));
    const QFont font = platform::ui::Fonts::systemFont(12);
    const char* const labels[] = {"上证", "深证", "中小", "创业"};
    for (int i = 0; i < 4; ++i)
        canvas.drawText(QString::fromUtf8(labels[i]), QRectF(200 * i, 0, 30, 20), font, labelColour(dark),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
    const HubState* state = hubState();
    if (!dataFlag || !state) return;
    const std::size_t records[] = {0, 3, 6, 7};
    for (int i = 0; i < 4; ++i) {
        if (records[i] >= state->codeinfo_data.size()) break;
        const SinHqInfo& q = state->codeinfo_data[records[i]];
        canvas.drawText(tickerText(q), QRectF(200 * i + 30, 0, 170, 20), font, tickerColour(q, dark),
                        platform::ui::LineBreakMode::TruncateTail, platform::ui::TextAlignment::Left);
    }
}

void EUBottom::setTips(const QString& text) { tipField_->setText(text); }

void EUBottom::showTips() {
    EComm* comm = quoteRequests() ? quoteRequests()->g_pEComm() : nullptr;
    // A socket that connects is no proof of a server that answers: after a failed request
    // the site is named again only once an answer has come (which clears the count).
    if (comm && comm->connFlag && comm->ntimeoutnum == 0) {
        connFlag = true;
        if (const auto site = hubSites() ? hubSites()->GetHqLoginSite(1) : std::nullopt)
            setTips(QStringLiteral("行情主站_") + QString::fromStdString(site->sname));
        return;
    }
    connFlag = false;
    if (initFlag) return;
    // The reason, when it is the proxy: the terminal keeps retrying without an alert.
    if (comm && comm->proxyFailing())
        setTips(QStringLiteral("连接代理服务器失败!"));
    else if (comm && (comm->bconnflag || comm->connFlag))
        setTips(QStringLiteral("正在尝试重新连接....."));
    else
        setTips(QStringLiteral("未连接到行情主站"));
}

void EUBottom::showInitTips() {
    initFlag = true;
    theRepeatCount = 300;
    showRefreshTips();
}

void EUBottom::showRefreshTips() {
    setTips(QStringLiteral("行情主站正在初始化，请耐心等待%1秒......").arg(theRepeatCount));
}

void EUBottom::showAfterInitTips() {
    initFlag = false;
    setTips(QStringLiteral("正在尝试重新连接....."));
}

void EUBottom::clickAt(double x, int clickCount) {
    EComm* comm = quoteRequests() ? quoteRequests()->g_pEComm() : nullptr;
    if (x > 800 && x < 1100 && !connFlag && !initFlag && comm && !comm->bconnflag) {
        setTips(QStringLiteral("正在尝试重新连接......"));
        comm->ntimeoutnum = 1;
        comm->userActed();
        if (OperProcessDelegate* oper = operProcessDelegate()) oper->startReconnect();
    }
    if (x <= 800 && clickCount == 2) {
        static const char* const codes[] = {"999999", "399001", "399005", "399006"};
        const int k = static_cast<int>(static_cast<float>(x) / 200);
        if (k < 0 || k > 3) return;
        if (OperProcessDelegate* oper = operProcessDelegate())
            oper->getHQProcess(codes[k], k == 0 ? 1 : 0, pagetype::kStockPage, 1, -1);
    }
}

void EUBottom::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    clickAt(event->position().x(), 1);
}

void EUBottom::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // The release that follows reports the tip click; the double click only opens tickers.
    if (event->position().x() <= 800) clickAt(event->position().x(), 2);
}

}  // namespace etrade
