// Where finished jobs go, the job time-out the engine enforces and the jobs its heartbeat
// holds back. A connect job on a cluster without hosts finishes at once (10010) and serves as
// the finished job; a named query on the unconnected client finishes at once with 10005.

#include "EngineTestSupport.h"
#include "engineserver/EngineServer.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAOriginJob.h"
#include "zediv/CTAPeerBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using zedivtest::JobErrInfo;
using zedivtest::JobNumber;

const std::string kFilterConfig = "<DUZodava><CoreThread ThreadNum=\"2\"/><CoreTimeout JobTimeout=\"3000\"/>"
                                  "<TCAPI Enable=\"NO\"/><ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";

class EngineFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kFilterConfig.c_str(), static_cast<int>(kFilterConfig.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    m_pEngine->SetClock([this] { return m_nNow.load(); });
    m_pFacade->Set("JobNotify", &CountNotify, static_cast<void*>(&m_nNotified));
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Jobs", nullptr, nullptr, FALSE, FALSE));
    m_pDefault = static_cast<CTASkepJobQueue*>(m_pFacade->QueryJobQueue(nullptr));
  }
  void TearDown() override {
    zedivtest::DropClientPeer(m_pClient);
    m_pFacade->ShutdownEx(5);
    if (m_pQueue != nullptr) m_pQueue->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }
  static void CountNotify(void* pUser) { ++*static_cast<std::atomic<int>*>(pUser); }

  IJob* NewJob(LPCSTR lpszClass, CTASkepJobQueue* pQueue) {
    IJob* pJob = m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, pQueue);
    EXPECT_NE(pJob, nullptr);
    return pJob;
  }
  static bool Finished(IJob* pJob) { return dynamic_cast<CTAOriginJob*>(pJob)->IsDone() != FALSE; }
  static IJob* Take(CTASkepJobQueue* pQueue, int nMilliseconds = 5000) {
    int nError = 0;
    return pQueue->GetQueuedCompletionIJob(nMilliseconds, &nError);
  }

  std::atomic<INT64> m_nNow{1'700'000'000'000};
  std::atomic<int> m_nNotified{0};
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
  CTASkepJobQueue* m_pDefault = nullptr;
};

TEST_F(EngineFilterTest, JobsGoToTheirOwnQueueElseToTheDefaultQueueWithTheCallback) {
  IJob* pOwn = NewJob("CTAJob_Open", m_pQueue);
  pOwn->Execute();
  IJob* pDone = Take(m_pQueue);
  ASSERT_EQ(pDone, pOwn);
  EXPECT_EQ(JobNumber(pDone, "ErrCode"), 10010);
  EXPECT_EQ(m_nNotified.load(), 0);
  pDone->Release();
  pOwn->Release();

  IJob* pPlain = NewJob("CTAJob_Open", nullptr);
  pPlain->Execute();
  ASSERT_EQ(Take(m_pDefault), pPlain);
  EXPECT_TRUE(waitFor([&] { return m_nNotified.load() == 1; }));  // the callback follows the post
  pPlain->Release();
  pPlain->Release();
}

TEST_F(EngineFilterTest, TcJobsAlwaysReachTheDefaultQueue) {
  IJob* pJob = NewJob("CTAJob_Open", m_pQueue);
  auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob);
  pOrigin->Reinitialize(m_pEngine, 3, 0, 0);  // a TC job kind
  pJob->Execute();
  ASSERT_EQ(Take(m_pDefault), pJob);
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  EXPECT_TRUE(waitFor([&] { return m_nNotified.load() == 1; }));  // the callback follows the post
  pJob->Release();
  pJob->Release();
}

