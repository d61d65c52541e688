#pragma once
// Clocks behind interfaces so that time-dependent code can be tested without sleeping.
//
// Clock        - monotonic time for time-outs and timers (MainLoop fires delayed calls by it).
// SystemClock  - wall-clock time for dates shown to the user or written to files.
// Each has a real implementation and one a test can set or advance.

#include <atomic>
#include <chrono>
#include <memory>

namespace platform {

class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    // A shared instance; the clock has no state.
    static std::shared_ptr<Clock> instance();
};

// Starts at an arbitrary fixed point and moves only when advance() is called.
// Thread-safe; a MainLoop using it runs delayed calls once their time is reached and the
// loop is next run (advance() itself does not wake the loop).
class FakeClock final : public Clock {
public:
    time_point now() const override { return time_point(duration(ticks_.load())); }
    void advance(duration d) { ticks_ += d.count(); }

private:
    std::atomic<duration::rep> ticks_{std::chrono::duration_cast<duration>(std::chrono::hours(1)).count()};
};

class SystemClock {
public:
    using time_point = std::chrono::system_clock::time_point;
    virtual ~SystemClock() = default;
    virtual time_point now() const = 0;
};

class RealSystemClock final : public SystemClock {
public:
    time_point now() const override { return std::chrono::system_clock::now(); }
    static std::shared_ptr<SystemClock> instance();
};

// Always reports the time it was given; tests move it with set().
class FixedSystemClock final : public SystemClock {
public:
    explicit FixedSystemClock(time_point t) : t_(t.time_since_epoch().count()) {}
    time_point now() const override { return time_point(std::chrono::system_clock::duration(t_.load())); }
    void set(time_point t) { t_ = t.time_since_epoch().count(); }

private:
    std::atomic<std::chrono::system_clock::duration::rep> t_;
};

}  // namespace platform
