#include "shell/MyWindowController.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"

#include "uikit/WindowPlacement.h"

#include "foundation/Log.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cstdint>

namespace etrade {

namespace {

// A window smaller than this was not kept by the user: the archive is not to be trusted.
constexpr int kSmallestKeptSide = 100;
// How much of the window's top edge must lie on a screen for the window to be taken by its
// title bar there.
constexpr int kTopEdgeOnScreen = 100;

localCache* settingsOf(EGetData* hub) {
    const HubState* state = HubSides::of(hub).state;
    return state && state->clientinfos ? state->clientinfos->caches.get() : nullptr;
}

}  // namespace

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

MainWindowFrame MyWindowController::placeToKeep() const {
    if (!window_) return {};
    const bool maximized = fullScreenFlag ? maximizedBefore_ : window_->isMaximized();
    const QRect normal = fullScreenFlag ? normalBefore_ : window_->normalGeometry();
    return {normal.x(), normal.y(), normal.width(), normal.height(), maximized};
}

std::optional<QRect> MyWindowController::placeOnScreens(const MainWindowFrame& kept, const std::vector<QRect>& screens,
                                                        const QMargins& frame) {
    // In 64 bits: the file may hold any value, and the frame's edges of a place near the ends
    // of the range would not fit a QRect's.
    using Coord = std::int64_t;
    const Coord width = kept.width;
    const Coord height = kept.height;
    if (width < kSmallestKeptSide || height < kSmallestKeptSide) return std::nullopt;
    const Coord left = Coord{kept.x} - frame.left();
    const Coord top = Coord{kept.y} - frame.top();
    const Coord framedWidth = width + frame.left() + frame.right();
    const Coord framedHeight = height + frame.top() + frame.bottom();
    for (const QRect& screen : screens) {
        const Coord screenLeft = screen.left();
        const Coord screenTop = screen.top();
        const Coord screenRight = screenLeft + screen.width();  // past the end
        const Coord screenBottom = screenTop + screen.height();
        // The title bar is on this screen: its top edge, for some width.
        if (top < screenTop || top >= screenBottom) continue;
        const Coord onScreen = std::min(left + framedWidth, screenRight) - std::max(left, screenLeft);
        if (onScreen < std::min<Coord>(kTopEdgeOnScreen, framedWidth)) continue;
        if (framedWidth > screen.width() || framedHeight > screen.height()) return std::nullopt;
        const Coord x = std::clamp(left, screenLeft, screenRight - framedWidth);
        const Coord y = std::clamp(top, screenTop, screenBottom - framedHeight);
        return QRect(static_cast<int>(x + frame.left()), static_cast<int>(y + frame.top()), static_cast<int>(width),
                     static_cast<int>(height));
    }
    return std::nullopt;
}

void MyWindowController::showAtKeptPlace(const QRect& fallback) {
    if (!window_) return;
    const localCache* settings = settingsOf(mainGetdata);
    const std::optional<MainWindowFrame> kept = settings ? settings->loadMainWindowFrame() : std::nullopt;
    const std::vector<QRect> screens = placement::availableScreens();
    const QMargins frame = placement::frameOf(*window_);
    const std::optional<QRect> place = kept ? placeOnScreens(*kept, screens, frame) : std::nullopt;
    // The frame is the desktop's as far as the program's windows tell it (none without a
    // window manager), so the line says which frame the place did not fit with.
    if (kept && !place)
        platform::Log::info("main window place ", kept->x, ",", kept->y, " ", kept->width, "x", kept->height,
                            " does not show whole on a screen now with a frame of ", frame.left(), ",", frame.top(),
                            ",", frame.right(), ",", frame.bottom(), "; the window opens maximised");
    // Out of the maximised state the window goes back to this place: whole on the screen too.
    const QSize ownSize(int(kViewWidth), int(kViewHeight + QorMainWindow::kTitleBarHeight));
    window_->setGeometry(place ? *place
                               : placement::centredOn(ownSize, frame, screens.empty() ? fallback : screens[0]));
    // Covering the screen is the desktop's maximised state; without a window manager the
    // geometry set holds.
    if (!place || kept->maximized)
        window_->showMaximized();
    else
        window_->showNormal();
}

void MyWindowController::keepPlace() const {
    const localCache* settings = settingsOf(mainGetdata);
    if (!settings || !window_) return;
    const MainWindowFrame place = placeToKeep();
    if (place.width > 0 && place.height > 0) settings->SaveMainWindowFrame(place);
}

void MyWindowController::mouseMoved() {
    if (TradeRequests* trade = HubSides::of(mainGetdata).trade) trade->jyhasoper();
}

void MyWindowController::windowWillClose() {
    keepPlace();
    HubState* state = HubSides::of(mainGetdata).state;
    if (state && state->tradeLoginFlag && mainView) {
        // The application is quitting: the log-out need not make a fresh client state.
        state->bexitsysflag = true;
        mainView->closeButtonClick();
    }
    if (auto* d = showDelegate()) d->closeApp();
}

}  // namespace etrade
