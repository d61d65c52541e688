#include "shell/qorMacAppDelegate.h"

#include "quote/HubState.h"

#include "uikit/PageTypes.h"
#include "uikit/WindowPlacement.h"

#include "ui/Alert.h"

namespace etrade {

namespace {

constexpr std::int32_t kQueriesFunction = 6;

}  // namespace

// ---- Main window ----

void qorMacAppDelegate::afterInit() {
    if (myWindowsController) return;
    showMainWindow();
}

void qorMacAppDelegate::showMainWindow() {
    const QRect screen = options_.screenFrame ? options_.screenFrame() : QRect();
    qorwindow = std::make_unique<QorMainWindow>();
    qorwindow->setGeometry(screen);
    // Closing the window leaves trading as 退出 does: asked likewise when requests are owed.
    qorwindow->shouldClose = [this] { return leavingWithOwedConfirmed(); };
    buildApplicationMenu(*qorwindow->menuBar());
    myWindowsController =
        std::make_unique<MyWindowController>(qorwindow.get(), mainGetdata.get(), loop_, parts_.mainView);
    if (options_.screenFrame) myWindowsController->screenFrame = options_.screenFrame;
    EUMainView* view = myWindowsController->mainView;
    view->setShowDelegate(this);
    view->setBrokerWebHost(options_.brokerWebHost);
    if (view->tradeView) view->tradeView->setReconnectShowDelegate(this);
    myWindowsController->setShowDelegate(this);

    loginWindowsController->setLoginType(1);  // closing the login window no longer quits
    closeLoginWindow();
    initFuncMenu();

    qorwindow->setWindowTitle(kBrandTitle);
    myWindowsController->showAtKeptPlace(screen);
    qorwindow->raise();
    qorwindow->activateWindow();
    if (hub_.state->tradeLoginFlag) view->tradeShowFlag = true;
    view->dealTradeViewShow();
    view->getHQProcess("", 1, pagetype::kQuoteList, -1, -1);
    if (hub_.state->tradeLoginFlag)
        view->getTradeProcess("", -1, pagetype::kQueries, kQueriesFunction, -1, std::string());
}

void qorMacAppDelegate::afterLogin() {
    closeLoginWindow();
    dealTradeMenu();
    EUMainView* view = mainView();
    if (!view) return;
    if (hub_.state->tradeLoginFlag) view->tradeShowFlag = true;
    view->dealTradeViewShow();
    if (hub_.state->tradeLoginFlag)
        view->getTradeProcess("", -1, pagetype::kQueries, kQueriesFunction, -1, std::string());
}

void qorMacAppDelegate::dealTitleName(const std::string& text) {
    if (!myWindowsController || !qorwindow) return;
    qorwindow->setWindowTitle(kBrandTitle + QStringLiteral(" ") + QString::fromStdString(text));
}

void qorMacAppDelegate::logoutTrade() {
    if (EUMainView* view = mainView()) view->closeButtonClick();
}

void qorMacAppDelegate::closeApp() {
    if (options_.terminate) options_.terminate();
}

void qorMacAppDelegate::terminateRequested() {
    // Once the main window has opened, its closing is the one orderly end; before, the
    // login window's.
    if (myWindowsController)
        myWindowsController->windowWillClose();
    else
        closeApp();
}

// ---- Fast order window ----

void qorMacAppDelegate::showFastWT(const std::string& code, std::int32_t bsFlag, const std::string& price) {
    // The window shows the funds and sends orders: not while trading is locked.
    if (const EUMainView* view = mainView(); view && view->tradeLocked()) return;
    // While the window is open the trade type is the window's own; saving it then would
    // leave the pane's order page on the window's buy or sell after closing.
    if (!modalFastWTSession) m_nowtype = hub_.state->tradeType;
    bool created = false;
    if (!fastWTWindowsController) {
        // The content rectangle's origin (300, 300) counts from the screen's lower left.
        const QRect screen = options_.screenFrame ? options_.screenFrame() : QRect();
        fastWTWin = std::make_unique<ShellWindow>();
        fastWTWin->setContentRect(QRect(300, screen.height() - 300 - 240, 250, 240));
        fastWTWindowsController = parts_.makeFastOrderController(fastWTWin.get(), mainGetdata.get());
        fastWTWindowsController->setShowDelegate(this);
        fastWTWindowsController->setOperProcessDelegate(mainView());
        fastWTWindowsController->setWatchListDelegate(mainView());
        created = true;
    }
    FastOrderControl& order = *fastWTWindowsController;
    order.cleanscreen();
    order.setNtag(bsFlag);
    order.dealBorS();
    const bool sell = bsFlag != 0;
    hub_.state->tradeType = sell ? 1 : 0;
    fastWTWin->setWindowTitle(sell ? QStringLiteral("闪电卖出") : QStringLiteral("闪电买入"));
    if (created) order.ResetFrame();
    if (!code.empty()) {
        order.setCodeText(code);
        order.DisableGpCode();
    } else {
        order.setCodeText("");
        order.EnableGpCode();
    }
    order.setM_bprePriceflag(!price.empty());
    if (!price.empty()) order.setPriceText(price);
    if (!modalFastWTSession) {
        modalFastWTSession = true;
        fastWTWin->showWithModality(Qt::ApplicationModal);
    }
    order.onviewWillAppear();
}

void qorMacAppDelegate::closeFastWT() {
    hub_.state->tradeType = m_nowtype;
    // Its confirmation, if up, goes with it, declined: the order it asked about is not sent,
    // and whoever closed the window (the idle lock, the session's end) tells the trader why.
    if (fastWTWin) platform::ui::Alert::dismissOver(fastWTWin.get());
    if (fastWTWin) fastWTWin->close();
    if (EUMainView* view = mainView()) view->fastWTShowFlag = false;
}

void qorMacAppDelegate::closeFastWTOfEndedSession() {
    // An order's outcome told over the window ("委托结果未知") would stay open over it, of a
    // session that is no more: the next login's lookup of the owed orders tells it anew.
    if (fastWTWin) platform::ui::Alert::dismissOver(fastWTWin.get(), true);
    closeFastWT();
}

void qorMacAppDelegate::fastWTSessionEnded() {
    if (fastWTWindowsController) fastWTWindowsController->sessionEnded();
}

void qorMacAppDelegate::fastOrderSent() {
    if (EUMainView* view = mainView()) view->tradeListsChanged();
}

void qorMacAppDelegate::closeFastWTSession() {
    hub_.state->tradeType = m_nowtype;
    modalFastWTSession = false;
    // Closed by its own title bar too: the lock and the log-out find no window to close.
    if (EUMainView* view = mainView()) view->fastWTShowFlag = false;
}

// ---- Sheets ----

void qorMacAppDelegate::beginSheet(ShellWindow& sheet, QWidget* parent) {
    // A sheet is a modal window over its parent; the main loop keeps serving meanwhile. It
    // stands level with its parent's content, centred across it, whole on the screen: a
    // parent at the screen's top would otherwise put the sheet's title bar above it.
    if (parent) {
        QRect content = sheet.geometry();
        content.moveCenter(parent->geometry().center());
        content.moveTop(parent->geometry().top());
        placement::placeWhole(sheet, content);
    }
    sheet.showWithModality(Qt::ApplicationModal);
}

void qorMacAppDelegate::endSheet(ShellWindow& sheet, std::int32_t returnCode) { saveSheetDidEnd(&sheet, returnCode); }

void qorMacAppDelegate::saveSheetDidEnd(ShellWindow* sheet, std::int32_t) {
    if (sheet) sheet->close();
}

void qorMacAppDelegate::onTeleSet() {
    beginSheet(*sysConfigWin, loginWin.get());
    sysConfigWindowsController->refreshContent();
}

void qorMacAppDelegate::sysConfig() {
    beginSheet(*sysConfigWin, qorwindow ? static_cast<QWidget*>(qorwindow.get()) : loginWin.get());
    sysConfigWindowsController->refreshContent();
}

void qorMacAppDelegate::sysPara() {
    beginSheet(*sysStatWin, qorwindow ? static_cast<QWidget*>(qorwindow.get()) : loginWin.get());
    sysStatWindowsController->refreshContent();
}

void qorMacAppDelegate::closeSysStat() { endSheet(*sysStatWin, 1); }

void qorMacAppDelegate::closeSysConfig() { endSheet(*sysConfigWin, 1); }

}  // namespace etrade
