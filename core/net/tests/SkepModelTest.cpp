/*
 * Checks the model that runs jobs: its workers and ports, the timer schedule, job time-outs,
 * shutdown, error texts, message records and clean-up. Time comes from a clock that the tests move
 * by hand, and most tests call the timer tick themselves, so time-outs and schedules do not depend
 * on real waiting. What happens on worker threads is awaited with waitFor and read through atomics
 * or under a lock. Shutdown stops the threads but leaves the ports and what is queued in them;
 * Cleanup goes further, hands out what is left and removes the ports, after which the model can be
 * started again.
 */
#include "TestSkepModel.h"
#include "net/CSkepJob.h"
#include "net/CSkepJobQueue.h"
#include "net/NetTexts.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace {

using skeptest::TestSkepModel;

// A job that counts what the model does to it.
class CountingJob : public CSkepJob {
 public:
  using CSkepJob::CSkepJob;
  // Counts and does nothing else, so the override itself does not complete the job.
  void OnTimeout() override { ++m_nTimeouts; }
  // Called on a worker, or on the cleaning thread with bCleanup set, while the test may be
  // reading; hence the lock.
  void OnJobEvent(BYTE bCleanup, DWORD dwEvent, UINT64 u64Value1, UINT64) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({bCleanup, dwEvent, u64Value1});
  }
  void OnCompleted() override {
    ++m_nCompleted;
    // The base class must still run, since counting is not meant to replace the job's own
    // completion.
    CSkepJob::OnCompleted();
  }
  struct Event {
    BYTE bCleanup;
    DWORD dwEvent;
    UINT64 u64Value;
  };
  // Returns a copy made under the lock, so that a test can walk through it while a worker adds
  // more.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  std::atomic<int> m_nTimeouts{0};
  std::atomic<int> m_nCompleted{0};

 private:
  std::mutex m_mutex;
  std::vector<Event> m_events;
};

// A job whose completion keeps its worker busy until the test lets it go.
class BlockingJob : public CSkepJob {
 public:
  // The job keeps its own handle on the shared state, and the test holds the promise that lets it
  // go.
  BlockingJob(CSkepCliModel* pModel, std::shared_future<void> release)
      : CSkepJob(pModel, 0, CSkepJob::kAsync, 0), m_release(std::move(release)) {}
  void OnCompleted() override {
    // Set before the wait, so a test that sees it knows that a worker is inside the completion and
    // will stay there.
    m_bEntered = true;
    m_release.wait();
    CSkepJob::OnCompleted();
  }
  std::atomic<bool> m_bEntered{false};

 private:
  std::shared_future<void> m_release;
};

TEST(SkepModelTest, ZeroWorkersStartOne) {
  TestSkepModel model(0);
  // Filled beforehand to show that a successful start empties the error text.
  char szError[128] = "x";
  ASSERT_TRUE(model.Startup(szError, sizeof(szError)));
  EXPECT_STREQ(szError, "");
  EXPECT_EQ(model.m_nWorkers, 1);
  EXPECT_EQ(model.GetRunningWorkers(), 1);
  EXPECT_EQ(model.GetPortCount(), 1);
  model.Cleanup();
  EXPECT_EQ(model.GetRunningWorkers(), 0);
  EXPECT_EQ(model.GetPortCount(), 0);
}

