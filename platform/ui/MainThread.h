#pragma once

#include <QObject>
#include <functional>

namespace platform::ui {

// Deferred calls on the GUI thread. A call tied to a context object is dropped when the
// context is destroyed first, so a view that goes away never receives a late call.
class MainThread {
public:
    // Runs fn on the next turn of the event loop.
    static void post(QObject* context, std::function<void()> fn);
    // Runs fn once after ms milliseconds, timed by the program's main loop (MainLoop::main())
    // and so by its clock: a test on a fake clock moves time on instead of waiting. Without
    // a registered main loop (a tool that runs Qt alone) Qt's own timer stands in. Either way
    // fn runs from the event loop's queue, never inside one of the main loop's turns.
    static void after(int ms, QObject* context, std::function<void()> fn);
    // Runs fn now, or, when called from inside a turn of the main loop (an answer, a link's
    // time-out), on the next turn of the event loop: a box fn opens waits for the user, and
    // inside the turn it would hold the loop and every link with it until answered.
    static void outsideTurn(QObject* context, std::function<void()> fn);
};

}  // namespace platform::ui
