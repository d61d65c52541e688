/*
 * Checks jobs that need no server: timers, which wait until a heartbeat finds that their second
 * has come, and null jobs, which complete at once. The engine's clock is a counter the tests move
 * by hand, while the heartbeat runs in real time, once a second. So a long delay passes in an
 * instant, but a timer still has to be fetched with a real wait for the next beat.
 */
#include "EngineJobFixture.h"
#include "JobReads.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAJob_Time.h"
#include "zediv/CTATimeChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::CTATimeChain;
using qor::zediv::IJob;
using zedivtest::Bytes;
using zedivtest::Number;
using zedivtest::Text;

// A heartbeat every second, so that waiting jobs come back within the test's patience.
const std::string kFastBeatConfig = zedivtest::EngineConfigText("<HeartBeat TimeSpan=\"1\"/>");

// TakeDue removes the jobs whose second is at or before the one given. Its reference passes to the
// caller, so each job is dropped twice: once for TakeDue and once for the creation.
TEST(CTATimeChain, JobsComeOutOnceTheirSecondHasCome) {
  CTATimeChain chain;
  auto* pLate = new CTAOriginJob();
  auto* pNow = new CTAOriginJob();
  ASSERT_TRUE(chain.Add(pLate, 105));
  ASSERT_TRUE(chain.Add(pNow, 100));
  EXPECT_TRUE(chain.TakeDue(99).empty());
  // 104 lies between the two: the job for 100 comes out and the one for 105 stays.
  auto due = chain.TakeDue(104);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], pNow);
  EXPECT_EQ(chain.GetCount(), 1u);
  due[0]->DelRef(__FILE__, __LINE__);
  due = chain.TakeDue(105);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], pLate);
  due[0]->DelRef(__FILE__, __LINE__);
  EXPECT_EQ(chain.GetCount(), 0u);
  pLate->DelRef(__FILE__, __LINE__);
  pNow->DelRef(__FILE__, __LINE__);
}

class TimerAndNullJobsTest : public zedivtest::EngineJobFixture {
 protected:
  void SetUp() override {
    StartEngine(kFastBeatConfig, "CT_INET", [this] {
      // Time in the engine moves just when a test adds to m_nNowMs.
      m_pEngine->SetClock([this] { return m_nNowMs.load(); });
      m_pFacade->Set("JobNotify", &Notified, static_cast<void*>(&m_nNotified));
    });
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Own", nullptr, nullptr, FALSE, FALSE));
  }
  void TearDown() override {
    m_pQueue->Release();
    EngineJobFixture::TearDown();
  }
  // Gets the address of m_nNotified as its user pointer, because a static function has no object
  // to count in.
  static void Notified(void* pUser) { ++*static_cast<std::atomic<int>*>(pUser); }

  // Without a queue the job comes back through the engine's default queue, which Default reads.
  IJob* NewJob(LPCSTR lpszClass, CTASkepJobQueue* pQueue = nullptr) {
    return m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, pQueue);
  }
  // With a wait of 0 it just looks, which lets a test show that a job was already there.
  IJob* Default(int nWaitMs = 5000) {
    int nError = 0;
    return m_pEngine->GetDefaultQueue().GetQueuedCompletionIJob(nWaitMs, &nError);
  }

  // Starts on a whole second, so a delay of 5 s is due at exactly +5000 ms and still waiting at
  // +4999.
  std::atomic<INT64> m_nNowMs{1'000'000'000};
  std::atomic<int> m_nNotified{0};
  CTASkepJobQueue* m_pQueue = nullptr;
};

