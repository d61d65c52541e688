/*
 * Panes that draw a caption where real content will go, and the table of makers through which the
 * main view gets them. A pane stores what it is told (a code, an address, a page number) and asks
 * for a repaint; its paintEvent then builds the caption from the stored values and draws it with
 * paintPlaceholder or, for the status bar, by itself. The trading pane also does real work: it
 * sets up the reconnection object with its dialogs, and makes its two lock panels on first use
 * from makers that have to be set beforehand.
 */
#include "shell/PlaceholderPanes.h"

#include "shell/EUMine.h"
#include "shell/showBodyDelegate.h"

#include "trade/NSReconnObject.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"

#include "ui/Alert.h"

#include <QPainter>
#include <QPaintEvent>

namespace etrade {

namespace {

QString pending() { return QStringLiteral("（此页面尚在开发中）"); }

// An empty code gives a dash, so the caption keeps its shape before a stock is chosen.
QString codeText(const EUBase& pane) {
    return pane.gpcode.empty() ? QStringLiteral("—") : QString::fromStdString(pane.gpcode);
}

// Bridges two argument orders: the main view's makers are called with data, frame, parent, while
// the panes' constructors take frame, data, parent.
template <class T>
MainViewPaneMakers::PaneMaker<T> maker() {
    return [](EGetData* data, const QRectF& frame, QWidget* parent) -> T* { return new T(frame, data, parent); };
}

}  // namespace

void paintPlaceholder(QWidget& pane, const QString& caption) {
    QPainter painter(&pane);
    painter.fillRect(pane.rect(), Qt::black);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel outline covers one pixel more than the rectangle's width and height: a 200 by
    // 100 pane is outlined with 199 by 99, or its right and bottom lines would fall outside and be
    // cut off.
    painter.drawRect(pane.rect().adjusted(0, 0, -1, -1));
    painter.setPen(QColor(0xc8, 0xc8, 0xc8));
    painter.drawText(pane.rect(), Qt::AlignCenter | Qt::TextWordWrap, caption);
}

void PlaceholderStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    painter.setPen(QColor(0xc8, 0xc8, 0xc8));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     tip_.isEmpty() ? QStringLiteral("状态栏") + pending() : tip_);
}

void PlaceholderStatusBar::showText(const QString& text) {
    tip_ = text;
    update();
}

void PlaceholderStatusBar::setTips(const std::string& text) { showText(QString::fromStdString(text)); }

void PlaceholderStatusBar::showInitTips() { showRefreshTips(); }

void PlaceholderStatusBar::showRefreshTips() {
    // The count is written into the text here, so a later change to it shows only after another
    // call.
    showText(QStringLiteral("行情主站正在初始化，请耐心等待%1秒......").arg(theRepeatCount));
}

void PlaceholderStatusBar::showAfterInitTips() { showText(QStringLiteral("正在尝试重新连接.....")); }

void PlaceholderGrid::getTheData(std::int32_t domain, std::int32_t coltype) {
    // A negative argument means "leave as it is": getTheData(-1, 3) changes the sort column to 3
    // and keeps the category.
    if (domain >= 0) domain_ = domain;
    if (coltype >= 0) coltype_ = coltype;
    update();
    // Told last, when both values are already stored.
    if (auto* d = operProcessDelegate()) d->getTheGridType();
}

void PlaceholderGrid::paintEvent(QPaintEvent*) {
    paintPlaceholder(*this, QStringLiteral("行情列表  类别 %1  排序栏目 %2\n").arg(domain_).arg(coltype_) + pending());
}

void PlaceholderStockPage::wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) {
    setOperProcessDelegate(oper);
    setOperZOZDelegate(zoz);
}

void PlaceholderStockPage::getHqData(const std::string& code, std::int32_t setcode_, std::int32_t) {
    gpcode = code;
    setcode = setcode_;
    update();
}

void PlaceholderStockPage::setSwitchInfo(std::int32_t which) {
    // 2 selects the K-line caption and 1 the intraday one; any other value, such as 0, keeps the
    // current choice.
    if (which == 1 || which == 2) showFlag_ = which;
    update();
}

void PlaceholderStockPage::paintEvent(QPaintEvent*) {
    const QString chart = showFlag_ == 2 ? QStringLiteral("K线图") : QStringLiteral("分时走势图");
    paintPlaceholder(*this, QStringLiteral("个股页面  %1  %2\n").arg(codeText(*this), chart) + pending());
}

void PlaceholderCompanyData::getF10Data(const std::string& code, std::int32_t setcode_, std::int32_t) {
    gpcode = code;
    setcode = setcode_;
    update();
}

void PlaceholderCompanyData::paintEvent(QPaintEvent*) {
    paintPlaceholder(*this, QStringLiteral("基本资料  %1\n").arg(codeText(*this)) + pending());
}

void PlaceholderWebPage::showWeb(const std::string& address) {
    address_ = address;
    update();
}

void PlaceholderWebPage::paintEvent(QPaintEvent*) {
    paintPlaceholder(*this, QStringLiteral("网页  %1\n").arg(QString::fromStdString(address_)) + pending());
}

