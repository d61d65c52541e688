#pragma once
// What the application delegate is built from: the makers of the connections, the data hub,
// the windows' controllers, the session bridge and the main view's panes, and the options of
// this run. The defaults are the program's own parts that the shell holds. The fast order
// window, the quote views, the trading pane and its panels build on the shell (app/tradeviews,
// app/quoteviews), so the defaults leave their makers empty and the program puts them in
// (app/shell/program/main.cpp); tests put recording doubles or stand-ins in. Every maker must
// be set before the delegate uses it. The default session bridge works on the process's
// session holder, which main sets up.

#include "shell/MainViewPanes.h"
#include "shell/SessionBridge.h"
#include "shell/ShellWindows.h"

#include "quote/EComm.h"
#include "quote/TradeConnection.h"

#include "foundation/MainLoop.h"

#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace etrade {

class EGetData;
class ShellWindow;

struct ShellMakers {
    std::function<std::unique_ptr<EComm>(platform::MainLoop& loop)> makeQuoteConnection;
    std::function<std::unique_ptr<TradeConnection>(platform::MainLoop& loop)> makeTradeConnection;
    std::function<std::shared_ptr<EGetData>(EComm* comm, TradeConnection* trade, platform::MainLoop& loop)> makeDataHub;
    std::function<std::unique_ptr<LoginWindowControl>(ShellWindow* window, EGetData* data)> makeLoginController;
    std::function<std::unique_ptr<SheetWindowControl>(ShellWindow* window, EGetData* data)> makeStatusController;
    std::function<std::unique_ptr<SheetWindowControl>(ShellWindow* window, EGetData* data)> makeSettingsController;
    std::function<std::unique_ptr<FastOrderControl>(ShellWindow* window, EGetData* data)> makeFastOrderController;
    std::function<std::unique_ptr<SessionBridge>()> makeSessionBridge;
    MainViewPaneMakers mainView;

    static ShellMakers defaults();
};

struct ShellOptions {
    // The program's short version and build number; their stamp guards the unpacking.
    std::string shortVersion;
    std::string buildNumber;
    // The bundle's "home.zip"; none when the program has none.
    std::optional<std::filesystem::path> homeZip;
    // Count the loopback as a reachable network (tests, the local demo).
    bool loopbackReachable = false;
    bool reachabilityUsesNetlink = true;
    // Replaces the kernel's route tables for the reachability check (tests).
    std::function<bool()> routeProbe;
    // The broker's web host for the help and information pages.
    std::string brokerWebHost = "127.0.0.1";
    // Ends the application (after the current event).
    std::function<void()> terminate;
    // Opens an address in the user's web browser.
    std::function<void(const std::string& address)> openUrl;
    // The main screen's frame, all zero without a screen.
    std::function<QRect()> screenFrame;
    // Starts the portable core once the login window is on screen rather than as soon as the
    // unpacking ends: the window does not need it and comes up sooner. Needs Qt's event loop.
    bool coreAfterLoginShown = false;

    // This build's version, the located "home.zip", the real screen and browser, the loopback
    // setting from ETRADE_LOOPBACK_REACHABLE, and the core started after the login window.
    static ShellOptions defaults();
};

}  // namespace etrade
