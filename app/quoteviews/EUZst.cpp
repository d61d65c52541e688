// The single-stock page's composition, layout, switching, context menu and keys.
#include "quoteviews/EUZst.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataHqComponent.h"
#include "quoteviews/QorKcbPhZst.h"
#include "quoteviews/WatchListNotice.h"

#include "quote/QuoteRequests.h"
#include "ui/KeyCodes.h"
#include "ui/MainThread.h"
#include "uikit/PageTypes.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace etrade {

namespace {

// Negative sizes become 0; the others pass through float, so a layout size carries single
// precision even though it is returned as a double.
double max0(double v) { return v < 0 ? 0 : static_cast<double>(static_cast<float>(v)); }

}  // namespace

// The list is built on the first call and kept for the program's life, so the returned reference
// stays valid; the constructor copies it into the intraday chart.
const std::vector<std::string>& EUZst::industryTitles() {
    static const std::vector<std::string> titles{
        "金融行业", "其它类一", "钢铁行业", "家具行业", "石油行业", "公路桥梁", "汽车类",   "交通运输", "医疗器械",
        "酒店旅游", "房地产",   "商业百货", "物资外贸", "食品行业", "纺织行业", "电力行业", "农林牧渔", "传媒娱乐",
        "化工行业", "煤炭行业", "建筑建材", "水泥行业", "家电行业", "电子信息", "综合行业", "机械行业", "化纤行业",
        "农药化肥", "电器行业", "摩托车",   "开发区",   "自行车",   "船舶制造", "生物制药", "电子器件", "有色金属",
        "酿酒行业", "造纸行业", "环保行业", "陶瓷行业", "服装鞋类", "供水供气", "发电设备", "其它类二", "纺织机械",
        "印刷包装", "塑料制品", "玻璃行业", "飞机制造", "其它制造", "仪器仪表", "非金属品"};
    return titles;
}

// The parts are made as Qt children of the page, which destroys them with it. All four parts and
// the scroll bar must exist before the closing layout call, because layoutComponents uses each
// without a null check.
EUZst::EUZst(EGetData* theData, const QRectF& frame, QWidget* parent, const Components& components)
    : StockPagePane(frame, theData, parent), viewRect(frame), wallClock_(platform::RealSystemClock::instance()) {
    const double w = frame.width();
    const double h = frame.height();
    const double R = kRightColumn;
    zst_ = new DataZstComponent(QRectF(0, 0, std::max(0.0, w - R), h), theData, 40, 15, 15, this);
    zst_->hyTitleArray = industryTitles();
    fxt_ = components.fxt(QRectF(0, 0, std::max(0.0, w - R), h), theData, this);
    fxt_->setMyDelegate(this);
    fxt_->hide();  // the page starts with the intraday chart
    hq_ = components.hq(QRectF(w - R, h - m_fhqHeight, R, m_fhqHeight), theData, this);
    hq_->setTitleArray({"卖五", "卖四", "卖三", "卖二", "卖一", "买一", "买二", "买三", "买四", "买五"});
    hq_->setZsTitleArray({"A股成交", "B股成交", "国债成交", "基金成交", "最新指数", "今日开盘", "昨日收盘", "指数涨跌",
                          "指数涨幅", "指数振幅", "总成交量", "总成交额", "最高指数", "最低指数"});
    tick_ = new DataTickComponent(QRectF(w - R, 0, R, std::max(0.0, h - m_fhqHeight)), theData, this);
    panelScroll_ = new QScrollBar(Qt::Vertical, this);
    panelScroll_->hide();
    // Scrolling moves the panel by laying the page out again with the bar's new value.
    // layoutComponents blocks the bar's signals while it adjusts the bar, so this does not call
    // itself.
    connect(panelScroll_, &QScrollBar::valueChanged, this, [this] { layoutComponents(width(), height()); });
    hq_->wheelTurned = [this](bool up) {
        // setValue keeps within the bar's range, so turns past either end do nothing, nor does any
        // turn on a page tall enough for the panel, where the range is 0 to 0.
        panelScroll_->setValue(panelScroll_->value() + (up ? -1 : 1) * panelScroll_->singleStep());
    };
    // The page holds the keys for its charts, panel and ticks, which hand it their clicks; none
    // of them draws a mark for the keys, so Tab passes them and the page by. The page takes the
    // keys when shown or clicked.
    setFocusPolicy(Qt::ClickFocus);
    for (QWidget* part : {static_cast<QWidget*>(zst_), static_cast<QWidget*>(fxt_), static_cast<QWidget*>(hq_),
                          static_cast<QWidget*>(tick_)})
        part->setFocusPolicy(Qt::NoFocus);
    buildMenu();
    zst_->afterHoursOpener = [this](const SinHqInfo& info) { openAfterHours(info); };
    layoutComponents(w, h);
}

