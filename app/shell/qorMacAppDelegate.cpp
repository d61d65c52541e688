#include "shell/qorMacAppDelegate.h"

#include "shell/DamagedSettings.h"
#include "shell/LinkAlerts.h"
#include "shell/LoginWindowController.h"
#include "quote/HubState.h"
#include "quote/HubSites.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/HqParamInfo.h"

#include "ui/Alert.h"

#include "foundation/Log.h"
#include "foundation/ResourceLocator.h"

#include <QApplication>
#include <QFontInfo>

namespace etrade {

qorMacAppDelegate::qorMacAppDelegate(platform::MainLoop& loop, ShellMakers parts, ShellOptions options,
                                     platform::NotificationCenter& center)
    : loop_(loop), center_(center), parts_(std::move(parts)), options_(std::move(options)) {}

qorMacAppDelegate::~qorMacAppDelegate() {
    alive_.revoke();
    if (unzipThread_.joinable()) unzipThread_.join();
    reachObserver_.reset();
    if (hostReach) hostReach->stopNotifier();
    // The main view leaves the hub's connection before the hub goes.
    qorwindow.reset();
}

void qorMacAppDelegate::applicationWillFinishLaunching() {
    const QFontInfo font(QApplication::font());
    platform::Log::debug("system font: ", font.family().toStdString(), " ", font.pointSizeF());
}

void qorMacAppDelegate::applicationDidFinishLaunching() {
    modalSession = false;
    modalFastWTSession = false;
    myWindowsController.reset();

    const auto showAlert = [](const std::string& title, const std::string& text, const std::string&) {
        alertAfterTurn(title, text);
        return 1;
    };
    g_pEComm = parts_.makeQuoteConnection(loop_);
    // Never over the settings sheet: the user is there mending the route, and a box on top
    // would keep them from it. The status bar tells the connection's state meanwhile.
    // The box's answer reaches the link when it is given: until then the link waits for it
    // (the missing network is not told again) while its loop goes on.
    g_pEComm->setAlertPresenter([this](const std::string& title, const std::string& text, const std::string&) {
        if (sysConfigWin && sysConfigWin->isVisible()) {
            platform::Log::info("quote connection: ", text, " (not shown over the settings)");
            return 1;
        }
        alertAfterTurn(title, text, [this] {
            if (g_pEComm) g_pEComm->handleResult(1);
        });
        return 0;
    });
    g_TradeComm = parts_.makeTradeConnection(loop_);
    mainGetdata = parts_.makeDataHub(g_pEComm.get(), g_TradeComm.get(), loop_);
    hub_ = HubSides::of(mainGetdata.get());
    // The outcome of a trade relogin is told by the hub.
    hub_.trade->setAlertPresenter(showAlert);
    if (!options_.shortVersion.empty()) hub_.state->m_strbundleversion = options_.shortVersion;

    readServiceInfo();
    hub_.sites->InitHqInfo();
    hub_.sites->InitClientInfo();
    copyQuoteParams();
    makeLaunchWindows();
    tellDamagedSettings();

    reachObserver_ = center_.addObserver(platform::ReachabilityMonitor::kReachabilityChangedNotification,
                                         [this](const platform::Notification& n) { reachabilityChanged(n); });
    platform::ReachabilityMonitor::Options reach;
    reach.loopbackReachable = options_.loopbackReachable;
    reach.useNetlink = options_.reachabilityUsesNetlink;
    reach.probe = options_.routeProbe;
    hostReach = std::make_unique<platform::ReachabilityMonitor>(loop_, center_, std::move(reach));
    hostReach->startNotifier();

    controllerProtocalCenter.clear();
    OnUnZip();
}

void qorMacAppDelegate::readServiceInfo() {
    serviceInfoArray.clear();
    const auto path = platform::ResourceLocator::path("tradeFuncInfo", "dict");
    const auto dict = path ? platform::PropertyList::readFile(*path) : std::nullopt;
    const platform::PlistValue* service = dict ? dict->find("service") : nullptr;
    const auto* entries = service ? service->get<platform::PlistValue::Array>() : nullptr;
    if (!entries) {
        platform::Log::notice("no \"service\" entries in tradeFuncInfo.dict");
        return;
    }
    serviceInfoArray = *entries;
}

void qorMacAppDelegate::tellDamagedSettings() {
    ClientInfo* client = hub_.state->clientinfos.get();
    if (client && client->caches) DamagedSettings::tell(*client->caches, loginWin.get());
}

void qorMacAppDelegate::copyQuoteParams() {
    ClientInfo* client = hub_.state->clientinfos.get();
    if (!client || !client->hqParams) return;
    const HqParamInfo& params = *client->hqParams;
    // One quote setting governs the search of both site lists.
    client->localhqsites->bfindbest = params.bautocheckfast;
    client->localjysites->bfindbest = params.bautocheckfast;
    hub_.state->refreshTime = static_cast<float>(params.nhqrefreshspan);
    const auto lock = static_cast<float>(params.njylockspan);
    hub_.state->njylockspan = lock < 1.0f ? 1.0f : lock;
    hub_.state->sortRefreshTime = static_cast<float>(params.nsortrefreshspan);
}

void qorMacAppDelegate::makeLaunchWindows() {
    const QRect screen = options_.screenFrame ? options_.screenFrame() : QRect();
    // Centred from the screen's size alone; the screen's own origin is not added.
    loginWin = std::make_unique<ShellWindow>();
    constexpr int tall = LoginWindowController::kViewHeight;
    loginWin->setContentRect(QRect(screen.width() / 2 - 250, screen.height() / 2 - tall / 2, 500, tall));
    loginWindowsController = parts_.makeLoginController(loginWin.get(), mainGetdata.get());
    loginWindowsController->setShowDelegate(this);

    sysStatWin = std::make_unique<ShellWindow>();
    sysStatWin->setContentRect(QRect(0, 0, 300, 150));
    sysStatWindowsController = parts_.makeStatusController(sysStatWin.get(), mainGetdata.get());
    sysStatWindowsController->setShowDelegate(this);

    sysConfigWin = std::make_unique<ShellWindow>();
    sysConfigWin->setContentRect(QRect(0, 0, 500, 320));
    sysConfigWindowsController = parts_.makeSettingsController(sysConfigWin.get(), mainGetdata.get());
    sysConfigWindowsController->setShowDelegate(this);
    // Modal sheets opened by a click or a key: as the program's boxes, they take no input meant
    // for the window under them.
    platform::ui::Alert::guardUnread(*sysStatWin);
    platform::ui::Alert::guardUnread(*sysConfigWin);

    loginWin->setWindowTitle(kBrandTitle);
    loginWin->showWithModality(Qt::NonModal);
    loginWindowsController->setBshowFlag(true);
    loginWindowsController->onViewWillAppear();
}

void qorMacAppDelegate::reachabilityChanged(const platform::Notification& notification) {
    if (!hostReach || notification.sender != hostReach.get()) return;
    nowStatus = hostReach->currentReachabilityStatus();
    hub_.state->netStat = nowStatus;
}

// ---- Login window ----

void qorMacAppDelegate::showLogin() {
    hub_.sites->InitHqInfo();
    hub_.sites->InitClientInfo();
    loginWindowsController->setLoginType(1);
    loginWindowsController->setBshowFlag(true);
    loginWindowsController->enableAllButton();
    loginWindowsController->InitLoginset();
    loginWindowsController->onViewWillAppear();
    // No nested loop runs: the main loop keeps serving while only this window takes input.
    modalSession = true;
    loginWin->showWithModality(Qt::ApplicationModal);
}

void qorMacAppDelegate::closeLoginWindow() {
    loginWindowsController->setBshowFlag(false);
    loginWin->close();
}

void qorMacAppDelegate::closeLogin() { closeLoginWindow(); }

void qorMacAppDelegate::closeSession() {
    modalSession = false;
    if (loginWindowsController->loginType() == 0) closeApp();
}

// ---- Web-page value store ----

std::any qorMacAppDelegate::CenterobjectForKey(const std::optional<std::string>& key) const {
    if (!key) return {};
    const auto it = controllerProtocalCenter.find(*key);
    return it == controllerProtocalCenter.end() ? std::any() : it->second;
}

void qorMacAppDelegate::CenterSetObject(const std::any& value, const std::optional<std::string>& key) {
    if (!key || !value.has_value()) return;
    controllerProtocalCenter[*key] = value;
}

void qorMacAppDelegate::CenterRemoveObjectForKey(const std::optional<std::string>& key) {
    if (key) controllerProtocalCenter.erase(*key);
}

}  // namespace etrade
