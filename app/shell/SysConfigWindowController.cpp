/*
 * Fills a given window with either the settings view or the confirmation view, depending on which
 * constructor path made the controller, and can run that window as a modal dialog. Window, views
 * and event loop are held in QPointers, because they can vanish before the controller does. A
 * modal run starts in runModal and ends when the window's close callback reaches windowWillClose.
 */
#include "shell/SysConfigWindowController.h"

#include "shell/EUSysConfig.h"
#include "shell/ShellWindow.h"

#include "uikit/ZqsqConfirmView.h"

#include "ui/ModalScope.h"

#include <QEventLoop>
#include <QString>

namespace etrade {

SysConfigWindowController::SysConfigWindowController(ShellWindow* window, EGetData* eGetData)
    : window_(window), mainGetdata_(eGetData) {
    mainView_ = new EUSysConfig(eGetData);
    if (window_) {
        window_->setWindowTitle(QStringLiteral("通讯设置"));
        window_->setContentView(mainView_);
    }
}

// Leaves mainView_ null, so setShowDelegate and refreshContent do nothing in the notice modes.
SysConfigWindowController::SysConfigWindowController(ShellWindow* window) : window_(window) {}

SysConfigWindowController::~SysConfigWindowController() {
    // A view that outlives the controller would otherwise keep a pointer to noticeWindow_, which
    // is a member and goes with it.
    if (mainView2_) mainView2_->confirm().setM_window(nullptr);
    // The notice callback holds a bare pointer to this controller, so it must not stay on a window
    // that lives on.
    if (window_) window_->onClose = nullptr;
}

std::unique_ptr<SysConfigWindowController> SysConfigWindowController::initWithMyWindow2(ShellWindow* window) {
    return notice(window, ZqsqConfirm::kExtensionTitle);
}

std::unique_ptr<SysConfigWindowController> SysConfigWindowController::initWithMyWindow3(ShellWindow* window) {
    return notice(window, ZqsqConfirm::kNoticeTitle);
}

std::unique_ptr<SysConfigWindowController> SysConfigWindowController::notice(ShellWindow* window, const char* title) {
    std::unique_ptr<SysConfigWindowController> controller(new SysConfigWindowController(window));
    auto* view = new ZqsqConfirmView();
    controller->mainView2_ = view;
    // Gives the view's confirmation a way to close the window; that close comes back through
    // onClose and ends the modal run.
    view->confirm().setM_window(&controller->noticeWindow_);
    if (window) {
        window->setContentView(view);
        window->setFixedSize(ZqsqConfirmView::kWidth, ZqsqConfirmView::kHeight);
        window->setWindowTitle(QString::fromUtf8(title));
        window->onClose = [c = controller.get()] { c->windowWillClose(); };
    } else {
        // Without a window nothing takes the view over, so it is deleted here and mainView2_ turns
        // null by itself.
        delete view;
    }
    return controller;
}

void SysConfigWindowController::NoticeWindow::close() {
    if (window_) window_->close();
}

void SysConfigWindowController::setShowDelegate(showBodyDelegate* delegate) {
    if (mainView_) mainView_->setShowDelegate(delegate);
}

void SysConfigWindowController::refreshContent() {
    if (mainView_) mainView_->showInfo();
}

EUSysConfig* SysConfigWindowController::mainView() const { return mainView_.data(); }

ZqsqConfirmView* SysConfigWindowController::mainView2() const { return mainView2_.data(); }

void SysConfigWindowController::runModal() {
    // A second run would never be ended by this window.
    if (!window_ || loop_) return;
    window_->showWithModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop lives on this stack frame. Being a QPointer, loop_ turns null when the loop is
    // destroyed on return, which allows a later run and keeps windowWillClose off a dead loop.
    loop_ = &loop;
    platform::ui::ModalScope modal;
    loop.exec();
}

void SysConfigWindowController::windowWillClose() {
    if (m_bmodalflag && loop_) loop_->quit();
    m_bmodalflag = false;
}

}  // namespace etrade
