/*
 * Checks the life of a job from its creation, through its completion, to the queue or hook that
 * receives it. The fixture tests mostly create a job with a waiter, complete it in one of several
 * ways, wait until the completion has gone through and then read the error fields. Jobs are
 * counted by reference: the creator holds one, an asynchronous job holds one on itself, and a post
 * to the queue adds one that passes to whoever takes the job out. The closing tests drive the
 * queue directly, without starting a model, some with threads waiting on it.
 */
#include "TestSkepModel.h"
#include "net/CSkepJob.h"
#include "net/CSkepJobQueue.h"
#include "net/NetErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using skeptest::TestSkepModel;

class SkepJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue is set before Startup, so it is in place before a worker can complete a job.
    m_model.SetSyncQueue(&m_queue);
    ASSERT_TRUE(m_model.Startup(nullptr, 0));
  }
  void TearDown() override { m_model.Cleanup(); }

  // Declared before the model, which is given its address, so that it is destroyed after the
  // model.
  CSkepJobQueue m_queue;
  TestSkepModel m_model{2};
};

TEST_F(SkepJobTest, FlagsAtConstruction) {
  struct Case {
    DWORD dwFlags;
    DWORD dwExpected;
    bool bWaiter;
    LONG nRefs;
  };
  // Flag 1 makes the job asynchronous and adds its reference on itself, hence a count of 2. Flag 2
  // marks a waiter and adds no reference. With 3 the waiter wins: the asynchronous bit is dropped,
  // the flags read 2 and the count stays at 1.
  const Case cases[] = {{0, 0, false, 1}, {1, 1, false, 2}, {2, 2, true, 1}, {3, 2, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.dwFlags);
    auto* pJob = new CSkepJob(&m_model, 5, c.dwFlags, 77);
    EXPECT_EQ(pJob->GetFlags(), c.dwExpected);
    EXPECT_EQ(pJob->HasWaiter() != 0, c.bWaiter);
    EXPECT_EQ(pJob->GetRefCount(), c.nRefs);
    EXPECT_EQ(pJob->GetErrorType(), 0u);
    EXPECT_STREQ(pJob->GetErrorText(), "");
    // DelRef returns what is left, so the loop gives back one or two references, whichever the
    // flags made.
    while (pJob->DelRef() > 0) {}
  }
}

TEST_F(SkepJobTest, ModifyFlagsKeepsTheWaiterBitAndTheSelfReference) {
  auto* pJob = new CSkepJob(&m_model, 0, 0, 0);
  // The first argument holds the bits to clear, the second the bits to set. The waiter bit asked
  // for here is not taken on, while kAsync is, together with its self-reference.
  pJob->ModifyFlags(0, CSkepJob::kAsync | CSkepJob::kSyncWaiter);
  EXPECT_EQ(pJob->GetFlags(), DWORD(CSkepJob::kAsync));
  EXPECT_EQ(pJob->GetRefCount(), 2);
  pJob->ModifyFlags(CSkepJob::kAsync | CSkepJob::kSyncWaiter, 0);
  EXPECT_EQ(pJob->GetFlags(), 0u);
  EXPECT_EQ(pJob->GetRefCount(), 1);
  // Reinitialize brings the self-reference in line with the new flags: the count goes to 2 for
  // kAsync and back to 1 for 0.
  pJob->Reinitialize(&m_model, 3, CSkepJob::kAsync, 9);
  EXPECT_EQ(pJob->GetRefCount(), 2);
  EXPECT_EQ(pJob->GetKind(), 3u);
  EXPECT_EQ(pJob->GetUserValue(), 9u);
  pJob->Reinitialize(&m_model, 3, 0, 9);
  EXPECT_EQ(pJob->GetRefCount(), 1);
  pJob->DelRef();
}

