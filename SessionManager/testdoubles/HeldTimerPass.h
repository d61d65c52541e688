#pragma once
// A pass over the core double's main-thread timers, run on a thread of its own while an
// operation runs on another: as the operation makes its n-th timer call (SetTimer or
// KillTimer), the pass starts and stops inside its gate, its first timer, which proves that it
// holds the timer runner's lock, as a pass does while it calls each timer; then it goes on to
// the object's timers, all due. An object that calls the runner under its own lock, which its
// timers take, deadlocks with the pass; the bounded waits turn that into a failure.
//
// The core double is a FakeAppCore with real timers: its runner `timers` (a CCoreTimers on the
// session manager's clock) and a hook `beforeRunnerCall` that its SetTimer and KillTimer call
// before they ask the runner.

#include "appcore/CCoreTimers.h"
#include "appcore/IEventHook.h"
#include "testsupport/WaitFor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qor::mobile::test {

class HeldTimerPass : public qor::mobile::IMBTimer {
 public:
  // Set before the object's timers, so that the gate comes first in the pass.
  template <typename Core>
  explicit HeldTimerPass(Core& core)
      : timers_(core.timers), beforeRunnerCall_(core.beforeRunnerCall),
        makeDue_([&core] { core.sessionManager.SetNow(core.sessionManager.Now() + 100); }),
        state_(std::make_shared<State>()) {
    gateID_ = timers_.SetTimer(0, this, true);
  }
  ~HeldTimerPass() override {
    beforeRunnerCall_ = nullptr;
    // After a deadlock the runner's lock stays held: the gate is left, like the threads.
    if (finished_) timers_.KillTimer(gateID_);
  }
  HeldTimerPass(const HeldTimerPass&) = delete;
  HeldTimerPass& operator=(const HeldTimerPass&) = delete;

  void OnTimer(int) override {
    if (!state_->armed.exchange(false)) return;
    state_->inGate = true;
    platform::test::waitFor([s = state_] { return s->released.load(); }, kBound);
  }

  // Runs op with the pass started at its n-th timer call; true when the pass started and both
  // finished within the bound. On false both threads are left to wait for good, so the caller
  // must leave the objects they use alone.
  bool Run(int nTrigger, const std::function<void()>& op) {
    std::shared_ptr<State> s = state_;
    int nCalls = 0;
    beforeRunnerCall_ = [this, s, nTrigger, nCalls]() mutable {
      if (++nCalls != nTrigger) return;
      makeDue_();
      s->armed = true;
      s->started = true;
      walker_ = std::thread([&timers = timers_, s] {
        timers.RunMainThreadTimers();
        s->walked = true;
      });
      platform::test::waitFor([s] { return s->inGate.load(); }, kBound);
      s->released = true;
    };
    std::thread worker([op, s] {
      op();
      s->done = true;
    });
    finished_ = platform::test::waitFor([s] { return s->done && (!s->started || s->walked); }, 2 * kBound);
    beforeRunnerCall_ = nullptr;
    if (!finished_) {
      worker.detach();
      if (walker_.joinable()) walker_.detach();
      return false;
    }
    worker.join();
    if (walker_.joinable()) walker_.join();
    return s->started.load();
  }

 private:
  static constexpr std::chrono::seconds kBound{10};
  struct State {
    std::atomic<bool> armed{false};
    std::atomic<bool> started{false};
    std::atomic<bool> inGate{false};
    std::atomic<bool> released{false};
    std::atomic<bool> walked{false};
    std::atomic<bool> done{false};
  };

  CCoreTimers& timers_;
  std::function<void()>& beforeRunnerCall_;
  std::function<void()> makeDue_;
  std::shared_ptr<State> state_;
  int gateID_ = 0;
  bool finished_ = false;
  std::thread walker_;
};

}  // namespace qor::mobile::test
