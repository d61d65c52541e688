#pragma once

#include "shell/EUMainView.h"
#include "shell/QorMainWindow.h"
#include "shell/showBodyDelegate.h"

#include "records/MainWindowFrame.h"

#include "foundation/MainLoop.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace etrade {

class EGetData;

// The main window's controller: makes the main view, passes size changes on to it, switches
// it into and out of full-screen mode (saying briefly how to leave it, and giving the window
// back its size and place on leaving), notes mouse movement as user activity for the trading
// lock, keeps the window's size and place in the user's settings for the next run, and ends
// the application when the window closes (after closing a trade session that is still open).
class MyWindowController : public MainWindowControl {
public:
    MyWindowController(QorMainWindow* window, EGetData* data, platform::MainLoop& loop, MainViewPaneMakers parts);
    ~MyWindowController() override;
    MyWindowController(const MyWindowController&) = delete;
    MyWindowController& operator=(const MyWindowController&) = delete;

    static constexpr double kViewWidth = 1024;
    static constexpr double kViewHeight = 680;

    bool fullScreenFlag = false;
    EGetData* mainGetdata = nullptr;
    EUMainView* mainView = nullptr;  // the window's content; the window owns it

    showBodyDelegate* showDelegate() const { return showDelegate_.get(); }
    void setShowDelegate(showBodyDelegate* d) { showDelegate_ = d; }
    QorMainWindow* window() const { return window_; }

    void dealFullScreen() override;
    bool getFullScreenFlag() override { return fullScreenFlag; }

    // Shows the window where it stood when it last closed, maximised again if it was. A place
    // that does not show whole on a screen now (none kept, on no screen, larger than the screen
    // it is on) is not used: the window opens maximised, and its place out of that is its own
    // size centred on the primary screen (on `fallback` without a screen).
    void showAtKeptPlace(const QRect& fallback);
    // The place kept for the next run: the window's area when not maximised (before full
    // screen while in it) and whether it is maximised.
    MainWindowFrame placeToKeep() const;
    // Where a kept place (the window's content area) shows on screens with these available
    // areas, the desktop's `frame` drawn around it: as kept when the frame lies on one of them;
    // moved onto the screen its title bar is on when it only reaches past that screen's edge;
    // nothing when its title bar is on none of them (it could not be taken by it), it is larger,
    // frame included, than that screen, or the size is none a window had. Any values read from
    // the file are taken without overflow.
    static std::optional<QRect> placeOnScreens(const MainWindowFrame& kept, const std::vector<QRect>& screens,
                                               const QMargins& frame);

    static constexpr const char* kFullScreenNote = "按Esc退出全屏";
    // The note that says how to leave full screen: shown on entering it, for kNoteSpan.
    QLabel* fullScreenNote() const;
    static constexpr auto kNoteSpan = std::chrono::seconds(3);

    // Window events.
    void windowDidResize(const QSizeF& frame);
    void windowWillClose();
    void mouseMoved();

    // The main screen's frame (all zero without a screen), and the window's frame; tests set
    // them.
    std::function<QRect()> screenFrame;
    std::function<QSizeF()> windowFrame;

private:
    void showFullScreenNote(const QRect& screen);
    void hideFullScreenNote();
    void keepPlace() const;

    platform::MainLoop& loop_;
    QPointer<QorMainWindow> window_;
    DelegateRef<showBodyDelegate> showDelegate_;
    // The window as it was before full screen, given back on leaving it.
    bool maximizedBefore_ = false;
    QRect normalBefore_;
    QPointer<QLabel> fullScreenNote_;
    platform::ScopedTimer noteTimer_;
};

// The main screen's frame, all zero when there is no screen.
QRect mainScreenFrame();

}  // namespace etrade
