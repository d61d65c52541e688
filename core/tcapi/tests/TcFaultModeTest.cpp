// The TC client against a misbehaving TC server on loopback, through its real threads and
// sockets. Whatever the server does to a connection, every login and call ends exactly once,
// no later than its time-out and the second the time-out check may take; a login whose link
// fails ends as failed; calls on a link whose answers cannot be framed end with the
// connection's error; after a dropped link the next call starts the re-login and the one
// after it is served; and the descriptors and threads the client used are given back.
#include "TcTestHome.h"
#include "net/CSkepPeer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/tests/TcLoginBytes.h"
#include "tcserver/LoginScript.h"
#include "tcserver/TcServer.h"
#include "testsupport/ProcessFigures.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using loopback::Fault;
using platform::test::msSince;
using platform::test::waitFor;
using tcserver::TcServer;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 1000;
// A time-out fires up to a second late (the check runs once a second); half a second more
// for a loaded machine.
constexpr long long kEndLimitMs = kTimeoutMs + 1000 + 500;
// Later than a time-out can fire.
constexpr int kLateMs = kTimeoutMs + 1300;
constexpr int kCallCode = 4000;
constexpr WORD kCall = 1122;
constexpr DWORD kFaultGroup = 5;

// A job that counts its completions.
class CountedJob : public CTcJob {
 public:
  using CTcJob::CTcJob;
  std::atomic<int> nCompleted{0};
  Clock::time_point start = Clock::now();
  std::atomic<long long> nMs{-1};

  void OnCompleted() override {
    if (nCompleted++ == 0) nMs = msSince(start);
    CTcJob::OnCompleted();
  }
};

// One TC client of a loopback server that runs a whole login and answers function 1122.
class TcSession {
 public:
  TcSession(TcServer& server, const TcTestHome& home) {
    tcserver::LoginScript script;
    script.serverInfo.options = 1 << 8;  // login function 98
    script.commonDict0 = DictBytes({1237, 1240, 1241, 1242}, {{98, {1237}}, {99, {1240, 1241, 1242}}});
    script.loginIx = Login98Answer();
    script.funcDicts[0] = DictBytes({800, 30, 31}, {{kCall, {800}}, {kCall + 1, {30, 31}}});
    script.calls[kCall] = {{"A1|Sh|", "A2|Sz|"}};
    m_pModel = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    const std::string key = m_pModel->m_strExchangeKeyText;
    script.encipher = [key](std::string& body) { EncipherLeadingBlocks(key, body); };
    script.install(server);
    m_pModel->m_PeerOpt.m_nTransTimeout = kTimeoutMs;
    // The timer's own reconnect would log a lost client in again on its own, at any moment:
    // the state the test waits for could pass unseen, and a login the test starts could meet
    // one already running. Here only the test's calls reconnect.
    m_pModel->m_bReconnCheck = 0;
    m_bStarted = m_pModel->Startup(nullptr, 0) != FALSE;
    m_pModel->AddServerGroup(kFaultGroup, "trade", 0, nullptr, 0, 0);
    m_pModel->AddGroupSite(kFaultGroup, 1, "main", "127.0.0.1", server.port(), 0, 0, 0, 0, 0);
    m_pClient = m_pModel->CreateClient(0);
    m_pClient->SetGroupId(kFaultGroup);
  }
  ~TcSession() {
    if (CSkepPeer* pPeer = m_pClient->GetTcPeer(); pPeer != nullptr) {
      pPeer->AddRefCaller();
      m_pClient->AttachPeer(nullptr, nullptr);
      pPeer->Close(0, 0, nullptr, TRUE);
      pPeer->DelRefCaller();
    }
    m_pModel->DestroyClient(m_pClient);
    m_pModel->Cleanup();
  }
  TcSession(const TcSession&) = delete;
  TcSession& operator=(const TcSession&) = delete;

  bool IsStarted() const { return m_bStarted; }
  CTcClient* Client() const { return m_pClient; }

