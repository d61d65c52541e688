#include "ui/KeyRepeatMarker.h"

#include "ui/MainThread.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <utility>

namespace platform::ui {
namespace {

KeyRepeatMarker* g_marker = nullptr;  // main thread only

}  // namespace

KeyRepeatMarker::KeyRepeatMarker(QCoreApplication& app) : app_(app) {
    app_.installEventFilter(this);
    g_marker = this;
}

KeyRepeatMarker::~KeyRepeatMarker() {
    app_.removeEventFilter(this);
    if (g_marker == this) g_marker = nullptr;
}

void KeyRepeatMarker::keepFirst() {
    // Installed again, a filter acts before those installed since.
    if (g_marker) g_marker->app_.installEventFilter(g_marker);
}

KeyRepeatMarker::Key KeyRepeatMarker::keyOf(QObject* to, const QKeyEvent& event) {
    return {to,
            event.key(),
            event.modifiers(),
            event.nativeScanCode(),
            event.nativeVirtualKey(),
            event.nativeModifiers(),
            event.text(),
            static_cast<unsigned long>(event.timestamp())};
}

void KeyRepeatMarker::send(const Key& key, bool press, bool repeat) {
    if (!key.to) return;
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key.key, key.modifiers, key.scanCode, key.virtualKey,
                    key.nativeModifiers, key.text, repeat);
    event.setTimestamp(key.stamp);
    // Known by its address, not by a flag for the time it takes: a box it opens runs the keys
    // of its whole life from inside this call, and they are to be marked.
    const QEvent* const outer = std::exchange(sent_, &event);
    QCoreApplication::sendEvent(key.to.data(), &event);
    sent_ = outer;
}

void KeyRepeatMarker::letGo() {
    if (!heldRelease_) return;
    const Key release = *heldRelease_;
    heldRelease_.reset();
    std::erase_if(down_, [&](const auto& d) { return d.first == release.key; });
    send(release, false, false);
}

bool KeyRepeatMarker::seenBefore(const QEvent& event) const {
    const auto& key = static_cast<const QKeyEvent&>(event);
    return &event == lastEvent_ && event.type() == lastType_ && key.key() == lastKey_ &&
        static_cast<unsigned long>(key.timestamp()) == lastStamp_;
}

bool KeyRepeatMarker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) down_.clear();
    if (event == sent_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease)) return false;
    // A key goes to its window, then to the widget with the focus and its parents: it is
    // marked once, where it first arrives.
    if (seenBefore(*event)) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    lastEvent_ = event;
    lastType_ = type;
    lastKey_ = key.key();
    lastStamp_ = static_cast<unsigned long>(key.timestamp());
    const unsigned long stamp = lastStamp_;

    if (type == QEvent::KeyRelease) {
        if (key.isAutoRepeat()) return false;
        letGo();
        heldRelease_ = keyOf(watched, key);
        const unsigned count = ++heldCount_;
        MainThread::after(static_cast<int>(kSettle.count()), this, [this, count] {
            if (count == heldCount_) letGo();
        });
        return true;
    }

    const bool pairsTheRelease =
        heldRelease_ && heldRelease_->key == key.key() && stamp != 0 && heldRelease_->stamp == stamp;
    if (pairsTheRelease) {
        const Key release = *heldRelease_;
        heldRelease_.reset();
        send(release, false, true);
    } else {
        letGo();
    }
    const auto down = std::find_if(down_.begin(), down_.end(), [&](const auto& d) { return d.first == key.key(); });
    const bool heldDown =
        down != down_.end() && stamp != 0 && stamp >= down->second && stamp - down->second < kLongestRepeatGapMs;
    if (down != down_.end())
        down->second = stamp;
    else
        down_.emplace_back(key.key(), stamp);
    if (key.isAutoRepeat() || !(pairsTheRelease || heldDown)) return false;
    send(keyOf(watched, key), true, true);
    return true;
}

}  // namespace platform::ui
