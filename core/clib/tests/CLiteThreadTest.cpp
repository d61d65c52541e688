#include "clib/CLiteThread.h"
#include "clib/CSysRSManager.h"
#include "clib/IThdCtx.h"
#include "testsupport/WaitFor.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using platform::test::msSince;
using platform::test::waitFor;

// A light thread following the usual routine pattern: a pass of work every 5 ms until its
// wake event is signalled.
struct Worker {
  Worker(ISysRSManager6* pManager, int nKind) : manager(pManager), thread(nKind, "worker") {}

  static void* Routine(void* lpParam) {
    auto* self = static_cast<Worker*>(lpParam);
    CThdCtx ctx(self->manager, &self->thread.m_info, &self->thread);
    self->manager->ThreadBegin(&ctx);
    self->manager->SetThreadIdle(&ctx);
    self->threadId = GetCurrentThreadId();
    while (!self->thread.m_evWake.WaitEvent(5)) {
      self->manager->BeginThreadWork(&ctx, 7, "<Test.Pass>");
      ++self->passes;
      self->manager->EndThreadWork(&ctx);
      self->manager->SetThreadIdle(&ctx);
    }
    self->manager->ThreadEnd(&ctx);
    self->thread.m_evExit.SetEvent(FALSE, 1);
    return nullptr;
  }

  ISysRSManager6* manager;
  CLiteThread thread;
  std::atomic<int> passes{0};
  std::atomic<DWORD_PTR> threadId{0};
};

// A routine that ignores its wake event until released.
struct Stubborn {
  static void* Routine(void* lpParam) {
    auto* self = static_cast<Stubborn*>(lpParam);
    self->release.WaitEvent(-1);
    self->done.SetEvent(FALSE, 1);
    return nullptr;
  }
  CSingleEvent release;
  CSingleEvent done;
};

int CountListed(CSysRSManager& manager, THDINFO* pInfo) {
  int n = 0;
  for (POSITION pos = manager.GetFirstThreadPosition(); pos;)
    if (manager.GetNextThread(pos) == pInfo) ++n;
  return n;
}

}  // namespace

TEST(CLiteThread, RecordIsFilledFromTheConstructor) {
  std::string longName(80, 'n');
  CLiteThread thread(5, longName.c_str());
  EXPECT_EQ(thread.m_info.nKind, 5);
  EXPECT_EQ(std::string(thread.m_info.szName), longName.substr(0, 59));
  EXPECT_EQ(thread.m_info.bMonitored, 1);
  EXPECT_EQ(thread.m_info.cbSize, 232);
  EXPECT_EQ(thread.m_info.hThread, 0u);
  EXPECT_EQ(thread.m_info.bBusy, 0);
  CLiteThread unnamed(2, nullptr);
  EXPECT_STREQ(unnamed.m_info.szName, "");
}

TEST(CLiteThread, StopOfAThreadNeverStartedSignalsNothing) {
  CSysRSManager manager;
  CLiteThread thread(3, "idle");
  EXPECT_TRUE(thread.Stop(&manager, 2));
  EXPECT_EQ(thread.m_evWake.GetCount(), 0);
  DebugSinkCapture capture;
  EXPECT_FALSE(thread.Stop(nullptr, 2));
  EXPECT_FALSE(thread.Start(nullptr, &Worker::Routine, nullptr));
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("pISysRSManager != NULL"), std::string::npos);
}

TEST(CLiteThread, StartListsAndStopJoinsWithAndWithoutALimit) {
  CSysRSManager manager;
  for (int nSeconds : {3, 0, -1}) {
    Worker worker(&manager, 3);
    ASSERT_TRUE(worker.thread.Start(&manager, &Worker::Routine, &worker));
    EXPECT_NE(worker.thread.m_info.hThread, 0u);
    EXPECT_EQ(CountListed(manager, &worker.thread.m_info), 1);
    ASSERT_TRUE(waitFor([&] { return worker.passes.load() > 0; }));
    EXPECT_TRUE(worker.thread.Stop(&manager, nSeconds)) << nSeconds;
    EXPECT_EQ(worker.thread.m_info.hThread, 0u);
    EXPECT_EQ(worker.thread.m_info.nThreadId, 0u);
    EXPECT_EQ(CountListed(manager, &worker.thread.m_info), 0);
    EXPECT_EQ(worker.thread.m_evExit.GetCount(), 0);
    EXPECT_EQ(worker.thread.m_evWake.GetCount(), 0);
    EXPECT_STREQ(worker.thread.m_info.szWorkLabel, "<Test.Pass>");
    EXPECT_EQ(worker.thread.m_info.wWorkCode, 7);
  }
  EXPECT_EQ(manager.GetClosingHandleCount(), 0);
}

