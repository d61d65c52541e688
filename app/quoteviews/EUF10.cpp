/*
 * Shows a security's information pages as up to kMaxTabs tabs above a read-only text. getF10Data
 * asks for the list of pages; its answer fills titleValue, lays out the tabs and requests the
 * first page, whose own answer fills the text view. Mouse and keys both change pages through
 * dealSelectedTitleChange, which requests the text again each time. Requests are built from
 * gpcode, setcode and titleValue, so these must be set first. layoutTitle and tabAt share one grid
 * measured from the pane's bottom and centre, and have to change together.
 */
#include "quoteviews/EUF10.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/F10TextLayout.h"

#include "quote/CodeTables.h"
#include "quote/EComm.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "uikit/PageTypes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace etrade {

namespace {

const QColor kTabColour(34, 255, 255);
const QColor kChosenTabColour(255, 80, 80);

}  // namespace

EUF10::EUF10(const QRectF& frame, EGetData* theData, QWidget* parent)
    : CompanyDataPane(frame, theData, parent), viewRect(frame) {
    // The labels are made once and reused; an unused one has no size and so stays out of sight.
    for (int i = 0; i < kMaxTabs; ++i) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(platform::ui::Fonts::systemFont(15));
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::black);
        label->setPalette(p);
        // Clicks pass through to the pane, where tabAt finds the tab.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setGeometry(0, 0, 0, 0);
        titleArray_[static_cast<std::size_t>(i)] = label;
    }
    textView_ = new QTextEdit(this);
    textView_->setReadOnly(true);
    textView_->setFont(platform::ui::Fonts::systemFont(15));
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setStyleSheet(QStringLiteral("QTextEdit { background: black; color: rgb(192, 192, 0); }"));
    // Comes last because resizeEvent works on the labels and the text view.
    resize(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void EUF10::resizeEvent(QResizeEvent* event) {
    CompanyDataPane::resizeEvent(event);
    // Brought up to date before layoutTitle, which takes its measures from viewRect.
    viewRect.setSize(size());
    offset_X = static_cast<float>(x());
    offset_Y = static_cast<float>(y());
    // The second row of tabs ends 69 below the top, so the text starts clear of it at 78.
    textView_->setGeometry(0, 78, width(), std::max(0, height() - 78));
    layoutTitle();
}

void EUF10::send(const Bytes& body) {
    const QuoteRequests* quotes = quoteRequests();
    // The length is sent as 16 bits; a longer body is dropped, as its length would be cut.
    if (!quotes || !quotes->g_pEComm() || body.size() > 0xFFFF) return;
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), 1);
}

void EUF10::requestSection(std::int32_t s) {
    // Covers the -1 that stands for no tab, as well as an index past the list.
    if (s < 0 || s >= static_cast<std::int32_t>(titleValue.size())) return;
    const F10Title_Unit& t = titleValue[static_cast<std::size_t>(s)];
    send(QuoteRequests::getF10TxtReqEx(gpcode, setcode, 0, t.sFilePath, t.nOffset, t.nLength));
}

// Code and market are stored before anything is sent, since later page requests and the keys use
// them. The old tabs stay until the new list arrives.
void EUF10::getF10Data(const std::string& code, std::int32_t market, std::int32_t) {
    gpcode = code;
    setcode = market;
    selectIndex = 0;
    const CodeTables* codes = codeTables();
    if (OperProcessDelegate* oper = operProcessDelegate(); oper && codes)
        oper->getTheTitleName(codes->searchStockName(code, market));
    send(QuoteRequests::getF10CFGReq_ALL(code, market));
}

void EUF10::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    // On failure a message takes the place of the text, while tabs and selection are kept. Other
    // negative results leave the text as it was.
    if (hqResult.resultStat <= 0) {
        if (hqResult.resultStat == 0) textView_->setPlainText(QStringLiteral("接收超时"));
        if (hqResult.resultStat == -2) textView_->setPlainText(QStringLiteral("行情连接异常"));
        if (hqResult.resultStat == -1) textView_->setPlainText(QStringLiteral("网络异常,没有收到应答"));
        return;
    }
    if (funcCode == kListFunc) {
        std::vector<F10Title_Unit> titles;
        QuoteRequests::getF10CFGAsn_ALL(hqResult, titles);
        titleValue = std::move(titles);
        if (titleValue.empty()) {
            // A security with no pages (a bond): no tabs left from the one before, and a word
            // instead of that one's text.
            selectIndex = -1;
            layoutTitle();
            textValue.clear();
            textView_->setPlainText(QStringLiteral("本证券没有公司资料"));
            return;
        }
        // Set before layoutTitle, which colours the chosen tab. The page is then requested
        // directly, because dealSelectedTitleChange would return at once for an index already
        // chosen.
        selectIndex = 0;
        layoutTitle();
        requestSection(0);
    } else if (funcCode == kTextFunc) {
        textValue = QuoteRequests::getF10TxtAsnEx(hqResult);
        if (textValue.empty())
            textView_->setPlainText(QStringLiteral("暂无数据"));
        else
            F10TextLayout::layOut(*textView_->document(), QString::fromStdString(textValue), textView_->font());
    }
}

