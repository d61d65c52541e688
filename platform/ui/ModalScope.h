#pragma once

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace platform::ui {

// Marks a nested modal run (an alert or a modal window) for as long as it lives.
//
// Qt's modal loops keep delivering timers, socket notifications and queued calls while they
// run; the original run loop paused them. Code that can be reached from those sources and
// must not run twice at once (a second alert for the same failure, a refresh that would
// replace data the open dialog shows) checks ModalScope::active() or keeps its own
// "busy" flag set across the modal call and returns early while it is set.
class ModalScope {
public:
    ModalScope() { ++depth_; }
    ~ModalScope() {
        if (--depth_ == 0) releaseHeld();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    static bool active() { return depth_ > 0; }
    static int depth() { return depth_; }

    // Deletes `object` from the event loop once no modal run is open any more. A modal run
    // is often opened from a handler of the very widget that goes (a double-click's
    // confirmation): a plain deleteLater asked for inside that run fires in the next run
    // at its level (a second box the handler opens), with the handler still on the stack.
    // Asked for at depth 0, deleteLater waits for the handler to return.
    static void deleteWhenClosed(QObject* object) {
        if (!object) return;
        if (depth_ == 0) {
            object->deleteLater();
            return;
        }
        held_.emplace_back(object);
    }

private:
    static void releaseHeld() {
        for (const QPointer<QObject>& object : std::exchange(held_, {}))
            if (object) object->deleteLater();
    }

    static inline int depth_ = 0;  // main thread only
    static inline std::vector<QPointer<QObject>> held_;  // main thread only
};

}  // namespace platform::ui