TEST(SkepModelTest, PortsAndRouting) {
  struct Case {
    BYTE bPerWorker;
    int nWorkers;
    int nPorts;
    DWORD dwRouting;
    int nPort;
  };
  // With a port per worker the port is the routing value modulo the number of ports: 6 of 4 gives
  // 2, 3 gives 3. With a shared port, or a single worker, everything goes to port 0.
  const Case cases[] = {{1, 4, 4, 6, 2}, {1, 4, 4, 3, 3}, {0, 4, 1, 6, 0}, {1, 1, 1, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "per-worker " << int(c.bPerWorker) << " routing " << c.dwRouting);
    TestSkepModel model(c.nWorkers);
    model.m_bPerWorkerPorts = c.bPerWorker;
    ASSERT_TRUE(model.Startup(nullptr, 0));
    EXPECT_EQ(model.GetPortCount(), c.nPorts);
    EXPECT_EQ(model.PortOfRouting(c.dwRouting), c.nPort);
    // A pending job lands in the lists of its routing's port and nowhere else.
    auto* pJob = new CountingJob(&model, 0, 0, 0);
    // The routing decides which port's list the job enters, so it is set before EnterPendingJob.
    pJob->SetRoutingIndex(static_cast<LONG>(c.dwRouting));
    model.EnterPendingJob(pJob);
    for (int i = 0; i < c.nPorts; ++i) EXPECT_EQ(model.GetPendingJobCount(i), i == c.nPort ? 1 : 0);
    pJob->CompleteJob();
    // Completing takes the job off the list at once, without waiting for a worker.
    EXPECT_EQ(model.GetPendingJobCount(c.nPort), 0);
    model.Cleanup();
    pJob->DelRef();
  }
}

