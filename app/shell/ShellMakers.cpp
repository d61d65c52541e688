/*
 * Builds the two default sets the application delegate starts from: factory callbacks for its
 * parts, and the options of one run. The callbacks capture nothing and create their object only
 * when called, so the caller decides when each part comes to life. Both connections have to exist
 * before the data hub, whose maker takes them as plain pointers, and the hub in turn is handed to
 * the controllers and panes.
 */
#include "shell/ShellMakers.h"

#include "quote/EGetData.h"

#include "shell/CoreSessionBridge.h"
#include "shell/EUMine.h"
#include "shell/EUWebView.h"
#include "shell/LinkAlerts.h"
#include "shell/LoginWindowController.h"
#include "shell/MyWindowController.h"
#include "shell/ShellVersion.h"
#include "shell/SysConfigWindowController.h"
#include "shell/SysStatWindowController.h"

#include "trade/ETradeComm.h"

#include "ui/Alert.h"

#include "foundation/ResourceLocator.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>
#include <cstdlib>
#include <cstring>

namespace etrade {

// makeFastOrderController is not set here; calling an empty std::function throws
// std::bad_function_call, so it has to be filled in before its first use.
ShellMakers ShellMakers::defaults() {
    ShellMakers parts;
    parts.makeQuoteConnection = [](platform::MainLoop& loop) { return std::make_unique<EComm>(loop); };
    parts.makeTradeConnection = [](platform::MainLoop& loop) -> std::unique_ptr<TradeConnection> {
        auto comm = std::make_unique<ETradeComm>(loop);
        // The answer is 1 whatever becomes of the alert, so the connection cannot learn the user's
        // choice from it. The first and third texts are dropped, and the title is the program's
        // own.
        comm->setAlertPresenter([](const std::string&, const std::string& text, const std::string&) {
            alertAfterTurn(platform::ui::Alert::kTitle.toStdString(), text);
            return 1;
        });
        return comm;
    };
    parts.makeDataHub = [](EComm* comm, TradeConnection* trade, platform::MainLoop& loop) {
        return std::make_shared<EGetData>(comm, trade, loop);
    };
    parts.makeLoginController = [](ShellWindow* window, EGetData* data) -> std::unique_ptr<LoginWindowControl> {
        return std::make_unique<LoginWindowController>(window, data);
    };
    parts.makeStatusController = [](ShellWindow* window, EGetData* data) -> std::unique_ptr<SheetWindowControl> {
        return std::make_unique<SysStatWindowController>(window, data);
    };
    parts.makeSettingsController = [](ShellWindow* window, EGetData* data) -> std::unique_ptr<SheetWindowControl> {
        return std::make_unique<SysConfigWindowController>(window, data);
    };
    parts.makeSessionBridge = []() -> std::unique_ptr<SessionBridge> { return std::make_unique<CoreSessionBridge>(); };
    // The shell's own panes: the web page, "mine", and the plain pane the main view keeps as
    // its K-line pane (the single-stock page holds the chart itself).
    EUWebView::install(parts.mainView);
    parts.mainView.mine = [](EGetData* data, const QRectF& frame, QWidget* parent) -> EUBase* {
        return new EUMine(frame, data, parent);
    };
    parts.mainView.klinePane = [](EGetData* data, const QRectF& frame, QWidget* parent) {
        return new EUBase(frame, data, parent);
    };
    // The trade session's own parts: the trading pane hears its answers through the trade
    // connection's registry, and leaving trading ends the session at the hub, which ends it
    // at the connection (waiting requests fail, heartbeat, passwords and session go).
    parts.mainView.registerTradeReceiver = [](EGetData* data, AsyncRecvDelegate* receiver) -> std::int32_t {
        // A null hub, or a trade connection of another type such as a test double, gives null
        // here; the receiver is then not registered and the caller gets 0.
        auto* comm = data ? dynamic_cast<ETradeComm*>(data->g_TradeComm()) : nullptr;
        return comm ? comm->areceiver().SetWinobjs(receiver) : 0;
    };
    // Takes the hub by reference, so unlike the registration above it needs one to exist.
    parts.mainView.logoutTrade = [](EGetData& data) { data.logoutTrade(); };
    return parts;
}

// Fields not set here keep the struct's initial values: netlink in use, no route probe, and the
// loopback address as broker host.
ShellOptions ShellOptions::defaults() {
    ShellOptions options;
    options.shortVersion = ETRADE_SHORT_VERSION;
    options.buildNumber = ETRADE_BUILD_NUMBER;
    options.homeZip = platform::ResourceLocator::path("home", "zip");
    // The located resource wins; the build folder's copy is only a fallback. The error_code
    // overload makes a failed lookup count as no file instead of throwing, which leaves homeZip
    // empty.
    if (!options.homeZip) {
        const std::filesystem::path built = std::filesystem::path(ETRADE_BUILT_RESOURCE_DIR) / "home.zip";
        std::error_code ec;
        if (std::filesystem::is_regular_file(built, ec)) options.homeZip = built;
    }
    const char* loopback = std::getenv("ETRADE_LOOPBACK_REACHABLE");
    // Only the exact text "1" switches this on; unset, empty, "true" or "01" leave it off.
    options.loopbackReachable = loopback && std::strcmp(loopback, "1") == 0;
    // Queued so that the calling handler returns before the event loop quits.
    options.terminate = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection); };
    options.openUrl = [](const std::string& address) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
    options.screenFrame = &mainScreenFrame;
    options.coreAfterLoginShown = true;
    return options;
}

}  // namespace etrade