TEST_F(EngineFilterTest, AJobWhoseQueueWasReleasedIsDropped) {
  for (const BOOL bMerge : {FALSE, TRUE}) {
    SCOPED_TRACE(bMerge ? "merging" : "plain");
    std::atomic<int> nGoneNotified{0};
    auto* pGone =
        static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Gone", &CountNotify, &nGoneNotified, bMerge, FALSE));
    IJob* pJob = NewJob("CTAJob_Open", pGone);
    pGone->Release();  // the owner lets go before the job finishes; the job still holds it
    EXPECT_EQ(m_pFacade->QueryJobQueue("Gone"), nullptr);
    pJob->Execute();
    ASSERT_TRUE(waitFor([&] { return Finished(pJob); }));
    // A later job of the same client finishes on the same worker: once it is delivered, the
    // first one has been through the filter.
    IJob* pMarker = NewJob("CTAJob_Open", nullptr);
    pMarker->Execute();
    ASSERT_EQ(Take(m_pDefault), pMarker);
    EXPECT_EQ(nGoneNotified.load(), 0);
    EXPECT_EQ(m_pDefault->GetCount(), 0);
    EXPECT_TRUE(waitFor([&] { return m_nNotified.load() == 1; }));
    m_nNotified = 0;
    pMarker->Release();
    pMarker->Release();
    EXPECT_EQ(JobNumber(pJob, "ErrCode"), 10010);
    pJob->Release();
  }
}

// The procedure of the chain tests: answers from a script, in order; the follow-up of a 0 is a
// named query that fails at once on the unconnected client.
struct Chain {
  CDUZodava* pEngine = nullptr;
  qor::zediv::Engine* pFacade = nullptr;
  CTAClient* pClient = nullptr;
  std::vector<int> answers;
  std::vector<int> codesSeen;
  static int Proc(void* pUser, IJob* pJob, IJob** ppNext) {
    auto* self = static_cast<Chain*>(pUser);
    self->codesSeen.push_back(JobNumber(pJob, "ErrCode"));
    const size_t n = self->codesSeen.size() - 1;
    const int nAnswer = n < self->answers.size() ? self->answers[n] : 1;
    if (nAnswer == 0) *ppNext = self->pFacade->CreateJob(self->pClient, "CTAJob_InetTQL", 0, 0, 0, nullptr);
    return nAnswer;
  }
};

TEST_F(EngineFilterTest, AChainRunsFollowUpJobsAndDeliversItsFirstJobWithTheLastResult) {
  Chain chain{m_pEngine, m_pFacade, m_pClient, {0, 7}, {}};
  m_pClient->Set("JobFilter", "CTAJob_Open");
  m_pClient->Set("JobFilterProc", &Chain::Proc, static_cast<void*>(&chain));
  IJob* pFirst = NewJob("CTAJob_Open", m_pQueue);
  pFirst->Execute();
  IJob* pDone = Take(m_pQueue);
  ASSERT_EQ(pDone, pFirst);
  // The connect job failed with 10010, the follow-up with 10005; the chain ended on the second.
  EXPECT_EQ(chain.codesSeen, (std::vector<int>{10010, 10005}));
  EXPECT_EQ(JobNumber(pDone, "ErrCode"), 10005);
  EXPECT_EQ(m_pClient->GetChainFirst(), nullptr);
  EXPECT_EQ(m_pDefault->GetCount(), 0);  // the follow-up went nowhere
  pDone->Release();
  pFirst->Release();
}

TEST_F(EngineFilterTest, AChainThatLetsItsFirstJobPassLeavesItToTheNormalDelivery) {
  Chain chain{m_pEngine, m_pFacade, m_pClient, {21114}, {}};
  m_pClient->Set("JobFilter", "CTAJob_Open");
  m_pClient->Set("JobFilterProc", &Chain::Proc, static_cast<void*>(&chain));
  IJob* pFirst = NewJob("CTAJob_Open", m_pQueue);
  pFirst->Execute();
  IJob* pDone = Take(m_pQueue);
  ASSERT_EQ(pDone, pFirst);
  EXPECT_EQ(JobNumber(pDone, "ErrCode"), 10010);
  EXPECT_EQ(chain.codesSeen.size(), 1u);
  // A job of another class meets the open chain.
  IJob* pOther = NewJob("CTAJob_InetTQL", m_pQueue);
  pOther->Execute();
  // The chain ended on it: its first job, which has left its own queue, comes again through
  // the default queue and the callback.
  IJob* pEnded = Take(m_pDefault);
  ASSERT_EQ(pEnded, pFirst);
  EXPECT_EQ(JobNumber(pEnded, "ErrCode"), 10005);
  EXPECT_TRUE(waitFor([&] { return m_nNotified.load() == 1; }));  // the callback follows the post
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  EXPECT_TRUE(waitFor([&] { return Finished(pOther); }));
  pEnded->Release();
  pDone->Release();
  pFirst->Release();
  pOther->Release();
}