TEST(SkepModelTest, HeartBeatAndPeerCheckSchedule) {
  struct Case {
    LONG nHeartBeat;
    std::vector<int> heartBeats;
  };
  // A heartbeat value n above 0 means every 10n-th tick, and 0 means every tick. The 25 ticks are
  // numbered 0 to 24, so n = 1 gives 0, 10 and 20, and n = 2 gives 0 and 20.
  const Case cases[] = {
      {1, {0, 10, 20}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {2, {0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heartbeat " << c.nHeartBeat);
    TestSkepModel model;
    model.m_nHeartBeat = c.nHeartBeat;
    // The model is not started here. The ticks run on the test's own thread, so the recorded lists
    // can be read without waiting.
    for (int i = 0; i < 25; ++i) model.RunTimerTick(nullptr);
    EXPECT_EQ(model.m_heartBeats, c.heartBeats);
    EXPECT_EQ(model.m_peerChecks, (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(model.m_nTick, 25);
  }
}

TEST(SkepModelTest, TimerThreadRunsTheSchedule) {
  TestSkepModel model;
  // Set before Startup, which is where the threads are made.
  model.m_bTimerThread = 1;
  ASSERT_TRUE(model.Startup(nullptr, 0));
  EXPECT_TRUE(platform::test::waitFor([&] { return model.m_nPeerCheckCount.load() > 0; }));
  // The timer thread fills the list of heartbeats, so it is stopped before the test reads the
  // list.
  model.Shutdown(0);
  EXPECT_EQ(model.m_heartBeats.front(), 0);
}

TEST(SkepModelTest, JobTimeoutFiresExactlyOnce) {
  for (BYTE bPerWorker : {BYTE(0), BYTE(1)}) {
    SCOPED_TRACE(testing::Message() << "per-worker " << int(bPerWorker));
    TestSkepModel model(2);
    model.m_bPerWorkerPorts = bPerWorker;
    // With a limit of 5000 the job is 4500 old at the first tick and 5500 at the second. If
    // entering again had restarted its time, its age would be only 2500 by then.
    model.m_nJobTimeout = 5000;
    ASSERT_TRUE(model.Startup(nullptr, 0));
    auto* pJob = new CountingJob(&model, 0, 0, 0);
    // Enters the job in the pending list and posts an event for it in one step, hence the count of
    // 1 below.
    pJob->PostPendingEvent(1, 0, 0);
    const int nPort = model.PortOfRouting(pJob->GetRoutingIndex());
    EXPECT_EQ(model.GetPendingJobCount(nPort), 1);
    // The event has reached the port's worker, so that worker runs and has taken its time.
    ASSERT_TRUE(platform::test::waitFor([&] { return pJob->Events().size() == 1; }));
    // Entering again keeps the first start time.
    model.Advance(3000);
    model.EnterPendingJob(pJob);
    model.Advance(1500);
    model.RunTimerTick(nullptr);
    EXPECT_EQ(pJob->m_nTimeouts.load(), 0);
    model.Advance(1000);
    for (int i = 0; i < 3; ++i) {
      model.RunTimerTick(nullptr);
      model.Advance(1001);
    }
    // With per-worker ports the workers look after their own lists.
    EXPECT_TRUE(platform::test::waitFor([&] { return pJob->m_nTimeouts.load() == 1; }));
    // The time-out removes the job from the list. That is why the tick after another 20000 finds
    // nothing to report again.
    EXPECT_EQ(model.GetPendingJobCount(nPort), 0);
    model.Advance(20000);
    model.RunTimerTick(nullptr);
    // The job is completed after its time-out. Cleanup then makes sure the completion has been
    // delivered before the counters are read.
    pJob->CompleteJob();
    model.Cleanup();
    EXPECT_EQ(pJob->m_nTimeouts.load(), 1);
    EXPECT_EQ(pJob->m_nCompleted.load(), 1);
    pJob->DelRef();
  }
}

TEST(SkepModelTest, ShutdownWaitsForBusyWorkers) {
  for (int nSeconds : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "seconds " << nSeconds);
    // The latest time the stopping thread read on the model's clock.
    std::atomic<std::thread::id> stopperId{};
    // Zero stands for not read yet, so this relies on the model's test clock not standing at zero.
    // It is declared before the model because the clock function given to the model writes to it.
    std::atomic<INT64> nStopperSaw{0};
    TestSkepModel model;
    model.SetClock([&] {
      const INT64 nNow = model.m_nNow.load();
      // Workers read the clock too. Their readings are passed over, or the test could not tell how
      // far the stopping thread has come.
      if (std::this_thread::get_id() == stopperId.load()) nStopperSaw = nNow;
      return nNow;
    });
    ASSERT_TRUE(model.Startup(nullptr, 0));
    std::promise<void> release;
    auto* pJob = new BlockingJob(&model, release.get_future().share());
    // Queues the completion. The worker that picks it up stays inside OnCompleted until the
    // promise is kept.
    pJob->CompleteJob();
    ASSERT_TRUE(platform::test::waitFor([&] { return pJob->m_bEntered.load(); }));
    std::thread stopper([&] {
      stopperId = std::this_thread::get_id();
      model.Shutdown(nSeconds);
    });
    // Once the stop has taken its deadline, the clock moves past it; the model has had its
    // chance to complain when the stop has read the clock again.
    ASSERT_TRUE(platform::test::waitFor([&] { return nStopperSaw.load() != 0; }));
    // One millisecond past the limit: 2001 for two seconds, 1 for zero seconds.
    model.Advance(nSeconds * 1000 + 1);
    const INT64 nPast = model.m_nNow.load();
    ASSERT_TRUE(platform::test::waitFor([&] { return nStopperSaw.load() == nPast; }));
    if (nSeconds > 0) {
      EXPECT_TRUE(platform::test::waitFor([&] { return model.m_nStopWaiting.load() > 0; }));
    }
    // The worker is still counted although the limit has passed: Shutdown goes on waiting and does
    // not give it up.
    EXPECT_EQ(model.GetRunningWorkers(), 1);
    // Must come before the join, as the stopping thread cannot return while the worker is blocked.
    release.set_value();
    stopper.join();
    EXPECT_EQ(model.GetRunningWorkers(), 0);
    // With a limit the model reports once that it is still waiting; a limit of 0 makes it wait
    // without any report.
    EXPECT_EQ(model.m_nStopWaiting.load(), nSeconds > 0 ? 1 : 0);
    model.Cleanup();
    pJob->DelRef();
  }
}

TEST(SkepModelTest, FormatSystemErrorTable) {
  TestSkepModel model;
  char szExpected[256];
  struct Case {
    DWORD dwType;
    DWORD dwCode;
    const char* lpszText;
    std::string expected;
  };
  // The expected texts are loaded by number, so the test holds in whatever language they come. The
  // numbers do not follow the codes: 24 has 20284 while 23 has 20285.
  LoadNetText(20284, szExpected, sizeof(szExpected));
  const std::string text24 = szExpected;
  LoadNetText(20291, szExpected, sizeof(szExpected));
  const std::string text99 = szExpected;
  LoadNetText(20280, szExpected, sizeof(szExpected));
  const std::string text19 = szExpected;
  LoadNetText(20285, szExpected, sizeof(szExpected));
  const std::string text23 = szExpected;
  // For type 2, codes from 1000 and from 2000 belong to ranges with formatters of their own; 1500
  // is shown as 500, its distance from the start. A text from the caller wins over the table and
  // gets type and code appended. An unknown type such as 7 gives an empty text.
  const Case cases[] = {
      {2, 1500, nullptr, "SSLError=500"},
      {2, 2500, nullptr, "ssl not support"},
      {2, 24, nullptr, text24},
      {2, 23, nullptr, text23},
      {2, 19, nullptr, text19},
      {2, 99, nullptr, text99},
      {1, 35, nullptr, "<SYS:35>"},
      {2, 24, "peer gone", "peer gone(2,24)"},
      {7, 3, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dwType << "," << c.dwCode);
    // The old content shows that the buffer is overwritten even when the result is empty.
    char szBuffer[128] = "stale";
    EXPECT_EQ(model.FormatSystemError(c.dwType, c.dwCode, c.lpszText, szBuffer, sizeof(szBuffer)), szBuffer);
    EXPECT_EQ(std::string(szBuffer), c.expected);
  }
  // Guards against the two neighbouring texts being swapped or equal, which would make the rows
  // for 23 and 24 prove nothing.
  EXPECT_NE(text24, text23);
  EXPECT_FALSE(text99.empty());
  // The buffer bounds the text.
  char szSmall[6];
  model.FormatSystemError(2, 1500, nullptr, szSmall, sizeof(szSmall));
  // Six bytes hold five characters and the terminating zero.
  EXPECT_STREQ(szSmall, "SSLEr");
}

// Declines each code, to reach the path where a range matches but its formatter gives no text.
BOOL Refuse(int, LPSTR, int) { return FALSE; }
// Receives the code counted from the start of its range, so 1007 in a range from 1000 arrives as
// 7.
BOOL Mine(int nCode, LPSTR lpszBuffer, int nSize) {
  std::snprintf(lpszBuffer, static_cast<std::size_t>(nSize), "mine %d", nCode);
  return TRUE;
}

TEST(SkepModelTest, ErrorTextRangesReplaceAndRemove) {
  TestSkepModel model;
  char szBuffer[64];
  // The model already has a range with these bounds; registering the same bounds again replaces
  // its formatter.
  model.RegisterErrorTextRange(1000, 2000, Mine);
  EXPECT_STREQ(model.FormatSystemError(2, 1007, nullptr, szBuffer, sizeof(szBuffer)), "mine 7");
  // A range whose formatter declines falls back to the language text, not to later ranges.
  model.RegisterErrorTextRange(3000, 4000, Refuse);
  model.RegisterErrorTextRange(3000, 5000, Mine);
  char szUnknown[64];
  LoadNetText(20291, szUnknown, sizeof(szUnknown));
  EXPECT_STREQ(model.FormatSystemError(2, 3001, nullptr, szBuffer, sizeof(szBuffer)), szUnknown);
  // A null formatter removes the range. The earlier SSL formatter does not come back, so 1007 now
  // ends in the text for unknown codes.
  model.RegisterErrorTextRange(1000, 2000, nullptr);
  EXPECT_STREQ(model.FormatSystemError(2, 1007, nullptr, szBuffer, sizeof(szBuffer)), szUnknown);
}

TEST(SkepModelTest, RecordsByKind) {
  TestSkepModel model;
  struct Case {
    DWORD dwKind;
    bool bReq;
    bool bReqBuf;
    bool bAns;
    bool bAnsBuf;
    bool bSeq;
  };
  // The columns after the kind say whether the record has a request, a buffer in it, an answer, a
  // buffer in that, and a sequence number. A transaction, for example, starts with both messages
  // but no buffers, and kind 0 is a bare record.
  const Case cases[] = {
      {SKEP_KIND_CONNECT, true, true, true, true, true},    {SKEP_KIND_LISTEN, true, true, true, true, true},
      {SKEP_KIND_RECVBUF, false, false, true, true, false}, {SKEP_KIND_TRANSACTION, true, false, true, false, true},
      {SKEP_KIND_RAWSEND, true, false, false, false, true}, {SKEP_KIND_UNSOLICITED, false, false, true, false, true},
      {SKEP_KIND_SIGNAL, false, false, false, false, true}, {0, false, false, false, false, false},
  };
  DWORD dwLastSeq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.dwKind);
    SKEP_TRANSACTION* pTrans = model.AllocTransaction(42, c.dwKind, 9);
    ASSERT_NE(pTrans, nullptr);
    EXPECT_EQ(pTrans->m_dwConnId, 42u);
    EXPECT_EQ(pTrans->m_dwTag, 9u);
    // One reference at the start, so the single release at the end of the loop gives the record
    // up.
    EXPECT_EQ(pTrans->m_nRefCount, 1);
    EXPECT_EQ(pTrans->m_pReqMsg != nullptr, c.bReq);
    EXPECT_EQ(pTrans->m_pAnsMsg != nullptr, c.bAns);
    if (c.bReq) {
      EXPECT_EQ(pTrans->m_pReqMsg->m_pBuf != nullptr, c.bReqBuf);
    }
    if (c.bAns) {
      EXPECT_EQ(pTrans->m_pAnsMsg->m_pBuf != nullptr, c.bAnsBuf);
      EXPECT_EQ(pTrans->m_pAnsMsg->m_dwProgress, 100u);
    }
    EXPECT_EQ(pTrans->m_dwSeqId != 0, c.bSeq);
    if (c.bSeq) {
      // Compared with the last number that was given out; kinds without a number leave dwLastSeq
      // alone.
      EXPECT_NE(pTrans->m_dwSeqId, dwLastSeq);
      dwLastSeq = pTrans->m_dwSeqId;
    }
    model.ReleaseTransaction(pTrans);
  }
}

TEST(SkepModelTest, GrowingAMessageKeepsItsBytes) {
  TestSkepModel model;
  SKEP_MSG* pChain = nullptr;
  SKEP_MSG* pMsg = model.AllocMsg(4);
  ASSERT_NE(pMsg, nullptr);
  std::memcpy(pMsg->m_pBuf, "abcd", 4);
  // The last argument is the number of bytes to keep. The byte behind them must read zero in the
  // new buffer.
  ASSERT_TRUE(model.GrowMsgBuffer(pMsg, 70000, 4));
  EXPECT_GE(pMsg->m_dwCapacity, 70000u);
  EXPECT_EQ(std::memcmp(pMsg->m_pBuf, "abcd", 4), 0);
  EXPECT_EQ(pMsg->m_pBuf[4], 0);
  // Takes the address of the head, so an empty chain receives its first message through the same
  // call.
  CSkepCliModel::AppendMsgToChain(&pChain, pMsg);
  // A size of -1 makes a message without a buffer, which the chain must hold and free as well.
  CSkepCliModel::AppendMsgToChain(&pChain, model.AllocMsg(-1));
  ASSERT_NE(pChain->m_pNext, nullptr);
  EXPECT_EQ(pChain->m_pNext->m_pBuf, nullptr);
  model.FreeMsgChain(&pChain);
  EXPECT_EQ(pChain, nullptr);
}

TEST(SkepModelTest, JobEventsArriveInOrderAndLeftoversAtCleanup) {
  TestSkepModel model;
  ASSERT_TRUE(model.Startup(nullptr, 0));
  auto* pJob = new CountingJob(&model, 0, 0, 0);
  for (UINT64 i = 1; i <= 5; ++i) pJob->PostEvent(static_cast<DWORD>(10 + i), i, 0);
  // Awaited before Cleanup, because events still queued then would be handed over with the
  // clean-up mark.
  ASSERT_TRUE(platform::test::waitFor([&] { return pJob->Events().size() == 5; }));
  const auto events = pJob->Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].bCleanup, 0);
    // Index 0 holds the first post, event 11 with value 1; index 4 holds event 15 with value 5.
    EXPECT_EQ(events[i].dwEvent, 11 + i);
    EXPECT_EQ(events[i].u64Value, i + 1);
  }
  model.Cleanup();
  // Once the ports are gone an event is handed over at once, marked as clean-up.
  pJob->PostEvent(99, 0, 0);
  // No waiting here: the event was delivered inside PostEvent, on the calling thread.
  ASSERT_EQ(pJob->Events().size(), 6u);
  EXPECT_EQ(pJob->Events().back().bCleanup, 1);
  EXPECT_EQ(pJob->GetRefCount(), 1);
  pJob->DelRef();
}