  // Runs a login and answers whether it ended once, in time, and how.
  struct Ending {
    int nCompleted = 0;
    long long nMs = -1;
    DWORD dwType = 0;
    DWORD dwCode = 0;
    std::string text;
  };
  Ending Login() {
    m_pClient->AttachPeer(nullptr, nullptr);
    m_pClient->SetStatus(CTcClient::kIdle);
    auto* pJob = new CountedJob(m_pModel.get(), m_pClient, CTcJob::kLogin, 0, 0, 0, nullptr, CTcJob::kDeferRun);
    pJob->RunStep();
    return Finish({pJob}).front();
  }
  // Gives nCount function calls at once.
  std::vector<Ending> Call(int nCount) {
    std::vector<CountedJob*> jobs;
    jobs.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
      jobs.push_back(
          new CountedJob(m_pModel.get(), m_pClient, CTcJob::kFunctionCall, 0, 0, kCall, nullptr, CTcJob::kDeferRun));
    }
    for (CountedJob* pJob : jobs) pJob->RunStep();
    return Finish(jobs);
  }

 private:
  static std::vector<Ending> Finish(const std::vector<CountedJob*>& jobs) {
    std::vector<Ending> endings;
    for (CountedJob* pJob : jobs) {
      waitFor([&] { return pJob->IsDone() != 0; }, std::chrono::milliseconds(kEndLimitMs + 500));
      endings.push_back({pJob->nCompleted.load(), pJob->nMs.load(), pJob->GetErrorType(), pJob->GetErrorCode(),
                         pJob->GetErrorText()});
      pJob->DelRef();
    }
    return endings;
  }

  std::unique_ptr<CTcCliModel> m_pModel;
  CTcClient* m_pClient = nullptr;
  bool m_bStarted = false;
};

using loopback::FaultCase;

void ExpectEndedOnce(const std::vector<TcSession::Ending>& endings) {
  for (size_t i = 0; i < endings.size(); ++i) {
    EXPECT_EQ(endings[i].nCompleted, 1) << "job " << i;
    EXPECT_GE(endings[i].nMs, 0) << "job " << i;
    EXPECT_LE(endings[i].nMs, kEndLimitMs) << "job " << i;
  }
}

// Faulty answers after which nothing can be framed (an answer announcing fewer bytes than it
// holds, an answer to no request): the link ends, and the calls on it end with the
// connection's error at once, not with a time-out or a verdict on some answer.
bool Unframeable(const FaultCase& c) {
  const std::string_view name = c.name;
  return name == "ShortLength" || name == "AnotherId";
}

void ExpectConnectionError(const std::vector<TcSession::Ending>& endings) {
  for (size_t i = 0; i < endings.size(); ++i) {
    EXPECT_EQ(endings[i].dwType, DWORD{SKEP_ERRT_FRAMEWORK}) << "job " << i << ": " << endings[i].text;
    EXPECT_NE(endings[i].dwCode, DWORD{SKEP_E_TIMEOUT}) << "job " << i;
  }
}

class TcFaultModeTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  TcTestHome m_home;
};

