#include "clib/CMultiEvent.h"
#include "clib/CSingleEvent.h"
#include "clib/ClibDeadline.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using platform::test::msSince;
using platform::test::waitFor;

}  // namespace

TEST(CSingleEvent, CountsAccumulateAndEachWaitTakesOne) {
  CSingleEvent ev;
  EXPECT_TRUE(ev.SetEvent(FALSE, 3));
  EXPECT_TRUE(ev.WaitEvent(0));
  EXPECT_TRUE(ev.WaitEvent(0));
  EXPECT_TRUE(ev.WaitEvent(0));
  EXPECT_FALSE(ev.WaitEvent(0));
}

TEST(CSingleEvent, ZeroOrNegativeCountAddsOne) {
  for (int nCount : {0, -5, 1}) {
    CSingleEvent ev;
    ev.SetEvent(FALSE, nCount);
    EXPECT_EQ(ev.GetCount(), 1) << nCount;
  }
}

TEST(CSingleEvent, ResetClearsTheCount) {
  CSingleEvent ev;
  ev.SetEvent(TRUE, 4);
  ev.ResetEvent();
  EXPECT_FALSE(ev.WaitEvent(0));
}

TEST(CSingleEvent, EndlessWaitReturnsOnlyAfterASignal) {
  CSingleEvent ev;
  std::atomic<bool> waiting{false};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    waiting = true;
    EXPECT_TRUE(ev.WaitEvent(-1));
    returned = true;
  });
  ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
  EXPECT_FALSE(waitFor([&] { return returned.load(); }, std::chrono::milliseconds(50)));
  ev.SetEvent(FALSE, 1);
  waiter.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(ev.GetCount(), 0);
}

// The condition is bound to the monotonic clock and the deadline is taken on it. Were the
// condition measuring the wall clock, a monotonic deadline (seconds since boot) would lie in
// 1970 and the wait would end at once; so a wait that lasts its whole time-out shows that a
// wall-clock step cannot shorten or stretch it. (The opposite mistake, a wall-clock deadline
// on the monotonic clock, would hold the wait for decades: the test's time limit shows it.)
TEST(CSingleEvent, TimedWaitLastsItsTimeOutOnTheMonotonicClock) {
  CSingleEvent ev;
  auto start = Clock::now();
  EXPECT_FALSE(ev.WaitEvent(150));
  EXPECT_GE(msSince(start), 150);
}

TEST(CSingleEvent, SignalFromAnotherThreadEndsATimedWaitEarly) {
  CSingleEvent ev;
  std::thread setter([&] { ev.SetEvent(FALSE, 1); });
  // A time-out far beyond the test's time limit: only the signal can end this wait in time.
  EXPECT_TRUE(ev.WaitEvent(3600 * 1000));
  setter.join();
}

TEST(CSingleEvent, PollLooksWithoutTaking) {
  CSingleEvent ev;
  EXPECT_FALSE(ev.PollEvent(0));
  ev.SetEvent(FALSE, 1);
  EXPECT_FALSE(ev.PollEvent(0));  // a time-out of 0 does not look
  EXPECT_TRUE(ev.PollEvent(100));
  EXPECT_EQ(ev.GetCount(), 1);
  ev.ResetEvent();
  auto start = Clock::now();
  EXPECT_FALSE(ev.PollEvent(100));
  EXPECT_GE(msSince(start), 90);
}

TEST(ClibDeadline, CarriesMicrosecondsAndTreatsNegativeAsDue) {
  timespec now{10, 999500000};
  timespec d = clib::detail::DeadlineAfter(now, 1);
  EXPECT_EQ(d.tv_sec, 11);
  EXPECT_EQ(d.tv_nsec, 500000);
  d = clib::detail::DeadlineAfter(now, 2500);
  EXPECT_EQ(d.tv_sec, 13);
  EXPECT_EQ(d.tv_nsec, 499500000);
  d = clib::detail::DeadlineAfter(now, -5);
  EXPECT_EQ(d.tv_sec, 10);
  EXPECT_EQ(d.tv_nsec, 999500000);
}

