// A session made by the real session manager over the real engine, connecting to the
// loopback engine server: the connection, the touch and the key exchange of the open job,
// the internet address it learns, and its close.
#include "session/CQORSession.h"

#include "clib/tests/ClibTempHome.h"
#include "engineserver/EngineServer.h"
#include "session/CQORSSManager.h"
#include "session/tests/SessionDoubles.h"
#include "appcore/XLog.h"
#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAJob_Redirect.h"
#include "zediv/tests/SecuredServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::test::waitFor;
using qor::mobile::CQORSession;
using qor::mobile::SESSIONEVENT;

class RealEngineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                               "<ClusterGroup><Cluster ID=\"300\" DefHost=\"1\"><Host ID=\"1\" Name=\"h1\" "
                               "Addr=\"127.0.0.1\" Port=\"" +
        std::to_string(m_server.port()) + "\"/></Cluster></ClusterGroup></DUZodava>";
    m_pManager = std::make_unique<CQORSSManager>(&m_core, CQORSession::Maker());
    ASSERT_EQ(m_pManager->Init(config.c_str()), 0);
    auto* pFacade = dynamic_cast<qor::zediv::Engine*>(m_pManager->GetDUZodava());
    ASSERT_NE(pFacade, nullptr);
    m_pHost = std::make_unique<zedivtest::SecuredServer>(pFacade->GetEngine(), m_server);
    m_pHost->ScriptAll();
  }

  void TearDown() override {
    if (m_pManager) m_pManager->Uninit();
    m_pManager.reset();
  }

  // Takes what the session delivered so far into the test's list.
  void Collect(qor::mobile::ISession* pSession) {
    SESSIONEVENT event{};
    while (pSession->PopEvent(&event)) {
      m_events.push_back(event.nEvent);
      if (event.pIJob) event.pIJob->Release();
    }
  }
  bool Delivered(int nEvent) const { return std::find(m_events.begin(), m_events.end(), nEvent) != m_events.end(); }

  ClibTempHome m_home;
  engineserver::EngineServer m_server;
  sessiontest::CoreDouble m_core;
  std::unique_ptr<CQORSSManager> m_pManager;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
  sessiontest::NotifyCounter m_notify;
  std::vector<int> m_events;
};

TEST_F(RealEngineSessionTest, QuoteSessionConnectsLearnsItsAddressAndCloses) {
  qor::mobile::ISession* pSession = m_pManager->CreateSession("HQSession", true);
  ASSERT_NE(dynamic_cast<CQORSession*>(pSession), nullptr);
  pSession->SetOpt("PushQueueTag", 1);
  ASSERT_EQ(pSession->Init(&m_notify, 0, "300"), 1);
  pSession->Connect();
  ASSERT_TRUE(waitFor([&] {
    Collect(pSession);
    return Delivered(qor::mobile::Event_Connected) || Delivered(qor::mobile::Event_JobFail);
  }));
  ASSERT_TRUE(Delivered(qor::mobile::Event_Connected));
  EXPECT_FALSE(Delivered(qor::mobile::Event_JobFail));
  EXPECT_EQ(pSession->GetState(), qor::mobile::sessionsm::State_Connected);
  // The notification follows the queueing, on the engine's thread.
  EXPECT_TRUE(waitFor([&] { return m_notify.count.load() > 0; }));
  // The server saw the touch and the key exchange of the open job.
  std::vector<int> commands;
  for (const auto& request : m_server.requests()) commands.push_back(request.command);
  EXPECT_NE(std::find(commands.begin(), commands.end(), 9901), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), 9902), commands.end());
  // The address and port the server's touch answer says it sees the client at.
  EXPECT_STREQ(pSession->GetInternetIp().GetString(), "203.0.113.9,8001");
  EXPECT_STREQ(pSession->GetEthernetIp().GetString(), "127.0.0.1");
  char host[32] = {};
  pSession->GetOpt("HostID", host, static_cast<int>(sizeof(host)));
  EXPECT_STREQ(host, "1");

  pSession->Exit(false);
  EXPECT_EQ(pSession->GetState(), qor::mobile::sessionsm::State_Exiting);
  // The engine reports the link's end, which completes the exit.
  EXPECT_TRUE(waitFor([&] { return pSession->IsExitPending(); }));
  EXPECT_FALSE(pSession->IsLinkOpen());
}

