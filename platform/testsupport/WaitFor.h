#pragma once
// A bounded wait for a condition another thread brings about, for tests that have no event
// to wait on: the condition is checked every millisecond or two until it holds or the time
// is up. Prefer a handshake (a latch, a promise) where the other side can signal.

#include <chrono>
#include <thread>

namespace platform::test {

// True as soon as pred() holds; false when it still does not after `timeout`. The default
// only guards against a hang: under sanitizers on a loaded machine a step that is quick alone
// can take seconds. A wait that expects nothing to happen names its own short timeout.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Milliseconds since `start` on the monotonic clock.
inline long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace platform::test
