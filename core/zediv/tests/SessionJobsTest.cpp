/*
 * Runs the heartbeat and close jobs over a live loopback connection and checks what they send,
 * what they report and how they leave the peer and the client. The fixture connects a recording
 * peer and marks the client as connected by hand; Run then takes one job to its end. Because the
 * peer is given a class for closed connections, the end of a connection comes back as a
 * CTAJob_Closed job, which the last test takes from the default queue.
 */
#include "JobReads.h"
#include "ConnectedPeer.h"
#include "EngineJobFixture.h"
#include "engineserver/EngineServer.h"
#include "net/CSkepCliModel.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAJob_Close.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAPeer.h"
#include "zediv/CTAPushClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAClientMC;
using qor::zediv::CTAJob_Close;
using qor::zediv::CTAJob_Closed;
using qor::zediv::CTAJob_CloseEx;
using qor::zediv::CTAJob_HeartBeat;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTAPeer;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using zedivtest::Bytes;
using zedivtest::Number;
using zedivtest::Text;

const std::string kHeartbeatConfig = zedivtest::EngineConfigText("<HeartBeat TimeSpan=\"20\"/>");

// Remembers the time-out and flags of every request it sends.
class TimeoutRecordingPeer : public CTAPeer {
 public:
  using CTAPeer::CTAPeer;
  // The lock pairs with the one in PackRequest, so a test may ask while a request is being packed.
  LONG LastTimeout() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nTimeout;
  }
  WORD LastFlags() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wFlags;
  }

 protected:
  // Notes the values before the base class packs the transaction. The inner block ends the lock
  // first, so it is not held during the base call.
  BOOL PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nTimeout = pTrans->m_nTimeout;
      m_wFlags = pTrans->m_wFlags;
    }
    return CTAPeer::PackRequest(pTrans, pMsg);
  }

 private:
  std::mutex m_mutex;
  LONG m_nTimeout = 0;
  WORD m_wFlags = 0;
};

class SessionJobsTest : public zedivtest::EngineJobFixture {
 protected:
  void SetUp() override {
    StartEngine(kHeartbeatConfig, "CT_INET");
    m_classes.SetClosedClass(RTCLASS(CTAJob_Closed));
    Connect();
  }

  // Also used between the cases of a test, so it gives a new peer everything it needs. The
  // client's state is set by hand because no connect job runs here.
  void Connect() {
    m_pPeer = new TimeoutRecordingPeer(m_pEngine);
    KeepPeer(m_pPeer);
    m_pPeer->SetPushClasses(&m_classes);
    ASSERT_TRUE(zedivtest::ConnectPeer(m_pPeer, m_pClient, m_server.port()));
    m_pClient->SetConnectState(CTAClient::kConnected);
  }

  // Runs a job of the class to its completion.
  IJob* Run(const qor::zediv::CRTClass* pClass) {
    CTAOriginJob* pJob = m_pEngine->NewJob(m_pClient, pClass, 0, 0, 0);
    EXPECT_NE(pJob, nullptr);
    pJob->SetJobQueue(m_pSync);
    pJob->Execute();
    return pJob->ToIJob();
  }

  TimeoutRecordingPeer* m_pPeer = nullptr;
  qor::zediv::CTAPushClasses m_classes;
};

TEST_F(SessionJobsTest, HeartbeatSendsOneZeroByteUrgentlyWithTheSpanTimeout) {
  m_server.script(CTAClientMC::kHeartBeatCommand, engineserver::Reply{});
  IJob* pJob = Run(RTCLASS(CTAJob_HeartBeat));
  EXPECT_EQ(Number(pJob, "ErrType"), 0);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, 9905);
  EXPECT_EQ(requests[0].body, std::string(1, '\0'));
  EXPECT_EQ(m_pPeer->LastTimeout(), 42000);  // span 20 s
  // Tests the one bit, as other flags may be set beside it.
  EXPECT_NE(m_pPeer->LastFlags() & SKEP_TF_URGENT, 0);
  EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
  pJob->Release();
}

