#pragma once
// The Qt test environment shared by every suite with widgets: the one QApplication (offscreen
// platform from the environment), loops that process events without waiting, and a main loop
// on a fake clock that views' delayed calls run on.

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"

#include <QApplication>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::ui::test {

// The test executable's QApplication, named after the executable. It exists before any
// fixture is made (a global test environment creates it).
QApplication& app();

// Processes events until pred holds or timeoutMs of real time pass. Objects handed to
// deleteLater go on each turn, as they would in a running event loop. For work that arrives
// from outside the process (a socket, another thread); views' own delays use FakeMainLoop.
bool runUntil(const std::function<bool()>& pred, int timeoutMs = 2000);

// Runs whatever Qt has queued now (posted calls, deferred deletes), without waiting.
void processEvents();

// Runs turns of `loop` until pred holds or `timeout` of real time passes, with Qt's queued
// events between them, as the program interleaves the two: what a turn leaves for the event
// loop (a delayed call's work, a box opened after the turn) runs before the next turn.
bool loopRunsUntil(MainLoop& loop, const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Runs turns of `loop` and Qt's queued events until a pass runs nothing and `peersIdle`
// holds after it (a wait for the test's loopback servers to deal with what they were sent,
// such as PollingServer::waitUntilIdle), or `guard` of real time passes. A test that moves a
// fake clock settles first, so that the clock never overtakes an answer still on its way,
// however busy the machine. False when it did not settle.
bool loopSettles(MainLoop& loop, const std::function<bool()>& peersIdle,
                 std::chrono::milliseconds guard = std::chrono::seconds(30));

// A main loop on a fake clock, registered as the program's main loop for one test, so that
// delayed calls (MainThread::after) run only when the test moves time on.
class FakeMainLoop {
public:
    FakeMainLoop();
    ~FakeMainLoop();
    FakeMainLoop(const FakeMainLoop&) = delete;
    FakeMainLoop& operator=(const FakeMainLoop&) = delete;

    // Moves the clock on, runs the loop's calls that are due, then Qt's queued events.
    void advance(std::chrono::milliseconds by);
    MainLoop& loop() { return loop_; }
    FakeClock& clock() { return *clock_; }

private:
    std::shared_ptr<FakeClock> clock_;
    MainLoop loop_;
    MainLoop* previous_;
};

}  // namespace platform::ui::test
