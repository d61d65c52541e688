/*
 * Checks how CSysRSManager tracks threads: hooks, work indicators, group counters, pausing,
 * joining, and the life of its own control thread. A thread reports through a CThdCtx, calling
 * ThreadBegin, then BeginThreadWork, EndThreadWork and SetThreadIdle per pass, and finally
 * ThreadEnd. The manager counts that work by thread kind and can hold a thread inside
 * BeginThreadWork. Several tests run real threads, so they wait on conditions with a timeout and
 * make sure the threads are gone before the objects they use are destroyed.
 */
#include "clib/CSysRSManager.h"
#include "clib/ClibFileLog.h"
#include "clib/IThdCtx.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/TempDir.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::test::msSince;
using platform::test::waitFor;

// Casts without a check, so the name must belong to an indicator of the level type, as the "CORE:"
// thread counters do.
INDICATOR_LV* Level(CSysRSManager& manager, LPCSTR name) {
  return static_cast<INDICATOR_LV*>(manager.GetIndicator(name));
}

// A light thread doing a pass of work every 2 ms until told to stop.
struct CountingWorker {
  explicit CountingWorker(CSysRSManager* pManager) : manager(pManager), thread(5, "worker") {}

  static void* Routine(void* lpParam) {
    auto* self = static_cast<CountingWorker*>(lpParam);
    CThdCtx ctx(self->manager, &self->thread.m_info, &self->thread);
    self->manager->ThreadBegin(&ctx);
    // The event doubles as the 2 ms timer: a timeout runs another pass, and a signal ends the
    // loop.
    while (!self->thread.m_evWake.WaitEvent(2)) {
      // Counted before the call that may block, while passes is counted after it. A held worker
      // therefore shows entering equal to passes + 1.
      ++self->entering;
      self->manager->BeginThreadWork(&ctx, 1, "<Work>");
      ++self->passes;
      self->manager->EndThreadWork(&ctx);
      self->manager->SetThreadIdle(&ctx);
    }
    self->manager->ThreadEnd(&ctx);
    // Signalled last, after ThreadEnd, and the routine does not touch self again, so whoever waits
    // on it may dispose of the worker.
    self->thread.m_evExit.SetEvent(FALSE, 1);
    return nullptr;
  }

  CSysRSManager* manager;
  CLiteThread thread;
  std::atomic<int> entering{0};  // BeginThreadWork calls begun
  std::atomic<int> passes{0};  // and passed
};

// Shared by both hooks and not locked; the test that uses it calls the hooks on its own thread and
// clears the list before each round.
std::vector<std::string> g_hookCalls;
void HookA(void* p) { g_hookCalls.push_back(std::string("A:") + static_cast<const char*>(p)); }
void HookB(void* p) { g_hookCalls.push_back(std::string("B:") + static_cast<const char*>(p)); }

}  // namespace

TEST(CSysRSManager, VersionIsSix) {
  CSysRSManager manager;
  EXPECT_EQ(manager.GetVersion(), 6);
  EXPECT_EQ(manager.Reserved(), 0);
}

TEST(CSysRSManager, ThreadHookNamesCompareWithoutCase) {
  CSysRSManager manager;
  EXPECT_TRUE(manager.AddThreadHook("NetIO", (void*)"a", &HookA, &HookA));
  // Differs from "NetIO" only in case, so it counts as a duplicate and is refused, and the first
  // registration stays in force.
  EXPECT_FALSE(manager.AddThreadHook("netio", (void*)"x", &HookB, nullptr));
  EXPECT_TRUE(manager.AddThreadHook("Timer", (void*)"b", nullptr, &HookB));
  g_hookCalls.clear();
  CLiteThread thread(1, "t");
  CThdCtx ctx(&manager, &thread.m_info, &thread);
  manager.ThreadBegin(&ctx);
  manager.ThreadEnd(&ctx);
  // Begin yields "A:a" alone because "Timer" has no begin hook; end then yields "A:a" and "B:b" in
  // order of registration.
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"A:a", "A:a", "B:b"}));
  EXPECT_TRUE(manager.RemoveThreadHook("NETIO"));
  EXPECT_FALSE(manager.RemoveThreadHook("netio"));
  g_hookCalls.clear();
  // Hooks run even for a null context. With "NetIO" removed, only the end hook of "Timer" is left
  // to record a call.
  manager.ThreadBegin(nullptr);
  manager.ThreadEnd(nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"B:b"}));
}

