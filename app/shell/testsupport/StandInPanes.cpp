/*
 * Builds the set of pane makers a main view is assembled from, with panes that mostly store what
 * they are told in members a test can read back. The trading pane does more: it runs a real
 * reconnection object when the hub's trade connection allows it, and it creates its two lock
 * panels on first use from makers handed in earlier. Delegates and makers may therefore arrive
 * before the panels exist, and the pane keeps them until then.
 */
#include "shell/testsupport/StandInPanes.h"

#include "shell/EUMine.h"
#include "shell/ReconnectionAlerts.h"
#include "shell/showBodyDelegate.h"

#include "trade/NSReconnObject.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"

namespace etrade {

namespace {

// The maker takes the hub before the frame while the pane constructors take the frame first, so
// the lambda swaps them. The pane comes back as a raw pointer, to be owned by its Qt parent.
template <class T>
MainViewPaneMakers::PaneMaker<T> standIn() {
    return [](EGetData* data, const QRectF& frame, QWidget* parent) -> T* { return new T(frame, data, parent); };
}

}  // namespace

void StandInStatusBar::showRefreshTips() {
    tip_ = "行情主站正在初始化，请耐心等待" + std::to_string(theRepeatCount) + "秒......";
}

void StandInStatusBar::showAfterInitTips() { tip_ = "正在尝试重新连接....."; }

void StandInGrid::getTheData(std::int32_t domain, std::int32_t coltype) {
    if (domain >= 0) domain_ = domain;
    if (coltype >= 0) coltype_ = coltype;
    // Reported after both members are updated, so a delegate that reads the grid back sees the new
    // list and column. It is told even when both arguments were negative and nothing changed.
    if (auto* d = operProcessDelegate()) d->getTheGridType();
}

void StandInStockPage::wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) {
    setOperProcessDelegate(oper);
    setOperZOZDelegate(zoz);
}

void StandInStockPage::getHqData(const std::string& code, std::int32_t setcode_, std::int32_t) {
    gpcode = code;
    setcode = setcode_;
}

// Values other than 1 and 2 are ignored: after a 2, a call with 0 still leaves showFlag at 2.
void StandInStockPage::setSwitchInfo(std::int32_t which) {
    if (which == 1 || which == 2) showFlag_ = which;
}

void StandInCompanyData::getF10Data(const std::string& code, std::int32_t setcode_, std::int32_t) {
    gpcode = code;
    setcode = setcode_;
}

StandInTradingPane::StandInTradingPane(const QRectF& frame, EGetData* hub, QWidget* parent)
    : TradingPane(frame, hub, parent) {
    TradeRequests* trade = tradeRequests();
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    // With no trade side, no hub state or a connection of another type, the pane works without
    // reconnection; the setters below test for that.
    if (!comm || !hubState()) return;
    reconnection_ = std::make_unique<NSReconnObject>(*hubState(), *trade, *comm, trade->mainLoop());
    showReconnectionAlerts(*reconnection_, *this, lostNotice_);
}

// Defined here because the header only forward-declares NSReconnObject, and the unique_ptr needs
// the complete type to delete it.
StandInTradingPane::~StandInTradingPane() = default;

void StandInTradingPane::setReconnectMenuDelegate(SystemMenuDelegate* delegate) {
    if (reconnection_) reconnection_->systemDelegate = delegate;
}

void StandInTradingPane::setReconnectShowDelegate(showBodyDelegate* delegate) {
    if (!reconnection_) return;
    // The application delegate outlives every trading pane.
    reconnection_->logoutTrade = [delegate] {
        if (delegate) delegate->logoutTrade();
    };
}

// Reaches the panels already made; one made later takes the stored delegate in panel().
void StandInTradingPane::setTradeDelegate(TradeDelegate* delegate) {
    tradeDelegate_ = delegate;
    for (TradeLockPanel* p : {lock_, collateral_})
        if (p) p->setTradeDelegate(delegate);
}

void StandInTradingPane::setLockPanelMakers(TradeLockPanelMaker lock, TradeLockPanelMaker collateral) {
    lockMaker_ = std::move(lock);
    collateralMaker_ = std::move(collateral);
}

// Takes the member pointer by reference, so one function serves both panels and fills in the right
// member. Without a maker, or when the maker returns null, the member stays null and the next call
// tries again.
TradeLockPanel* StandInTradingPane::panel(TradeLockPanel*& made, const TradeLockPanelMaker& maker) {
    if (!made && maker) {
        made = maker(eGetData(), QRectF(rect()), this);
        if (made) made->setTradeDelegate(tradeDelegate_.get());
    }
    return made;
}

void StandInTradingPane::showlockscreen() {
    if (TradeLockPanel* p = panel(lock_, lockMaker_)) p->showOver(this);
}

// Uses the member directly rather than panel(), so unlocking never creates a panel just to dismiss
// it.
void StandInTradingPane::unlockscreen() {
    if (lock_) lock_->leave();
}

// False when there is no panel to show as well as when showOver itself returns false.
bool StandInTradingPane::DBPHZshowlockscreen() {
    TradeLockPanel* p = panel(collateral_, collateralMaker_);
    return p && p->showOver(this);
}

void StandInTradingPane::DBPHZunlockscreen() {
    if (collateral_) collateral_->leave();
}

void StandInTradingPane::removeObservers() {
    if (collateral_) collateral_->removeObservers();
}

void StandInTradingPane::dealTradeProcess(const std::string&, std::int32_t, std::int32_t typeID, std::int32_t,
                                          std::int32_t, const std::any&) {
    // Type 6105 does not count as a change of page: bodyCurrFunc() goes on returning the type set
    // before it.
    if (typeID != 6105) bodyFunc_ = typeID;
}

MainViewPaneMakers standInPanes() {
    MainViewPaneMakers parts;
    parts.watchList = [] { return std::make_unique<StandInWatchList>(); };
    parts.statusBar = standIn<StandInStatusBar>();
    parts.grid = standIn<StandInGrid>();
    parts.stockPage = standIn<StandInStockPage>();
    parts.klinePane = standIn<EUBase>();
    parts.webPage = standIn<StandInWebPage>();
    parts.companyData = standIn<StandInCompanyData>();
    parts.keyboardSearch = standIn<KeyboardSearchPane>();
    parts.mine = standIn<EUMine>();
    parts.tradingPane = standIn<StandInTradingPane>();
    parts.registerTradeReceiver = [](EGetData*, AsyncRecvDelegate*) { return 0; };
    // Clears the flag in the hub's state directly; no request goes to a broker.
    parts.logoutTrade = [](EGetData& data) { HubSides::of(&data).state->tradeLoginFlag = false; };
    return parts;
}

}  // namespace etrade