// One window is made on first use and then reused for later stocks. If it is open on another
// stock, it is not closed but retitled and pointed at the new one.
void EUZst::openAfterHours(const SinHqInfo& info) {
    // The button toggles the chart of the stock shown.
    if (afterHours_ && afterHours_->window()->isVisible() && afterHours_->m_zqdm == info.gpcode &&
        afterHours_->m_setcode == info.setcode) {
        closeAfterHours();
        return;
    }
    if (!afterHours_) {
        // The Qt::Window flag gives it a frame of its own, while the page as parent still owns it.
        auto* window = new QWidget(this, Qt::Window);
        window->setFixedSize(550, 330);
        afterHours_ = new QorKcbPhZst(QRectF(0, 0, 550, 330), eGetData(), window);
        afterHours_->setGeometry(0, 0, 550, 330);
    }
    QWidget* window = afterHours_->window();
    window->setWindowTitle(QStringLiteral("%1  %2    盘后交易图")
                               .arg(QString::fromStdString(info.gpcode), QString::fromStdString(info.gpname)));
    afterHours_->m_setcode = static_cast<std::int16_t>(info.setcode);
    afterHours_->m_zqdm = info.gpcode;
    // The code and market are set before this step, so the chart appears with the new stock.
    // show() does nothing for a window already visible, so there the chart is told directly.
    if (window->isVisible())
        afterHours_->viewWilAppear();
    else
        window->show();
    window->raise();
}

void EUZst::closeAfterHours() {
    // The window is only hidden, which leaves the chart ready for the next opening. The pointer is
    // null until the first one.
    if (afterHours_) afterHours_->window()->hide();
}

EUZst::~EUZst() = default;

// The page and its four parts share the same two delegates. Either may be null: the page's own
// methods check before each use.
void EUZst::wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) {
    setOperProcessDelegate(oper);
    setOperZOZDelegate(zoz);
    for (EUBase* pane : {static_cast<EUBase*>(zst_), static_cast<EUBase*>(fxt_), static_cast<EUBase*>(hq_),
                         static_cast<EUBase*>(tick_)}) {
        pane->setOperProcessDelegate(oper);
        pane->setOperZOZDelegate(zoz);
    }
}

// The text after each tab only shows in the menu's shortcut column. No QAction shortcut is set, so
// the keys work through dealKeyBoardEvent; each tag must match its case in rightMenu.
void EUZst::buildMenu() {
    menu_ = new QMenu(QString(), this);
    auto item = [this](const QString& text, int tag) {
        QAction* action = menu_->addAction(text);
        connect(action, &QAction::triggered, this, [this, tag] { rightMenu(tag); });
    };
    item(QStringLiteral("返回\tEsc"), 0);
    item(QStringLiteral("切换\tF5"), 1);
    item(QStringLiteral("基本资料\tF10"), 2);
    menu_->addSeparator();
    item(QStringLiteral("上一支股票\tCtrl+["), 3);
    item(QStringLiteral("下一支股票\tCtrl+]"), 4);
    menu_->addSeparator();
    item(QStringLiteral("加入自选\tCtrl+Z"), 5);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    zst_->setMenu(menu_);
}

void EUZst::contextMenuEvent(QContextMenuEvent* event) { menu_->popup(event->globalPos()); }

// ---- Layout ----

void EUZst::resizeEvent(QResizeEvent* event) {
    StockPagePane::resizeEvent(event);
    viewRect.setSize(event->size());
    layoutComponents(event->size().width(), event->size().height());
}

void EUZst::wheelEvent(QWheelEvent* event) {
    // Over the quote panel's title and band, which take no wheel of their own.
    if (panelScroll_->isVisible() && hq_->geometry().contains(event->position().toPoint())) {
        QCoreApplication::sendEvent(panelScroll_, event);
        return;
    }
    StockPagePane::wheelEvent(event);
}

// Qt sends no resize event when the size is unchanged and holds it back while the page is hidden,
// so the layout is also run here directly.
void EUZst::setFrame(const QRectF& frame) {
    viewRect = frame;
    if (geometry() != frame.toRect()) setGeometry(frame.toRect());
    layoutComponents(frame.width(), frame.height());
}