TEST_F(SkepJobTest, OnlyTheFirstCompletionCounts) {
  auto* pJob = new CSkepJob(&m_model, 0, CSkepJob::kSyncWaiter, 0);
  // This call supplies the type SKEP_ERRT_JOB by itself and formats its text. The three
  // completions after it must change neither the fields nor the number of posts.
  pJob->CompleteWithError(12, "failed %s", "first");
  pJob->CompleteWithCode(13, "second");
  pJob->CompleteWithText("third");
  pJob->CompleteJob();
  ASSERT_TRUE(pJob->WaitCompleted(3000));
  EXPECT_TRUE(pJob->IsDone());
  EXPECT_EQ(pJob->GetErrorType(), DWORD(SKEP_ERRT_JOB));
  EXPECT_EQ(pJob->GetErrorCode(), 12u);
  EXPECT_STREQ(pJob->GetErrorText(), "failed first");
  int nError = -1;
  CSkepJob* pTaken = m_queue.GetQueuedCompletionJob(1000, &nError);
  EXPECT_EQ(pTaken, pJob);
  EXPECT_EQ(nError, 0);
  // A wait of 0 only polls, so a second post would come out here in place of the time-out.
  EXPECT_EQ(m_queue.GetQueuedCompletionJob(0, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_TIMEOUT);
  // Two references are left: the one that came with the queue's post and the creator's own.
  pTaken->DelRef();
  pJob->DelRef();
}

TEST_F(SkepJobTest, AHeldCompletionWaitsForItsRelease) {
  struct Case {
    const char* name;
    bool completeBeforeHold;
  } cases[] = {{"completed while held", false}, {"completed before the hold", true}};
  for (const Case& c : cases) {
    auto* pJob = new CSkepJob(&m_model, 0, CSkepJob::kSyncWaiter, 0);
    // Here the hold comes when the completion is already under way, so the test claims nothing
    // about the waiter before the release. Both orders must still end alike, with code 7 and a
    // single post.
    if (c.completeBeforeHold) pJob->CompleteWithCode(7, "early");
    pJob->HoldCompletion();
    if (!c.completeBeforeHold) pJob->CompleteWithCode(7, "held");
    if (!c.completeBeforeHold) {
      // Nothing reaches the waiter while the handler still holds the job.
      EXPECT_FALSE(pJob->WaitCompleted(50)) << c.name;
      EXPECT_FALSE(pJob->IsDone()) << c.name;
    }
    pJob->ReleaseCompletion();
    ASSERT_TRUE(pJob->WaitCompleted(3000)) << c.name;
    EXPECT_EQ(pJob->GetErrorCode(), 7u) << c.name;
    int nError = -1;
    CSkepJob* pTaken = m_queue.GetQueuedCompletionJob(1000, &nError);
    EXPECT_EQ(pTaken, pJob) << c.name;
    EXPECT_EQ(m_queue.GetQueuedCompletionJob(0, &nError), nullptr) << c.name << ": posted once";
    if (pTaken != nullptr) pTaken->DelRef();
    pJob->DelRef();
  }
}

TEST_F(SkepJobTest, CompletionKinds) {
  struct Case {
    int nWay;
    DWORD dwType;
    DWORD dwCode;
  };
  // The way of completing decides type and code: CompleteWithError fills in the job type,
  // CompleteWithResult takes both from its caller, CompleteWithCode leaves the type 0, and
  // CompleteWithText leaves both 0.
  const Case cases[] = {{0, SKEP_ERRT_JOB, 4}, {1, 1, 32}, {2, 0, 5}, {3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nWay);
    auto* pJob = new CSkepJob(&m_model, 0, CSkepJob::kSyncWaiter, 0);
    switch (c.nWay) {
    case 0: pJob->CompleteWithError(4, "t"); break;
    case 1: pJob->CompleteWithResult(1, 32, "t"); break;
    case 2: pJob->CompleteWithCode(5, "t"); break;
    default: pJob->CompleteWithText("t"); break;
    }
    ASSERT_TRUE(pJob->WaitCompleted(3000));
    EXPECT_EQ(pJob->GetErrorType(), c.dwType);
    EXPECT_EQ(pJob->GetErrorCode(), c.dwCode);
    EXPECT_STREQ(pJob->GetErrorText(), "t");
    // Clear gives back the reference that the queue took with the post; the creator's goes in the
    // next line.
    m_queue.Clear();
    pJob->DelRef();
  }
}

TEST_F(SkepJobTest, SetJobErrorThenCompleteJobKeepsIt) {
  auto* pJob = new CSkepJob(&m_model, 0, CSkepJob::kSyncWaiter, 0);
  // The 3000 characters are cut to kErrorTextSize - 1, which leaves room for the terminating zero.
  // CompleteJob carries no error of its own and so must leave type 2 and code 19 as set here.
  pJob->SetJobError(2, 19, "%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(std::strlen(pJob->GetErrorText()), size_t(CSkepJob::kErrorTextSize - 1));
  pJob->CompleteJob();
  ASSERT_TRUE(pJob->WaitCompleted(3000));
  EXPECT_EQ(pJob->GetErrorType(), 2u);
  EXPECT_EQ(pJob->GetErrorCode(), 19u);
  m_queue.Clear();
  pJob->DelRef();
}

// An asynchronous job goes to the completion hook, not to the queue, and lets go of itself.
class HookModel : public TestSkepModel {
 public:
  // Notes the job without taking a reference, so a test that looks at the job afterwards must hold
  // one itself.
  void OnAsyncJobCompleted(CSkepJob* pJob) override {
    m_pSeen = pJob;
    ++m_nAsync;
  }
  // Atomic because the hook runs on a worker while the test reads from its own thread.
  std::atomic<CSkepJob*> m_pSeen{nullptr};
  std::atomic<int> m_nAsync{0};
};

TEST(SkepAsyncJobTest, AsyncJobsGoToTheHook) {
  CSkepJobQueue queue;
  HookModel model;
  model.SetSyncQueue(&queue);
  ASSERT_TRUE(model.Startup(nullptr, 0));
  auto* pJob = new CSkepJob(&model, 0, CSkepJob::kAsync, 0);
  // The count goes from 2 (creator and self) to 3. Completion drops the self-reference, which
  // leaves the 2 expected below and the two DelRef calls at the end.
  pJob->AddRef();
  pJob->CompleteWithText("ok");
  pJob->CompleteWithText("again");
  int nError = 0;
  // Besides showing that the queue stays empty, this wait of 300 ms gives the worker time to call
  // the hook before the counters are read.
  EXPECT_EQ(queue.GetQueuedCompletionJob(300, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_TIMEOUT);
  EXPECT_EQ(model.m_nAsync.load(), 1);
  EXPECT_EQ(model.m_pSeen.load(), pJob);
  EXPECT_EQ(pJob->GetRefCount(), 2);
  model.Cleanup();
  pJob->DelRef();
  pJob->DelRef();
}

TEST(SkepJobQueueTest, ClosedQueueRefusesEvenWithJobsQueued) {
  TestSkepModel model;
  CSkepJobQueue queue;
  auto* pJob = new CSkepJob(&model, 0, 0, 0);
  int nError = -1;
  EXPECT_EQ(queue.GetQueuedCompletionJob(0, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_TIMEOUT);
  // A null job is ignored: the count of 1 further down covers only the real job.
  queue.PostQueuedCompletionJob(nullptr);
  queue.PostQueuedCompletionJob(pJob);
  EXPECT_EQ(pJob->GetRefCount(), 2);
  queue.Close();
  // The job is still queued, yet the call returns null at once, because a closed queue refuses
  // before it looks for jobs.
  EXPECT_EQ(queue.GetQueuedCompletionJob(-1, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_QUEUE_CLOSED);
  EXPECT_EQ(queue.GetQueuedCompletionJob(1000, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_QUEUE_CLOSED);
  // A post after Close is dropped and keeps no reference, as the count of 1 here and the reference
  // count of 1 after Clear show.
  queue.PostQueuedCompletionJob(pJob);
  EXPECT_EQ(queue.GetCount(), 1);
  queue.Clear();
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_EQ(pJob->GetRefCount(), 1);
  pJob->DelRef();
}

TEST(SkepJobQueueTest, CloseWakesEveryWaiter) {
  CSkepJobQueue queue;
  // Each thread writes its own element, and the test reads them after the joins, so no lock is
  // needed.
  int anErrors[2] = {0, 0};
  std::thread a([&] { queue.GetQueuedCompletionJob(-1, &anErrors[0]); });
  std::thread b([&] { queue.GetQueuedCompletionJob(-1, &anErrors[1]); });
  // Close may run before a thread has begun to wait. The outcome is the same, since a late waiter
  // finds the queue already closed.
  queue.Close();
  a.join();
  b.join();
  EXPECT_EQ(anErrors[0], NETERR_QUEUE_CLOSED);
  EXPECT_EQ(anErrors[1], NETERR_QUEUE_CLOSED);
}

TEST(SkepJobQueueTest, TwoWaitersOneJob) {
  TestSkepModel model;
  CSkepJobQueue queue;
  auto* pJob = new CSkepJob(&model, 0, 0, 0);
  CSkepJob* apGot[2] = {nullptr, nullptr};
  int anErrors[2] = {-1, -1};
  auto wait = [&](int i) { apGot[i] = queue.GetQueuedCompletionJob(400, &anErrors[i]); };
  std::thread a(wait, 0);
  std::thread b(wait, 1);
  queue.PostQueuedCompletionJob(pJob);
  a.join();
  b.join();
  // Either thread may win. The loser must go on waiting for the rest of its 400 ms and report a
  // time-out, not return early without a job.
  const int nWinner = apGot[0] != nullptr ? 0 : 1;
  EXPECT_EQ(apGot[nWinner], pJob);
  EXPECT_EQ(anErrors[nWinner], 0);
  EXPECT_EQ(apGot[1 - nWinner], nullptr);
  EXPECT_EQ(anErrors[1 - nWinner], NETERR_TIMEOUT);
  // One reference is the creator's, the other came to the winner with the job.
  pJob->DelRef();
  pJob->DelRef();
}

}  // namespace
