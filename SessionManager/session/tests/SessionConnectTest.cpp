// Connection attempts: the series and its end, the host each attempt asks for, the cluster
// change, the background twin's search and the time limit of a background-balanced series.
#include "session/CQORSession.h"

#include "session/tests/SessionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sessiontest;

class SessionConnectTest : public SessionFixture {};

TEST_F(SessionConnectTest, ConnectSendsOneOpenJobAtATime) {
  Start();
  session->Connect();
  session->Connect();
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  ASSERT_EQ(OpenJobs(), 1u);
  JobDouble* pOpen = engine.LastMade("CTAJob_OpenEx");
  EXPECT_EQ(pOpen->Int("JobType"), 2);
  EXPECT_EQ(pOpen->Int("UseBalance"), 1);
  EXPECT_FALSE(pOpen->Has("HostID"));
  EXPECT_EQ(pOpen->Executions(), 1);
  // A link lost while the open job is in flight starts nothing new either.
  LinkClosed();
  EXPECT_EQ(OpenJobs(), 1u);
}

TEST_F(SessionConnectTest, OpenJobClassComesFromTheOption) {
  Start(0, [](qor::mobile::CQORSession* s) { s->SetOpt("OpenJobName", "CTAJob_Open"); });
  session->Connect();
  EXPECT_EQ(OpenJobs(), 0u);
  EXPECT_EQ(engine.Made("CTAJob_Open").size(), 1u);
}

TEST_F(SessionConnectTest, TwoFailuresReportOnceAndLeaveTheSessionDormant) {
  Start();
  session->Connect();
  CompleteOpen(7, 10008);
  EXPECT_EQ(OpenJobs(), 2u);
  EXPECT_TRUE(Drain().empty());
  CompleteOpen(7, 10008);
  EXPECT_EQ(OpenJobs(), 2u);
  EXPECT_EQ(session->GetState(), ssm::State_Dormant);
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  // The reported job carries the state it was reported in.
  EXPECT_EQ(engine.LastMade("CTAJob_OpenEx")->Int("JobType"), ssm::State_Connecting);
  // A later connect starts a new series.
  session->Connect();
  EXPECT_EQ(OpenJobs(), 3u);
}

struct FixedHostCase {
  const char* name;
  int nStopBalance;
  size_t nOpenJobs;
  std::vector<int> deliveries;
  int nState;
};

TEST_F(SessionConnectTest, FixedHostFallsBackToBalanceUnlessTheConfigurationStopsIt) {
  const std::vector<FixedHostCase> cases = {
      {"falls back", 0, 2, {}, ssm::State_Connecting},
      {"stops", 1, 1, {20}, ssm::State_Dormant},
  };
  for (const FixedHostCase& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    core.SetSystemValue("SetHostFailStopBalance", c.nStopBalance);
    core.defHost = "5";
    core.defHostBalance = false;
    core.defHostClears.clear();
    const size_t nBefore = OpenJobs();
    Start();
    session->Connect();
    JobDouble* pFirst = engine.LastMade("CTAJob_OpenEx");
    EXPECT_EQ(pFirst->Int("HostID"), 5);
    EXPECT_EQ(pFirst->Int("UseBalance"), 0);
    CompleteOpen(7, 10008);
    EXPECT_EQ(OpenJobs() - nBefore, c.nOpenJobs);
    EXPECT_EQ(Drain(), c.deliveries);
    EXPECT_EQ(session->GetState(), c.nState);
    EXPECT_EQ(core.defHostClears, (std::vector<std::string>{"300"}));
    if (c.nOpenJobs == 2) {
      JobDouble* pNext = engine.LastMade("CTAJob_OpenEx");
      EXPECT_EQ(pNext->Int("UseBalance"), 1);
      EXPECT_FALSE(pNext->Has("HostID"));
    }
  }
}

TEST_F(SessionConnectTest, ShortLinkTriesOnceWithShortTimeOuts) {
  Start(0, [](qor::mobile::CQORSession* s) { s->SetOpt("ShortLink"); });
  session->Connect();
  JobDouble* pOpen = engine.LastMade("CTAJob_OpenEx");
  EXPECT_EQ(pOpen->Int("BalanceTimeout"), 4000);
  EXPECT_EQ(pOpen->Int("JobTimeOut"), 4000);
  CompleteOpen(7, 10008);
  EXPECT_EQ(OpenJobs(), 1u);
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  EXPECT_EQ(session->GetState(), ssm::State_Dormant);
}

