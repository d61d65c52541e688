/*
 * Builds a login view inside a given window and links the window's closing to the delegate's
 * session. Construction does all the wiring through initPara(); the delegate comes later through
 * setShowDelegate().
 */
#include "shell/LoginWindowController.h"

#include "shell/ShellWindow.h"

#include "foundation/Log.h"

namespace etrade {

LoginWindowController::LoginWindowController(ShellWindow* window, EGetData* data,
                                             std::shared_ptr<platform::SystemClock> clock)
    : window_(window), mainGetdata_(data) {
    initPara(std::move(clock));
}

LoginWindowController::~LoginWindowController() {
    // The callback captures this controller, so a window that outlives it must not keep it.
    if (window_) window_->onClose = nullptr;
}

void LoginWindowController::initPara(std::shared_ptr<platform::SystemClock> clock) {
    // The view takes the window's width as it is now, so the window must be sized before the
    // controller is made.
    const QRect frame = window_->geometry();
    auto* view = new EULogin(mainGetdata_, QRectF(0, 0, frame.width(), kViewHeight), std::move(clock));
    view->drawFlag = false;
    mainView_ = view;
    // The window keeps its content at the view's size, whatever the desktop offers.
    view->setFixedSize(frame.width(), kViewHeight);
    window_->setContentView(view);
    window_->setMouseTracking(true);
    window_->onClose = [this] { windowWillClose(); };
}

void LoginWindowController::setShowDelegate(showBodyDelegate* delegate) {
    showDelegate_ = delegate;
    // The view gets its own reference; the one kept here serves windowWillClose().
    mainView_->setShowDelegate(delegate);
}

void LoginWindowController::windowWillClose() {
    platform::Log::info("windowWillClose");
    mainView_->bshowFlag = false;
    if (auto* d = showDelegate_.get()) d->closeSession();
}

}  // namespace etrade
