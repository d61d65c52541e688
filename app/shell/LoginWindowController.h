/*
 * Mostly a thin layer over the login view: the overrides pass flags and calls straight to it, so
 * the view must be alive whenever they are used. The controller's own work is building that view
 * and handling the window's close.
 */
#pragma once
// The login window's controller: puts the login view into the window it is given, hands
// the view the application delegate, and tells the delegate when the window closes.

#include "shell/EULogin.h"
#include "shell/ShellWindows.h"
#include "shell/showBodyDelegate.h"

#include "uikit/WeakDelegate.h"

#include "foundation/Clock.h"

#include <QPointer>
#include <memory>

namespace etrade {

class EGetData;
class ShellWindow;

class LoginWindowController final : public LoginWindowControl {
public:
    // Height of the login view, in the same units as the window's geometry; its width comes from
    // the window.
    static constexpr int kViewHeight = 326;

    LoginWindowController(ShellWindow* window, EGetData* data, std::shared_ptr<platform::SystemClock> clock = nullptr);
    ~LoginWindowController() override;

    void setShowDelegate(showBodyDelegate* delegate) override;
    void setLoginType(std::int32_t type) override { mainView_->loginType = type; }
    std::int32_t loginType() const override { return mainView_->loginType; }
    void setBshowFlag(bool shown) override { mainView_->bshowFlag = shown; }
    bool bshowFlag() const { return mainView_->bshowFlag; }
    void enableAllButton() override { mainView_->enableAllButton(); }
    void InitLoginset() override { mainView_->InitLoginset(); }
    void onViewWillAppear() override { mainView_->onViewWillAppear(); }

    EULogin* mainView() const { return mainView_; }
    EGetData* mainGetdata() const { return mainGetdata_; }
    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }

    void windowWillClose();

private:
    void initPara(std::shared_ptr<platform::SystemClock> clock);

    // Becomes null when the window is destroyed first, which the destructor checks before touching
    // it.
    QPointer<ShellWindow> window_;
    EGetData* mainGetdata_ = nullptr;
    // May be empty: closing the window then ends no session.
    DelegateRef<showBodyDelegate> showDelegate_;
    QPointer<EULogin> mainView_;
};

}  // namespace etrade
