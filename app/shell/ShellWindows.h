#pragma once
// The controllers of the windows the application delegate makes, as the delegate uses them:
// the login window, the status and settings windows (shown as sheets) and the fast order
// window. Each controller puts its view into the window it is given. The fast order window
// builds on the shell (app/tradeviews), so the program puts its controller in.

#include <QRect>
#include <cstdint>
#include <string>

namespace etrade {

class showBodyDelegate;
class OperProcessDelegate;
class OperZOZDelegate;

// The login window's controller with its login view.
class LoginWindowControl {
public:
    virtual ~LoginWindowControl() = default;
    // The controller and its login view report to the delegate; the controller calls
    // closeSession when the window closes.
    virtual void setShowDelegate(showBodyDelegate* delegate) = 0;
    // 0 until the main window opens: closing the login window then quits.
    virtual void setLoginType(std::int32_t type) = 0;
    virtual std::int32_t loginType() const = 0;
    virtual void setBshowFlag(bool shown) = 0;
    virtual void enableAllButton() = 0;
    virtual void InitLoginset() = 0;
    virtual void onViewWillAppear() = 0;
};

// The status window's or the settings window's controller with its view.
class SheetWindowControl {
public:
    virtual ~SheetWindowControl() = default;
    virtual void setShowDelegate(showBodyDelegate* delegate) = 0;
    // Settings: fill the fields from the client state. Status: reload the table.
    virtual void refreshContent() = 0;
};

// The fast order window's controller with its order-entry view.
class FastOrderControl {
public:
    virtual ~FastOrderControl() = default;
    // The controller (closeFastWTSession when the window closes) and the order view
    // (closeFastWT).
    virtual void setShowDelegate(showBodyDelegate* delegate) = 0;
    // The order view's page dispatcher.
    virtual void setOperProcessDelegate(OperProcessDelegate* delegate) = 0;
    // The order view's owner of the watch list, which a sent order adds its code to.
    virtual void setWatchListDelegate(OperZOZDelegate* delegate) { (void)delegate; }
    // Order view: empties the inputs.
    virtual void cleanscreen() = 0;
    // Order view: 0 buy, other sell.
    virtual void setNtag(std::int32_t tag) = 0;
    virtual void dealBorS() = 0;
    // Lays the order view out at its window size.
    virtual void ResetFrame() = 0;
    virtual void setCodeText(const std::string& code) = 0;
    virtual std::string codeText() const = 0;
    virtual void EnableGpCode() = 0;
    virtual void DisableGpCode() = 0;
    virtual bool codeEditable() const = 0;
    virtual void setPriceText(const std::string& price) = 0;
    virtual std::string priceText() const = 0;
    virtual void setM_bprePriceflag(bool preset) = 0;
    virtual void onviewWillAppear() = 0;
    // The trade session ends: the order view hands on what it has out or has not told yet.
    virtual void sessionEnded() {}
};

}  // namespace etrade
