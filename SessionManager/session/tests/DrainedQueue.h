#pragma once
// The main thread in tests: posted calls wait in a queue until the test drains it. Any
// thread may post.

#include "session/MainThreadPoster.h"

#include <deque>
#include <functional>
#include <mutex>

namespace sessiontest {

class DrainedQueue {
 public:
  MainThreadPoster Poster() {
    return [this](std::function<void()> call) {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(std::move(call));
    };
  }
  // Runs what was posted, in order; the number of calls run.
  int Drain() {
    int n = 0;
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (calls_.empty()) return n;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
      ++n;
    }
  }
  size_t Pending() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_.size();
  }

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace sessiontest
