/*
 * Puts the status view into the given window and forwards the delegate and refresh requests to it.
 * Window and view are held in QPointers, so calls that arrive after either has been destroyed do
 * nothing.
 */
#include "shell/SysStatWindowController.h"

#include "shell/EUSysStat.h"
#include "shell/ShellWindow.h"

#include "foundation/Log.h"

namespace etrade {

SysStatWindowController::SysStatWindowController(ShellWindow* window, EGetData* eGetData)
    : window_(window), mainGetdata_(eGetData) {
    // The view needs a frame when it is created; without a window it gets 300 by 150.
    const QSize size = window_ ? window_->size() : QSize(300, 150);
    mainView_ = new EUSysStat(eGetData, QRectF(0, 0, size.width(), size.height()));
    if (window_) {
        window_->setWindowTitle(QStringLiteral("系统状态"));
        window_->setContentView(mainView_);
        window_->onClose = [] { platform::Log::info("windowWillClose"); };
    }
}

SysStatWindowController::~SysStatWindowController() {
    // Takes the close callback off a window that outlives the controller.
    if (window_) window_->onClose = nullptr;
}

void SysStatWindowController::setShowDelegate(showBodyDelegate* delegate) {
    if (mainView_) mainView_->setShowDelegate(delegate);
}

void SysStatWindowController::refreshContent() {
    if (!mainView_) return;
    mainView_->reloadData();
    // Focus follows the reload, so the keyboard goes to the refreshed view each time.
    mainView_->setFocus();
}

EUSysStat* SysStatWindowController::mainView() const { return mainView_.data(); }

}  // namespace etrade
