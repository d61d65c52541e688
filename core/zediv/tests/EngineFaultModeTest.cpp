// The INET client against a misbehaving engine server on loopback, through its real threads
// and sockets. Whatever the server does to a connection, every request ends exactly once, no
// later than its time-out and the second the time-out check may take; a dropped link is
// connected again by the next readiness question, the next request is served, and the
// descriptors and threads the client used are given back.
#include "clib/tests/ClibTempHome.h"
#include "engineserver/EngineServer.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAJob_InetSSLShake.h"
#include "zediv/tests/EngineSession.h"
#include "zediv/tests/LoopbackConnect.h"
#include "zediv/tests/SecuredServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using loopback::Fault;
using platform::test::msSince;
using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClientMC;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using Clock = std::chrono::steady_clock;

constexpr int kQuery = 9803;
constexpr int kTimeoutMs = 1000;
// A time-out fires up to a second late (the check runs once a second); half a second more
// for a loaded machine.
constexpr long long kEndLimitMs = kTimeoutMs + 1000 + 500;
// Later than a time-out can fire.
constexpr int kLateMs = kTimeoutMs + 1300;
constexpr auto kReadyWait = std::chrono::seconds(5);
// A job time-out far beyond kReadyWait: a connection made within the wait cannot have waited
// for one, however busy the machine.
constexpr int kUnreachedTimeoutMs = 60000;

std::string HostConfig(WORD wPort, int nJobTimeoutMs) {
  return "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/><CoreTimeout JobTimeout=\"" +
      std::to_string(nJobTimeoutMs) + "\"/><Timeout Transaction=\"" + std::to_string(kTimeoutMs) +
      "\"/><ClusterGroup><Cluster ID=\"300\"><Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" +
      std::to_string(wPort) + "\"/></Cluster></ClusterGroup></DUZodava>";
}

// How a job ended: how often it was delivered, after how long, with which error type.
struct JobEnding {
  int nDeliveries = 0;
  long long nMs = 0;
  int nType = -1;
};

// Executes the jobs at once and collects them from their queue until each has ended (and,
// when asked, a little longer, so that a second delivery shows); releases them.
std::vector<JobEnding> CollectEndings(CTASkepJobQueue* pQueue, const std::vector<IJob*>& jobs,
                                      bool bWatchRepeats = true) {
  std::map<IJob*, size_t> given;
  std::vector<JobEnding> endings(jobs.size());
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < jobs.size(); ++i) {
    given[jobs[i]] = i;
    jobs[i]->Execute();
  }
  const Clock::time_point deadline = start + std::chrono::milliseconds(kEndLimitMs + 500);
  size_t nEnded = 0;
  while (Clock::now() < deadline) {
    int nError = 0;
    if (nEnded == given.size() && !bWatchRepeats) break;
    IJob* pDone = pQueue->GetQueuedCompletionIJob(nEnded == given.size() ? 200 : 50, &nError);
    if (pDone == nullptr) {
      if (nEnded == given.size()) break;
      continue;
    }
    const auto it = given.find(pDone);
    if (it != given.end()) {
      JobEnding& ending = endings[it->second];
      if (ending.nDeliveries++ == 0) {
        ++nEnded;
        ending.nMs = msSince(start);
        ending.nType = zedivtest::JobNumber(pDone, "ErrType");
      }
    }
    pDone->Release();  // the queue's reference
  }
  for (IJob* pJob : jobs) pJob->Release();
  return endings;
}

// Late answers are the server's to give before the next request is its to answer.
void WaitPastLate(const loopback::FaultCase& c, Clock::time_point given) {
  if (c.plan.front() == Fault::kLate) waitFor([&] { return msSince(given) > kLateMs; }, std::chrono::seconds(5));
}

// One engine life on a loopback server: a started engine with one client of the type and a
// queue the test's jobs are delivered to, torn down in the order the engine needs.
class EngineLife {
 public:
  EngineLife(engineserver::EngineServer& server, LPCSTR lpszClientType, int nJobTimeoutMs) : m_server(server) {
    const std::string config = HostConfig(server.port(), nJobTimeoutMs);
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    m_bStarted = m_pFacade->StartupEx(nullptr, 0) != FALSE;
    m_pBaseClient = dynamic_cast<qor::zediv::CTAClient*>(m_pFacade->CreateClient(lpszClientType, 300));
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Faults", nullptr, nullptr, FALSE, FALSE));
  }
  ~EngineLife() {
    if (m_pBaseClient != nullptr) zedivtest::CloseCurrentPeer(m_pBaseClient);
    m_pFacade->ShutdownEx(5);
    if (m_pQueue != nullptr) m_pQueue->Release();
    if (m_pBaseClient != nullptr) m_pBaseClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }
  EngineLife(const EngineLife&) = delete;
  EngineLife& operator=(const EngineLife&) = delete;