// The kind given to CLiteThread selects the indicator: 5 counts under SThreads and 6 under
// RThreads, and both also count under Threads. Ending work lowers the current count but leaves
// peak and total as they were.
TEST(CSysRSManager, ThreadIndicatorsCountWorkByKind) {
  CSysRSManager manager;
  CLiteThread s(5, "s");
  CLiteThread r(6, "r");
  CThdCtx sc(&manager, &s.m_info, &s);
  CThdCtx rc(&manager, &r.m_info, &r);
  std::string longLabel(70, 'L');
  manager.BeginThreadWork(&sc, 0x1234, longLabel.c_str());
  manager.BeginThreadWork(&rc, 1, nullptr);
  manager.EndThreadWork(&sc);
  INDICATOR_LV* all = Level(manager, "CORE:Threads");
  EXPECT_EQ(all->nCurrent.load(), 1u);
  EXPECT_EQ(all->nPeak.load(), 2u);
  EXPECT_EQ(all->nTotal.load(), 2u);
  INDICATOR_LV* sthreads = Level(manager, "CORE:SThreads");
  EXPECT_EQ(sthreads->nCurrent.load(), 0u);
  EXPECT_EQ(sthreads->nPeak.load(), 1u);
  EXPECT_EQ(Level(manager, "CORE:RThreads")->nCurrent.load(), 1u);
  // Ending work does not clear the busy mark; that takes SetThreadIdle, checked below.
  EXPECT_EQ(s.m_info.bBusy, 1);
  EXPECT_EQ(s.m_info.wWorkCode, 0x1234);
  // The 70-character label is cut to 63 characters; a null label is stored as an empty string.
  EXPECT_EQ(std::string(s.m_info.szWorkLabel), longLabel.substr(0, 63));
  EXPECT_STREQ(r.m_info.szWorkLabel, "");
  EXPECT_GT(s.m_info.tmWorkStart, 0);
  manager.SetThreadIdle(&sc);
  EXPECT_EQ(s.m_info.bBusy, 0);
  manager.EndThreadWork(&rc);
  EXPECT_EQ(all->nCurrent.load(), 0u);
  // Null contexts and contexts without a record are ignored.
  manager.BeginThreadWork(nullptr, 0, "x");
  CThdCtx empty(&manager, nullptr, nullptr);
  manager.BeginThreadWork(&empty, 0, "x");
  manager.TouchThread(&empty);
  EXPECT_EQ(all->nTotal.load(), 2u);
}

TEST(CSysRSManager, GroupCountersFollowWork) {
  CSysRSManager manager;
  THDGROUP group{0, 0};
  CLiteThread a(3, "a");
  CLiteThread b(3, "b");
  a.m_info.pGroup = &group;
  b.m_info.pGroup = &group;
  CThdCtx ac(&manager, &a.m_info, &a);
  CThdCtx bc(&manager, &b.m_info, &b);
  manager.BeginThreadWork(&ac, 0, "");
  manager.BeginThreadWork(&bc, 0, "");
  manager.EndThreadWork(&ac);
  // Two members worked at once and one has finished, so one is running while the peak stays at 2.
  EXPECT_EQ(group.nRunning, 1);
  EXPECT_EQ(group.nPeak, 2);
  manager.EndThreadWork(&bc);
  EXPECT_EQ(Level(manager, "CORE:NThreads")->nPeak.load(), 2u);
}

