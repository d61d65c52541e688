#pragma once
// Holds the threads a test hands work to (a name lookup, a worker's job) until the test
// opens it, and counts them as they come and pass. A library may let such a thread outlive
// the test's frame, so the work captures the gate as a std::shared_ptr and nothing else of
// the test: a thread still on its way out after the test returned finds the gate alive.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::test {

class ThreadGate {
public:
    // Counts the caller in and blocks until open() (or `bound` passes), then counts it through.
    void pass(std::chrono::milliseconds bound = std::chrono::seconds(5));
    void open();
    // True once `n` threads have come to the gate; false when `timeout` passes first.
    bool waitArrived(int n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int passed();
    // The thread that came to the gate last.
    std::thread::id lastThread();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
    int passed_ = 0;
    std::thread::id last_;
};

}  // namespace platform::test