// Completes itself on the event it is sent.
class EventCompletedJob : public CountingJob {
 public:
  using CountingJob::CountingJob;
  void OnJobEvent(BYTE bCleanup, DWORD dwEvent, UINT64 u64Value1, UINT64 u64Value2) override {
    // The event is recorded first; the completion that follows may queue new work while Cleanup is
    // emptying the ports.
    CountingJob::OnJobEvent(bCleanup, dwEvent, u64Value1, u64Value2);
    CompleteJob();
  }
};

TEST(SkepModelTest, CleanupDeliversCompletionsThatItsOwnDrainingMakes) {
  struct Case {
    const char* name;
    DWORD dwFlags;
    bool bPending;  // waits in the pending list as well
  };
  const Case cases[] = {
      {"asynchronous", CSkepJob::kAsync, false},
      {"asynchronous and pending", CSkepJob::kAsync, true},
      {"with a waiter", CSkepJob::kSyncWaiter, false},
  };
  // The same two jobs run through each case, so a completion is drained once behind a port already
  // emptied and once ahead of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSkepModel model(2);
    model.m_bPerWorkerPorts = 1;
    ASSERT_TRUE(model.Startup(nullptr, 0));
    // No worker is left to deliver: what is queued is the clean-up's to hand out.
    model.Shutdown(0);
    // Routed to the last port, so the completion lands behind its drain; the first port's
    // job completes into a port already drained.
    auto* pLate = new EventCompletedJob(&model, 0, c.dwFlags, 0);
    pLate->SetRoutingIndex(1);
    auto* pEarly = new EventCompletedJob(&model, 0, c.dwFlags, 0);
    if (c.bPending) {
      model.EnterPendingJob(pLate);
      model.EnterPendingJob(pEarly);
    }
    pLate->PostEvent(1, 0, 0);
    pEarly->PostEvent(2, 0, 0);
    model.Cleanup();
    for (CountingJob* pJob : {static_cast<CountingJob*>(pLate), static_cast<CountingJob*>(pEarly)}) {
      ASSERT_EQ(pJob->Events().size(), 1u);
      EXPECT_EQ(pJob->Events()[0].bCleanup, 1);
      EXPECT_EQ(pJob->m_nCompleted.load(), 1);
      EXPECT_TRUE(pJob->IsDone());
      // Whatever the self-reference, the pending list and the queued items held has been given
      // back, and the creator's reference is the last.
      EXPECT_EQ(pJob->GetRefCount(), 1);
      pJob->DelRef();
    }
  }
}

TEST(SkepModelTest, CleanupCompletesPendingJobs) {
  TestSkepModel model;
  ASSERT_TRUE(model.Startup(nullptr, 0));
  auto* pJob = new CountingJob(&model, 0, CSkepJob::kSyncWaiter, 0);
  model.EnterPendingJob(pJob);
  model.Cleanup();
  EXPECT_EQ(pJob->m_nCompleted.load(), 1);
  // Clean-up completes a waiting job but does not report it as timed out.
  EXPECT_EQ(pJob->m_nTimeouts.load(), 0);
  // A wait of 0 succeeds, so the waiter was already released inside Cleanup.
  EXPECT_TRUE(pJob->WaitCompleted(0));
  EXPECT_EQ(pJob->GetRefCount(), 1);
  pJob->DelRef();
  // A cleaned-up model starts again.
  ASSERT_TRUE(model.Startup(nullptr, 0));
  EXPECT_EQ(model.GetRunningWorkers(), 1);
}

}  // namespace