TEST_F(TimerAndNullJobsTest, ATimerComesBackAtTheFirstHeartbeatAfterItsDelay) {
  IJob* pWait = NewJob("CTAJob_Time", m_pQueue);
  ASSERT_NE(pWait, nullptr);
  pWait->Set("Time", 5);
  pWait->Set("ErrCode", 42);
  pWait->Execute();
  // A timer without a delay marks the next heartbeat; the five-second one is still waiting then.
  IJob* pMark = NewJob("CTAJob_Time");
  pMark->Execute();
  IJob* pFirst = Default();
  ASSERT_EQ(pFirst, pMark);
  // The marker is back, so a heartbeat has passed; the empty queue shows that it left the waiting
  // job alone.
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  m_nNowMs += 4'999;  // not yet five whole seconds
  // A new marker, to prove another beat after the clock moved.
  IJob* pMark2 = NewJob("CTAJob_Time");
  pMark2->Execute();
  ASSERT_EQ(Default(), pMark2);
  EXPECT_EQ(m_pQueue->GetCount(), 0);
  m_nNowMs += 1;
  int nError = 0;
  IJob* pBack = m_pQueue->GetQueuedCompletionIJob(5000, &nError);
  ASSERT_EQ(pBack, pWait);
  EXPECT_EQ(Number(pBack, "ErrCode"), 42);  // what the caller gave it
  // Each job carries two references, one from CreateJob and one from its queue. pFirst is pMark
  // and pBack is pWait, so the list names each job twice.
  for (IJob* p : {pFirst, pMark, pMark2, pMark2, pBack, pWait}) p->Release();
}

TEST_F(TimerAndNullJobsTest, ANullJobArrivesAtOnceInTheDefaultQueueWithWhatItWasGiven) {
  struct Case {
    const char* name;
    int nType;  // -1: left as made
    int nCode;
    std::string info;
    int nExpectType;
    std::string expectInfo;
  };
  // An untouched job reports type 7, and of a text of 2000 characters the first 1023 are kept.
  const Case cases[] = {
      {"untouched", -1, 0, "", 7, ""},
      {"a notice as success", 0, 0, "exit start", 0, "exit start"},
      {"a long text", -1, 3, std::string(2000, 'x'), 7, std::string(1023, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IJob* pJob = NewJob("CTAJob_Null", m_pQueue);  // its own queue is passed by
    ASSERT_NE(pJob, nullptr);
    // Sets just what the case names, so that the first case shows the job's own defaults.
    if (c.nType >= 0) pJob->Set("ErrType", c.nType);
    if (c.nCode != 0) pJob->Set("ErrCode", c.nCode);
    if (!c.info.empty()) pJob->Set("ErrInfo", c.info.c_str());
    pJob->Set("StringData", "attached");
    const int nNotifiedBefore = m_nNotified.load();
    pJob->Execute();
    IJob* pDone = Default(0);  // already there
    ASSERT_EQ(pDone, pJob);
    EXPECT_EQ(m_nNotified.load(), nNotifiedBefore + 1);
    EXPECT_EQ(Number(pDone, "ErrType"), c.nExpectType);
    EXPECT_EQ(Number(pDone, "ErrCode"), c.nCode);
    EXPECT_EQ(Text(pDone, "ErrInfo"), c.expectInfo);
    LPCSTR lpszData = nullptr;
    pDone->Get("StringData", &lpszData);
    ASSERT_NE(lpszData, nullptr);
    EXPECT_STREQ(lpszData, "attached");
    EXPECT_EQ(m_pQueue->GetCount(), 0);
    pDone->Release();
    pJob->Release();
  }
}

TEST_F(TimerAndNullJobsTest, ShutdownDeliversWaitingTimersEarly) {
  IJob* pWait = NewJob("CTAJob_Time");
  // The clock stands still, so an hour cannot pass and the job can come back through the shutdown
  // alone. It has to be queued by the time ShutdownEx returns, hence the wait of 0 below.
  pWait->Set("Time", 3600);
  pWait->Execute();
  m_pFacade->ShutdownEx(5);
  IJob* pBack = Default(0);
  ASSERT_EQ(pBack, pWait);
  pBack->Release();
  pWait->Release();
}

}  // namespace