// Every finished job has the manager look its session up by client on an engine thread,
// while the main thread may be making another session's client: the look-up reads each
// session's client as it is made, and finds the new session once it has one.
TEST_F(RealEngineSessionTest, AClientIsLookedUpOnAnotherThreadWhileItsSessionMakesIt) {
  qor::mobile::ISession* pSession = m_pManager->CreateSession("HQSession", true);
  ASSERT_NE(pSession, nullptr);
  std::atomic<bool> bStop{false};
  std::atomic<qor::IObject*> pMade{nullptr};
  std::atomic<bool> bFound{false};
  std::thread looker([&] {
    while (!bStop.load()) {
      // No session's client: the look-up reads them all.
      m_pManager->FindSessionByClient(m_pManager->GetDUZodava());
      if (qor::IObject* pClient = pMade.load();
          pClient != nullptr && m_pManager->FindSessionByClient(pClient) == pSession)
        bFound = true;
    }
  });
  const int nInit = pSession->Init(&m_notify, 0, "300");
  pMade = pSession->GetTAClient();
  const bool bFoundInTime = waitFor([&] { return bFound.load(); });
  bStop = true;
  looker.join();
  ASSERT_EQ(nInit, 1);
  EXPECT_TRUE(bFoundInTime);
}

TEST_F(RealEngineSessionTest, BalancedConnectionIsRememberedAsTheClustersBestHost) {
  qor::mobile::ISession* pSession = m_pManager->CreateSession("HQSession", true);
  pSession->SetOpt("PushQueueTag", 1);
  ASSERT_EQ(pSession->Init(&m_notify, 0, "300"), 1);
  pSession->SetOpt("UseBGBalance", 1);
  ASSERT_NE(m_pManager->FindSession("HQSession_BG"), nullptr);
  pSession->Connect();
  ASSERT_TRUE(waitFor([&] {
    Collect(pSession);
    return Delivered(qor::mobile::Event_Connected) || Delivered(qor::mobile::Event_JobFail);
  }));
  ASSERT_TRUE(Delivered(qor::mobile::Event_Connected));
  const std::vector<BESTHOST> rows = m_pManager->BestHostRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ClusterID, 300);
  EXPECT_EQ(rows[0].HostID, 1);
  // The next lookup for the cluster proposes it.
  int nHost = 0;
  m_pManager->GetOpt("GetBestHost", 300, &nHost);
  EXPECT_EQ(nHost, 1);
}

// Quitting while a session is still connecting: the touch of its open job is never answered,
// so the engine stops with the open job's chain waiting for it. Once the manager is done,
// nothing may hold the engine any more (its connection would, through the open job).
TEST_F(RealEngineSessionTest, QuittingWhileTheOpenJobWaitsForItsTouchLetsTheEngineGo) {
  auto* pFacade = dynamic_cast<qor::zediv::Engine*>(m_pManager->GetDUZodava());
  ASSERT_NE(pFacade, nullptr);
  qor::zediv::CDUZodava* pEngine = pFacade->GetEngine();
  pEngine->AddRef();
  engineserver::Reply silent;
  silent.silent = true;
  m_server.script(9901, silent);
  qor::mobile::ISession* pSession = m_pManager->CreateSession("HQSession", true);
  pSession->SetOpt("PushQueueTag", 1);
  ASSERT_EQ(pSession->Init(&m_notify, 0, "300"), 1);
  pSession->Connect();
  ASSERT_TRUE(waitFor([&] {
    const auto requests = m_server.requests();
    return std::any_of(requests.begin(), requests.end(), [](const auto& request) { return request.command == 9901; });
  }));
  m_pManager->Uninit();
  m_pManager.reset();
  // The test's reference is the last one.
  EXPECT_EQ(pEngine->Release(), 0);
}