TEST(CSysRSManager, PausedThreadWaitsInBeginWorkUntilResumed) {
  CSysRSManager manager;
  CountingWorker worker(&manager);
  ASSERT_TRUE(worker.thread.Start(&manager, &CountingWorker::Routine, &worker));
  ASSERT_TRUE(waitFor([&] { return worker.passes.load() > 2; }));
  UINT64 id = worker.thread.m_info.nThreadId;
  manager.PauseThread(id);
  EXPECT_EQ(clib::AtomicLoad(worker.thread.m_info.bPauseRequest), 1);
  // A pass begun before the request may finish; the next call to BeginThreadWork holds.
  const int requested = worker.entering.load();
  ASSERT_TRUE(waitFor([&] { return worker.entering.load() > requested; }));
  int before = worker.passes.load();
  EXPECT_EQ(before, worker.entering.load() - 1);
  // An unpaused worker would make many 2 ms passes in this time, so an unchanged counter shows
  // that it is held.
  EXPECT_FALSE(waitFor([&] { return worker.passes.load() > before; }, std::chrono::milliseconds(200)));
  manager.MarkThread(id);
  EXPECT_EQ(clib::AtomicLoad(worker.thread.m_info.bMark), 1);
  // Resuming clears the mark along with letting the worker go on.
  manager.ResumeThread(id);
  EXPECT_EQ(clib::AtomicLoad(worker.thread.m_info.bMark), 0);
  EXPECT_TRUE(waitFor([&] { return worker.passes.load() > before; }));
  EXPECT_TRUE(worker.thread.Stop(&manager, 3));
}

TEST(CSysRSManager, PauseIgnoresUnmonitoredAndUnknownThreads) {
  CSysRSManager manager;
  CountingWorker worker(&manager);
  // Set before the thread starts, so the manager sees it as unmonitored from its first pass.
  worker.thread.m_info.bMonitored = 0;
  ASSERT_TRUE(worker.thread.Start(&manager, &CountingWorker::Routine, &worker));
  manager.PauseThread(worker.thread.m_info.nThreadId);
  manager.MarkThread(worker.thread.m_info.nThreadId);
  manager.PauseThread(12345);
  EXPECT_EQ(clib::AtomicLoad(worker.thread.m_info.bPauseRequest), 0);
  EXPECT_EQ(clib::AtomicLoad(worker.thread.m_info.bMark), 0);
  EXPECT_TRUE(worker.thread.Stop(&manager, 3));
}

TEST(CSysRSManager, JoinWithoutHandleDoesNothingAndJoinedRecordsAreUnlisted) {
  CSysRSManager manager;
  CLiteThread idle(1, "idle");
  // This thread was not started and has no handle, so joining or abandoning it must neither block
  // nor count a closing handle.
  manager.JoinThread(&idle.m_info);
  manager.AbandonThread(&idle.m_info, -1);
  EXPECT_EQ(manager.GetFirstThreadPosition(), nullptr);
  EXPECT_EQ(manager.GetClosingHandleCount(), 0);
  CountingWorker worker(&manager);
  worker.thread.m_info.bOwnerFlag = 1;
  ASSERT_TRUE(worker.thread.Start(&manager, &CountingWorker::Routine, &worker));
  POSITION pos = manager.GetFirstThreadPosition();
  // GetNextThread returns the record and advances the position, which becomes null after the last
  // one.
  EXPECT_EQ(manager.GetNextThread(pos), &worker.thread.m_info);
  EXPECT_EQ(pos, nullptr);
  // Wakes the worker before the join; otherwise its loop would go on and the join would have
  // nothing to wait for.
  worker.thread.m_evWake.SetEvent();
  manager.JoinThread(&worker.thread.m_info);
  EXPECT_EQ(manager.GetFirstThreadPosition(), nullptr);
  EXPECT_EQ(worker.thread.m_info.bOwnerFlag, 0);
  EXPECT_EQ(worker.thread.m_info.tmLastActive, 0);
}