// The value each procedure of the pairing test expects, and the count of calls that met
// another's value.
struct PairMarker {
  int nTag = 0;
  std::atomic<int>* pMismatches = nullptr;
  std::atomic<int>* pCalls = nullptr;
};

int PairedProcOne(void* pUser, IJob*, IJob**) {
  auto* pMarker = static_cast<PairMarker*>(pUser);
  ++*pMarker->pCalls;
  if (pMarker->nTag != 1) ++*pMarker->pMismatches;
  return qor::zediv::CTAClientMC::kFilterPass;
}

int PairedProcTwo(void* pUser, IJob*, IJob**) {
  auto* pMarker = static_cast<PairMarker*>(pUser);
  ++*pMarker->pCalls;
  if (pMarker->nTag != 2) ++*pMarker->pMismatches;
  return qor::zediv::CTAClientMC::kFilterPass;
}

// Chain-starting jobs take the procedure out and put another in on engine threads while
// finished jobs are filtered on others: every filtered job meets a procedure with its own
// value, never one chain's procedure with the other's.
TEST_F(EngineFilterTest, AFilteredJobMeetsEachProcedureWithItsOwnValue) {
  std::atomic<int> nMismatches{0};
  std::atomic<int> nCalls{0};
  PairMarker one{1, &nMismatches, &nCalls};
  PairMarker two{2, &nMismatches, &nCalls};
  m_pClient->Set("JobFilter", "CTAJob_Open");
  m_pClient->Set("JobFilterProc", &PairedProcOne, static_cast<void*>(&one));
  IJob* pJob = NewJob("CTAJob_Open", m_pQueue);
  auto* pOrigin = dynamic_cast<CTAOriginJob*>(pJob);
  ASSERT_NE(pOrigin, nullptr);

  std::atomic<bool> bStop{false};
  std::thread swapper([&] {
    CTAClient::JobFilterProc pProc = &PairedProcTwo;
    void* pUser = &two;
    while (!bStop.load()) m_pClient->SwapJobFilter(&pProc, &pUser);
  });
  // The option sets a procedure only on a client without one: with one in place at every
  // moment, it only reads, against the swaps.
  std::thread setter([&] {
    while (!bStop.load()) m_pClient->Set("JobFilterProc", &PairedProcTwo, static_cast<void*>(&two));
  });
  for (int i = 0; i < 1000000 && nMismatches.load() == 0; ++i)
    qor::zediv::CTAClientMC::FilterCompletionJob(m_pClient, pOrigin);
  bStop = true;
  swapper.join();
  setter.join();

  EXPECT_GT(nCalls.load(), 0);
  EXPECT_EQ(nMismatches.load(), 0);
  // The chain the filter opened for the job is closed again.
  m_pClient->SetChainFirst(nullptr);
  pOrigin->DelRef(__FILE__, __LINE__);
  pJob->Release();
}

int EndEveryChain(void* pUser, IJob*, IJob**) {
  ++*static_cast<std::atomic<int>*>(pUser);
  return 7;
}