// The start-up asks for the client's address on a quote session and closes it at once, while
// a request the session made on its login is still unanswered. That close ends the request
// and brings the link's closing notice, neither of them an error; a link the server drops
// under a request is one.
TEST_F(RealEngineSessionTest, ALinkClosedOnPurposeLogsNoErrorButALinkTheServerDropsDoes) {
  const platform::test::TempDir logDir("sessionlog");
  // The log goes back to its default however the test ends.
  struct LogReset {
    ~LogReset() { InitModuleLog(XLOG_ERR, "", "", false, 0); }
  } const reset;
  for (const bool bServerDrops : {false, true}) {
    SCOPED_TRACE(bServerDrops ? "the server drops the link" : "the session is closed");
    const std::string logName = bServerDrops ? "dropped.log" : "closed.log";
    InitModuleLog(XLOG_NOTICE, logDir.path().c_str(), logName.c_str(), false, 0);
    const auto log = [&] { return platform::test::readFile(logDir.path() / logName); };
    // The request and the link's closing notice end on the engine's threads in either order.
    const auto bothEnded = [&] {
      const std::string text = log();
      return text.find("ObjClsName=CTAJob_Redirect,") != std::string::npos &&
          text.find("ObjClsName=CTAJob_Closed,") != std::string::npos;
    };
    engineserver::Reply reply;
    reply.silent = !bServerDrops;
    reply.close = bServerDrops;
    m_server.script(qor::zediv::CTAJob_Redirect::kCommand, reply);
    m_server.forgetRequests();
    m_events.clear();
    qor::mobile::ISession* pSession = m_pManager->CreateSession("HQSession", true);
    pSession->SetOpt("PushQueueTag", 1);
    ASSERT_EQ(pSession->Init(&m_notify, 0, "300"), 1);
    pSession->Connect();
    ASSERT_TRUE(waitFor([&] {
      Collect(pSession);
      return Delivered(qor::mobile::Event_Connected);
    }));
    pSession->CommitLoginSuccess();
    qor::zediv::IJob* pJob = pSession->CreateJob("CTAJob_Redirect", 0, 5);
    ASSERT_NE(pJob, nullptr);
    pJob->Set("ReqNo", 4650);
    pJob->Set("Target", 1);
    pSession->Execute(pJob);
    pJob->Release();
    ASSERT_TRUE(waitFor([&] {
      const auto requests = m_server.requests();
      return std::any_of(requests.begin(), requests.end(),
                         [](const auto& request) { return request.command == qor::zediv::CTAJob_Redirect::kCommand; });
    }));
    if (bServerDrops) {
      ASSERT_TRUE(waitFor(bothEnded)) << log();
      const std::string text = log();
      EXPECT_NE(text.find("[ERR ]"), std::string::npos) << text;
      EXPECT_NE(text.find("ObjClsName=CTAJob_Redirect,ErrType=1,"), std::string::npos) << text;
      EXPECT_NE(text.find("ObjClsName=CTAJob_Closed,ErrType=1,"), std::string::npos) << text;
      m_pManager->DestroySession("HQSession");
      continue;
    }
    pSession->Exit(true);  // as the application closes a session; it may be gone after this
    ASSERT_TRUE(waitFor(bothEnded)) << log();
    const std::string text = log();
    EXPECT_EQ(text.find("[ERR ]"), std::string::npos) << text;
    EXPECT_NE(text.find("ObjClsName=CTAJob_Redirect,ErrType=2,ErrCode=6,"), std::string::npos) << text;
    EXPECT_NE(text.find("ObjClsName=CTAJob_Closed,ErrType=2,ErrCode=6,"), std::string::npos) << text;
  }
}

}  // namespace