TEST_F(SessionConnectTest, SuccessKeepsHostAddressesAndServerClock) {
  Start();
  session->Connect();
  engine.LastMade("CTAJob_OpenEx")->SetInt("ServerNow", static_cast<int>(now + 90));
  CompleteOpen();
  EXPECT_EQ(Drain(), (std::vector<int>{18}));
  char buffer[32] = {};
  session->GetOpt("HostID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "7");
  EXPECT_STREQ(session->GetEthernetIp().GetString(), "10.0.0.8");
  EXPECT_STREQ(session->GetInternetIp().GetString(), "203.0.113.9,40000");
  now += 10;
  session->GetOpt("ServerNow", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_EQ(std::string(buffer), std::to_string(now + 90));
  EXPECT_TRUE(session->IsConnected());
  EXPECT_TRUE(session->IsLinkOpen());
}

TEST_F(SessionConnectTest, ClusterChangeDuringAnAttemptWaitsForItsCompletion) {
  Start();
  session->Connect();
  session->SetOpt("ClusterID", "301");
  char buffer[32] = {};
  session->GetOpt("ClusterID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "300");
  EXPECT_EQ(engine.clients[0]->nClusterID, 300);
  JobDouble* pOpen = engine.LastMade("CTAJob_OpenEx");
  session->PostEvent(ssm::Event_ConnectDone, pOpen);
  EXPECT_EQ(session->GetLastRet(), 2);
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(engine.clients[0]->nClusterID, 301);
  session->GetOpt("ClusterID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "301");
  // The old link is closed; its end starts the attempt on the new cluster.
  EXPECT_EQ(engine.Made("CTAJob_CloseEx").size(), 1u);
  LinkClosed();
  EXPECT_EQ(OpenJobs(), 2u);
  CompleteOpen();
  EXPECT_EQ(Drain(), (std::vector<int>{18}));
}

TEST_F(SessionConnectTest, ClusterChangeOnAnIdleLinkAppliesAtOnce) {
  Start();
  session->SetOpt("ClusterID", "302");
  EXPECT_EQ(engine.clients[0]->nClusterID, 302);
}

TEST_F(SessionConnectTest, BackgroundTwinRecordsTheBestHostAndCloses) {
  Start();
  session->SetOpt("UseBGBalance", 1);
  qor::mobile::CQORSession* pTwin = manager.Session("HQSession_BG");
  ASSERT_NE(pTwin, nullptr);
  EXPECT_EQ(pTwin->GetState(), ssm::State_Idle);
  // The memory knows only a stale host: the main session tries it and the twin searches.
  manager.bestHostResult = 2;
  manager.bestHost = 9;
  session->Connect();
  const std::vector<JobDouble*> opens = engine.Made("CTAJob_OpenEx");
  ASSERT_EQ(opens.size(), 2u);
  JobDouble* pMainOpen = nullptr;
  JobDouble* pTwinOpen = nullptr;
  for (JobDouble* pOpen : opens) (pOpen->Int("HostID") == 9 ? pMainOpen : pTwinOpen) = pOpen;
  ASSERT_NE(pMainOpen, nullptr);
  ASSERT_NE(pTwinOpen, nullptr);
  EXPECT_EQ(pMainOpen->Int("UseBalance"), 0);
  EXPECT_EQ(pMainOpen->Int("BalanceTimeout"), 1);
  EXPECT_EQ(pTwinOpen->Int("UseBalance"), 1);
  // The twin connects through the balancer to host 7, records it and closes again.
  engine.clients[1]->nHostID = 7;
  pTwinOpen->Set("AddRef");
  pTwin->OnJobNotify(pTwinOpen);
  pTwinOpen->Release();
  EXPECT_EQ(manager.bestHostsAdded, (std::vector<std::pair<int, int>>{{300, 7}}));
  EXPECT_EQ(pTwin->GetState(), ssm::State_Idle);
  EXPECT_EQ(engine.Made("CTAJob_CloseEx").size(), 1u);
  qor::mobile::SESSIONEVENT event{};
  EXPECT_FALSE(pTwin->PopEvent(&event));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SessionConnectTest, BackgroundSearchAskedBeforeInitGetsATwinOfTheSessionsCluster) {
  Start(0, [](qor::mobile::CQORSession* s) { s->SetOpt("UseBGBalance", 1); });
  qor::mobile::CQORSession* pTwin = manager.Session("HQSession_BG");
  ASSERT_NE(pTwin, nullptr);
  ASSERT_EQ(engine.clients.size(), 2u);
  EXPECT_EQ(engine.clients[1]->nClusterID, 300);
  char buffer[32] = {};
  pTwin->GetOpt("ClusterID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "300");
  // A second Init makes no second twin.
  session->Init(&notify, 0, "300");
  EXPECT_EQ(engine.clients.size(), 2u);
}

TEST_F(SessionConnectTest, BackgroundBalancedSeriesEndsAfterThirtySeconds) {
  Start();
  session->SetOpt("UseBGBalance", 1);
  session->Connect();
  // Before the first login the series goes on while within its time.
  for (int i = 0; i < 4; ++i) {
    now += 7;
    CompleteOpen(7, 10008);
    EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  }
  EXPECT_EQ(OpenJobs(), 5u);
  EXPECT_TRUE(Drain().empty());
  now += 3;
  CompleteOpen(7, 10008);
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  EXPECT_EQ(session->GetState(), ssm::State_Dormant);
  // No further attempt of the main session; the twin was sent looking for a host.
  const std::vector<JobDouble*> opens = engine.Made("CTAJob_OpenEx");
  EXPECT_EQ(opens.size(), 6u);
  EXPECT_EQ(opens.back()->Int("UseBalance"), 1);
}

TEST_F(SessionConnectTest, OpenJobThatCannotBeMadeEndsTheSeriesAndNotifies) {
  Start();
  session->SetOpt("OpenJobName", "CTAJob_Missing");
  engine.refused.insert("CTAJob_Missing");
  session->Connect();
  const std::vector<JobDouble*> nulls = engine.Made("CTAJob_Null");
  ASSERT_EQ(nulls.size(), 1u);
  EXPECT_EQ(nulls[0]->Int("ErrType"), 101);
  EXPECT_EQ(nulls[0]->Int("ErrCode"), 13);
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  // The attempt has ended: the session is idle again, not left connecting for ever.
  EXPECT_EQ(session->GetState(), ssm::State_Idle);
  // Nothing is left in flight: once the class is right, the next connect connects.
  session->SetOpt("OpenJobName", "CTAJob_OpenEx");
  session->Connect();
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  EXPECT_EQ(OpenJobs(), 1u);
  CompleteOpen();
  EXPECT_EQ(Drain(), (std::vector<int>{18}));
}

TEST_F(SessionConnectTest, OpenJobThatCannotBeMadeDuringRetriesLeavesTheSessionDormant) {
  Start();
  session->Connect();
  engine.refused.insert("CTAJob_OpenEx");
  CompleteOpen(7, 10008);
  EXPECT_EQ(session->GetState(), ssm::State_Dormant);
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  engine.refused.clear();
  session->Connect();
  EXPECT_EQ(OpenJobs(), 2u);
}

TEST_F(SessionConnectTest, LinkLostAfterLoginReconnectsOnceAndReportsAReconnection) {
  Start();
  ToState(ssm::State_Logined);
  LinkClosed();
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  EXPECT_EQ(OpenJobs(), 2u);
  LinkClosed();
  EXPECT_EQ(OpenJobs(), 2u);
  CompleteOpen();
  EXPECT_EQ(Drain(), (std::vector<int>{19}));
}

TEST_F(SessionConnectTest, OnceRowsRunAgainAfterTheStateWasLeftAndEntered) {
  Start();
  ToState(ssm::State_Dormant);
  // Dormant -> connecting -> dormant again after a failed series: connect works again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t nBefore = OpenJobs();
    session->Connect();
    EXPECT_EQ(OpenJobs(), nBefore + 1);
    CompleteOpen(7, 10008);
    CompleteOpen(7, 10008);
    EXPECT_EQ(session->GetState(), ssm::State_Dormant);
    Drain();
  }
}

TEST_F(SessionConnectTest, KickOutDeliversSeventeenThenGoesIdle) {
  Start();
  ToState(ssm::State_Logined);
  JobDouble* pPush = NewJob("CTAJob_PushingX7ByRoute");
  pPush->SetInt("PushType", 102);
  Complete(pPush);
  EXPECT_EQ(Drain(), (std::vector<int>{17}));
  EXPECT_EQ(session->GetState(), ssm::State_Idle);
  LinkClosed();
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  // Any other push is a message.
  ToState(ssm::State_Logined);
  JobDouble* pMessage = NewJob("CTAJob_PushingX7ByChain");
  pMessage->SetInt("PushType", 105);
  Complete(pMessage);
  EXPECT_EQ(Drain(), (std::vector<int>{23}));
}

TEST_F(SessionConnectTest, LazySessionGoesDormantAfterItsIdleTimeAndWakesOnTheNextJob) {
  Start(qor::mobile::CO_LAZYCON);
  ToState(ssm::State_Logined);
  JobDouble* pTimer = engine.LastMade("CTAJob_Time");
  ASSERT_NE(pTimer, nullptr);
  EXPECT_EQ(pTimer->Int("Time"), 3);
  struct Tick {
    int nSeconds;
    int nState;
  };
  // Idle time counts from the connection; a tick at 600 s is not yet past it.
  for (const Tick& tick :
       {Tick{300, ssm::State_Logined}, Tick{600, ssm::State_Logined}, Tick{601, ssm::State_Dormant}}) {
    now = 1700000000 + tick.nSeconds;
    pTimer->Set("AddRef");
    Complete(pTimer);
    EXPECT_EQ(session->GetState(), tick.nState) << tick.nSeconds;
  }
  // The timer ticks on.
  EXPECT_EQ(pTimer->Executions(), 4);
  LinkClosed();
  Drain();
  JobDouble* pJob = NewJob("CTAJob_InetTQL");
  EXPECT_EQ(session->Execute(pJob), 0);
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  pJob->Release();
}

TEST_F(SessionConnectTest, NonLazySessionReconnectsByTimerWhileUnconnected) {
  Start();
  ToState(ssm::State_Logined);
  JobDouble* pTimer = engine.LastMade("CTAJob_Time");
  session->SetOpt("TODisCon");
  LinkClosed();
  const size_t nBefore = OpenJobs();
  // The session lost its link at the start; the timed reconnection waits 30 s.
  for (const int nSeconds : {20, 31}) {
    now = 1700000000 + nSeconds;
    pTimer->Set("AddRef");
    Complete(pTimer);
  }
  EXPECT_EQ(OpenJobs(), nBefore + 1);
}

TEST_F(SessionConnectTest, CommittingTwiceStartsOneTimer) {
  Start();
  ToState(ssm::State_Logined);
  session->CommitLoginSuccess();
  EXPECT_EQ(engine.Made("CTAJob_Time").size(), 1u);
}

TEST_F(SessionConnectTest, ExitOfAnIdleSessionRunsNoHooksAndDeliversNoCompletion) {
  Start();
  std::vector<std::string> log;
  HookDouble hook("h", 0, &log);
  session->AddSessionEventHook(&hook);
  session->Exit(false);
  EXPECT_EQ(session->GetState(), ssm::State_Exiting);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(session->IsExitPending());
  // After a login the exit tells the hooks and delivers 9 once.
  manager.DestroySession("HQSession");
  Start();
  session->AddSessionEventHook(&hook);
  ToState(ssm::State_Logined);
  log.clear();
  session->Exit(false);
  LinkClosed();
  EXPECT_EQ(log, (std::vector<std::string>{"h:exit"}));
  EXPECT_EQ(Drain(), (std::vector<int>{20, 9}));
  LinkClosed();
  EXPECT_TRUE(Drain().empty());
}

// The close of an exit can end the link before the exit's own step has left the logged-in
// state: the link's end must not open it again, or the session would connect once more on its
// way out and leave a connection half made when the engine stops.
TEST_F(SessionConnectTest, LinkEndOfTheExitsOwnCloseDoesNotReconnect) {
  Start();
  ToState(ssm::State_Logined);
  engine.onExecute = [this](JobDouble* pJob) {
    if (pJob->className == "CTAJob_CloseEx") LinkClosed();
  };
  // The registry's reference goes with the exit; the test keeps the session to look at it.
  session->AddRef();
  session->Exit(true);
  engine.onExecute = nullptr;
  EXPECT_EQ(engine.Made("CTAJob_CloseEx").size(), 1u);
  EXPECT_EQ(OpenJobs(), 1u);
  EXPECT_EQ(session->GetState(), ssm::State_Exiting);
  Drain();
  session->Release();
}

}  // namespace
