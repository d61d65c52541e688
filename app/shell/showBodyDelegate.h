#pragma once

#include "uikit/WeakDelegate.h"

#include <cstdint>
#include <string>

namespace etrade {

// What the login view, the main view and the other windows ask of the application delegate.
// Every operation runs on the main thread.
class showBodyDelegate : public DelegateBase {
public:
    // Opens the main window after the quote start-up.
    virtual void afterInit() {}
    // Shows the trading pane after a successful trade login.
    virtual void afterLogin() {}
    // Shows the login window again, application-modal.
    virtual void showLogin() {}
    virtual void closeLogin() {}
    // The login window closed: ends its modal session; quits when no main window was opened.
    virtual void closeSession() {}
    virtual void dealTitleName(const std::string& text) { (void)text; }
    virtual void closeApp() {}
    // Opens the fast order window; bsFlag 0 buys, anything else sells.
    virtual void showFastWT(const std::string& code, std::int32_t bsFlag, const std::string& price) {
        (void)code, (void)bsFlag, (void)price;
    }
    virtual void closeFastWT() {}
    // The same as the trade session ends: what the window's boxes tell or ask goes with it.
    virtual void closeFastWTOfEndedSession() { closeFastWT(); }
    virtual void closeFastWTSession() {}
    // The trade session ends, the fast order window open or not: its page, kept for the run,
    // hands on what it has out or has not told yet, as the pane's pages do as they go.
    virtual void fastWTSessionEnded() {}
    // The fast order window's order was accepted: the trading pane's lists are out of date.
    virtual void fastOrderSent() {}
    // Closes the trade session through the main view.
    virtual void logoutTrade() {}
    // Shows the settings window as a sheet of the login window.
    virtual void onTeleSet() {}
    virtual void closeSysStat() {}
    virtual void closeSysConfig() {}
    // Rebuilds the trade menu for the current login state.
    virtual void dealTradeMenu() {}
    // Moves the check marks of the category and ranking submenus.
    virtual void dealSortSelect(std::int32_t category, std::int32_t sortType) { (void)category, (void)sortType; }
};

}  // namespace etrade
