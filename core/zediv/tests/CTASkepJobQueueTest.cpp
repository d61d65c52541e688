/*
 * Tests a job queue that hands posted jobs to a getter, a filter or one waiting synchronous
 * caller, and counts references on the way. A queued job carries a reference that passes to
 * whoever gets it, and peeking adds a further one per call. The fixture keeps its own reference to
 * each job in jobs, so counts can be read after the queue lets go.
 */
#include "zediv/CTASkepJobQueue.h"

#include "net/NetErrors.h"
#include "zediv/CTAOriginJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;

namespace {

// The queue takes a plain function and a void pointer, so Call is static and gets its object back
// through pUser.
struct Notified {
  std::atomic<int> nCalls{0};
  static void Call(void* pUser) { static_cast<Notified*>(pUser)->nCalls++; }
};

struct QueueFixture : ::testing::Test {
  Notified notified;
  CTASkepJobQueue* pQueue = new CTASkepJobQueue(nullptr, "Q", &Notified::Call, &notified, false, true);
  std::vector<CTAOriginJob*> jobs;
  CTAOriginJob* NewJob() {
    jobs.push_back(new CTAOriginJob(nullptr, 0, jobs.size()));
    return jobs.back();
  }
  // Closing comes first so that later posts are dropped; then the queue is emptied before the
  // fixture releases its jobs and its hold on the queue.
  ~QueueFixture() override {
    pQueue->Close();
    pQueue->Clear();
    for (CTAOriginJob* pJob : jobs) pJob->Release();
    pQueue->Release();
  }
};

TEST_F(QueueFixture, PostThenGetInOrderWithTheCallback) {
  CTAOriginJob* a = NewJob();
  CTAOriginJob* b = NewJob();
  pQueue->PostQueuedCompletionJob(a);
  pQueue->PostQueuedCompletionJob(b);
  pQueue->PostQueuedCompletionJob(nullptr);
  EXPECT_EQ(notified.nCalls, 2);
  int nError = -1;
  qor::zediv::IJob* pFirst = pQueue->GetQueuedCompletionIJob(0, &nError);
  EXPECT_EQ(pFirst, static_cast<qor::zediv::IJob*>(a));
  EXPECT_EQ(nError, 0);
  pFirst->Release();  // the queue's reference
  EXPECT_EQ(a->GetRefCount(), 1);
  qor::zediv::IJob* pSecond = pQueue->GetQueuedCompletionIJob(-1, &nError);
  EXPECT_EQ(pSecond, static_cast<qor::zediv::IJob*>(b));
  pSecond->Release();
  // An empty open queue asked with a timeout of 0 answers 17010, unlike a closed one, which gives
  // NETERR_QUEUE_CLOSED even with -1.
  EXPECT_EQ(pQueue->GetQueuedCompletionIJob(0, &nError), nullptr);
  EXPECT_EQ(nError, 17010);
}

TEST_F(QueueFixture, PeekLeavesTheJobQueuedWithAReferencePerCall) {
  EXPECT_EQ(pQueue->PeekQueuedJob(), nullptr);
  CTAOriginJob* a = NewJob();
  pQueue->PostQueuedCompletionJob(a);
  qor::zediv::IJob* p1 = pQueue->PeekQueuedJob();
  qor::zediv::IJob* p2 = pQueue->PeekQueuedJob();
  EXPECT_EQ(p1, static_cast<qor::zediv::IJob*>(a));
  EXPECT_EQ(p2, p1);
  EXPECT_EQ(a->GetRefCount(), 4);  // creator, queue, two peeks
  p1->Release();
  p2->Release();
  EXPECT_EQ(pQueue->GetCount(), 1);
}

TEST_F(QueueFixture, ClosedQueueAnswers17000AndDropsPosts) {
  pQueue->Close();
  CTAOriginJob* a = NewJob();
  pQueue->PostQueuedCompletionJob(a);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(notified.nCalls, 0);
  int nError = 0;
  EXPECT_EQ(pQueue->GetQueuedCompletionIJob(-1, &nError), nullptr);
  EXPECT_EQ(nError, NETERR_QUEUE_CLOSED);
}

TEST_F(QueueFixture, SyncWaiterIsWokenAndNotQueuedEvenWithAFilter) {
  int nFiltered = 0;
  pQueue->SetFilter([&](void*, CSkepJob*) { ++nFiltered; });
  CTAOriginJob* a = NewJob();
  CTAOriginJob* b = NewJob();
  ASSERT_TRUE(pQueue->RegisterSyncWaiter(a));
  EXPECT_FALSE(pQueue->RegisterSyncWaiter(b));  // a second synchronous caller is refused
  // The waiter is registered before the thread starts, so the post finds it whether it comes
  // before or after WaitSyncCall begins.
  std::thread poster([&] { pQueue->PostQueuedCompletionJob(a); });
  EXPECT_TRUE(pQueue->WaitSyncCall(5000));
  poster.join();
  EXPECT_EQ(pQueue->GetCount(), 0);
  EXPECT_EQ(nFiltered, 0);
  EXPECT_EQ(notified.nCalls, 0);
  EXPECT_EQ(a->GetRefCount(), 1);
  // Without a waiter the filter takes the job.
  pQueue->PostQueuedCompletionJob(b);
  EXPECT_EQ(nFiltered, 1);
  EXPECT_EQ(pQueue->GetCount(), 0);
}

TEST_F(QueueFixture, OptionsAndLastRelease) {
  Notified other;
  EXPECT_EQ(pQueue->Set("JobNotify", &Notified::Call, static_cast<void*>(&other)), 0);  // ignored: one is set
  EXPECT_EQ(pQueue->Set("NoSuch", 1), -1);
  char name[64];
  EXPECT_EQ(pQueue->Get("ObjClsName", name, static_cast<int>(sizeof(name))), 0);
  EXPECT_STREQ(name, "CTASkepJobQueue");
  pQueue->PostQueuedCompletionJob(NewJob());
  EXPECT_EQ(other.nCalls, 0);

  auto* pBare = new CTASkepJobQueue(nullptr, "Bare", nullptr, nullptr, false, false);
  // A null callback is accepted but does not take the slot, so the next Set still works.
  EXPECT_EQ(pBare->Set("JobNotify", static_cast<CTASkepJobQueue::NotifyFunc>(nullptr), static_cast<void*>(nullptr)), 0);
  EXPECT_EQ(pBare->Set("JobNotify", &Notified::Call, static_cast<void*>(&other)), 0);
  pBare->PostQueuedCompletionJob(NewJob());
  EXPECT_EQ(other.nCalls, 1);
  std::string removed;
  pBare->SetRemover([&](CTASkepJobQueue* p) { removed = p->GetName(); });
  // Release drops a caller's handle and DelRef a plain hold. Two handles need two Release calls
  // before the remover runs; the plain hold then still keeps the object until DelRef.
  pBare->AddOwnerRef();  // a second caller's handle
  pBare->Release();
  EXPECT_EQ(removed, "");
  // A job's hold keeps the queue alive but not registered once the callers let go.
  pBare->AddRef();
  pBare->Clear();
  pBare->Release();
  EXPECT_EQ(removed, "Bare");
  EXPECT_EQ(pBare->GetRefCount(), 1);
  pBare->DelRef();
}

}  // namespace
