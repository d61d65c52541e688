#include "engineserver/EngineServer.h"
#include "clib/tests/ClibTempHome.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_HeartBeat.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/tests/EngineSession.h"
#include "zediv/tests/JobReads.h"
#include "zediv/tests/SecuredServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClientMC;
using qor::zediv::IJob;

constexpr int kCloseCommand = 9906;

class CTAClientMCConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                               "<HeartBeat TimeSpan=\"7\"/>"
                               "<ClusterGroup><Cluster ID=\"300\"><Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" "
                               "Port=\"" +
        std::to_string(m_server.port()) + "\"/></Cluster></ClusterGroup></DUZodava>";
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    // The engine's clock moves only when a test moves it: no transaction expires by itself.
    m_pEngine->SetClock([this] { return m_nNow.load(); });
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClientMC*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pClient->GetIdentity()->SetOEMName("qor");
    m_pClient->GetIdentity()->SetDevice("terminal");
    m_pHost = std::make_unique<zedivtest::SecuredServer>(m_pEngine, m_server);
  }
  void TearDown() override {
    if (m_pFacade == nullptr) return;
    zedivtest::CloseCurrentPeer(m_pClient);
    m_pFacade->ShutdownEx(5);
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  // The commands of the requests from the nFrom-th on.
  std::vector<int> Commands(size_t nFrom = 0) const {
    std::vector<int> commands;
    const auto requests = m_server.requests();
    for (size_t i = nFrom; i < requests.size(); ++i) commands.push_back(requests[i].command);
    return commands;
  }
  bool WaitForStep(int nStep) {
    return waitFor([&] { return m_pClient->GetConnectStep() == nStep; });
  }

  std::atomic<INT64> m_nNow{1'700'000'000'000};
  ClibTempHome m_home;
  engineserver::EngineServer m_server;
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClientMC* m_pClient = nullptr;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
};

TEST_F(CTAClientMCConnectTest, ConnectRunsEveryStepUntilReady) {
  m_pHost->ScriptAll();
  // A new client is idle and closing: not ready, and nothing is started.
  EXPECT_FALSE(m_pClient->IsReady());
  EXPECT_EQ(m_pClient->GetConnectStep(), CTAClientMC::kStepIdle);
  EXPECT_TRUE(m_server.requests().empty());

  m_pClient->GetIdentity()->SetLoginID("8800123");
  ASSERT_TRUE(m_pClient->Connect());
  ASSERT_TRUE(WaitForStep(CTAClientMC::kStepReady));
  EXPECT_TRUE(m_pClient->IsReady());
  EXPECT_TRUE(m_pClient->IsKeyExchanged());
  // With a login ID the account check is not sent.
  EXPECT_EQ(Commands(), (std::vector<int>{zedivtest::SecuredServer::kLoadCommand, 9901, 9902}));

  // After Disconnect the client is not ready until the next Connect.
  ASSERT_TRUE(m_pClient->Disconnect());
  EXPECT_FALSE(m_pClient->IsReady());
}

TEST_F(CTAClientMCConnectTest, AFailedStepClosesAndTheNextReadinessQuestionStartsAgain) {
  enum Touch { kRefused, kUnsigned, kSigned };
  struct Case {
    Touch touch;
    std::vector<int> commands;  // after the load query
  };
  // A refused touch leaves the session untouched, so its close sends nothing; an unsigned
  // touch was answered, so its close says goodbye; without a login ID the account check runs
  // after the handshake, and here it is refused.
  const std::vector<Case> cases = {
      {kRefused, {9901}},
      {kUnsigned, {9901, kCloseCommand}},
      {kSigned, {9901, 9902, zedivtest::kCallCommand, kCloseCommand}},
  };
  engineserver::Reply refused;
  refused.errorCode = 5;
  refused.errorText = "refused";
  m_server.script(zedivtest::kCallCommand, refused);
  engineserver::Reply goodbye;
  goodbye.body = std::string(1, '\0');
  m_server.script(kCloseCommand, goodbye);
  m_pHost->ScriptLoad();
  m_pHost->ScriptKeyExchange();
  m_pClient->GetIdentity()->SetLoginID("");
  for (const Case& c : cases) {
    const size_t nFrom = m_server.requests().size();
    if (c.touch == kRefused) {
      m_server.script(9901, refused);
    } else {
      m_pHost->ScriptTouch(c.touch == kSigned);
    }
    ASSERT_TRUE(m_pClient->Connect());
    ASSERT_TRUE(WaitForStep(CTAClientMC::kStepIdle)) << c.touch;
    std::vector<int> expected = {zedivtest::SecuredServer::kLoadCommand};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_TRUE(waitFor([&] { return Commands(nFrom) == expected; }))
        << c.touch << ::testing::PrintToString(Commands(nFrom));
    EXPECT_FALSE(m_pClient->IsKeyExchanged());
  }

  // The host now signs its touch: asking for readiness reconnects.
  m_pHost->ScriptTouch(true);
  m_pClient->GetIdentity()->SetLoginID("8800123");
  EXPECT_TRUE(waitFor([&] { return m_pClient->IsReady() != FALSE; }));
}

TEST_F(CTAClientMCConnectTest, AnUnansweredHeartbeatTimesOutAfterTwiceItsSpanAndTwoSeconds) {
  m_pHost->ScriptAll();
  m_pClient->GetIdentity()->SetLoginID("8800123");
  ASSERT_TRUE(m_pClient->Connect());
  ASSERT_TRUE(WaitForStep(CTAClientMC::kStepReady));
  engineserver::Reply silent;
  silent.silent = true;
  m_server.script(CTAClientMC::kHeartBeatCommand, silent);
  auto* pQueue =
      static_cast<qor::zediv::CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Beats", nullptr, nullptr, FALSE, FALSE));
  IJob* pBeat = m_pFacade->CreateJob(m_pClient, "CTAJob_HeartBeat", 0, 0, 0, pQueue);
  ASSERT_NE(pBeat, nullptr);
  const INT64 nSent = m_nNow.load();
  pBeat->Execute();
  ASSERT_TRUE(waitFor([&] {
    const auto commands = Commands();
    return !commands.empty() && commands.back() == CTAClientMC::kHeartBeatCommand;
  }));
  qor::zediv::CTAPeerBase* pPeer = m_pClient->GetCurrentPeer();
  ASSERT_NE(pPeer, nullptr);
  // Span 7 s: 16,000 ms is still within the limit, one more millisecond is not.
  const INT64 nLimit = qor::zediv::CTAJob_HeartBeat::TransactionTimeout(7);
  EXPECT_EQ(nLimit, 16000);
  pPeer->CheckTransactionTimeouts(nSent + nLimit);
  int nError = 0;
  EXPECT_EQ(pQueue->GetQueuedCompletionIJob(50, &nError), nullptr);
  pPeer->CheckTransactionTimeouts(nSent + nLimit + 1);
  IJob* pDone = pQueue->GetQueuedCompletionIJob(5000, &nError);
  EXPECT_EQ(pDone, pBeat);
  EXPECT_NE(zedivtest::JobNumber(pBeat, "ErrType"), 0);
  if (pDone != nullptr) pDone->Release();
  pPeer->DelRefCaller();
  pBeat->Release();
  pQueue->Release();
}

}  // namespace
