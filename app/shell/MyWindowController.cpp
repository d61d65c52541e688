#include "shell/MyWindowController.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

namespace etrade {

QRect mainScreenFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

MyWindowController::MyWindowController(QorMainWindow* window, EGetData* data, platform::MainLoop& loop,
                                       MainViewPaneMakers parts)
    : mainGetdata(data), loop_(loop), window_(window) {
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
        hideFullScreenNote();
        if (window_) {
            window_->menuBar()->show();
            // Back to the size and place it had: the screen-sized area it was first given
            // would put its title bar above the top of the screen.
            if (maximizedBefore_) {
                window_->showMaximized();
            } else {
                window_->showNormal();
                if (normalBefore_.isValid()) window_->setGeometry(normalBefore_);
            }
        }
        const QSizeF frame = windowFrame();
        mainView->OnScreenSizeChange(float(frame.width()), float(frame.height() - QorMainWindow::kTitleBarHeight));
    } else {
        fullScreenFlag = true;
        if (window_) {
            maximizedBefore_ = window_->isMaximized();
            normalBefore_ = window_->normalGeometry();
            window_->menuBar()->hide();
            window_->showFullScreen();
        }
        const QRect screen = screenFrame();
        mainView->OnScreenSizeChange(float(screen.width()), float(screen.height()));
        // Without the menu bar nothing on screen says how to leave.
        showFullScreenNote(screen);
    }
    // The window is shown anew, so it takes the keyboard back and the page gets it.
    if (window_) window_->activateWindow();
    mainView->focusKeyTarget();
}

void MyWindowController::showFullScreenNote(const QRect& screen) {
    if (!fullScreenNote_) {
        fullScreenNote_ = new QLabel(QString::fromUtf8(kFullScreenNote), mainView);
        fullScreenNote_->setAttribute(Qt::WA_TransparentForMouseEvents);
        fullScreenNote_->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(40, 40, 40, 210); color: white; "
                                                      "border-radius: 4px; padding: 6px 14px; }"));
    }
    fullScreenNote_->adjustSize();
    fullScreenNote_->move((screen.width() - fullScreenNote_->width()) / 2, 40);
    fullScreenNote_->show();
    fullScreenNote_->raise();
    noteTimer_ = loop_.postDelayed(kNoteSpan, [note = fullScreenNote_] {
        if (note) note->hide();
    });
}

QLabel* MyWindowController::fullScreenNote() const { return fullScreenNote_.data(); }

void MyWindowController::hideFullScreenNote() {
    noteTimer_.cancel();
    if (fullScreenNote_) fullScreenNote_->hide();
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