// The rectangles count upwards from the page's bottom, and H goes along so that a part can turn
// them over. With H = 300 and a panel of 418, hidden is 118: the panel's bottom lies at -118 with
// the bar at 0, and rises to 0 with the bar at 118, when the last rows come into view.
void EUZst::layoutComponents(double W, double H) {
    const double R = kRightColumn;
    // A page shorter than the quote panel (a small window with the trading pane open) would
    // cut the panel's lower rows: the panel keeps its height and scrolls beside a bar.
    const int hidden = H < m_fhqHeight ? static_cast<int>(std::ceil(m_fhqHeight - H)) : 0;
    const double bar = hidden > 0 ? panelScroll_->sizeHint().width() : 0;
    // A shrinking range can pull the value down and emit valueChanged, which would enter this
    // method again. The range must also be set before the panel is placed, so that the value read
    // there is already within it.
    const QSignalBlocker quiet(panelScroll_);
    panelScroll_->setRange(0, hidden);
    panelScroll_->setPageStep(static_cast<int>(std::max(H, 1.0)));
    panelScroll_->setSingleStep(static_cast<int>(DataHqComponent::rowHeight()));
    panelScroll_->setGeometry(static_cast<int>(W - bar), 0, static_cast<int>(bar), static_cast<int>(std::max(H, 0.0)));
    panelScroll_->setVisible(hidden > 0);
    // The panel keeps 5 units from the right edge, or the bar's width if that is more, and the
    // chart takes what is left of it.
    const double panelLeft = W - R - std::max(5.0, bar);
    const QRectF chart(0, 0, std::max(0.0, panelLeft), max0(H - 8));
    zst_->setFrame(chart, H);
    fxt_->setFrame(chart, H);
    hq_->setFrame(QRectF(panelLeft, H - m_fhqHeight + panelScroll_->value(), R, max0(m_fhqHeight - 8)), H);
    // Setting the frame can change how many rows fit, so the old number is kept for comparison.
    const std::int32_t fitted = tick_->showNum;
    tick_->setFrame(QRectF(W - R, 0, R, max0(H - m_fhqHeight - 8)), H);
    if (tick_->showNum != fitted) askForFittingTicks();
}

// The ticks held were asked for at the old size. Outside trading hours no refresh comes to
// mend that, so the page asks at once; a run of resizes within one turn asks once.
void EUZst::askForFittingTicks() {
    if (std::exchange(ticksAsked_, true)) return;
    platform::ui::MainThread::post(this, [this] {
        // Cleared before the check, so that a later resize can post again. The row count is
        // compared only now: a page dragged back to its old size asks for nothing.
        ticksAsked_ = false;
        const bool shown = currInfo && currInfo->gpcode == gpcode && tick_->showFlag;
        if (shown && tick_->numberOfRows() != tick_->showNum) getRefreshData();
    });
}

// Fits the panel's height to the kind of security in currInfo and does nothing before the first
// quote. Going from a stock at 418 to an index at 397 lays the page out again; a further index
// finds 397 already set and only refreshes the panel's information.
void EUZst::ResetFrame() {
    if (setcode < 0 || !currInfo) return;
    float height = 418;
    if (currInfo->zsflag) {
        height = 397;
    } else {
        const std::string kind = QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(setcode), gpcode);
        // The classifier has no word for ChiNext, so the page tells it by market and prefix.
        const bool chiNext = setcode == 0 && (gpcode.rfind("300", 0) == 0 || gpcode.rfind("301", 0) == 0);
        if (kind == "KCB" || kind == "CYB" || chiNext)
            height = 540;
        else if (kind == "JYSJJ")
            height = 440;
    }
    if (std::fabs(height - m_fhqHeight) > 0.00001f) {
        // Stored first, since layoutComponents reads it.
        m_fhqHeight = height;
        hq_->ResetInfo(*currInfo);
        layoutComponents(width(), this->height());
    } else {
        hq_->ResetInfo2(*currInfo);
    }
}

// ---- Switching ----

void EUZst::hideZstCross() {
    // The detail goes only together with a visible cross, so calling this with none up changes
    // nothing.
    CrossView* cross = zst_->zstCross();
    if (!cross->showFlag) return;
    cross->showFlag = false;
    cross->refreshShow();
    zst_->dismissDetailComponent();
}

void EUZst::hideFxtCross() {
    // Unlike the intraday chart's cross, this one may be null.
    CrossView* cross = fxt_->fxtCross();
    if (!cross || !cross->showFlag) return;
    cross->showFlag = false;
    cross->refreshShow();
    fxt_->hideFxtDetail();
}

// Values other than 1 (intraday) and 2 (K-line) are ignored. It only switches the view and asks
// for no data.
void EUZst::setSwitchInfo(std::int32_t which) {
    if (which != 1 && which != 2) return;
    zst_->setVisible(which == 1);
    fxt_->setVisible(which == 2);
    showFlag_ = which;
}

void EUZst::showSwitchInfo(std::int32_t which) {
    // The switch comes before the request because the quote's answer reads showFlag_ to choose
    // what to ask for next.
    setSwitchInfo(which);
    getHqData(gpcode, setcode, 1);
}

void EUZst::toggle() { showSwitchInfo(showFlag_ == 1 ? 2 : 1); }

