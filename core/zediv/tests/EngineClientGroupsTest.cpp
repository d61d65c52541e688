// The engine's client groups against loopback servers: an RPC group on one server and an
// INET group on another connect when the engine starts, QueryClient finds each group's
// client, the heartbeat's group check reconnects a client whose server dropped it, and
// shut-down and destruction leave no connection, client or thread behind.
//
// The engine's clock stands still unless a test moves it, and the timer thread's own
// heartbeat comes once at start and then only after an hour: a group check runs on the
// heartbeat a test triggers after moving the clock.
#include "clib/ClibCompat.h"
#include "clib/tests/ClibTempHome.h"
#include "engineserver/EngineServer.h"
#include "engineserver/RpcScripts.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAClientRPC.h"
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
using qor::zediv::CTAClientMC;
using qor::zediv::CTAClientRPC;
using qor::zediv::IClient;

constexpr LPCSTR kRpcGroup = "relay";
constexpr LPCSTR kInetGroup = "quotes";
constexpr int kCheckSeconds = 5;
constexpr int kLoadCommand = 9900;

std::string PaddedField(const std::string& text) { return text + std::string(16 - text.size(), '\0'); }

std::string Config(WORD wInetPort, WORD wRpcPort) {
  const auto host = [](WORD wPort) {
    return "<Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" + std::to_string(wPort) + "\"/>";
  };
  return "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/><HeartBeat TimeSpan=\"3600\"/>"
         "<Channel CheckConnect=\"" +
      std::to_string(kCheckSeconds) + "\"/><ClusterGroup><Cluster ID=\"300\">" + host(wInetPort) +
      "</Cluster><Cluster ID=\"400\">" + host(wRpcPort) +
      "</Cluster></ClusterGroup>"
      "<RPCGroup><Host UniqueName=\"relay\" ClusterID=\"400\" Username=\"relay\" Device=\"terminal\" "
      "ServerID=\"1\"/></RPCGroup>"
      "<INetGroup><Host UniqueName=\"quotes\" ClusterID=\"300\" LoginID=\"8800123\" Device=\"terminal\"/>"
      "</INetGroup></DUZodava>";
}

// The connect step of a group's engine client, read without asking it whether it is ready
// (which would start a reconnection); -1 for a client of neither kind.
int StepOf(IClient* pClient) {
  if (auto* pRpc = dynamic_cast<CTAClientRPC*>(pClient)) return pRpc->GetStep();
  if (auto* pMc = dynamic_cast<CTAClientMC*>(pClient)) return pMc->GetConnectStep();
  return -1;
}
constexpr int kReady = CTAClientRPC::kStepReady;
constexpr int kIdle = CTAClientRPC::kStepIdle;
static_assert(kReady == CTAClientMC::kStepReady && kIdle == CTAClientMC::kStepIdle);

std::vector<int> CommandsOf(const engineserver::EngineServer& server) {
  std::vector<int> commands;
  for (const engineserver::Request& r : server.requests()) commands.push_back(r.command);
  return commands;
}

bool Holds(const std::vector<int>& commands, int nCommand) {
  for (const int n : commands) {
    if (n == nCommand) return true;
  }
  return false;
}

// A started engine whose configuration has one RPC group on the RPC server and one INET
// group on the INET server, both scripted to let their clients in; torn down in the order
// the engine needs unless the test did it.
class GroupedEngine {
 public:
  GroupedEngine(engineserver::EngineServer& inet, engineserver::EngineServer& rpc, LPCSTR lpszPassword) {
    const std::string config = Config(inet.port(), rpc.port());
    m_nBefore = clibGetCurrentTimeMs();
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_nAfter = clibGetCurrentTimeMs();
    m_pEngine = m_pFacade->GetEngine();
    m_nNow = m_nAfter;
    m_pEngine->SetClock([this] { return m_nNow.load(); });
    m_pHost = std::make_unique<zedivtest::SecuredServer>(m_pEngine, inet);
    m_pHost->ScriptAll();
    engineserver::Reply goodbye;
    goodbye.body = std::string(1, '\0');
    inet.script(CTAClientMC::kCloseCommand, goodbye);
    engineserver::Reply load;
    load.body = std::string("\0\x64\0\0\0\x01\0\0\0", 9) + std::string(16, '\0');
    rpc.script(kLoadCommand, load);
    engineserver::ScriptRpcConnect(rpc, engineserver::Ip16(203, 0, 113, 9));
    if (lpszPassword != nullptr) m_pFacade->Set("GroupLoginPass", kRpcGroup, lpszPassword);
    m_bStarted = m_pFacade->StartupEx(nullptr, 0) != FALSE;
  }
  ~GroupedEngine() {
    if (m_pFacade == nullptr) return;
    m_pFacade->ShutdownEx(5);
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }
  GroupedEngine(const GroupedEngine&) = delete;
  GroupedEngine& operator=(const GroupedEngine&) = delete;