TEST(CLiteThread, ThreadThatIgnoresStopIsAbandonedAfterItsTime) {
  CSysRSManager manager;
  Stubborn stubborn;
  CLiteThread thread(4, "stubborn");
  ASSERT_TRUE(thread.Start(&manager, &Stubborn::Routine, &stubborn));
  auto start = Clock::now();
  EXPECT_FALSE(thread.Stop(&manager, 1));
  EXPECT_GE(msSince(start), 1000);
  EXPECT_EQ(thread.m_info.hThread, 0u);
  EXPECT_EQ(CountListed(manager, &thread.m_info), 0);
  EXPECT_EQ(manager.GetClosingHandleCount(), 1);
  // The abandoned thread was detached: it ends on its own without anyone joining it.
  stubborn.release.SetEvent();
  EXPECT_TRUE(stubborn.done.WaitEvent(3000));
}

TEST(CLiteThread, WakeupGoesToTheWakerWhenGiven) {
  CMultiEvent waker(2);
  CLiteThread withWaker(1, "w", &waker);
  withWaker.Wakeup();
  EXPECT_EQ(waker.GetCount(0), 1);
  EXPECT_EQ(withWaker.m_evWake.GetCount(), 0);
  CLiteThread plain(1, "p");
  plain.Wakeup();
  EXPECT_EQ(plain.m_evWake.GetCount(), 1);
}

namespace {
struct ExWorker {
  static void* Routine(void* lpParam) {
    auto* self = static_cast<CLiteThreadEx*>(lpParam);
    // Only the stop's wake-up ends this wait, so a stop that misses slot 0 abandons the thread.
    self->m_evWake.WaitEvent(0, -1);
    self->m_evExit.SetEvent(0, FALSE, 1);
    return nullptr;
  }
};
}  // namespace

TEST(CLiteThreadEx, StartsAndStopsOnSlotZero) {
  CSysRSManager manager;
  CLiteThreadEx thread(2, 3, 1, 6, "ex");
  EXPECT_EQ(thread.m_evExit.GetSlotCount(), 2);
  EXPECT_EQ(thread.m_evWake.GetSlotCount(), 3);
  ASSERT_TRUE(thread.Start(&manager, &ExWorker::Routine, &thread));
  EXPECT_TRUE(thread.Stop(&manager, 3));
  EXPECT_EQ(thread.m_evExit.GetCount(0), 0);
  EXPECT_EQ(thread.m_info.hThread, 0u);
}

TEST(CThdCtx, BaseContextAnswers) {
  CSysRSManager manager;
  CLiteThread thread(1, "ctx");
  CThdCtx ctx(&manager, &thread.m_info, &thread);
  EXPECT_EQ(ctx.GetVersion(), 1);
  EXPECT_EQ(ctx.QueryInterface(0, 1), &ctx);
  EXPECT_EQ(ctx.QueryInterface(1, 1), nullptr);
  EXPECT_EQ(ctx.GetManager(), &manager);
  EXPECT_EQ(ctx.GetThreadInfo(), &thread.m_info);
  EXPECT_EQ(ctx.GetOwner(), &thread);
  EXPECT_FALSE(ctx.PushMemPoolLabel(1, 2, 3, 4));
  EXPECT_EQ(ctx.GetMemPoolLabel(), 0);
  CScopedMemPoolLabel label(&ctx, 1, 2, 3, 4);
  EXPECT_EQ(label.GetContext(), nullptr);  // the base context refuses labels
}