// A negative argument leaves that setting as it is.
void EUZst::setFxtInfo(std::int32_t period, std::int32_t zbIndex) {
    if (period >= 0) fxt_->UpdatePeriod(period);
    if (zbIndex >= 0) fxt_->setZbIndex(zbIndex);
}

void EUZst::redrawFxt() { fxt_->RefreshNow(); }

// Blanks the parts but keeps gpcode, setcode and currInfo, so a later refresh still knows which
// stock to ask for. Each flag is cleared before the repaint or reload that reads it.
void EUZst::clearScreenInInit() {
    zst_->setDataFlag(false);
    zst_->update();
    fxt_->setDataFlag(false);
    fxt_->update();
    hq_->setShowFlag(false);
    hq_->update();
    hq_->reloadData();
    tick_->showFlag = false;
    tick_->reloadData();
}

// ---- Menu and keys ----

void EUZst::backToList() {
    // An empty code and market -1 go along, as the list page is not opened for a stock.
    if (auto* d = operProcessDelegate()) d->getHQProcess("", -1, pagetype::kQuoteList, -1, -1);
}

void EUZst::companyData() {
    if (auto* d = operProcessDelegate()) d->getHQProcess(gpcode, setcode, pagetype::kCompanyData, -1, -1);
}

// getHqData sets gpcode and setcode at once, before any answer, so a quick second press steps on
// from the stock just asked for.
void EUZst::neighbour(bool next) {
    auto* d = operProcessDelegate();
    if (!d) return;
    const StockInfo s = next ? d->getNextStockInfo(gpcode, setcode) : d->getPreStockInfo(gpcode, setcode);
    if (s.gpcode.empty()) return;  // no neighbour: stay on the stock
    getHqData(s.gpcode, s.setcode, 1);
}

void EUZst::rightMenu(int tag) {
    switch (tag) {
    case 0:
        hideZstCross();
        backToList();
        break;
    case 1:
        hideZstCross();
        toggle();
        break;
    case 2: companyData(); break;
    case 3: neighbour(false); break;
    case 4: neighbour(true); break;
    case 5: addZixuan(); break;
    default: break;
    }
}

void EUZst::dealKeyBoardEvent(QKeyEvent* event) {
    using namespace platform::ui;
    // Codes without a case here are dropped. The arrows go to whichever chart is showing, while
    // the page keys change the stock in both views.
    const int code = KeyCodes::fromQt(*event);
    // The menu's "Ctrl" is the PC's Ctrl key, which the key layer reports as Command; the
    // key that the layer calls Control is taken as well.
    const std::uint64_t mods = KeyCodes::modifiersFromQt(*event);
    const bool control = (mods & (KeyModifier::kControl | KeyModifier::kCommand)) != 0;
    const bool intraday = showFlag_ == 1;
    switch (code) {
    case 6:
        if (control) addZixuan();
        break;
    case 30:
    case 100:
        if (intraday)
            neighbour(true);
        else
            fxt_->dealKeyBoardEvent(event);
        break;
    case 33:
        if (intraday)
            neighbour(false);
        else
            fxt_->dealKeyBoardEvent(event);
        break;
    case KeyCode::kPageUp: neighbour(false); break;
    case KeyCode::kPageDown: neighbour(true); break;
    case KeyCode::kDownArrow:
    case KeyCode::kUpArrow:
    case KeyCode::kLeftArrow:
    case KeyCode::kRightArrow:
        if (intraday)
            zst_->dealKeyBoardEvent(event);
        else
            fxt_->dealKeyBoardEvent(event);
        break;
    case KeyCode::kReturn:
    case KeyCode::kKeypadEnter:
    case 96:
        hideZstCross();
        hideFxtCross();
        toggle();
        break;
    case KeyCode::kEscape:
        // Escape works in two steps: the first press takes down a visible cross, and the next,
        // with none up, returns to the list.
        if (intraday) {
            if (zst_->zstCross()->showFlag)
                hideZstCross();
            else
                backToList();
        } else if (fxt_->fxtCross() && fxt_->fxtCross()->showFlag) {
            fxt_->fxtCross()->showFlag = false;
            fxt_->hideFxtDetail();
            fxt_->fxtCross()->refreshShow();
            fxt_->RefreshNow();
        } else {
            backToList();
        }
        break;
    case 109: companyData(); break;
    default: break;
    }
}

void EUZst::addZixuan() {
    auto* zoz = operZOZDelegate();
    // Without a delegate nothing is added and no notice appears.
    if (!zoz) return;
    const ZozAdd added = zoz->addStock(gpcode, setcode);
    const std::string name = currInfo ? currInfo->gpname : gpname;
    const std::string code = currInfo ? currInfo->gpcode : gpcode;
    WatchListNotice::show(added, name, code, window());
    // Any outcome but a refusal repaints the quote panel.
    if (added != ZozAdd::Refused) hq_->update();
}

}  // namespace etrade
