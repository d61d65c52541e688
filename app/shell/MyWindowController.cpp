#include "shell/MyWindowController.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace etrade {

QRect mainScreenFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

MyWindowController::MyWindowController(QorMainWindow* window, EGetData* data, platform::MainLoop& loop,
                                       MainViewPaneMakers parts)
    : mainGetdata(data), window_(window) {
    screenFrame = &mainScreenFrame;
    windowFrame = [this] { return window_ ? window_->frameForView() : QSizeF(); };
    mainView = new EUMainView(data, QRectF(0, 0, kViewWidth, kViewHeight), loop, std::move(parts));
    mainView->setControllerDelegate(this);
    window->setCentralWidget(mainView);
    window->onResize = [this](const QSizeF& frame) { windowDidResize(frame); };
    window->onClose = [this] { windowWillClose(); };
    window->onMouseMove = [this] { mouseMoved(); };
    window->onKeyPress = [this] { mouseMoved(); };
}

MyWindowController::~MyWindowController() {
    if (!window_) return;
    window_->onResize = nullptr;
    window_->onClose = nullptr;
    window_->onMouseMove = nullptr;
    window_->onKeyPress = nullptr;
    if (mainView) mainView->setControllerDelegate(nullptr);
}

void MyWindowController::windowDidResize(const QSizeF& frame) {
    // In full-screen mode the view already has the screen's size.
    if (fullScreenFlag || !mainView) return;
    mainView->OnScreenSizeChange(float(frame.width()), float(frame.height() - QorMainWindow::kTitleBarHeight));
}

void MyWindowController::dealFullScreen() {
    if (!mainView) return;
    if (fullScreenFlag) {
        fullScreenFlag = false;
        if (window_) {
            window_->menuBar()->show();
            window_->showNormal();
        }
        const QSizeF frame = windowFrame();
        mainView->OnScreenSizeChange(float(frame.width()), float(frame.height() - QorMainWindow::kTitleBarHeight));
    } else {
        fullScreenFlag = true;
        if (window_) {
            window_->menuBar()->hide();
            window_->showFullScreen();
        }
        const QRect screen = screenFrame();
        mainView->OnScreenSizeChange(float(screen.width()), float(screen.height()));
    }
    // The window is shown anew, so it takes the keyboard back and the page gets it.
    if (window_) window_->activateWindow();
    mainView->focusKeyTarget();
}

void MyWindowController::mouseMoved() {
    if (TradeRequests* trade = HubSides::of(mainGetdata).trade) trade->jyhasoper();
}

void MyWindowController::windowWillClose() {
    HubState* state = HubSides::of(mainGetdata).state;
    if (state && state->tradeLoginFlag && mainView) {
        // The application is quitting: the log-out need not make a fresh client state.
        state->bexitsysflag = true;
        mainView->closeButtonClick();
    }
    if (auto* d = showDelegate()) d->closeApp();
}

}  // namespace etrade