TEST_P(TcFaultModeTest, EveryCallEndsOnceAndTheNextOneIsServed) {
  const FaultCase& c = GetParam();
  const int nDescriptors = platform::test::openDescriptors();
  const int nThreads = platform::test::runningThreads();
  {
    TcServer server;
    server.setFaults(c.plan, kCallCode, 3005, kLateMs);
    TcSession session(server, m_home);
    ASSERT_TRUE(session.IsStarted());
    const int nIdleDescriptors = platform::test::openDescriptors();
    // The server keeps an ended connection's descriptor until its next accept, so what it
    // holds does not count against the client's.
    const auto linkClosed = [&] {
      return server.openConnections() == 0 &&
          platform::test::openDescriptors() - static_cast<int>(server.heldConnections()) <= nIdleDescriptors;
    };
    // A login whose link fails ends, never left logging in; the next one connects again.
    for (int i = 0; i < c.lostConnections(); ++i) {
      // The next login starts once the failed link is closed at both ends, so that its end
      // (told on the network threads, later on a slow machine) cannot meet the new login.
      if (i > 0) waitFor(linkClosed);
      const TcSession::Ending failed = session.Login();
      ExpectEndedOnce({failed});
      EXPECT_NE(failed.dwType, 0u) << "login " << i;
      // Failed, or lost when the link's end was told first; never still logging in.
      const int nState = session.Client()->GetStatus();
      EXPECT_TRUE(nState == CTcClient::kLoginFailed || nState == CTcClient::kLost) << "login " << i << ": " << nState;
    }
    waitFor(linkClosed);
    const TcSession::Ending login = session.Login();
    ExpectEndedOnce({login});
    ASSERT_EQ(login.dwType, 0u) << login.text;
    ASSERT_EQ(session.Client()->GetStatus(), CTcClient::kLoggedIn);

    const Clock::time_point given = Clock::now();
    const std::vector<TcSession::Ending> calls = session.Call(loopback::FaultyConnection::kFaultyRequests);
    ExpectEndedOnce(calls);
    if (c.firstFails) {
      EXPECT_NE(calls.front().dwType, 0u);
    }
    if (Unframeable(c)) ExpectConnectionError(calls);
    if (c.breaksLink) {
      EXPECT_TRUE(waitFor([&] { return session.Client()->GetStatus() != CTcClient::kLoggedIn; }));
      // The call that finds the link gone ends at once and logs in again.
      ExpectEndedOnce(session.Call(1));
      EXPECT_TRUE(waitFor([&] { return session.Client()->GetStatus() == CTcClient::kLoggedIn; }));
    }
    // Late answers are the server's to give before the next call is its to answer.
    if (c.plan.front() == Fault::kLate) waitFor([&] { return msSince(given) > kLateMs; }, std::chrono::seconds(5));
    const std::vector<TcSession::Ending> next = session.Call(1);
    ExpectEndedOnce(next);
    EXPECT_EQ(next.front().dwType, 0u) << next.front().text;
  }
  EXPECT_TRUE(waitFor([&] {
    return platform::test::openDescriptors() == nDescriptors && platform::test::runningThreads() == nThreads;
  })) << platform::test::openDescriptors()
      << " fds, " << platform::test::runningThreads() << " threads";
}

// A frame that stalls part-way on a link no call is waiting on (here a server message whose
// length says more than ever comes; likewise the rest of an answer whose calls timed out and
// left) ends the link by its time-out as well, and the link is logged in again for the next
// call. Had it stayed, the next call's answer would be read as the stalled frame's tail.
TEST(TcStalledFrameTest, AStallOnAnIdleLinkEndsItAndTheNextCallIsServed) {
  TcTestHome home;
  TcServer server;
  TcSession session(server, home);
  ASSERT_TRUE(session.IsStarted());
  ASSERT_EQ(session.Login().dwType, 0u);
  ASSERT_EQ(session.Client()->GetStatus(), CTcClient::kLoggedIn);
  tcserver::Message half{4305, "notice", 0xFFFFFFFFu};
  half.sentLengthOverride = 100;
  ASSERT_EQ(server.push(half), 1);
  EXPECT_TRUE(waitFor([&] { return session.Client()->GetStatus() != CTcClient::kLoggedIn; },
                      std::chrono::milliseconds(kEndLimitMs + 2000)));
  ExpectEndedOnce(session.Call(1));
  EXPECT_TRUE(waitFor([&] { return session.Client()->GetStatus() == CTcClient::kLoggedIn; }));
  const std::vector<TcSession::Ending> next = session.Call(1);
  ExpectEndedOnce(next);
  EXPECT_EQ(next.front().dwType, 0u) << next.front().text;
}

INSTANTIATE_TEST_SUITE_P(Faults, TcFaultModeTest, ::testing::ValuesIn(loopback::sessionFaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
