#include "uikit/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace etrade {

namespace placement {

namespace {

QMargins marginsOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

bool isFramed(const QMargins& margins) {
    return margins.top() > 0 && margins.left() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
}

SeenFrame seenOf(const QWidget& window) {
    // The desktop's own word while the window is on it; a window closed has given its frame up.
    const QWindow* handle = window.windowHandle();
    const QMargins margins = handle && handle->handle() ? handle->frameMargins() : marginsOf(window);
    const bool covers = (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
    return {margins, window.isVisible(), covers};
}

// The frame of the windows gone out of sight: a framed one's, else none when one went without.
std::optional<QMargins>& frameOfHidden() {
    static std::optional<QMargins> frame;
    return frame;
}

}  // namespace

std::optional<QRect> movedOnto(const QRect& content, const QMargins& frame, const QRect& screen) {
    const QRect framed = content.marginsAdded(frame);
    if (screen.isEmpty() || framed.width() > screen.width() || framed.height() > screen.height()) return std::nullopt;
    const int left = std::clamp(framed.left(), screen.left(), screen.right() + 1 - framed.width());
    const int top = std::clamp(framed.top(), screen.top(), screen.bottom() + 1 - framed.height());
    return content.translated(left - framed.left(), top - framed.top());
}

QRect centredOn(const QSize& wanted, const QMargins& frame, const QRect& screen) {
    const QSize room(std::max(1, screen.width() - frame.left() - frame.right()),
                     std::max(1, screen.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
    QRect framed(QPoint(), size.grownBy(frame));
    framed.moveCenter(screen.center());
    return framed.marginsRemoved(frame);
}

QRect screenUnder(const QRect& content, const std::vector<QRect>& screens) {
    const QRect* best = nullptr;
    long long bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(content);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (best == nullptr || area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    return best ? *best : QRect();
}

std::vector<QRect> availableScreens() {
    std::vector<QRect> areas;
    // The primary screen first: a window on none of them goes there.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
    return areas;
}

QMargins frameFrom(const std::vector<SeenFrame>& windows) {
    bool unframed = false;
    for (const SeenFrame& seen : windows) {
        if (seen.coversScreen) continue;
        if (isFramed(seen.margins)) return seen.margins;
        if (seen.shown && seen.margins.isNull()) unframed = true;
    }
    return unframed ? QMargins() : kCommonFrame;
}

QMargins frameOf(const QWidget& window) {
    std::vector<SeenFrame> seen{seenOf(window)};
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && other->windowType() == Qt::Window) seen.push_back(seenOf(*other));
    if (const std::optional<QMargins>& hidden = frameOfHidden()) seen.push_back({*hidden, true, false});
    return frameFrom(seen);
}

void noteFrameOnHiding(const QWidget& window) {
    const SeenFrame seen = seenOf(window);
    if (seen.coversScreen) return;
    std::optional<QMargins>& kept = frameOfHidden();
    if (isFramed(seen.margins))
        kept = seen.margins;
    else if (!kept && seen.margins.isNull())
        kept = QMargins();
}

void placeWhole(QWidget& window, const QRect& content) {
    const QMargins frame = frameOf(window);
    const QRect screen = screenUnder(content, availableScreens());
    if (screen.isEmpty()) {
        window.setGeometry(content);
        return;
    }
    const std::optional<QRect> moved = movedOnto(content, frame, screen);
    window.setGeometry(moved ? *moved : centredOn(content.size(), frame, screen));
}

}  // namespace placement

void showCentredInFront(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QMargins frame = placement::frameOf(*window);
        window->setGeometry(placement::centredOn(window->size(), frame, screen->availableGeometry()));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace etrade