TEST(CMultiEvent, SlotCountIsClampedTo63) {
  CMultiEvent big(100);
  EXPECT_EQ(big.GetSlotCount(), 63);
  EXPECT_FALSE(big.SetEvent(63));
  EXPECT_TRUE(big.SetEvent(62));
  EXPECT_FALSE(big.SetEvent(-1));
  CMultiEvent none(-3);
  EXPECT_EQ(none.GetSlotCount(), 0);
  EXPECT_EQ(none.WaitAny(0), -1);
  EXPECT_FALSE(none.WaitAll(0));
  int list[] = {0};
  EXPECT_EQ(none.WaitOneOf(list, 1, 0), -1);
  EXPECT_FALSE(none.WaitEvent(0, 0));
  EXPECT_FALSE(none.PollEvent(0, 100));
}

TEST(CMultiEvent, WaitAnyTakesTheLowestSlotFirst) {
  CMultiEvent ev(8);
  ev.SetEvent(5);
  ev.SetEvent(2);
  EXPECT_EQ(ev.WaitAny(0), 2);
  EXPECT_EQ(ev.WaitAny(0), 5);
  EXPECT_EQ(ev.WaitAny(0), -1);
}

TEST(CMultiEvent, WaitOneOfFollowsListOrderAndSkipsBadIndexes) {
  CMultiEvent ev(8);
  ev.SetEvent(5);
  ev.SetEvent(2);
  int list[] = {70, 5, 2};
  EXPECT_EQ(ev.WaitOneOf(list, 3, 0), 5);
  EXPECT_EQ(ev.WaitOneOf(list, 3, 0), 2);
  EXPECT_EQ(ev.WaitOneOf(list, 3, 0), -1);
  ev.SetEvent(1);
  EXPECT_EQ(ev.WaitOneOf(list, 0, 20), -1);  // an empty list only waits out its time
  EXPECT_EQ(ev.GetCount(1), 1);
}

TEST(CMultiEvent, WaitAllNeedsEverySlotAndLeavesCountsOnTimeOut) {
  CMultiEvent ev(2);
  ev.SetEvent(0);
  EXPECT_FALSE(ev.WaitAll(30));
  EXPECT_EQ(ev.GetCount(0), 1);
  ev.SetEvent(1, FALSE, 2);
  EXPECT_TRUE(ev.WaitAll(0));
  EXPECT_EQ(ev.GetCount(0), 0);
  EXPECT_EQ(ev.GetCount(1), 1);
}

TEST(CMultiEvent, WaitEventConsumeAndPollPerSlot) {
  CMultiEvent ev(4, 7);
  EXPECT_EQ(ev.GetFlag(), 7);
  ev.SetEvent(3, FALSE, 0);
  EXPECT_TRUE(ev.PollEvent(3, 50));
  EXPECT_FALSE(ev.WaitEvent(2, 0));
  EXPECT_TRUE(ev.WaitEvent(3, 0));
  ev.SetEvent(1, FALSE, 2);
  ev.ConsumeEvent(1);
  ev.ConsumeEvent(1);
  ev.ConsumeEvent(1);  // nothing left: stays 0
  EXPECT_EQ(ev.GetCount(1), 0);
  EXPECT_FALSE(ev.WaitEvent(9, 0));
}

TEST(CMultiEvent, BroadcastReachesAWaiterOfAnotherSlot) {
  CMultiEvent ev(4);
  std::atomic<int> got{-2};
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    waiting = true;
    got = ev.WaitEvent(3, 3000) ? 3 : -1;
  });
  ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
  EXPECT_FALSE(waitFor([&] { return got.load() != -2; }, std::chrono::milliseconds(20))) << "nothing in slot 3 yet";
  ev.SetEvent(0, TRUE);  // wakes the waiter, which finds nothing in slot 3 and waits on
  ev.SetEvent(3, TRUE);
  waiter.join();
  EXPECT_EQ(got.load(), 3);
  EXPECT_EQ(ev.GetCount(0), 1);
}
