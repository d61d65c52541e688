#include "shell/SysConfigWindowController.h"

#include "shell/EUSysConfig.h"
#include "shell/ShellWindow.h"

namespace etrade {

SysConfigWindowController::SysConfigWindowController(ShellWindow* window, EGetData* eGetData)
    : window_(window), mainGetdata_(eGetData) {
    mainView_ = new EUSysConfig(eGetData);
    if (window_) {
        window_->setWindowTitle(QStringLiteral("通讯设置"));
        window_->setContentView(mainView_);
    }
}

SysConfigWindowController::~SysConfigWindowController() = default;

void SysConfigWindowController::setShowDelegate(showBodyDelegate* delegate) {
    if (mainView_) mainView_->setShowDelegate(delegate);
}

void SysConfigWindowController::refreshContent() {
    if (mainView_) mainView_->showInfo();
}

EUSysConfig* SysConfigWindowController::mainView() const { return mainView_.data(); }

}  // namespace etrade
