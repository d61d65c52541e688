#pragma once
// A launched application delegate in a private home folder, with recording panes, a stand-in
// fast order window, a fake session bridge (or the one the test makes), a scripted route probe
// and a 1440 by 900 screen.

#include "ShellTestSupport.h"
#include "StandInFastOrderController.h"

#include "shell/LoginWindowController.h"
#include "shell/qorMacAppDelegate.h"
#include "shell/testsupport/StandInPanes.h"

#include "quote/EGetData.h"

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

class DelegateFixture {
public:
    DelegateFixture() = default;

    etrade::ShellMakers parts() {
        etrade::ShellMakers p = etrade::ShellMakers::defaults();
        auto quote = p.makeQuoteConnection;
        p.makeQuoteConnection = [this, quote](platform::MainLoop& l) {
            created.push_back("quote connection");
            return quote(l);
        };
        auto trade = p.makeTradeConnection;
        p.makeTradeConnection = [this, trade](platform::MainLoop& l) {
            created.push_back("trade connection");
            return trade(l);
        };
        auto hub = p.makeDataHub;
        p.makeDataHub = [this, hub](etrade::EComm* comm, etrade::TradeConnection* t, platform::MainLoop& l) {
            created.push_back(std::string("data hub") + (comm ? " with quote" : "") + (t ? " with trade" : ""));
            if (wallClock) return std::make_shared<etrade::EGetData>(comm, t, l, wallClock);
            return hub(comm, t, l);
        };
        if (wallClock) {
            p.makeLoginController = [this](etrade::ShellWindow* window,
                                           etrade::EGetData* data) -> std::unique_ptr<etrade::LoginWindowControl> {
                return std::make_unique<etrade::LoginWindowController>(window, data, wallClock);
            };
        }
        p.makeSessionBridge = [this]() -> std::unique_ptr<etrade::SessionBridge> {
            if (makeBridge) return makeBridge();
            auto fake = std::make_unique<FakeSessionBridge>();
            fake->log = &bridgeLog;
            fake->initResult = bridgeInitResult;
            bridge = fake.get();
            return fake;
        };
        p.makeFastOrderController = [](etrade::ShellWindow* window,
                                       etrade::EGetData* data) -> std::unique_ptr<etrade::FastOrderControl> {
            return std::make_unique<StandInFastOrderController>(window, data);
        };
        p.mainView = recordingParts(paneLog, tradeState);
        // A trading pane with the program's trade reconnection where a test follows a trade
        // session past its login.
        if (programTradingPane) p.mainView.tradingPane = etrade::standInPanes().tradingPane;
        // The program's own trade session parts: registry and log-out at the hub.
        if (programTradeSession) {
            const etrade::MainViewPaneMakers program = etrade::ShellMakers::defaults().mainView;
            p.mainView.registerTradeReceiver = program.registerTradeReceiver;
            p.mainView.logoutTrade = program.logoutTrade;
        }
        return p;
    }

    etrade::ShellOptions options() {
        etrade::ShellOptions o;
        o.shortVersion = "1.0";
        o.buildNumber = "27";
        o.homeZip = std::filesystem::path(ETRADE_HOME_ZIP);
        o.loopbackReachable = loopbackReachable;
        o.reachabilityUsesNetlink = false;
        o.routeProbe = [this] { return routeUp; };
        o.terminate = [this] {
            ++terminated;
            if (onTerminate) onTerminate();
        };
        o.openUrl = [this](const std::string& address) { opened.push_back(address); };
        o.screenFrame = [this] { return screen; };
        o.coreAfterLoginShown = coreAfterLoginShown;
        return o;
    }

    void launch() {
        delegate = std::make_unique<etrade::qorMacAppDelegate>(loop, parts(), options(), center);
        delegate->applicationDidFinishLaunching();
    }
    bool waitForUnzip() {
        return loop.runUntil([this] { return delegate->unzipDone(); }, std::chrono::seconds(10));
    }
    etrade::EGetData& hub() { return *delegate->mainGetdata; }
    etrade::LoginWindowController& login() {
        return static_cast<etrade::LoginWindowController&>(*delegate->loginWindowsController);
    }

    TempHome home;
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    // The local clock of the data hub and the login window, where a test sets the hour; the
    // machine's own when none is set.
    std::shared_ptr<platform::SystemClock> wallClock;
    platform::MainLoop loop{clock};
    platform::NotificationCenter center;
    std::vector<std::string> created;
    std::vector<std::string> bridgeLog;
    FakeSessionBridge* bridge = nullptr;  // the fake, when no maker is set
    std::function<std::unique_ptr<etrade::SessionBridge>()> makeBridge;
    bool bridgeInitResult = true;
    PaneLog paneLog;
    RecordingTradeState tradeState;
    bool programTradingPane = false;
    bool programTradeSession = false;
    bool loopbackReachable = false;
    bool routeUp = false;
    bool coreAfterLoginShown = false;
    int terminated = 0;
    std::function<void()> onTerminate;
    std::vector<std::string> opened;
    QRect screen{0, 0, 1440, 900};
    std::unique_ptr<etrade::qorMacAppDelegate> delegate;
};

}  // namespace shell_test