  bool IsStarted() const { return m_bStarted; }
  qor::zediv::Engine* Facade() const { return m_pFacade; }
  // Asks the group until it gives a ready client; that client with the caller's reference.
  IClient* WaitForClient(LPCSTR lpszGroup) {
    IClient* pClient = nullptr;
    waitFor([&] { return (pClient = m_pFacade->QueryClient(lpszGroup)) != nullptr; });
    return pClient;
  }
  // Moves the engine's clock to the second given and runs one heartbeat.
  void HeartbeatAt(INT64 nSeconds) {
    m_nNow = nSeconds * 1000;
    m_pEngine->OnHeartBeatTimer(nullptr);
  }
  // The groups were made between these two readings of the clock, in seconds.
  INT64 MadeNotBefore() const { return m_nBefore / 1000; }
  INT64 MadeNotAfter() const { return m_nAfter / 1000; }
  // The session manager's end: shut-down with its wait, clean-up, release.
  void ShutDown() { m_pFacade->ShutdownEx(5); }
  void ClearUpAndRelease() {
    m_pFacade->ClearupEx();
    m_pFacade->Release();
    m_pFacade = nullptr;
  }

 private:
  std::atomic<INT64> m_nNow{0};
  INT64 m_nBefore = 0;
  INT64 m_nAfter = 0;
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
  bool m_bStarted = false;
};

class EngineClientGroupsTest : public ::testing::Test {
 protected:
  // The engine keeps its key pairs in the user's folders: this test's own.
  ClibTempHome m_home;
  engineserver::EngineServer m_inet;
  engineserver::EngineServer m_rpc;
};

TEST_F(EngineClientGroupsTest, StartUpConnectsEveryGroupAndQueryClientFindsEachGroupsClient) {
  GroupedEngine engine(m_inet, m_rpc, "secret");
  ASSERT_TRUE(engine.IsStarted());
  IClient* pRelay = engine.WaitForClient(kRpcGroup);
  IClient* pQuotes = engine.WaitForClient(kInetGroup);
  ASSERT_NE(pRelay, nullptr);
  ASSERT_NE(pQuotes, nullptr);
  EXPECT_NE(dynamic_cast<CTAClientRPC*>(pRelay), nullptr);
  EXPECT_NE(dynamic_cast<CTAClientMC*>(pQuotes), nullptr);
  EXPECT_EQ(StepOf(pRelay), kReady);
  EXPECT_EQ(StepOf(pQuotes), kReady);
  // Each group has one client, found again on every question, each time with a reference.
  IClient* pAgain = engine.Facade()->QueryClient(kRpcGroup);
  EXPECT_EQ(pAgain, pRelay);
  if (pAgain != nullptr) pAgain->Release();
  EXPECT_EQ(engine.Facade()->QueryClient("nobody"), nullptr);
  EXPECT_EQ(engine.Facade()->QueryClient(nullptr), nullptr);

  // The RPC client logged in with the password the caller gave; the INET client opened its
  // secured session.
  std::string login;
  for (const engineserver::Request& r : m_rpc.requests()) {
    if (r.command == engineserver::kRpcLogin) login = r.clearBody;
  }
  EXPECT_EQ(login, std::string("\x01\0\0\0", 4) + PaddedField("relay") + PaddedField("secret") + std::string(1, '\0'));
  const std::vector<int> inet = CommandsOf(m_inet);
  EXPECT_TRUE(Holds(inet, qor::zediv::CTAJob_InetTouch::kCommand));
  EXPECT_TRUE(Holds(inet, qor::zediv::CTAJob_InetSSLShake::kCommand));
  pRelay->Release();
  pQuotes->Release();
}

// Which group's server drops its connections.
struct Dropped {
  LPCSTR lpszGroup;
  bool bRpcServer;
};