// Jobs of one client finish on two threads at once (an engine thread and the main thread
// handing out held-back jobs at shutdown): each opens and ends a chain of its own, so each
// is delivered once per finish, never in another's place.
TEST_F(EngineFilterTest, JobsFinishingOnTwoThreadsAtOnceEachEndTheirOwnChain) {
  std::atomic<int> nCalls{0};
  m_pClient->Set("JobFilter", "CTAJob_Open");
  m_pClient->Set("JobFilterProc", &EndEveryChain, static_cast<void*>(&nCalls));
  constexpr int kFinishes = 20000;
  IJob* jobs[2] = {NewJob("CTAJob_Open", m_pQueue), NewJob("CTAJob_Open", m_pQueue)};
  std::atomic<int> nReady{0};
  std::vector<std::thread> threads;
  for (IJob* pJob : jobs) {
    threads.emplace_back([&, pOrigin = dynamic_cast<CTAOriginJob*>(pJob)] {
      ++nReady;
      while (nReady.load() < 2) std::this_thread::yield();
      for (int i = 0; i < kFinishes; ++i) qor::zediv::CTAClientMC::FilterCompletionJob(m_pClient, pOrigin);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(nCalls.load(), 2 * kFinishes);
  EXPECT_EQ(m_pClient->GetChainFirst(), nullptr);
  // The first delivery of each job goes to its own queue, the later ones to the default queue.
  std::map<IJob*, int> delivered;
  for (CTASkepJobQueue* pQueue : {m_pQueue, m_pDefault}) {
    while (IJob* pDone = Take(pQueue, 0)) {
      ++delivered[pDone];
      pDone->Release();
    }
  }
  EXPECT_EQ(delivered.size(), 2u);
  for (IJob* pJob : jobs) {
    EXPECT_EQ(delivered[pJob], kFinishes);
    pJob->Release();
  }
}

TEST_F(EngineFilterTest, TheEnginesJobTimeoutCutsALongerOwnTimeout) {
  struct Case {
    int nOwn;
    INT64 nLimit;  // the engine's JobTimeout is 3000
  };
  const Case cases[] = {{60000, 3000}, {1000, 1000}, {0, 3000}};
  for (const Case& c : cases) {
    IJob* pJob = NewJob("CTAJob_InetTQL", nullptr);
    pJob->Set("JobTimeOut", c.nOwn);
    EXPECT_EQ(m_pEngine->JobTimeLimit(dynamic_cast<CTAOriginJob*>(pJob)), c.nLimit) << c.nOwn;
    pJob->Release();
  }
  // A live job waiting for a silent server ends at the engine's 3 s, not its own 60 s.
  engineserver::EngineServer server;
  engineserver::Reply silent;
  silent.silent = true;
  server.script(9900, silent);
  IJob* pOpen = m_pFacade->CreateJob(m_pClient, "CTAJob_Open", 0, 0, 0, m_pQueue);
  pOpen->Set("UseCustomHost", "silent", "127.0.0.1", static_cast<int>(server.port()), 0);
  pOpen->Set("JobTimeOut", 60000);
  pOpen->Execute();
  ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
  m_nNow += 3001;
  IJob* pDone = Take(m_pQueue);
  ASSERT_EQ(pDone, pOpen);
  EXPECT_EQ(JobNumber(pDone, "ErrCode"), 10001);
  EXPECT_EQ(m_pClient->GetConnectState(), CTAClient::kIdle);
  pDone->Release();
  pOpen->Release();
}

TEST_F(EngineFilterTest, DelayedJobsWaitForTheirTimeAcrossHeartbeatsAndShutdownDeliversThem) {
  IJob* pSoon = NewJob("CTAJob_InetTQL", m_pQueue);
  IJob* pLate = NewJob("CTAJob_InetTQL", m_pQueue);
  const INT64 nNow = m_nNow.load() / 1000;
  m_pEngine->AddPendingJob(dynamic_cast<CTAOriginJob*>(pSoon), nNow + 5);
  m_pEngine->AddPendingJob(dynamic_cast<CTAOriginJob*>(pLate), nNow + 60);
  m_nNow += 4000;
  m_pEngine->OnHeartBeatTimer(nullptr);
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  m_nNow += 1000;
  m_pEngine->OnHeartBeatTimer(nullptr);
  IJob* pDone = Take(m_pQueue);
  EXPECT_EQ(pDone, pSoon);
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  m_pFacade->ShutdownEx(5);
  IJob* pEarly = Take(m_pQueue);
  EXPECT_EQ(pEarly, pLate);
  for (IJob* p : {pDone, pEarly, pSoon, pLate}) {
    if (p != nullptr) p->Release();
  }
}

}  // namespace