// The reconnection object is made only when the hub offers trade requests, their channel is an
// ETradeComm and the hub state exists. Otherwise reconnection_ stays null, and the two
// setReconnect setters below do nothing.
PlaceholderTradingPane::PlaceholderTradingPane(const QRectF& frame, EGetData* hub, QWidget* parent)
    : TradingPane(frame, hub, parent) {
    TradeRequests* trade = tradeRequests();
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    if (!comm || !hubState()) return;
    reconnection_ = std::make_unique<NSReconnObject>(*hubState(), *trade, *comm, trade->mainLoop());
    // The dialog answers with the button's position, the presenter with another code: position 0
    // becomes 1, position 1 becomes 0, and anything else becomes -1.
    reconnection_->setQuestionPresenter(
        [this](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
            std::vector<QString> labels;
            labels.reserve(buttons.size());
            for (const std::string& b : buttons) labels.push_back(QString::fromStdString(b));
            const int chosen =
                platform::ui::Alert::ask(QString::fromStdString(title), QString::fromStdString(text), labels, window());
            // The question's buttons are, in order, the default, the alternate and the other.
            return chosen == 0 ? 1 : chosen == 1 ? 0 : -1;
        });
    // An alert offers no choice, so the answer is 1 whatever happens; the third string is not
    // shown.
    reconnection_->setAlertPresenter([this](const std::string& title, const std::string& text, const std::string&) {
        platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), false, window());
        return 1;
    });
}

PlaceholderTradingPane::~PlaceholderTradingPane() = default;

void PlaceholderTradingPane::setReconnectMenuDelegate(SystemMenuDelegate* delegate) {
    if (reconnection_) reconnection_->systemDelegate = delegate;
}

void PlaceholderTradingPane::setReconnectShowDelegate(showBodyDelegate* delegate) {
    // The delegate is captured by value, so a second call replaces the callback, and a null
    // delegate leaves one that does nothing.
    if (!reconnection_) return;
    // The application delegate outlives every trading pane.
    reconnection_->logoutTrade = [delegate] {
        if (delegate) delegate->logoutTrade();
    };
}

// Panels already made get the delegate now; one made later gets the stored delegate in panel().
void PlaceholderTradingPane::setTradeDelegate(TradeDelegate* delegate) {
    tradeDelegate_ = delegate;
    for (TradeLockPanel* p : {lock_, collateral_})
        if (p) p->setTradeDelegate(delegate);
}

// Only stores the makers. A panel that already exists is kept, so new makers matter only for a
// panel not yet made.
void PlaceholderTradingPane::setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) {
    lockMaker_ = std::move(lock);
    collateralMaker_ = std::move(collateral);
}

// Returns the panel, making it on the first request. `made` refers to lock_ or collateral_ itself,
// so the assignment fills the member and later calls return the same panel. Without a maker the
// result is null; if the maker returns null, the next call tries again.
TradeLockPanel* PlaceholderTradingPane::panel(TradeLockPanel*& made, const TradeLockPanelMaker& maker) {
    if (!made && maker) {
        // The panel gets the pane's size as it is at this moment.
        made = maker(eGetData(), QRectF(rect()), this);
        if (made) made->setTradeDelegate(tradeDelegate_.get());
    }
    return made;
}

void PlaceholderTradingPane::showlockscreen() {
    if (TradeLockPanel* p = panel(lock_, lockMaker_)) p->showOver(this);
}

void PlaceholderTradingPane::unlockscreen() {
    // Reads the member instead of calling panel(), so unlocking never makes a panel just to
    // dismiss it.
    if (lock_) lock_->leave();
}

// False when there is no panel to show, otherwise whatever showOver reports.
bool PlaceholderTradingPane::DBPHZshowlockscreen() {
    TradeLockPanel* p = panel(collateral_, collateralMaker_);
    return p && p->showOver(this);
}

void PlaceholderTradingPane::DBPHZunlockscreen() {
    if (collateral_) collateral_->leave();
}

void PlaceholderTradingPane::removeObservers() {
    if (collateral_) collateral_->removeObservers();
}

void PlaceholderTradingPane::dealTitleAndButton(std::int32_t, std::int32_t) { update(); }

void PlaceholderTradingPane::dealTradeProcess(const std::string&, std::int32_t, std::int32_t typeID, std::int32_t,
                                              std::int32_t, const std::any&) {
    // Type 6105 does not change the page number: after 12 and then 6105 the caption still says 12.
    if (typeID != 6105) bodyFunc_ = typeID;
    update();
}

void PlaceholderTradingPane::paintEvent(QPaintEvent*) {
    paintPlaceholder(*this, QStringLiteral("交易面板  页面 %1\n").arg(bodyFunc_) + pending());
}

MainViewPaneMakers MainViewPaneMakers::placeholders() {
    MainViewPaneMakers parts;
    parts.watchList = [] { return std::make_unique<PlaceholderWatchList>(); };
    parts.statusBar = maker<PlaceholderStatusBar>();
    parts.grid = maker<PlaceholderGrid>();
    parts.stockPage = maker<PlaceholderStockPage>();
    parts.klinePane = maker<EUBase>();
    parts.webPage = maker<PlaceholderWebPage>();
    parts.companyData = maker<PlaceholderCompanyData>();
    parts.keyboardSearch = maker<KeyboardSearchPane>();
    parts.mine = maker<EUMine>();
    parts.tradingPane = maker<PlaceholderTradingPane>();
    // No trade channel yet: nothing to register with and no login to end but the flag.
    parts.registerTradeReceiver = [](EGetData*, AsyncRecvDelegate*) { return 0; };
    parts.logoutTrade = [](EGetData& data) { HubSides::of(&data).state->tradeLoginFlag = false; };
    return parts;
}

}  // namespace etrade
