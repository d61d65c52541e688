#pragma once
// The application delegate: the spine of the application layer. At launch it makes the quote
// connection, the trade connection and the data hub, loads the settings, makes the login,
// status and settings windows, shows the login window, starts the reachability monitor and
// unpacks the resources; it opens the main window after the quote start-up, builds the
// menus and dispatches their commands, and ends the application.
//
// Sources by concern: qorMacAppDelegate.cpp (launch, login window, reachability, value
// store), qorMacAppDelegateResources.cpp (unpacking and the portable core's start-up),
// qorMacAppDelegateMenus.cpp (menus and commands), qorMacAppDelegateWindows.cpp (main,
// fast order and sheet windows, ending).

#include "shell/FirstExposure.h"
#include "shell/MyWindowController.h"
#include "shell/PopUpButton.h"
#include "shell/SessionBridge.h"
#include "shell/ShellMakers.h"
#include "shell/ShellWindow.h"
#include "shell/ShellWindows.h"
#include "shell/showBodyDelegate.h"

#include "net/ReachabilityMonitor.h"
#include "quote/EComm.h"
#include "quote/HubSides.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"

#include <QObject>
#include <QPointer>
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace etrade {

class EGetData;

class qorMacAppDelegate : public QObject, public showBodyDelegate {
    Q_OBJECT
public:
    static inline const QString kBrandTitle = QStringLiteral("鸿屿证券网上交易");

    qorMacAppDelegate(platform::MainLoop& loop, ShellMakers parts, ShellOptions options,
                      platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~qorMacAppDelegate() override;

    // ---- Application delegate ----
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void reachabilityChanged(const platform::Notification& notification);
    // The desktop or a supervisor asks the program to end (a log-out, a signal): it ends as
    // closing its window ends it, a trade session logged out first.
    void terminateRequested();

    // ---- showBodyDelegate ----
    void afterInit() override;
    void afterLogin() override;
    void showLogin() override;
    void closeLogin() override;
    void closeSession() override;
    void dealTitleName(const std::string& text) override;
    void closeApp() override;
    void showFastWT(const std::string& code, std::int32_t bsFlag, const std::string& price) override;
    void fastOrderSent() override;
    void closeFastWT() override;
    void closeFastWTOfEndedSession() override;
    void closeFastWTSession() override;
    void fastWTSessionEnded() override;
    void logoutTrade() override;
    void onTeleSet() override;
    void closeSysStat() override;
    void closeSysConfig() override;
    void dealTradeMenu() override;
    void dealSortSelect(std::int32_t category, std::int32_t sortType) override;

    // ---- Web-page value store ----
    // An absent key or value is "missing".
    std::any CenterobjectForKey(const std::optional<std::string>& key) const;
    void CenterSetObject(const std::any& value, const std::optional<std::string>& key);
    void CenterRemoveObjectForKey(const std::optional<std::string>& key);

    // ---- Menus and commands ----
    void initFuncMenu();
    void menuClick(std::int32_t tag);
    void serviceClick(std::int32_t tag);
    void OnZxjr();

    // ---- Sheets ----
    void sysConfig();
    void sysPara();
    void saveSheetDidEnd(ShellWindow* sheet, std::int32_t returnCode);

    // ---- Resources and the portable core ----
    void OnUnZip();
    void OnUnZipOK();
    void LoginTP();
    void OnConnectedHQTP(const std::optional<std::string>& result);

    // ---- Members (the connections first, so that everything using them goes before) ----
    std::unique_ptr<EComm> g_pEComm;
    std::unique_ptr<TradeConnection> g_TradeComm;
    // Shared only so that this class needs no more of the hub than its sides (hub_).
    std::shared_ptr<EGetData> mainGetdata;
    std::unique_ptr<SessionBridge> sessionmgrPro;
    std::unique_ptr<platform::ReachabilityMonitor> hostReach;
    std::int32_t nowStatus = 0;
    // Controllers before their windows: a window goes first and a controller never reaches a
    // dead one.
    std::unique_ptr<LoginWindowControl> loginWindowsController;
    std::unique_ptr<SheetWindowControl> sysStatWindowsController;
    std::unique_ptr<SheetWindowControl> sysConfigWindowsController;
    std::unique_ptr<FastOrderControl> fastWTWindowsController;
    std::unique_ptr<MyWindowController> myWindowsController;
    // The pop-ups outlive the menus that report to them.
    PopUpButton sortButton;
    PopUpButton coltButton;
    QPointer<QMenu> coltMenu;
    QPointer<QMenu> sortMenu;
    std::unique_ptr<ShellWindow> loginWin;
    std::unique_ptr<ShellWindow> sysStatWin;
    std::unique_ptr<ShellWindow> sysConfigWin;
    std::unique_ptr<ShellWindow> fastWTWin;
    std::unique_ptr<QorMainWindow> qorwindow;
    // Modal sessions: the window is application-modal while its flag is set; the main loop
    // keeps serving meanwhile.
    bool modalSession = false;
    bool modalFastWTSession = false;
    std::vector<platform::PlistValue> serviceInfoArray;
    std::int32_t m_nowtype = 0;
    std::map<std::string, std::any> controllerProtocalCenter;

    EUMainView* mainView() const { return myWindowsController ? myWindowsController->mainView : nullptr; }
    QMenu* tradeMenu() const { return tradeMenu_; }
    const ShellOptions& options() const { return options_; }
    // Set on the main thread when the unpacking finished.
    bool unzipDone() const { return unzipDone_; }

private:
    void readServiceInfo();
    void copyQuoteParams();
    // The files of the user's choices found damaged at start-up, told over the login window.
    void tellDamagedSettings();
    void makeLaunchWindows();
    void buildApplicationMenu(QMenuBar& bar);
    QMenu* insertTopMenu(QMenuBar& bar, const QString& title, int position);
    QAction* addCommand(QMenu& menu, const QString& title, std::int32_t tag);
    void fillTradeMenu(QMenu& menu);
    void showPage(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t one,
                  std::int32_t two);
    void showWebAddress(const std::string& address);
    void confirmLeaveTrading();
    // Leaving trading another way than its 退出 (the window's close button, 切换用户): true
    // when the trader confirms it, asked as 退出 asks when requests of the account are still
    // owed; nothing is asked otherwise.
    bool leavingWithOwedConfirmed();
    void beginSheet(ShellWindow& sheet, QWidget* parent);
    void endSheet(ShellWindow& sheet, std::int32_t returnCode);
    void showMainWindow();
    void closeLoginWindow();

    platform::MainLoop& loop_;
    platform::NotificationCenter& center_;
    ShellMakers parts_;
    ShellOptions options_;
    platform::ObserverToken reachObserver_;
    QPointer<QMenu> tradeMenu_;
    std::thread unzipThread_;
    bool unzipDone_ = false;
    std::unique_ptr<FirstExposure> coreStart_;
    HubSides hub_;  // the sides of mainGetdata, taken when it is made
    platform::LivenessToken alive_;
};

}  // namespace etrade
