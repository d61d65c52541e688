#pragma once
// The main thread's queue: posted calls, delayed and repeating calls, and descriptor
// watches, all run on the thread that runs the loop.
//
// Threading: post(), postDelayed(), postRepeating(), watch(), the handles' cancel/remove
// and quit() may be called from any thread. Callbacks run only inside run(), runOnce(),
// runUntil() or processPending(), on the calling thread (the main thread in the program).
// A callback may post, cancel timers and add or remove watches, its own included.
//
// Order within one turn of the loop: posted calls first (in posting order; calls posted by
// them run on the next turn), then due delayed calls in order of due time (ties in order of
// creation), then ready descriptors. A cancelled call never runs once cancel() returns on
// the loop's thread. A turn takes the work its wait found: a call posted from another
// thread, or falling due, while the turn runs may wait for the next turn.
//
// GUI integration: fd() is readable whenever the loop has work (posted calls, a due timer
// through a timerfd, or a ready descriptor); a QSocketNotifier on it calls processPending().
//
// "The main loop": the program's owner creates one MainLoop on the main thread and
// registers it with MainLoop::setMain(); code that must hand work to the main thread reaches
// it through MainLoop::main(). That pointer is the only process-wide state here.

#include "foundation/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

namespace detail {
struct MainLoopState;
}

// Readiness of a watched descriptor; combine with |.
enum IoEvent : unsigned {
    IoNone = 0,
    IoReadable = 1,
    IoWritable = 2,
    IoError = 4,  // error or hang-up; reported with IoReadable when read interest is set
};

// Refers to a delayed or repeating call. Copyable; it never keeps the loop alive and is
// safe to use after the loop is gone (then it does nothing).
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel();
    // True while the call is still scheduled (a one-shot call that ran is no longer active).
    bool active() const;
    bool valid() const { return id_ != 0; }

private:
    friend class MainLoop;
    TimerHandle(std::weak_ptr<detail::MainLoopState> s, uint64_t id) : state_(std::move(s)), id_(id) {}
    std::weak_ptr<detail::MainLoopState> state_;
    uint64_t id_ = 0;
};

// Refers to a descriptor watch. Copyable; removing the watch does not close the descriptor.
class WatchHandle {
public:
    WatchHandle() = default;
    void remove();
    // Changes the readiness the watch waits for (IoReadable and/or IoWritable).
    bool update(unsigned events);
    bool active() const;
    bool valid() const { return id_ != 0; }

private:
    friend class MainLoop;
    WatchHandle(std::weak_ptr<detail::MainLoopState> s, uint64_t id) : state_(std::move(s)), id_(id) {}
    std::weak_ptr<detail::MainLoopState> state_;
    uint64_t id_ = 0;
};

// Move-only owners that cancel/remove on destruction, for members of objects whose
// callbacks must not outlive them.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(TimerHandle h) : h_(std::move(h)) {}
    ScopedTimer(ScopedTimer&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    ScopedTimer& operator=(ScopedTimer&& o) noexcept {
        if (this != &o) {
            h_.cancel();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~ScopedTimer() { h_.cancel(); }
    // Forgets the call once cancelled, so cancelling again (clients do it after every
    // round of I/O) costs nothing.
    void cancel() {
        if (h_.valid()) std::exchange(h_, {}).cancel();
    }
    bool active() const { return h_.active(); }
    const TimerHandle& handle() const { return h_; }

private:
    TimerHandle h_;
};

class ScopedWatch {
public:
    ScopedWatch() = default;
    ScopedWatch(WatchHandle h) : h_(std::move(h)) {}
    ScopedWatch(ScopedWatch&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    ScopedWatch& operator=(ScopedWatch&& o) noexcept {
        if (this != &o) {
            h_.remove();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~ScopedWatch() { h_.remove(); }
    void remove() { h_.remove(); }
    bool update(unsigned events) { return h_.update(events); }
    bool active() const { return h_.active(); }
    const WatchHandle& handle() const { return h_; }

private:
    WatchHandle h_;
};

class MainLoop {
public:
    using Task = std::function<void()>;
    using IoCallback = std::function<void(unsigned readyEvents)>;
    using Duration = Clock::duration;

    // Delayed calls fire by `clock` (a SteadyClock when null). Throws std::system_error when
    // the kernel objects (epoll, eventfd, timerfd) cannot be created.
    explicit MainLoop(std::shared_ptr<Clock> clock = nullptr);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    const std::shared_ptr<Clock>& clock() const;

    // Queues a call for the next turn of the loop and wakes the loop.
    void post(Task task);
    // Runs `task` once, `delay` after now by the loop's clock.
    TimerHandle postDelayed(Duration delay, Task task);
    // Runs `task` every `interval` (the first time one interval from now) until cancelled.
    // A late loop does not run the missed calls in a burst; it runs once and re-phases.
    TimerHandle postRepeating(Duration interval, Task task);

    // Watches a descriptor for `events` (IoReadable and/or IoWritable, level-triggered).
    // One watch per descriptor; returns an invalid handle when `fd` is already watched or
    // the kernel refuses it. Remove the watch before closing the descriptor.
    WatchHandle watch(int fd, unsigned events, IoCallback callback);

    // One turn: waits up to `timeout` (or until the next due call) for work and runs what
    // is ready. Returns true when it ran at least one callback.
    bool runOnce(Duration timeout);
    // Runs until quit() is called.
    void run();
    // Makes run() return after the current turn; callable from any thread.
    void quit();
    // Runs turns until `predicate` holds or `timeout` of real (steady) time passes, whatever
    // the loop's clock. Returns the predicate's final value. Meant for tests.
    bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
    // Runs whatever is ready now without waiting; for an outer event loop driving fd().
    bool processPending() { return runOnce(Duration::zero()); }

    // True while a call of one of the loop's turns is running (on the loop's thread): what
    // waits there for the user, a modal box, holds every timer and descriptor of the loop.
    bool inTurn() const;

    // A descriptor that is readable while the loop has work; see the notes above.
    int fd() const;

    // The program's main loop, or null before the owner registers one. setMain(nullptr)
    // unregisters; the owner must do that before the loop is destroyed.
    static MainLoop* main();
    static void setMain(MainLoop* loop);

private:
    TimerHandle addTimer(Duration delay, Duration interval, Task task);
    std::shared_ptr<detail::MainLoopState> state_;
};

}  // namespace platform