void EUF10::layoutTitle() {
    const double w = viewRect.width();
    const double h = viewRect.height();
    // Clears the tabs of a longer earlier list, which the loop below would not reach.
    for (QLabel* label : titleArray_) label->setGeometry(0, 0, 0, 0);
    const int n = std::min<int>(static_cast<int>(titleValue.size()), kMaxTabs);
    for (int i = 0; i < n; ++i) {
        // Eight tabs to a row at a pitch of 70. In a pane of 800 by 600, tab 0 starts at x = 121,
        // y = 561 and tab 9 at x = 191, y = 531, where y counts from the bottom.
        const QRectF bottomUp(w / 2 - 279 + 70 * (i % 8), i < 8 ? h - 39 : h - 69, 68, 28);
        tab(i)->setGeometry(ChartTexts::childFrame(bottomUp, h));
        tab(i)->setText(QString::fromStdString(titleValue[static_cast<std::size_t>(i)].sTitle));
    }
    colourTabs();
    update();
}

void EUF10::colourTabs() {
    for (int i = 0; i < kMaxTabs; ++i) {
        QPalette p = tab(i)->palette();
        p.setColor(QPalette::WindowText, i == selectIndex ? kChosenTabColour : kTabColour);
        tab(i)->setPalette(p);
    }
}

void EUF10::dealSelectedTitleChange(std::int32_t n) {
    // Choosing the open page again sends no request.
    if (n == selectIndex) return;
    selectIndex = n;
    colourTabs();
    requestSection(n);
}

std::int32_t EUF10::tabAt(QPointF p) const {
    const double w = viewRect.width();
    const double h = viewRect.height();
    // Columns are counted outward from the centre, since cutting to a whole number rounds toward
    // it. At a width of 800, x = 410 gives column 4, and x = 200 gives 3 - 2 = 1. The lower row
    // adds 8.
    const double c = w / 2;
    if (!(c - 279 < p.x() && p.x() < c + 281 && h - 70 < p.y() && p.y() < h)) return -1;
    const bool upper = p.y() > h - 35;
    std::int32_t index;
    if (p.x() >= c)
        index = static_cast<std::int32_t>((p.x() - c) / 70) + (upper ? 4 : 12);
    else
        index = (upper ? 3 : 11) - static_cast<std::int32_t>((c - p.x()) / 70);
    // A place in the grid without a page counts as no tab.
    return index >= 0 && index < static_cast<std::int32_t>(titleValue.size()) ? index : -1;
}

void EUF10::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // tabAt expects heights counted from the bottom, while Qt counts from the top.
    const QPointF p = platform::ui::Canvas::viewPoint(event->position(), height(), false);
    const std::int32_t n = tabAt(p);
    if (n >= 0) dealSelectedTitleChange(n);
}

void EUF10::dealKeyBoardEvent(QKeyEvent* event) {
    const auto count = static_cast<std::int32_t>(titleValue.size());
    OperProcessDelegate* oper = operProcessDelegate();
    const HubState* state = hubState();
    switch (event->key()) {
    // Space goes forward and wraps: with three pages, 2 is followed by 0.
    case Qt::Key_Space: dealSelectedTitleChange(selectIndex + 1 >= count ? 0 : selectIndex + 1); break;
    // Goes back and wraps to the last page, from page 0 as well as when none is chosen.
    case Qt::Key_Backspace:
    case Qt::Key_Delete: dealSelectedTitleChange(selectIndex <= 0 ? count - 1 : selectIndex - 1); break;
    case Qt::Key_Escape:
        // Goes back to the page that the hub state holds in bakFunc, with the same security.
        if (oper && state) oper->getHQProcess(gpcode, setcode, state->bakFunc, -1, -1);
        break;
    case Qt::Key_F5:
        if (oper) oper->getHQProcess(gpcode, setcode, pagetype::kStockPage, -1, -1);
        break;
    default: break;
    }
}

void EUF10::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QPen(kTabColour, 1));
    for (QLabel* label : titleArray_) {
        const QRect g = label->geometry();
        // The frame lies one pixel outside the label, because the opaque label would cover
        // anything painted beneath it.
        if (g.width() > 0 && g.height() > 0) painter.drawRect(g.adjusted(-1, -1, 1, 1));
    }
}

}  // namespace etrade
