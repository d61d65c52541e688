#include "shell/FirstExposure.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <utility>

namespace etrade {

FirstExposure::FirstExposure(QWidget* window, std::chrono::milliseconds longest, std::function<void()> then)
    : then_(std::move(then)) {
    QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed()) {
        callSoon();
        return;
    }
    watched_ = handle;
    handle->installEventFilter(this);
    latest_.setSingleShot(true);
    connect(&latest_, &QTimer::timeout, this, [this] { call(); });
    latest_.start(longest);
}

bool FirstExposure::eventFilter(QObject* watched, QEvent* event) {
    // The widgets paint while the exposure is delivered, so the call comes after the first
    // paint.
    if (watched == watched_ && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
        callSoon();
    return QObject::eventFilter(watched, event);
}

// A timer rather than a posted call: what was already waiting on a timer for the window (a
// probe of its state, a delayed repaint) goes first.
void FirstExposure::callSoon() {
    QTimer::singleShot(std::chrono::milliseconds(1), this, [this] { call(); });
}

void FirstExposure::call() {
    if (called_) return;
    called_ = true;
    latest_.stop();
    if (watched_) watched_->removeEventFilter(this);
    if (auto then = std::move(then_)) then();
}

}  // namespace etrade
