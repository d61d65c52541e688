#pragma once
// What the trade link learns while trading is locked and would show the account over the
// locked pane (a late answer names its order, its price and quantity) waits for the unlock:
// the lock is for an absent trader, and the link goes on meanwhile. Main thread only.

#include <QPointer>
#include <functional>

class QObject;

namespace etrade {

class HubState;

class HeldForUnlock {
public:
    // Whether trading is locked now (`state` may be null: not locked).
    static bool locked(const HubState* state);
    // Runs `tell` once trading is unlocked, from the window system's loop, unless `context`
    // went meanwhile.
    static void hold(QObject* context, std::function<void()> tell);
    // What `context` holds is never told: its session ended.
    static void drop(const QObject* context);
    // Trading is unlocked: what waited is told, in the order it came.
    static void release();
};

}  // namespace etrade