  bool IsUsable() const { return m_bStarted && m_pBaseClient != nullptr && m_pQueue != nullptr; }
  // Gives nCount jobs of the class at once, each prepared by the caller.
  template <typename Prepare>
  std::vector<JobEnding> Run(LPCSTR lpszClass, int nCount, Prepare prepare, bool bWatchRepeats = true) {
    std::vector<IJob*> jobs;
    for (int i = 0; i < nCount; ++i) {
      IJob* pJob = m_pFacade->CreateJob(m_pBaseClient, lpszClass, 0, 0, 0, m_pQueue);
      if (pJob == nullptr) continue;
      prepare(pJob);
      jobs.push_back(pJob);
    }
    return CollectEndings(m_pQueue, jobs, bWatchRepeats);
  }

 protected:
  engineserver::EngineServer& m_server;
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  qor::zediv::CTAClient* m_pBaseClient = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
  bool m_bStarted = false;
};

// One engine life: an INET client of a loopback host that secures sessions and answers named
// queries, and a queue the test's queries are delivered to.
class HostSession : public EngineLife {
 public:
  explicit HostSession(engineserver::EngineServer& server, int nJobTimeoutMs = kTimeoutMs)
      : EngineLife(server, "CT_INET", nJobTimeoutMs), m_pClient(dynamic_cast<CTAClientMC*>(m_pBaseClient)) {
    if (m_pClient == nullptr) return;
    // With a login ID the session is ready right after the key exchange.
    m_pClient->GetIdentity()->SetLoginID("8800123");
    m_pClient->GetIdentity()->SetOEMName("qor");
    m_pClient->GetIdentity()->SetDevice("terminal");
    m_pHost = std::make_unique<zedivtest::SecuredServer>(m_pEngine, server);
    m_pHost->ScriptAll();
    engineserver::Reply answer;
    answer.body = "answer body";
    server.script(kQuery, answer);
    engineserver::Reply goodbye;
    goodbye.body = std::string(1, '\0');
    server.script(CTAClientMC::kCloseCommand, goodbye);
  }

  CTAClientMC* Client() const { return m_pClient; }
  // Asks until the client is ready; each question of an idle client connects again.
  bool WaitReady() {
    return waitFor([&] { return m_pClient->IsReady() != FALSE; }, kReadyWait);
  }
  // Waits until the connection in use now is no longer the client's.
  bool WaitDropped(const void* pPeer) {
    return waitFor(
        [&] {
          qor::zediv::CTAPeerBase* pNow = m_pClient->GetCurrentPeer();
          if (pNow != nullptr) pNow->DelRefCaller();
          return pNow != pPeer || m_pClient->GetConnectStep() != CTAClientMC::kStepReady;
        },
        kReadyWait);
  }
  const void* CurrentPeer() {
    qor::zediv::CTAPeerBase* pPeer = m_pClient->GetCurrentPeer();
    if (pPeer != nullptr) pPeer->DelRefCaller();
    return pPeer;
  }

  // Gives nCount named queries at once.
  std::vector<JobEnding> Query(int nCount, bool bWatchRepeats = true) {
    return Run(
        "CTAJob_InetTQL", nCount,
        [](IJob* pJob) {
          pJob->Set("Name", "fault.call");
          pJob->Set("Body", static_cast<LPCVOID>("req"), 3);
        },
        bWatchRepeats);
  }

 private:
  CTAClientMC* m_pClient;
  std::unique_ptr<zedivtest::SecuredServer> m_pHost;
};

// The process's descriptors and threads, less those the loopback server holds itself.
struct Figures {
  int nDescriptors;
  int nThreads;
  static Figures Of(engineserver::EngineServer* pServer) {
    const int nServer = pServer != nullptr ? static_cast<int>(pServer->heldConnections()) : 0;
    return {platform::test::openDescriptors() - nServer, platform::test::runningThreads() - nServer};
  }
  bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& f, std::ostream* os) { *os << f.nDescriptors << " fds, " << f.nThreads << " threads"; }

std::string Commands(const engineserver::EngineServer& server) {
  std::string text;
  for (const engineserver::Request& r : server.requests()) text += std::to_string(r.command) + " ";
  return text;
}

using loopback::FaultCase;

class EngineFaultModeTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  ClibTempHome m_home;
};

