/*
 * Uses one mutex and one condition variable for both the threads held at the gate and the test
 * that waits for them, so each change notifies all waiters.
 */
#include "testsupport/ThreadGate.h"

namespace platform::test {

void ThreadGate::pass(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    last_ = std::this_thread::get_id();
    changed_.notify_all();
    changed_.wait_for(lock, bound, [this] { return open_; });
    ++passed_;
    changed_.notify_all();
}

void ThreadGate::open() {
    std::lock_guard lock(mutex_);
    // Nothing sets this back, so threads that come later pass without blocking.
    open_ = true;
    changed_.notify_all();
}

bool ThreadGate::waitArrived(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ >= n; });
}

int ThreadGate::passed() {
    std::lock_guard lock(mutex_);
    return passed_;
}

std::thread::id ThreadGate::lastThread() {
    std::lock_guard lock(mutex_);
    return last_;
}

}  // namespace platform::test
