#include "zediv/CTAJob_OpenEx.h"

#include "engineserver/EngineServer.h"
#include "clib/tests/ClibTempHome.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/JobClassTable.h"
#include "zediv/tests/EngineSession.h"
#include "zediv/tests/JobReads.h"
#include "zediv/tests/SecuredServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using zedivtest::JobErrInfo;
using zedivtest::JobNumber;

// An earlier filter of the client: counts the jobs it is given and lets them pass.
std::atomic<int> g_nForeign{0};
int EarlierFilter(void*, IJob*, IJob**) {
  ++g_nForeign;
  return 21114;
}

class CTAJobOpenExTest : public ::testing::Test {
 protected:
  void Start(const std::string& clientType, WORD wPort) {
    const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                               "<ClusterGroup><Cluster ID=\"300\" DefHost=\"1\"><Host ID=\"1\" Name=\"h1\" "
                               "Addr=\"127.0.0.1\" Port=\"" +
        std::to_string(wPort) + "\"/></Cluster></ClusterGroup></DUZodava>";
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient(clientType.c_str(), 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pClient->GetIdentity()->SetOEMName("qor");
    m_pClient->GetIdentity()->SetDevice("terminal");
    m_pClient->Set("JobFilterProc", &EarlierFilter, static_cast<void*>(&m_nMarker));
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Jobs", nullptr, nullptr, FALSE, FALSE));
    m_pHost = std::make_unique<zedivtest::SecuredServer>(m_pEngine, m_server);
    g_nForeign = 0;
  }
  void TearDown() override {
    if (m_pFacade == nullptr) return;
    zedivtest::CloseCurrentPeer(m_pClient);
    m_pFacade->ShutdownEx(5);
    m_pQueue->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  // Runs an opening job of the class to its one delivery.
  IJob* Open(LPCSTR lpszClass, bool bCheck = false) {
    IJob* pJob = m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, m_pQueue);
    EXPECT_NE(pJob, nullptr);
    if (bCheck) pJob->Set("HasCheckACC", "B", "A", "8800123", "S", "secret", "R", "L");
    pJob->Execute();
    int nError = 0;
    IJob* pDone = m_pQueue->GetQueuedCompletionIJob(5000, &nError);
    EXPECT_EQ(pDone, pJob);
    if (pDone != nullptr) pDone->Release();
    return pJob;
  }
  // The commands from the nFrom-th request on, load queries of the connect left out.
  std::vector<int> Commands(size_t nFrom = 0) const {
    std::vector<int> commands;
    const auto requests = m_server.requests();
    for (size_t i = nFrom; i < requests.size(); ++i) {
      if (requests[i].command != zedivtest::SecuredServer::kLoadCommand) commands.push_back(requests[i].command);
    }
    return commands;
  }
  void ExpectEarlierFilterBack() {
    EXPECT_EQ(m_pClient->GetJobFilter().pProc, &EarlierFilter);
    EXPECT_EQ(m_pClient->GetJobFilter().pUser, &m_nMarker);
    EXPECT_FALSE(m_pClient->HasJobFilterClass(qor::zediv::FindJobClass("CTAJob_OpenEx")));
    EXPECT_EQ(m_pClient->GetChainFirst(), nullptr);
  }
  // Nothing else reaches the caller's queue.
  void ExpectOneDelivery() {
    int nError = 0;
    IJob* pMore = m_pQueue->GetQueuedCompletionIJob(50, &nError);
    EXPECT_EQ(pMore, nullptr);
    if (pMore != nullptr) pMore->Release();
  }

  ClibTempHome m_home;
  engineserver::EngineServer m_server;
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
  int m_nMarker = 0;
};

TEST_F(CTAJobOpenExTest, OneDeliveryAfterConnectTouchAndHandshake) {
  Start("CT_INET", m_server.port());
  m_pHost->ScriptAll();
  IJob* pJob = Open("CTAJob_OpenEx");
  EXPECT_EQ(JobNumber(pJob, "ErrType"), 0) << JobErrInfo(pJob);
  EXPECT_EQ(JobNumber(pJob, "ServerNow"), zedivtest::SecuredServer::kServerNow);
  EXPECT_EQ(Commands(), (std::vector<int>{9901, 9902}));
  EXPECT_TRUE(m_pClient->IsKeyExchanged());
  ExpectOneDelivery();
  ExpectEarlierFilterBack();
  // The chain's own jobs never reached the earlier filter.
  EXPECT_EQ(g_nForeign.load(), 0);
  pJob->Release();
}

TEST_F(CTAJobOpenExTest, AFailingStepDeliversItsErrorAndKeepsTheConnection) {
  struct Case {
    bool bSignedTouch;
    bool bCheck;
    int nCode;
    std::vector<int> commands;
  };
  engineserver::Reply refused;
  refused.errorCode = 5;
  refused.errorText = "refused";
  const std::vector<Case> cases = {
      {false, false, 10015, {9901}},
      {true, true, 5, {9901, 9902, zedivtest::kCallCommand}},
  };
  Start("CT_INET", m_server.port());
  m_pHost->ScriptLoad();
  m_server.script(zedivtest::kCallCommand, refused);
  for (const Case& c : cases) {
    const size_t nFrom = m_server.requests().size();
    m_pHost->ScriptTouch(c.bSignedTouch);
    m_pHost->ScriptKeyExchange();
    m_pClient->ResetSession();
    zedivtest::CloseCurrentPeer(m_pClient);
    IJob* pJob = Open("CTAJob_OpenEx", c.bCheck);
    EXPECT_NE(JobNumber(pJob, "ErrType"), 0);
    EXPECT_EQ(JobNumber(pJob, "ErrCode"), c.nCode) << JobErrInfo(pJob);
    EXPECT_EQ(Commands(nFrom), c.commands);
    ExpectOneDelivery();
    ExpectEarlierFilterBack();
    // The connection stays up after a failed step of the chain.
    qor::zediv::CTAPeerBase* pPeer = m_pClient->GetCurrentPeer();
    EXPECT_NE(pPeer, nullptr);
    if (pPeer != nullptr) pPeer->DelRefCaller();
    pJob->Release();
  }
  // The account check got the identity the option gave.
  EXPECT_STREQ(m_pClient->GetIdentity()->GetLoginID(), "8800123");
}

TEST_F(CTAJobOpenExTest, AFailedConnectResetsTheClientAndGivesTheFilterBack) {
  // Nobody listens on the host's port: the connect fails and the client is reset.
  WORD wPort = 0;
  {
    engineserver::EngineServer closed;
    wPort = closed.port();
  }
  Start("CT_INET", wPort);
  IJob* pJob = Open("CTAJob_OpenEx");
  EXPECT_NE(JobNumber(pJob, "ErrType"), 0);
  EXPECT_EQ(m_pClient->GetConnectState(), CTAClient::kIdle);
  ExpectEarlierFilterBack();
  pJob->Release();
}

TEST_F(CTAJobOpenExTest, AChainWithoutItsNextJobClassFailsWithNoMemory) {
  Start("CT_INET", m_server.port());
  m_pHost->ScriptAll();
  // The RPC touch is not offered by this engine: after the connect the chain cannot go on.
  ASSERT_TRUE(m_pEngine->WithdrawJobClass(qor::zediv::JobClassRecord(qor::zediv::FindJobClass("CTAJob_RPCTouch"))));
  IJob* pJob = Open("CTAJob_OpenRPCEx");
  EXPECT_EQ(JobNumber(pJob, "ErrType"), 7);
  EXPECT_EQ(JobNumber(pJob, "ErrCode"), 10002);
  ExpectOneDelivery();
  EXPECT_EQ(m_pClient->GetJobFilter().pProc, &EarlierFilter);
  pJob->Release();
}

// The engine stops while a step of the chain still waits for its answer: that step ends at
// the clean-up, when finished jobs are handed to nobody, so the chain never sees its end. Its
// hold on the opening job must go all the same, or the job, its client and its connection
// (which holds the engine) would keep each other for ever.
TEST_F(CTAJobOpenExTest, AChainCutOffByTheEngineStopGivesBackItsOpeningJob) {
  Start("CT_INET", m_server.port());
  m_pHost->ScriptLoad();
  engineserver::Reply silent;
  silent.silent = true;
  m_server.script(qor::zediv::CTAJob_InetTouch::kCommand, silent);
  IJob* pJob = m_pFacade->CreateJob(m_pClient, "CTAJob_OpenEx", 0, 0, 0, m_pQueue);
  ASSERT_NE(pJob, nullptr);
  auto* pOpen = dynamic_cast<qor::zediv::CTAJob_OpenEx*>(pJob);
  ASSERT_NE(pOpen, nullptr);
  pJob->Execute();
  // The touch is out, so the connect has finished and the chain holds the opening job.
  ASSERT_TRUE(waitFor([&] { return Commands() == std::vector<int>{qor::zediv::CTAJob_InetTouch::kCommand}; }));
  m_pFacade->ShutdownEx(5);
  m_pFacade->ClearupEx();
  EXPECT_EQ(m_pClient->GetChainFirst(), nullptr);
  EXPECT_EQ(pOpen->GetRefCount(), 1);  // the test's own
  pJob->Release();
}

TEST_F(CTAJobOpenExTest, AccountCheckOptionNeedsAnInetClient) {
  Start("CT_5XH", m_server.port());
  IJob* pJob = Open("CTAJob_OpenEx", true);
  EXPECT_EQ(JobNumber(pJob, "ErrCode"), 10003);
  EXPECT_EQ(JobErrInfo(pJob), "Client is NULL");
  EXPECT_TRUE(m_server.requests().empty());
  pJob->Release();
}

TEST_F(CTAJobOpenExTest, AForeignJobPassesTheChainsFilter) {
  Start("CT_INET", m_server.port());
  IJob* pJob = m_pFacade->CreateJob(m_pClient, "CTAJob_OpenEx", 0, 0, 0, m_pQueue);
  ASSERT_NE(pJob, nullptr);
  auto* pOpen = dynamic_cast<qor::zediv::CTAJob_OpenEx*>(pJob);
  ASSERT_NE(pOpen, nullptr);
  // A foreign job handed to the chain's filter without an earlier filter passes.
  IJob* pOther = m_pFacade->CreateJob(m_pClient, "CTAJob_InetTQL", 0, 0, 0, nullptr);
  IJob* pNext = nullptr;
  EXPECT_EQ(qor::zediv::CTAJob_OpenEx::ChainFilterProc(pOpen, pOther, &pNext), 21114);
  EXPECT_EQ(pNext, nullptr);
  pOther->Release();
  pJob->Release();
  ExpectEarlierFilterBack();
}

}  // namespace