TEST_F(SessionJobsTest, FailedHeartbeatReportsTheServersErrorAndKeepsTheConnection) {
  engineserver::Reply reply;
  // An arbitrary code that has to come back unchanged as the job's ErrCode.
  reply.errorCode = 321;
  reply.errorText = "busy";
  m_server.script(CTAClientMC::kHeartBeatCommand, reply);
  IJob* pJob = Run(RTCLASS(CTAJob_HeartBeat));
  EXPECT_NE(Number(pJob, "ErrType"), 0);
  EXPECT_EQ(Number(pJob, "ErrCode"), 321);
  EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
  pJob->Release();
}

// SetOpened stands in for the touch. Without it no request goes out; with it one does, and a
// refused answer changes the job's code but not the closing of the peer.
TEST_F(SessionJobsTest, CloseSaysGoodbyeOnlyAfterATouchAndAlwaysClosesThePeer) {
  struct Case {
    const char* name;
    bool bOpened;
    int nErrorCode;  // of the close answer
    size_t nRequests;
    int nJobCode;
  };
  const Case cases[] = {
      {"never touched", false, 0, 0, 0},
      {"touched", true, 0, 1, 0},
      {"touched, refused answer", true, 55, 1, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engineserver::Reply reply;
    reply.errorCode = c.nErrorCode;
    m_server.script(CTAClientMC::kCloseCommand, reply);
    // The server's log still holds the requests of earlier cases, so the count is a difference.
    const size_t nBefore = m_server.requests().size();
    if (c.bOpened) m_pClient->SetOpened();
    IJob* pJob = Run(RTCLASS(CTAJob_Close));
    EXPECT_EQ(Number(pJob, "ErrCode"), c.nJobCode);
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size() - nBefore, c.nRequests);
    if (c.nRequests == 1) {
      EXPECT_EQ(requests.back().command, 9906);
      EXPECT_EQ(requests.back().body, std::string(1, '\0'));
    }
    EXPECT_TRUE(waitFor([&] { return m_pPeer->GetState() != SKEP_PEER_OPEN; }));
    pJob->Release();
    // The next case on a fresh connection.
    ClosePeer();
    // The mark belongs to the client, which outlives the peer, and would otherwise carry into the
    // next case.
    m_pClient->ClearOpened();
    Connect();
  }
}

TEST_F(SessionJobsTest, CloseExClosesThePeerWithoutSending) {
  IJob* pJob = Run(RTCLASS(CTAJob_CloseEx));
  EXPECT_EQ(Number(pJob, "ErrType"), 0);
  EXPECT_TRUE(waitFor([&] { return m_pPeer->GetState() != SKEP_PEER_OPEN; }));
  EXPECT_TRUE(m_server.requests().empty());
  pJob->Release();
}

TEST_F(SessionJobsTest, AnEndedConnectionPutsTheConnectedClientBackToIdle) {
  // Both marks are set by hand so that their reset can be seen at the end.
  m_pClient->SetOpened();
  m_pClient->SetKeyExchanged(true);
  // The connection ends; the peer's notice of it comes on a worker and resets the session
  // there while callers go on asking from their threads.
  m_pPeer->Close(0, 0, nullptr, FALSE);
  int nError = 0;
  IJob* pClosed = nullptr;
  // Waits 1 ms at a time, for up to 5000 rounds, so that the reads keep crossing with the reset on
  // the worker; one long wait would not do that. The values read are dropped, since either is
  // right until the notice arrives.
  for (int i = 0; i < 5000 && pClosed == nullptr; ++i) {
    (void)m_pClient->IsKeyExchanged();
    (void)m_pClient->IsOpened();
    pClosed = m_pEngine->GetDefaultQueue().GetQueuedCompletionIJob(1, &nError);
  }
  ASSERT_NE(pClosed, nullptr);
  char name[64] = {};
  pClosed->Get("ObjClsName", name, static_cast<int>(sizeof(name)));
  EXPECT_STREQ(name, "CTAJob_Closed");
  EXPECT_EQ(Number(pClosed, "ErrType"), 0);
  // Already idle when delivered: its receiver may connect again at once.
  EXPECT_EQ(m_pClient->GetConnectState(), CTAClient::kIdle);
  EXPECT_FALSE(m_pClient->IsOpened());
  EXPECT_FALSE(m_pClient->IsKeyExchanged());
  pClosed->Release();
}

}  // namespace
