#include "appcore/CCoreTimers.h"

#include "testsupport/ProcessFigures.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// A clock the test moves and a pump that moves it one second, as the host's timer does.
struct Pump {
  INT64 now = 1700000000;
  CCoreTimers timers{[this] { return now; }};
  void Second() {
    ++now;
    timers.RunMainThreadTimers();
  }
};

struct RecordingTimer : qor::mobile::IMBTimer {
  void OnTimer(int nTimerID) override {
    fired.push_back(nTimerID);
    if (onTimer) onTimer(nTimerID);
  }
  std::vector<int> fired;
  std::function<void(int)> onTimer;
};

TEST(CCoreTimersTest, IntervalNFiresEveryNPlusOnePumps) {
  for (int interval : {0, 1, 2, 5}) {
    SCOPED_TRACE(interval);
    Pump pump;
    RecordingTimer timer;
    const int id = pump.timers.SetTimer(interval, &timer, true);
    std::vector<int> firedAt;
    for (int second = 1; second <= 12; ++second) {
      const size_t before = timer.fired.size();
      pump.Second();
      if (timer.fired.size() != before) firedAt.push_back(second);
    }
    std::vector<int> expected;
    for (int second = interval + 1; second <= 12; second += interval + 1) expected.push_back(second);
    EXPECT_EQ(firedAt, expected);
    for (int fired : timer.fired) EXPECT_EQ(fired, id);
  }
}

TEST(CCoreTimersTest, IdsGrowAcrossTablesAndKillsAndAreNeverReused) {
  Pump pump;
  RecordingTimer timer;
  const int a = pump.timers.SetTimer(0, &timer, true);
  const int b = pump.timers.SetTimer(0, &timer, false);
  pump.timers.KillTimer(a);
  pump.timers.KillTimer(b);
  pump.timers.KillTimer(12345);  // never handed out: nothing happens
  const int c = pump.timers.SetTimer(0, &timer, true);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  pump.Second();
  EXPECT_EQ(timer.fired, std::vector<int>{c});
}

TEST(CCoreTimersTest, TablesKeepTheirOwnTimers) {
  Pump pump;
  RecordingTimer mainTimer, workerTimer;
  pump.timers.SetTimer(0, &mainTimer, true);
  pump.timers.SetTimer(0, &workerTimer, false);
  pump.Second();
  EXPECT_EQ(mainTimer.fired.size(), 1u);
  EXPECT_TRUE(workerTimer.fired.empty());  // no worker runs
  pump.timers.RunWorkerTimers();
  EXPECT_EQ(mainTimer.fired.size(), 1u);
  EXPECT_EQ(workerTimer.fired.size(), 1u);
  // A null timer is kept and skipped.
  pump.timers.SetTimer(0, nullptr, true);
  pump.Second();
  EXPECT_EQ(mainTimer.fired.size(), 2u);
}

TEST(CCoreTimersTest, CallbacksMayKillAndAddTimersDuringTheWalk) {
  Pump pump;
  RecordingTimer self, victim, added;
  int victimID = 0;
  int addedID = 0;
  const int selfID = pump.timers.SetTimer(0, &self, true);
  victimID = pump.timers.SetTimer(0, &victim, true);
  self.onTimer = [&](int id) {
    pump.timers.KillTimer(id);  // its own
    pump.timers.KillTimer(victimID);  // one later in the walk
    addedID = pump.timers.SetTimer(0, &added, true);
  };
  pump.Second();
  EXPECT_EQ(self.fired, std::vector<int>{selfID});
  EXPECT_TRUE(victim.fired.empty());
  EXPECT_TRUE(added.fired.empty());  // waits for the next walk
  pump.Second();
  pump.Second();
  EXPECT_EQ(self.fired.size(), 1u);
  EXPECT_EQ(added.fired, (std::vector<int>{addedID, addedID}));
}

TEST(CCoreTimersTest, WorkerFiresItsTimersAndStopsWhenAsked) {
  std::atomic<INT64> now{1700000000};
  CCoreTimers timers([&] { return now.load(); }, std::chrono::milliseconds(5));
  std::atomic<int> fired{0};
  struct CountingTimer : qor::mobile::IMBTimer {
    std::atomic<int>* count;
    void OnTimer(int) override { ++*count; }
  } worker, mainOnly;
  worker.count = &fired;
  std::atomic<int> mainFired{0};
  mainOnly.count = &mainFired;
  timers.SetTimer(0, &worker, false);
  timers.SetTimer(0, &mainOnly, true);
  ASSERT_TRUE(timers.StartWorker());
  EXPECT_FALSE(timers.StartWorker());
  now += 1;
  EXPECT_TRUE(platform::test::waitFor([&] { return fired.load() >= 1; }));
  EXPECT_EQ(mainFired.load(), 0);
  EXPECT_TRUE(timers.StopWorker());
  EXPECT_FALSE(timers.IsWorkerRunning());
  EXPECT_TRUE(timers.StopWorker());  // not running: nothing to do
}

// What the detached worker may still touch lives as long as the process.
struct StuckWorld : qor::mobile::IMBTimer {
  std::atomic<INT64> now{1700000000};
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
  void OnTimer(int) override {
    if (entered.exchange(true)) return;
    platform::test::waitFor([this] { return release.load(); }, std::chrono::seconds(10));
    returned = true;
  }
};

TEST(CCoreTimersTest, AWorkerStuckInACallbackIsDetachedNotCancelled) {
  static StuckWorld world;
  world.entered = world.release = world.returned = false;
  const int nThreads = platform::test::runningThreads();
  {
    CCoreTimers timers([] { return world.now.load(); }, std::chrono::milliseconds(5));
    timers.SetTimer(0, &world, false);
    ASSERT_TRUE(timers.StartWorker());
    world.now += 1;
    ASSERT_TRUE(platform::test::waitFor([] { return world.entered.load(); }));
    EXPECT_FALSE(timers.StopWorker(std::chrono::milliseconds(20)));
    EXPECT_FALSE(timers.IsWorkerRunning());
  }
  // The core is gone; the detached worker ends its callback on the state it shares.
  world.release = true;
  EXPECT_TRUE(platform::test::waitFor([] { return world.returned.load(); }));
  // and then ends, leaving no thread to the cases after it in this process.
  EXPECT_TRUE(platform::test::waitFor([&] { return platform::test::runningThreads() == nThreads; }));
}

TEST(CCoreTimersTest, DestructorStopsTheWorker) {
  const int nThreads = platform::test::runningThreads();
  // A worker that sleeps for an hour between passes ends in time only when the stop wakes it;
  // one left behind (detached after the stop's wait) would still be counted.
  auto timers = std::make_unique<CCoreTimers>(CCoreTimers::Clock{}, std::chrono::hours(1));
  ASSERT_TRUE(timers->StartWorker());
  timers.reset();
  EXPECT_TRUE(platform::test::waitFor([&] { return platform::test::runningThreads() == nThreads; }));
}

}  // namespace
