#include "shell/EUMainView.h"

#include "shell/DamagedSettings.h"

#include "records/ClientInfo.h"

#include "quote/EComm.h"
#include "quote/CodeTables.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "ui/ModalScope.h"
#include "uikit/PageTypes.h"

#include "foundation/Log.h"

#include <QUrl>
#include <chrono>

namespace etrade {

namespace {

constexpr std::int32_t kCollateralLogin = 8;

const QString kNotLoggedIn = QStringLiteral("交易系统尚未登录!不能使用此功能");
const QString kNotTradable = QStringLiteral("该品种不能进行此操作");

std::string priceText(const std::any& value) {
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    if (const auto* chars = std::any_cast<const char*>(&value)) return *chars ? *chars : "";
    return {};
}

}  // namespace

EUMainView::EUMainView(EGetData* theData, const QRectF& frame, platform::MainLoop& loop, MainViewPaneMakers parts,
                       QWidget* parent)
    : EUBase(frame, theData, parent), viewRect(frame), loop_(loop), parts_(std::move(parts)) {
    const double W = frame.width();
    const double H = frame.height();
    viewRect = QRectF(0, 0, W, H);
    // The view and its status bar hold the keys only when given them: Tab passes them by, as
    // neither shows that it has them.
    setFocusPolicy(Qt::ClickFocus);

    stockArray = parts_.watchList();
    readWatchList();

    euBottom = parts_.statusBar(theData, frameFor({0, 0, W, kStatusBarHeight}), this);
    euBottom->setFocusPolicy(Qt::ClickFocus);
    euBottom->setOperProcessDelegate(this);
    euBottom->show();
    euBottom->getDpData();
    euBottom->showTips();

    const QRectF page = frameFor({0, kStatusBarHeight, W, H - kStatusBarHeight});
    euGrid = parts_.grid(theData, page, this);
    euGrid->setOperProcessDelegate(this);
    euGrid->setOperZOZDelegate(this);
    euZst = parts_.stockPage(theData, page, this);
    euZst->setOperProcessDelegate(this);
    euZst->setOperZOZDelegate(this);
    euZst->wireDelegates(this, this);
    euFxt = parts_.klinePane(theData, page, this);
    euFxt->setOperProcessDelegate(this);
    webView = parts_.webPage(theData, page, this);
    webView->setOperProcessDelegate(this);
    euF10 = parts_.companyData(theData, page, this);
    euF10->setOperProcessDelegate(this);

    euKey = parts_.keyboardSearch(
        theData, frameFor({W - kKeyPaneRightInset, kStatusBarHeight, kKeyPaneWidth, kKeyPaneHeight}), this);
    euKey->setOperProcessDelegate(this);

    euMine = parts_.mine(theData, frameFor({0, double(euBottom->height()), W, kTradePaneHeight}), this);
    euMine->setOperProcessDelegate(this);

    for (QWidget* pane : {static_cast<QWidget*>(euGrid), static_cast<QWidget*>(euZst), static_cast<QWidget*>(euFxt),
                          static_cast<QWidget*>(webView), static_cast<QWidget*>(euF10), static_cast<QWidget*>(euKey),
                          static_cast<QWidget*>(euMine)})
        pane->hide();

    if (quoteRequests() && quoteRequests()->g_pEComm()) quoteRequests()->g_pEComm()->setMenuDelegate(this);
    scheduleLockCheck();
}

EUMainView::~EUMainView() {
    QuoteRequests* quotes = quoteRequests();
    if (quotes && quotes->g_pEComm() && quotes->g_pEComm()->menuDelegate == this)
        quotes->g_pEComm()->setMenuDelegate(nullptr);
}

QRectF EUMainView::frameFor(const QRectF& bottomUp) const {
    return QRectF(bottomUp.x(), viewRect.height() - bottomUp.y() - bottomUp.height(), bottomUp.width(),
                  bottomUp.height());
}

bool EUMainView::tradeLoggedIn() const { return hubState() && hubState()->tradeLoginFlag; }

std::int32_t EUMainView::getTradeCurrFunc() { return tradeView ? tradeView->bodyCurrFunc() : 0; }

// ---- Quote pages ----

void EUMainView::addToView(QWidget* pane) {
    pane->show();
    pane->raise();
}

void EUMainView::clearAllView() {
    for (QWidget* pane : {static_cast<QWidget*>(euGrid), static_cast<QWidget*>(euZst), static_cast<QWidget*>(euFxt),
                          static_cast<QWidget*>(euF10), static_cast<QWidget*>(webView), static_cast<QWidget*>(euMine)})
        pane->hide();
}

void EUMainView::showPane(EUBase* pane, std::int32_t typeID) {
    clearAllView();
    addToView(pane);
    currFunc = typeID;
    currView = pane;
    pane->setFocus();
}

void EUMainView::takeStock(const std::string& code, std::int32_t gpSetcode, const EUBase* from) {
    if (!code.empty()) {
        gpcode = code;
        setcode = gpSetcode;
    } else if (from) {
        gpcode = from->gpcode;
        setcode = from->setcode;
    }
}

void EUMainView::loadStockPage(const std::string& code, std::int32_t gpSetcode, std::int32_t flag) {
    if (code.empty())
        euZst->getHqData(gpcode, setcode, flag);
    else
        euZst->getHqData(code, gpSetcode, flag);
}

void EUMainView::getHQProcess(const std::string& code, std::int32_t gpSetcode, std::int32_t typeID,
                              std::int32_t pareOne, std::int32_t paraTwo) {
    CodeTables* codes = codeTables();
    HubState* state = hubState();
    if (codes && codes->initStockChainFlag) return;  // the code lists are being reloaded
    if (keyShowFlag) dismissKeyboard();
    if (state) state->bakFunc = static_cast<std::int16_t>(currFunc);
    cancelRefresh();
    const EUBase* before = currView;

    switch (typeID) {
    case pagetype::kStockPage: dispatchStockPage(code, gpSetcode, pareOne, paraTwo, before); break;
    case pagetype::kStockPageKline:
        euZst->setFxtInfo(pareOne, paraTwo);
        takeStock(code, gpSetcode, before);
        if (currFunc == pagetype::kStockPage && euZst->showFlag() == 2 && pareOne < 0)
            euZst->redrawFxt();
        else
            getHQProcess(gpcode, setcode, pagetype::kStockPage, 2, 2);
        break;
    case pagetype::kQuoteList:
        if (currFunc != pagetype::kQuoteList) showPane(euGrid, pagetype::kQuoteList);
        euGrid->getTheData(pareOne, paraTwo);
        break;
    case pagetype::kCompanyData:
        if (currFunc != pagetype::kCompanyData) {
            clearAllView();
            addToView(euF10);
            currFunc = pagetype::kCompanyData;
            if (code.empty()) takeStock(code, gpSetcode, currView);
            currView = euF10;
            euF10->setFocus();
        }
        // A given code is shown without becoming the main view's stock.
        if (code.empty())
            euF10->getF10Data(gpcode, setcode, 1);
        else
            euF10->getF10Data(code, gpSetcode, 1);
        break;
    case pagetype::kWebPage:
        showWebPage(pagetype::kWebPage);
        if (auto* d = showDelegate()) d->dealTitleName("");
        webView->showWeb(code);
        break;
    case pagetype::kWebBack:
        clearAllView();
        if (currView) addToView(currView);
        currFunc = bakFunc;
        break;
    case pagetype::kStockWebPage: {
        showWebPage(pagetype::kStockWebPage);
        const QByteArray key = QUrl::toPercentEncoding(QString::fromStdString(code));
        webView->showWeb("http://" + brokerWebHost_ + "/talvek/articlereport/xgzx.jsp?zqdm=" + key.toStdString());
        break;
    }
    case pagetype::kSwitchChart: dispatchSwitchChart(code, gpSetcode, before); break;
    default: break;
    }
    scheduleRefresh();
}

void EUMainView::dispatchStockPage(const std::string& code, std::int32_t gpSetcode, std::int32_t pareOne,
                                   std::int32_t paraTwo, const EUBase* before) {
    if (currFunc == pagetype::kStockPage) {
        takeStock(code, gpSetcode, euZst);
    } else {
        showPane(euZst, pagetype::kStockPage);
        takeStock(code, gpSetcode, before);
    }
    if (pareOne == 1 || pareOne == 2) euZst->setSwitchInfo(pareOne);
    if (paraTwo == 1) {
        // Only the code text is compared: the same code in another market loads nothing.
        if (euZst->gpcode != code) loadStockPage(code, gpSetcode, 1);
    } else if (paraTwo == 2) {
        loadStockPage(code, gpSetcode, 0);
    } else {
        loadStockPage(code, gpSetcode, 1);
    }
}

void EUMainView::dispatchSwitchChart(const std::string& code, std::int32_t gpSetcode, const EUBase* before) {
    takeStock(code, gpSetcode, before);
    if (currFunc == pagetype::kStockPage) {
        if (euZst->showFlag() == 1)
            getHQProcess(gpcode, setcode, pagetype::kStockPage, 2, -1);
        else if (euZst->showFlag() == 2)
            getHQProcess(gpcode, setcode, pagetype::kStockPage, 1, -1);
    } else if (currFunc == pagetype::kQuoteList || currFunc == pagetype::kCompanyData) {
        getHQProcess(gpcode, setcode, pagetype::kStockPage, 1, -1);
    }
}

void EUMainView::showWebPage(std::int32_t typeID) {
    if (currFunc == typeID) return;
    clearAllView();
    addToView(webView);
    // Going from one web page to another keeps the page to return to; otherwise "back"
    // would come back to a web page id while showing the covered pane.
    if (currFunc != pagetype::kWebPage && currFunc != pagetype::kStockWebPage) bakFunc = currFunc;
    currFunc = typeID;
}

void EUMainView::cancelRefresh() { refreshTimer_.cancel(); }

void EUMainView::scheduleRefresh() {
    HubState* state = hubState();
    if (!state || !state->clientinfos || !state->clientinfos->hqParams || !state->clientinfos->hqParams->bautorefreshhq)
        return;
    const auto delay = std::chrono::duration_cast<platform::Clock::duration>(
        std::chrono::duration<double>(std::max(0.0f, state->refreshTime)));
    refreshTimer_ = loop_.postDelayed(delay, [this] { getTheRefreshData(); });
}

void EUMainView::getTheTitleName(const std::string& title) {
    if (auto* d = showDelegate()) d->dealTitleName(title);
}

void EUMainView::showStatusTip(const std::string& text) { euBottom->setTips(text); }

void EUMainView::getTheGridType() {
    if (auto* d = showDelegate()) d->dealSortSelect(euGrid->grid_domain(), euGrid->coltype());
}

// The neighbour in the quote list when the stock is listed there, else in the code tables.
StockInfo EUMainView::getNextStockInfo(const std::string& code, std::int32_t gpSetcode) {
    if (auto inGrid = euGrid->nextInGridArray(code, gpSetcode)) return *inGrid;
    const CodeTables* codes = codeTables();
    return codes ? codes->searchNextStockInfo(code, gpSetcode).value_or(StockInfo{}) : StockInfo{};
}

StockInfo EUMainView::getPreStockInfo(const std::string& code, std::int32_t gpSetcode) {
    if (auto inGrid = euGrid->preInGridArray(code, gpSetcode)) return *inGrid;
    const CodeTables* codes = codeTables();
    return codes ? codes->searchPreStockInfo(code, gpSetcode).value_or(StockInfo{}) : StockInfo{};
}

// ---- Watch list ----

void EUMainView::tellSaveFailed() {
    platform::ui::Alert::show(QStringLiteral("自选股保存失败，本次修改在退出后将丢失"), false, window());
}

void EUMainView::readWatchList() {
    stockArray->readData();
    tellWatchListTrouble();
}

void EUMainView::tellWatchListTrouble() {
    const auto trouble = stockArray->takeFileTrouble();
    if (!trouble) return;
    const QString path = QString::fromStdString(trouble->path);
    const QString text = trouble->keptAside
        ? QStringLiteral("自选股文件已损坏，无法读出，已另存为：\n%1\n自选股从空白开始。").arg(path)
        : QStringLiteral("自选股文件无法读取，已保持原样：\n%1\n本次运行中对自选股的修改不会保存，"
                         "请检查该文件后重新启动。")
              .arg(path);
    // A notice that does not hold the program: the first read runs while the window is made.
    // Other files of the user's found unusable at the start are told in the same one.
    platform::ui::MainThread::post(this, [this, text] { DamagedSettings::tellToo(text, window()); });
}

ZozAdd EUMainView::addStock(const std::string& code, std::int32_t gpSetcode) {
    if (!stockArray->addStockCode(code, gpSetcode)) return ZozAdd::Refused;
    if (!stockArray->saveData()) {
        tellSaveFailed();
        return ZozAdd::Unsaved;  // not read again: the file would take the new entry back out
    }
    readWatchList();
    return ZozAdd::Added;
}

bool EUMainView::deleteStock(const std::string& code, std::int32_t gpSetcode) {
    return deleteEntry(WatchList::entryText(gpSetcode, code));
}

bool EUMainView::deleteEntry(const std::string& entry) {
    if (!stockArray->deleteObject(entry)) return false;
    if (!stockArray->saveData()) tellSaveFailed();
    return true;
}

bool EUMainView::moveEntry(const std::string& entry, bool up) {
    if (!stockArray->moveEntry(entry, up)) return false;
    if (!stockArray->saveData()) tellSaveFailed();
    return true;
}

bool EUMainView::stockIsIn(const std::string& code, std::int32_t gpSetcode) {
    const bool listed = stockArray->stockInArray(gpSetcode, code);  // reads the file when the list is empty
    tellWatchListTrouble();
    return listed;
}

std::string EUMainView::getCurrStock2(std::int32_t first, std::int32_t num) {
    return stockArray->getStockCodeString2(first, num);
}

std::string EUMainView::getStockCode(std::int32_t first, std::int32_t num, std::int32_t index) {
    return stockArray->getStockCode(first, num, index);
}

std::int32_t EUMainView::GetZozNum() { return stockArray->nCount(); }

std::int32_t EUMainView::GetZozNum2() {
    readWatchList();
    return stockArray->nCount();
}

void EUMainView::refreshZozData() {
    cancelRefresh();
    euGrid->refreshTheData();
    scheduleRefresh();
}

// ---- Trading pages ----

void EUMainView::selectTrade(std::int32_t typeID, std::int32_t paraOne) {
    if (!tradeView) return;
    tradeView->dealSelect(typeID, paraOne);
    tradeView->dealTitleAndButton(typeID, paraOne);
}

void EUMainView::getTradeProcess(const std::string& code, std::int32_t gpSetcode, std::int32_t typeID,
                                 std::int32_t pareOne, std::int32_t paraTwo, const std::any& pareThree) {
    if (keyShowFlag) dismissKeyboard();
    if (typeID == pagetype::kTradePaneToggle) {
        if (tradeLoggedIn()) {
            tradeShowFlag = !tradeShowFlag;
            dealTradeViewShow();
        } else if (auto* d = showDelegate()) {
            d->showLogin();
        }
        return;
    }
    if (!tradeLoggedIn()) {
        platform::ui::Alert::show(kNotLoggedIn, false, window());
        return;
    }
    if (tradeLocked()) {
        // Every page and window from here on shows the account or sends for it: while trading
        // is locked the pane shows its lock panel instead, where the unlock comes first.
        tradeShowFlag = true;
        dealTradeViewShow();
        return;
    }
    if (typeID == pagetype::kOrderEntryInView) {
        selectTrade(pagetype::kOrderEntry, pareOne);
        if (!code.empty()) return;
        takeStock(code, gpSetcode, currView);
        if (QuoteRequests::testZS(gpcode, setcode)) {
            platform::ui::Alert::show(kNotTradable, false, window());
            return;
        }
        if (tradeView)
            tradeView->dealTradeProcess(gpcode, setcode, pagetype::kOrderEntry, pareOne % 2, paraTwo, pareThree);
        return;
    }
    if (typeID == pagetype::kFastOrder) {
        const std::string price = priceText(pareThree);
        const bool ownStock = code.empty();
        if (ownStock) takeStock(code, gpSetcode, currView);
        const std::string& orderCode = ownStock ? gpcode : code;
        const std::int32_t orderMarket = ownStock ? setcode : gpSetcode;
        if (QuoteRequests::testZS(orderCode, orderMarket)) {
            platform::ui::Alert::show(kNotTradable, false, window());
            return;
        }
        // Only now: a window refused is not one the lock or Escape should close.
        fastWTShowFlag = true;
        if (auto* d = showDelegate()) d->showFastWT(orderCode, ownStock ? pareOne : pareOne % 2, price);
        return;
    }
    if (typeID == pagetype::kOrderEntry && pareOne == -1) {
        const std::int32_t tab = tradeView ? tradeView->orderEntryTab() : -1;
        selectTrade(pagetype::kOrderEntry, tab == -1 ? 1 : tab);
    } else {
        selectTrade(typeID, pareOne);
    }
    if (!tradeView) return;
    tradeView->dealTradeProcess(code, gpSetcode, typeID, pareOne, paraTwo, pareThree);
    if (pareOne == kCollateralLogin) {
        tradeView->DBPHZshowlockscreen();
    } else if (hubState()->clientinfos && hubState()->clientinfos->m_DBPHZblocking) {
        tradeView->DBPHZunlockscreen();
    }
}

// ---- Trading pane ----

void EUMainView::createTradeView() {
    EGetData* hub = eGetData();
    const double W = viewRect.width();
    tradeView = parts_.tradingPane(hub, frameFor({0, double(euBottom->height()), W, kTradePaneHeight}), this);
    tradeView->hide();
    tradeView->tradeindex = parts_.registerTradeReceiver(hub, tradeView);
    tradeView->setLockPanelMakers(parts_.lockScreen, parts_.collateralLogin);
    tradeView->setTradeDelegate(this);
    tradeView->setReconnectMenuDelegate(this);
    // The pane is made after the window opened, so the reconnection object learns here whom
    // to ask for a log-out when the user gives up reconnecting.
    tradeView->setReconnectShowDelegate(showDelegate());
    tradeView->setOperDelegates(this);
    tradeView->setWatchListDelegate(this);
}

void EUMainView::setFrame(QWidget* pane, const QRectF& bottomUp) { pane->setGeometry(frameFor(bottomUp).toRect()); }

EUMainView::Arrangement EUMainView::wantedArrangement() const {
    return tradeLoggedIn() && tradeShowFlag ? Arrangement::Shown : Arrangement::Hidden;
}

void EUMainView::applyLayout(Arrangement arrangement) {
    const double W = viewRect.width();
    const double H = viewRect.height();
    const double h = euBottom->height();
    QRectF pages(0, kStatusBarHeight, W, H - kStatusBarHeight);
    QRectF key(W - kKeyPaneRightInset, kStatusBarHeight, kKeyPaneWidth, kKeyPaneHeight);
    QRectF trade(0, h, W, kTradePaneHeight);
    const double aboveTrade = kStatusBarHeight + kTradePaneHeight;
    switch (arrangement) {
    case Arrangement::Hidden: break;
    case Arrangement::Shown:
        pages = QRectF(0, aboveTrade, W, H - aboveTrade);
        key.moveTop(aboveTrade);
        break;
    case Arrangement::Maximised:
        pages = QRectF(0, H, W, kStatusBarHeight);  // out of sight above the view
        key.moveTop(aboveTrade);
        trade.setHeight(H - kStatusBarHeight);
        break;
    }
    for (QWidget* pane : {static_cast<QWidget*>(euGrid), static_cast<QWidget*>(euZst), static_cast<QWidget*>(euF10),
                          static_cast<QWidget*>(webView)})
        setFrame(pane, pages);
    setFrame(euKey, key);
    if (tradeView) {
        setFrame(tradeView, trade);
        if (arrangement == Arrangement::Hidden)
            hideTradeView();
        else
            addToView(tradeView);
    }
    setFrame(euBottom, {0, 0, W, kStatusBarHeight});
}

void EUMainView::dealResizeViewShow() { applyLayout(wantedArrangement()); }

void EUMainView::dealTradeViewShow() {
    if (!tradeView && tradeLoggedIn()) createTradeView();
    applyLayout(wantedArrangement());
    if (currFunc == pagetype::kStockPage || currFunc == pagetype::kStockPageKline)
        euZst->getHqData(euZst->gpcode, euZst->setcode, 0);
    if (tradeLoggedIn() && !hubState()->m_strtipinfo.empty())
        platform::ui::MainThread::after(21, this, [this] { ShowQsNotify(); });
}

void EUMainView::ChangeTradeViewSizeShow(std::int32_t flag) {
    if (!tradeLoggedIn()) return;
    if (flag == 0)
        applyLayout(Arrangement::Maximised);
    else if (flag == 1)
        applyLayout(Arrangement::Shown);
}

void EUMainView::OnScreenSizeChange(float theWidth, float theHeight) {
    EUBase::OnScreenSizeChange(theWidth, theHeight);
    platform::Log::debug("OnScreenSizeChange  and height is ", theHeight);
    viewRect = QRectF(0, 0, theWidth, theHeight);
    resize(QSizeF(theWidth, theHeight).toSize());
    dealResizeViewShow();
}

void EUMainView::ShowQsNotify() {
    HubState* state = hubState();
    if (!state || state->m_strtipinfo.empty()) return;
    platform::ui::Alert::show(QStringLiteral("公告"), QString::fromStdString(state->m_strtipinfo), false, window());
}

void EUMainView::minButtonClick() {
    tradeShowFlag = false;
    if (currView) currView->setFocus();
    dealTradeViewShow();
}

void EUMainView::changeSizeButtonClick(std::int32_t flag) {
    tradeShowFlag = true;
    if (currView) currView->setFocus();
    ChangeTradeViewSizeShow(flag);
}

void EUMainView::lockButtonClick() {
    if (!tradeLoggedIn()) return;
    lockTrading();
}

// Shown first, so that a page opened from the menu never opens out of sight; a pane shown
// already is left as it is (showing it again would tell the broker's notice again).
bool EUMainView::showTradePane() {
    if (!tradeLoggedIn()) return false;
    if (!tradeShowFlag || !tradeView || tradeView->isHidden()) {
        tradeShowFlag = true;
        dealTradeViewShow();
    }
    return tradeView && !tradeLocked();
}

void EUMainView::openTradeFunction(const std::string& name) {
    if (!showTradePane()) return;
    tradeView->openFunction(name);
    // 买入 and 卖出 take the stock on screen, as the fast order window does; an index, which
    // cannot be ordered, leaves the form empty.
    const bool buy = name == "买入";
    if (!buy && name != "卖出") return;
    if (!currView || currView->gpcode.empty() || QuoteRequests::testZS(currView->gpcode, currView->setcode)) return;
    tradeView->dealTradeProcess(currView->gpcode, currView->setcode, pagetype::kOrderEntry, buy ? 0 : 1, 0, std::any());
}

void EUMainView::focusTradeFunctions() {
    if (showTradePane()) tradeView->focusFunctions();
}

bool EUMainView::tradeLocked() const {
    const HubState* state = hubState();
    return state && state->clientinfos && state->clientinfos->m_blocking;
}

void EUMainView::lockTrading() {
    HubState* state = hubState();
    if (state && state->clientinfos) state->clientinfos->m_blocking = true;
    // The fast order window shows the funds and sends orders: it must not outlive the lock.
    // Closing it declines a confirmation open over it (the window is application-modal: a box
    // open now is its own), which then sends and says nothing: this notice is the one word of
    // it. A window with no order asked about goes without a word.
    const bool fastWindowClosed = fastWTShowFlag && platform::ui::Alert::isShowing();
    if (fastWTShowFlag) {
        if (auto* d = showDelegate()) d->closeFastWT();
    }
    if (tradeView) tradeView->showlockscreen();
    if (fastWindowClosed)
        platform::ui::Alert::notice(platform::ui::Alert::kTitle,
                                    QStringLiteral("交易已锁定,闪电下单窗口已关闭,其中的委托未发送。"), window());
}

void EUMainView::unlockButtonClick() {
    if (tradeView) tradeView->unlockscreen();
}

void EUMainView::tradeListsChanged() {
    if (tradeView) tradeView->refreshLists();
}

void EUMainView::tradeDBPHZunlockscreen() {
    if (tradeView) tradeView->DBPHZunlockscreen();
}

void EUMainView::tradeDBPHZinputGDDM() {
    if (tradeView) tradeView->getDBPHZ_GDDM();
}

void EUMainView::hideTradeView() {
    // The window's keys, whether it has them now or gets them back once a box over it closes.
    const QWidget* keys = window()->focusWidget();
    const bool paneHadThem = keys && (keys == tradeView || tradeView->isAncestorOf(keys));
    tradeView->hide();
    // Left to the toolkit they would go to the next control in the window's chain, or stay
    // with the hidden one: a typed code, F2 and the Escape of the search would go nowhere.
    if (paneHadThem) focusKeyTarget();
}

void EUMainView::dropTradeView() {
    if (!tradeView) return;
    // The pane's boxes go with its session: left open they would wait behind the login window
    // and show again over the next session. What they told is told again, as the ended one's,
    // unless the application is quitting.
    const HubState* state = hubState();
    if (!state || !state->bexitsysflag)
        platform::ui::Alert::closeAskedWithin(tradeView, QStringLiteral("以下为已结束的交易登录中的提示:\r"));
    hideTradeView();
    // The pane may be the caller (its own close button), or one of its pages may wait in a
    // box it opened (a double-click's confirmation): delete it once those calls returned.
    platform::ui::ModalScope::deleteWhenClosed(tradeView);
    tradeView = nullptr;
}

void EUMainView::handFastWTOn() {
    // After the log-out, which ended what the fast window's page had queued (not sent) or on
    // the wire (owed); before the pane goes, which keeps the owed file.
    if (auto* d = showDelegate()) d->fastWTSessionEnded();
}

void EUMainView::closeButtonClick() {
    HubState* state = hubState();
    if (tradeView) {
        tradeView->cleandata();
        tradeView->cleanBodyData();
        tradeView->removeObservers();
    }
    if (state && state->clientinfos && state->clientinfos->m_blocking) unlockButtonClick();
    // The fast order window trades in this session: it goes with it.
    if (fastWTShowFlag)
        if (auto* d = showDelegate()) d->closeFastWTOfEndedSession();
    // The application goes on after leaving trading (only the main window's closing, which
    // sets the quitting flag itself, ends it): the log-out must leave a fresh client state,
    // or the settings, the site lists and the quote parameters are gone for the rest of the run.
    if (state) parts_.logoutTrade(*eGetData());
    handFastWTOn();
    dealTradeViewShow();
    if (auto* d = showDelegate()) d->dealTradeMenu();
    dropTradeView();
}

void EUMainView::closeButtonClick2() {
    HubState* state = hubState();
    if (tradeView) tradeView->cleanBodyData();
    if (state && state->clientinfos && state->clientinfos->m_blocking) unlockButtonClick();
    if (fastWTShowFlag)
        if (auto* d = showDelegate()) d->closeFastWTOfEndedSession();
    if (state) parts_.logoutTrade(*eGetData());
    handFastWTOn();
    dealTradeViewShow();
    if (auto* d = showDelegate()) d->dealTradeMenu();
    dropTradeView();
}

}  // namespace etrade