TEST(CSysRSManager, ControlThreadTicksOnceASecondAndStops) {
  // Declared before the manager, so the directory outlives it when the test ends.
  platform::test::TempDir temp("rsmhome");
  CSysRSManager manager(temp.path().c_str());
  INDICATOR_LV* all = Level(manager, "CORE:Threads");
  ASSERT_TRUE(manager.StartControlThread());
  THDINFO* info = &manager.GetControlThread().m_info;
  EXPECT_STREQ(info->szName, "\xd6\xd0\xbf\xd8\xcf\xdf\xb3\xcc");
  EXPECT_EQ(info->nKind, 1);
  POSITION pos = manager.GetFirstThreadPosition();
  EXPECT_EQ(manager.GetNextThread(pos), info);
  // With one tick a second, 2500 ms leaves room for a late first tick.
  ASSERT_TRUE(waitFor([&] { return all->nTotal.load() >= 1; }, std::chrono::milliseconds(2500)));
  UINT64 total = 0;
  ASSERT_TRUE(waitFor([&] {
    // The outputs that are not wanted may be null. The figure is polled because it is not filled
    // in at once.
    manager.GetDiskFigures(&total, nullptr, nullptr);
    return total > 0;
  }));
  EXPECT_TRUE(manager.StopControlThread(3));
  EXPECT_EQ(manager.GetFirstThreadPosition(), nullptr);
  EXPECT_EQ(info->hThread, 0u);
  EXPECT_EQ(all->nCurrent.load(), 0u);
  // The record keeps its last work label after the thread has stopped.
  EXPECT_STREQ(info->szWorkLabel, "<RSM.Daemon>");
}

namespace {
// Holds a starting thread inside its begin hook: entered tells the test it has arrived, and
// release lets it continue. The 5000 ms bound is longer than the one-second stop being tested, yet
// ends the block by itself if the test fails early.
struct BlockingHook {
  static void Begin(void* p) {
    auto* self = static_cast<BlockingHook*>(p);
    self->entered.SetEvent();
    self->release.WaitEvent(5000);
  }
  CSingleEvent entered;
  CSingleEvent release;
};
}  // namespace

TEST(CSysRSManager, UnresponsiveControlThreadIsAbandonedAndStopStillSucceeds) {
  const int nThreads = platform::test::runningThreads();
  CSysRSManager manager;
  BlockingHook hook;
  // Registered before the control thread starts, because the hook runs as that thread begins.
  manager.AddThreadHook("block", &hook, &BlockingHook::Begin, nullptr);
  platform::test::TempDir dir("rsmlog");
  std::string logPath = (dir / "rsm.log").string();
  clibLogToFile((std::string("open:") + logPath).c_str());  // the command is the format itself
  ASSERT_TRUE(manager.StartControlThread());
  ASSERT_TRUE(hook.entered.WaitEvent(3000));
  auto start = Clock::now();
  // The daemon is stuck in the hook, so the full second passes. The stop still reports success:
  // the thread is unlisted and its handle is counted as closing.
  EXPECT_TRUE(manager.StopControlThread(1));
  EXPECT_GE(msSince(start), 1000);
  EXPECT_EQ(manager.GetClosingHandleCount(), 1);
  EXPECT_EQ(manager.GetFirstThreadPosition(), nullptr);
  const char* kUnresponsive = "\xb9\xd8\xb1\xd5\xb6\xa8\xca\xb1\xc6\xf7";
  // Binary mode keeps the bytes as they were logged, so the search can compare them with the
  // escaped bytes above.
  std::ifstream in(logPath, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  bool logged = content.str().find(kUnresponsive) != std::string::npos;
  // Ends logging to this test's own file, so the cases that follow do not write to it.
  clibResetLogFilePath();
  EXPECT_TRUE(logged);
  // Let the detached daemon finish before the manager goes away.
  hook.release.SetEvent();
  manager.GetControlThread().Wakeup();
  // The hook object lives on this stack frame and is destroyed before the manager, so the daemon
  // has to be out of it first.
  EXPECT_TRUE(manager.GetControlThread().m_evExit.WaitEvent(3000));
  // The daemon tells its exit just before it ends; the cases after this one in the process
  // count threads, so wait until it is gone.
  EXPECT_TRUE(waitFor([&] { return platform::test::runningThreads() == nThreads; }));
}

TEST(CSysRSManager, DestructorStopsAControlThreadLeftRunning) {
  const int nThreads = platform::test::runningThreads();
  {
    CSysRSManager manager;
    ASSERT_TRUE(manager.StartControlThread());
    EXPECT_EQ(platform::test::runningThreads(), nThreads + 1);
  }
  EXPECT_TRUE(waitFor([&] { return platform::test::runningThreads() == nThreads; }));
}