TEST_P(EngineFaultModeTest, EveryQueryEndsOnceAndTheNextOneIsServed) {
  const FaultCase& c = GetParam();
  const Figures before = Figures::Of(nullptr);
  {
    engineserver::EngineServer server;
    // A connection that fails at once costs no time-out: the session connects while no job
    // can time out before kReadyWait is long over.
    HostSession session(server, kUnreachedTimeoutMs);
    ASSERT_TRUE(session.IsUsable());
    server.setFaults(c.plan, kQuery, qor::zediv::CTAJob_InetSSLShake::kCommand, kLateMs);
    ASSERT_TRUE(session.Client()->Connect());
    ASSERT_TRUE(
        waitFor([&] { return session.Client()->IsReady() && server.connections() > c.lostConnections(); }, kReadyWait))
        << "step " << session.Client()->GetConnectStep() << "/" << session.Client()->GetConnectState()
        << ", connections " << server.connections() << ", " << Commands(server);
    // From here on the client's jobs time out as the configured session's would.
    ASSERT_EQ(session.Client()->Set("JobTimeOut", kTimeoutMs), 0);
    const void* pPeer = session.CurrentPeer();

    const Clock::time_point given = Clock::now();
    const std::vector<JobEnding> endings = session.Query(loopback::FaultyConnection::kFaultyRequests);
    for (size_t i = 0; i < endings.size(); ++i) {
      EXPECT_EQ(endings[i].nDeliveries, 1) << "query " << i;
      EXPECT_LE(endings[i].nMs, kEndLimitMs) << "query " << i;
    }
    // A link the fault broke is seen to drop; the next readiness question connects again.
    if (c.firstFails) {
      EXPECT_NE(endings.front().nType, 0);
    }
    if (c.breaksLink) {
      EXPECT_TRUE(session.WaitDropped(pPeer));
    }
    ASSERT_TRUE(session.WaitReady());
    WaitPastLate(c, given);
    const std::vector<JobEnding> next = session.Query(1);
    EXPECT_EQ(next.front().nDeliveries, 1);
    EXPECT_EQ(next.front().nType, 0);
  }
  EXPECT_TRUE(waitFor([&] { return Figures::Of(nullptr) == before; }))
      << ::testing::PrintToString(Figures::Of(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineFaultModeTest, ::testing::ValuesIn(loopback::sessionFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

namespace {

// The 5XH client's HTTP framing against the same faults: its heartbeats end once, in time,
// a link whose lengths cannot be trusted is closed, and a new connection serves the next.
class Http5xhFaultModeTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  ClibTempHome m_home;
};

// A 5XH client on a loopback gateway, its connections made by the test as the session
// manager's connect job would.
class GatewaySession : public EngineLife {
 public:
  explicit GatewaySession(engineserver::EngineServer& server) : EngineLife(server, "CT_5XH", kTimeoutMs) {
    engineserver::Reply alive;
    alive.body = "I|0|ok";
    server.scriptPath("/Trade.dll?FUNCTYPE=0&FUNCID=0", alive);
  }

  // A new connection to the gateway, the client's current one.
  bool Connect() {
    zedivtest::CloseCurrentPeer(m_pBaseClient);
    qor::zediv::CTAPeer* pPeer = m_pEngine->NewPeer(m_pBaseClient);
    const bool bOpen = zedivtest::ConnectLoopback(pPeer, m_server.port());
    if (bOpen) {
      pPeer->SetClient(m_pBaseClient);
      m_pBaseClient->AttachPeer(pPeer, nullptr);
    }
    if (!bOpen) pPeer->Close(0, 0, nullptr, TRUE);
    pPeer->DelRefCaller();
    return bOpen;
  }
  bool IsOpen() {
    qor::zediv::CTAPeerBase* pPeer = m_pBaseClient->GetCurrentPeer();
    const bool bOpen = pPeer != nullptr && pPeer->GetState() == SKEP_PEER_OPEN;
    if (pPeer != nullptr) pPeer->DelRefCaller();
    return bOpen;
  }
  // Gives nCount heartbeats at once; each one's deliveries, time to its end and error type.
  std::vector<JobEnding> Beat(int nCount) {
    std::vector<IJob*> jobs;
    jobs.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i)
      jobs.push_back(m_pFacade->CreateJob(m_pBaseClient, "CTAJob_HeartBeat", 0, 0, 0, m_pQueue));
    return CollectEndings(m_pQueue, jobs);
  }
};

TEST_P(Http5xhFaultModeTest, EveryHeartbeatEndsOnceAndANewConnectionServesTheNext) {
  const FaultCase& c = GetParam();
  const Figures before = Figures::Of(nullptr);
  {
    engineserver::EngineServer server(qor::zediv::CTAFamily::kHttp);
    server.setFaults(c.plan, 0, -1, kLateMs);  // every request of a faulty connection
    GatewaySession session(server);
    ASSERT_TRUE(session.IsUsable());
    ASSERT_TRUE(session.Connect());
    const Clock::time_point given = Clock::now();
    const std::vector<JobEnding> endings = session.Beat(loopback::FaultyConnection::kFaultyRequests);
    for (size_t i = 0; i < endings.size(); ++i) {
      EXPECT_EQ(endings[i].nDeliveries, 1) << "heartbeat " << i;
      EXPECT_LE(endings[i].nMs, kEndLimitMs) << "heartbeat " << i;
    }
    if (c.firstFails) {
      EXPECT_NE(endings.front().nType, 0);
    }
    if (c.breaksLink) {
      EXPECT_TRUE(waitFor([&] { return !session.IsOpen(); }, kReadyWait));
      ASSERT_TRUE(session.Connect());
    }
    WaitPastLate(c, given);
    const std::vector<JobEnding> next = session.Beat(1);
    EXPECT_EQ(next.front().nDeliveries, 1);
    EXPECT_EQ(next.front().nType, 0);
  }
  EXPECT_TRUE(waitFor([&] { return Figures::Of(nullptr) == before; }))
      << ::testing::PrintToString(Figures::Of(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Faults, Http5xhFaultModeTest, ::testing::ValuesIn(loopback::httpFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

namespace {

class EngineLivesTest : public ::testing::Test {
 protected:
  ClibTempHome m_home;
};

// Heap bytes may grow by this much over many cycles (caches filling, allocator slack) without
// a leak: a cycle that leaked its connection would cost more than this in thirty cycles.
constexpr std::size_t kHeapSlack = 256 * 1024;

TEST_F(EngineLivesTest, ThreeHundredDroppedLinksLeaveDescriptorsThreadsAndMemoryFlat) {
  engineserver::EngineServer server;
  HostSession session(server);
  ASSERT_TRUE(session.IsUsable());
  constexpr int kCycles = 300;
  constexpr int kWarmUp = 30;
  // Every connection drops right after its handshake; the client connects again each time.
  server.setFaults(std::vector<Fault>(kCycles, Fault::kDropAfterHandshake), kQuery,
                   qor::zediv::CTAJob_InetSSLShake::kCommand);
  ASSERT_TRUE(session.Client()->Connect());
  ASSERT_TRUE(waitFor(
      [&] {
        session.Client()->IsReady();
        return server.connections() > kWarmUp;
      },
      kReadyWait));
  const Figures warm = Figures::Of(&server);
  server.forgetRequests();  // the server's own records are not the client's
  const std::size_t nWarmHeap = platform::test::allocatedBytes();
  ASSERT_TRUE(
      waitFor([&] { return session.Client()->IsReady() && server.connections() > kCycles; }, std::chrono::seconds(30)));
  // The one open connection, as after the warm-up. The warm figure was read while links came
  // and went, so it may lack the open link or hold a closing one: a link's worth either way.
  // A link leaked per cycle would show hundreds.
  constexpr int kOneLink = 2;
  EXPECT_TRUE(waitFor([&] {
    const Figures now = Figures::Of(&server);
    return now.nDescriptors <= warm.nDescriptors + kOneLink && now.nThreads <= warm.nThreads + kOneLink;
  })) << ::testing::PrintToString(Figures::Of(&server))
      << " after, warm " << ::testing::PrintToString(warm);
  server.forgetRequests();
  EXPECT_LT(platform::test::allocatedBytes(), nWarmHeap + kHeapSlack);
  const std::vector<JobEnding> query = session.Query(1);
  EXPECT_EQ(query.front().nType, 0);
}

TEST_F(EngineLivesTest, ThirtyEngineLivesLeaveDescriptorsThreadsAndMemoryFlat) {
  engineserver::EngineServer server;
  constexpr int kLives = 30;
  constexpr int kWarmUp = 3;
  Figures warm{};
  std::size_t nWarmHeap = 0;
  for (int i = 0; i < kLives; ++i) {
    if (i == kWarmUp) {
      warm = Figures::Of(&server);
      server.forgetRequests();
      nWarmHeap = platform::test::allocatedBytes();
    }
    HostSession session(server);
    ASSERT_TRUE(session.IsUsable());
    ASSERT_TRUE(session.Client()->Connect());
    ASSERT_TRUE(session.WaitReady()) << "life " << i;
    EXPECT_EQ(session.Query(1, false).front().nType, 0) << "life " << i;
  }
  EXPECT_TRUE(waitFor([&] { return Figures::Of(&server) == warm; })) << ::testing::PrintToString(Figures::Of(&server));
  server.forgetRequests();
  EXPECT_LT(platform::test::allocatedBytes(), nWarmHeap + kHeapSlack);
}

}  // namespace
