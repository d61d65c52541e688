// A session over the real engine, connecting to the loopback engine server: the connection,
// the touch and the key exchange of the open job, the internet address it learns, its close.
#include "session/CQORSession.h"

#include "clib/tests/ClibTempHome.h"
#include "engineserver/EngineServer.h"
#include "session/tests/SessionDoubles.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/tests/SecuredServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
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
    m_pFacade = qor::zediv::CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    ASSERT_NE(m_pFacade, nullptr);
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pQueue = m_pFacade->QueryJobQueue(nullptr);
    ASSERT_NE(m_pQueue, nullptr);
    m_pFacade->Set("JobNotify", &RealEngineSessionTest::JobNotify, static_cast<void*>(this));
    m_pHost = std::make_unique<zedivtest::SecuredServer>(m_pFacade->GetEngine(), m_server);
    m_pHost->ScriptAll();
    m_pManager = std::make_unique<sessiontest::ManagerDouble>(m_pFacade, &m_core, qor::mobile::CQORSession::Clock());
  }

  void TearDown() override {
    if (m_pManager) m_pManager->DestroySession("HQSession");
    if (m_pFacade) m_pFacade->ShutdownEx(5);
    m_pManager.reset();
    if (m_pFacade) {
      m_pFacade->ClearupEx();
      m_pFacade->Release();
    }
  }

  // The manager's part: each finished job to the session that owns its client.
  static void JobNotify(void* pUser) {
    auto* pTest = static_cast<RealEngineSessionTest*>(pUser);
    int nError = 0;
    qor::zediv::IJob* pIJob = pTest->m_pQueue->GetQueuedCompletionIJob(1, &nError);
    if (!pIJob) return;
    qor::IObject* pIClient = nullptr;
    pIJob->Get("Client", &pIClient);
    if (auto* pSession = static_cast<CQORSession*>(pTest->m_pManager->FindSessionByClient(pIClient))) {
      pSession->AddRef();
      pSession->OnJobNotify(pIJob);
      pSession->Release();
    }
    pIJob->Release();
  }

  // Takes what the session delivered so far into the test's list.
  void Collect(CQORSession* pSession) {
    SESSIONEVENT event{};
    while (pSession->PopEvent(&event)) {
      std::lock_guard<std::mutex> lock(m_eventsLock);
      m_events.push_back(event.nEvent);
      if (event.pIJob) event.pIJob->Release();
    }
  }
  bool Delivered(int nEvent) {
    std::lock_guard<std::mutex> lock(m_eventsLock);
    return std::find(m_events.begin(), m_events.end(), nEvent) != m_events.end();
  }

  ClibTempHome m_home;
  engineserver::EngineServer m_server;
  qor::zediv::Engine* m_pFacade = nullptr;
  qor::zediv::IJobQueue* m_pQueue = nullptr;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
  sessiontest::CoreDouble m_core;
  std::unique_ptr<sessiontest::ManagerDouble> m_pManager;
  sessiontest::NotifyCounter m_notify;
  std::mutex m_eventsLock;
  std::vector<int> m_events;
};

TEST_F(RealEngineSessionTest, QuoteSessionConnectsLearnsItsAddressAndCloses) {
  m_pManager->CreateSession("HQSession", true);
  CQORSession* pSession = m_pManager->Session("HQSession");
  ASSERT_NE(pSession, nullptr);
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
  EXPECT_TRUE(waitFor([&] { return pSession->IsExitPending(); }))
      << pSession->GetState() << " " << pSession->IsConnected() << " " << pSession->GetPrevState();
  EXPECT_FALSE(pSession->IsLinkOpen());
}

}  // namespace