class GroupCheckTest : public EngineClientGroupsTest, public ::testing::WithParamInterface<Dropped> {};

TEST_P(GroupCheckTest, TheHeartbeatsGroupCheckReconnectsAClientWhoseServerWentAway) {
  const Dropped& c = GetParam();
  GroupedEngine engine(m_inet, m_rpc, nullptr);
  ASSERT_TRUE(engine.IsStarted());
  IClient* pLost = engine.WaitForClient(c.lpszGroup);
  IClient* pKept = engine.WaitForClient(c.bRpcServer ? kInetGroup : kRpcGroup);
  ASSERT_NE(pLost, nullptr);
  ASSERT_NE(pKept, nullptr);
  engineserver::EngineServer& server = c.bRpcServer ? m_rpc : m_inet;
  const int nConnections = server.connections();

  server.dropConnections();
  // The client learns that its connection ended and waits, idle, for the next question.
  ASSERT_TRUE(waitFor([&] { return StepOf(pLost) == kIdle; }));

  // Within the check interval since the group was made, the heartbeat asks nobody.
  engine.HeartbeatAt(engine.MadeNotBefore() + kCheckSeconds - 1);
  EXPECT_EQ(StepOf(pLost), kIdle);
  // Once the interval has passed, it asks every client of every group, and the idle one
  // connects again.
  const INT64 nCheck = engine.MadeNotAfter() + kCheckSeconds;
  engine.HeartbeatAt(nCheck);
  ASSERT_TRUE(waitFor([&] { return StepOf(pLost) == kReady; }));
  EXPECT_GT(server.connections(), nConnections);
  EXPECT_EQ(StepOf(pKept), kReady);

  // The next check waits a whole interval from this one.
  server.dropConnections();
  ASSERT_TRUE(waitFor([&] { return StepOf(pLost) == kIdle; }));
  engine.HeartbeatAt(nCheck + kCheckSeconds - 1);
  EXPECT_EQ(StepOf(pLost), kIdle);
  engine.HeartbeatAt(nCheck + kCheckSeconds);
  EXPECT_TRUE(waitFor([&] { return StepOf(pLost) == kReady; }));
  pLost->Release();
  pKept->Release();
}

INSTANTIATE_TEST_SUITE_P(Servers, GroupCheckTest,
                         ::testing::Values(Dropped{kRpcGroup, true}, Dropped{kInetGroup, false}),
                         [](const ::testing::TestParamInfo<Dropped>& param) {
                           return std::string(param.param.bRpcServer ? "Rpc" : "Inet");
                         });

// The process's descriptors and threads.
struct ProcessCounts {
  int nDescriptors;
  int nThreads;
  static ProcessCounts Now() { return {platform::test::openDescriptors(), platform::test::runningThreads()}; }
  bool operator==(const ProcessCounts&) const = default;
};

void PrintTo(const ProcessCounts& f, std::ostream* os) {
  *os << f.nDescriptors << " fds, " << f.nThreads << " threads";
}

TEST(EngineClientGroupsLife, ShutDownDisconnectsTheGroupsAndTheEngineLeavesNoConnectionOrThread) {
  ClibTempHome home;
  const ProcessCounts before = ProcessCounts::Now();
  {
    engineserver::EngineServer inet;
    engineserver::EngineServer rpc;
    GroupedEngine engine(inet, rpc, nullptr);
    ASSERT_TRUE(engine.IsStarted());
    for (LPCSTR lpszGroup : {kRpcGroup, kInetGroup}) {
      IClient* pClient = engine.WaitForClient(lpszGroup);
      ASSERT_NE(pClient, nullptr) << lpszGroup;
      pClient->Release();
    }
    engine.ShutDown();
    // Disconnected clients are never ready: no group gives one.
    for (LPCSTR lpszGroup : {kRpcGroup, kInetGroup}) {
      IClient* pClient = engine.Facade()->QueryClient(lpszGroup);
      EXPECT_EQ(pClient, nullptr) << lpszGroup;
      if (pClient != nullptr) pClient->Release();
    }
    engine.ClearUpAndRelease();
    EXPECT_TRUE(waitFor([&] { return inet.openConnections() == 0 && rpc.openConnections() == 0; }));
  }
  EXPECT_TRUE(waitFor([&] { return ProcessCounts::Now() == before; }))
      << ::testing::PrintToString(ProcessCounts::Now());
}

}  // namespace
