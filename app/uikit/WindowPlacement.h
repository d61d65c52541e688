#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

namespace etrade {

// The extra windows' frame: a title and a close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kExtraWindowFlags =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// Shows the window centred on the primary screen's free area, front-most and active, its
// frame on the screen.
void showCentredInFront(QWidget* window);

// Where a window shows whole on a screen: these take the window's content area (what
// QWidget::geometry() holds) and the desktop's frame around it, and keep the frame, title bar
// included, within the screen's available area, so that the window can be taken by its title
// and closed. None needs a window on screen.
namespace placement {

// The content moved by the least so that its frame lies within `screen`; nothing when, frame
// included, it is larger than the screen.
std::optional<QRect> movedOnto(const QRect& content, const QMargins& frame, const QRect& screen);

// A content area of `wanted` size (less where the screen is smaller), its frame centred on
// `screen`.
QRect centredOn(const QSize& wanted, const QMargins& frame, const QRect& screen);

// The available area of the screen that holds most of `content`, else of the first screen;
// an empty one when there is no screen.
QRect screenUnder(const QRect& content, const std::vector<QRect>& screens);

// The available areas of the screens now.
std::vector<QRect> availableScreens();

// The frame the desktop draws around `window` (frameFrom): its own once it has been shown;
// before, the one another of the program's windows was given (the desktop frames them
// alike), on screen or when it was hidden last; else a frame as large as desktops commonly
// draw, so that the title bar is not placed off screen.
QMargins frameOf(const QWidget& window);
inline constexpr QMargins kCommonFrame{8, 40, 8, 8};

// What is known of one window's frame: the margins it has, whether it has been shown (the
// desktop frames a window when it shows it), and whether it covers the screen (maximised or
// full screen: the desktop draws that frame thinner, or none).
struct SeenFrame {
    QMargins margins;
    bool shown = false;
    bool coversScreen = false;
};
// The desktop's frame by the windows seen, the one to be placed first: the margins of the
// first framed one that does not cover the screen; none when such a window was shown without
// a frame and none has one (a desktop without a window manager); else kCommonFrame.
QMargins frameFrom(const std::vector<SeenFrame>& windows);
// Notes the frame of a window going out of sight (call it from its hide event): a window
// closed gives its frame up, and the next window opened before any other is on screen (the
// main window after the login window) is placed by the frame noted.
void noteFrameOnHiding(const QWidget& window);

// Places the window's content at `content`, moved so that the window shows whole on the
// screen it is most on (centred there when it is larger).
void placeWhole(QWidget& window, const QRect& content);

}  // namespace placement

}  // namespace etrade
