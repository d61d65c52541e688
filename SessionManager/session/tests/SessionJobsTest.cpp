// Sending jobs through a session, the options that shape them, hooks and deliveries.
#include "session/CQORSession.h"

#include "session/tests/SessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace sessiontest;

// Each test starts with a new engine, manager and clock, but the rows of a table inside one test
// share them. That is why the loops below destroy the old session and set every shared value again
// for each row.
class SessionJobsTest : public SessionFixture {};

// Gives the session a network whose answers are fixed in advance, so the choice between IPv4 and
// IPv6 does not depend on the machine running the test.
class TranslatingNetwork : public qor::mobile::ISessionNetwork {
 public:
  TranslatingNetwork(bool bIPv6Only, std::string answer) : m_bIPv6Only(bIPv6Only), m_answer(std::move(answer)) {}
  bool IsIPv6Only() override { return m_bIPv6Only; }
  std::string ResolveHostText(const std::string& host) override {
    asked.push_back(host);
    return m_answer;
  }
  std::vector<std::string> asked;

 private:
  bool m_bIPv6Only;
  std::string m_answer;
};

// One row of the Execute table. nResult is what Execute returns, bSentNow tells whether the job
// had run by then, and deliveries lists the events popped right after.
struct ExecuteCase {
  const char* name;
  int nState;
  int nJobType;
  bool bUseJobCache;
  int nResult;
  bool bSentNow;
  std::vector<int> deliveries;
  bool bReconnects;  // an open job follows
};

// A return of 0 does not mean the job was sent. A dormant session answers 0 in both rows: without
// the cache the job comes back as a failed event 16, with it the job is held. Before login an
// ordinary job is refused with 19, while an idle session answers a login job with 20 and starts
// connecting.
TEST_F(SessionJobsTest, ExecuteAnswersByStateLoginAndJobType) {
  const std::vector<ExecuteCase> cases = {
      {"idle, ordinary job", ssm::State_Idle, 5, false, 19, false, {}, false},
      {"idle, login job", ssm::State_Idle, 2, false, 20, false, {}, true},
      {"connected, ordinary job before login", ssm::State_Connected, 5, false, 19, false, {}, false},
      {"connected, login job", ssm::State_Connected, 2, false, 0, true, {}, false},
      {"logined", ssm::State_Logined, 5, false, 0, true, {}, false},
      {"dormant without job cache", ssm::State_Dormant, 5, false, 0, false, {16}, true},
      {"dormant with job cache", ssm::State_Dormant, 5, true, 0, false, {}, true},
  };
  for (const ExecuteCase& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    // UseJobCache goes in through prepare, so it is in place before Init and before the state
    // changes that follow.
    Start(0, [&](qor::mobile::CQORSession* s) { s->SetOpt("UseJobCache", c.bUseJobCache ? 1 : 0); });
    ToState(c.nState);
    // Counted after ToState, because reaching any state but idle has already made open jobs; only
    // one made by Execute itself may count.
    const size_t nOpenBefore = OpenJobs();
    JobDouble* pJob = NewJob("CTAJob_InetTQL");
    // NewJob makes its jobs with type 5, so the row's own type has to be set before Execute looks
    // at it.
    pJob->SetInt("JobType", c.nJobType);
    EXPECT_EQ(session->Execute(pJob), c.nResult);
    EXPECT_EQ(pJob->Executions(), c.bSentNow ? 1 : 0);
    std::vector<int> delivered;
    qor::mobile::SESSIONEVENT event{};
    while (session->PopEvent(&event)) {
      delivered.push_back(event.nEvent);
      // The failure is reported on the caller's own job, not on a copy: the session writes the
      // error type and code into it before queueing it.
      if (event.nEvent == 16) {
        EXPECT_EQ(event.pIJob, pJob);
        EXPECT_EQ(pJob->Int("ErrType"), 100);
        EXPECT_EQ(pJob->Int("ErrCode"), 20000);
      }
      event.pIJob->Release();
    }
    EXPECT_EQ(delivered, c.deliveries);
    EXPECT_EQ(OpenJobs() > nOpenBefore, c.bReconnects);
    pJob->Release();
  }
}

// Reconnecting alone does not release a held job. The session passes through Connected with the
// job still waiting, and CommitLoginSuccess is what sends it.
TEST_F(SessionJobsTest, HeldJobRunsOnlyAfterTheNextLoginCommit) {
  Start(0, [](qor::mobile::CQORSession* s) { s->SetOpt("UseJobCache", 1); });
  ToState(ssm::State_Dormant);
  JobDouble* pJob = NewJob("CTAJob_InetTQL");
  ASSERT_EQ(session->Execute(pJob), 0);
  // No Connect is needed here: the open job being completed is the one Execute started when it
  // woke the dormant session.
  CompleteOpen();
  EXPECT_EQ(session->GetState(), ssm::State_Connected);
  EXPECT_EQ(pJob->Executions(), 0);
  session->CommitLoginSuccess();
  EXPECT_EQ(pJob->Executions(), 1);
  // The queue's reference went with the send; the test's and the engine's stay.
  EXPECT_EQ(pJob->Refs(), 2);
  pJob->Release();
}

TEST_F(SessionJobsTest, CreateJobSetsTypeAndTimeOutButNoTimeOutOnOpenJobs) {
  Start();
  qor::zediv::IJob* pPlain = session->CreateJob("CTAJob_InetTQL", 42, 5);
  auto* pPlainDouble = static_cast<JobDouble*>(pPlain);
  EXPECT_EQ(pPlainDouble->Int("JobType"), 5);
  EXPECT_EQ(pPlainDouble->Int("JobData"), 42);
  // Without the option the key is absent altogether, which is different from a time-out of 0.
  EXPECT_FALSE(pPlainDouble->Has("JobTimeOut"));
  pPlain->Release();
  session->SetOpt("JobTimeOut", 5000);
  qor::zediv::IJob* pTimed = session->CreateJob("CTAJob_InetTQL", 0, 5);
  EXPECT_EQ(static_cast<JobDouble*>(pTimed)->Int("JobTimeOut"), 5000);
  pTimed->Release();
  qor::zediv::IJob* pOpen = session->CreateJob("CTAJob_OpenEx", 0, 2);
  // The 5000 set above is still in force, so the missing key shows that open jobs are exempt, not
  // that the option was lost.
  EXPECT_FALSE(static_cast<JobDouble*>(pOpen)->Has("JobTimeOut"));
  pOpen->Release();
  // The engine double now refuses this class, and the session passes the failure on as null, so
  // callers must check the result before using it.
  engine.refused.insert("CTAJob_RAW");
  EXPECT_EQ(session->CreateJob("CTAJob_RAW", 0, 5), nullptr);
}

struct CarrierCase {
  const char* name;
  int nNetStatus;
  bool bFixedHost;
  std::string carrier;  // "" for none
};

// Statuses 3 and 5 appear as the text in YYS, while status 1 leaves it empty. A fixed host leaves
// it empty too, since no host is then being chosen.
TEST_F(SessionJobsTest, OpenJobNamesTheCarrierOnlyWhenBalancingOnACarrierNetwork) {
  const std::vector<CarrierCase> cases = {
      {"carrier 3", 3, false, "3"},
      {"carrier 5", 5, false, "5"},
      {"ordinary network", 1, false, ""},
      {"fixed host", 4, true, ""},
  };
  for (const CarrierCase& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    // The core double outlives each session, so the status is set for every row before the open
    // job reads it.
    core.netStatus = c.nNetStatus;
    Start(0, [&](qor::mobile::CQORSession* s) {
      if (c.bFixedHost) s->SetOpt("HostID", "5");
    });
    qor::zediv::IJob* pOpen = session->CreateJob("CTAJob_OpenEx", 0, 2);
    EXPECT_EQ(static_cast<JobDouble*>(pOpen)->Text("YYS"), c.carrier);
    pOpen->Release();
  }
}

struct IPv6Case {
  const char* name;
  bool bIPv6Only;
  std::string answer;
  int nForceIPV4;
  bool bUseIPV6;
  std::string prefix;
};

TEST_F(SessionJobsTest, OpenJobOnAnIPv6OnlyNetworkCarriesTheTranslationPrefix) {
  const std::vector<IPv6Case> cases = {
      {"translated", true, "64:ff9b::c000:aa", 0, true, "64:ff9b::"},
      {"provider prefix", true, "2001:db8:1:2::c000:aa", 0, true, "2001:db8:1:2::"},
      {"forced IPv4", true, "64:ff9b::c000:aa", 1, false, ""},
      {"dual stack", false, "64:ff9b::c000:aa", 0, false, ""},
      {"untranslated answer", true, "192.0.0.170", 0, false, ""},
      {"resolver failed", true, "", 0, true, ""},
  };
  for (const IPv6Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    core.SetSystemValue("ForceIPV4", c.nForceIPV4);
    TranslatingNetwork network(c.bIPv6Only, c.answer);
    Start(0, [&](qor::mobile::CQORSession* s) { s->SetNetwork(&network); });
    qor::zediv::IJob* pOpen = session->CreateJob("CTAJob_OpenEx", 0, 2);
    auto* pDouble = static_cast<JobDouble*>(pOpen);
    EXPECT_EQ(pDouble->Has("UseIPV6"), c.bUseIPV6);
    EXPECT_EQ(pDouble->Text("IPV4ToIPV6"), c.prefix);
    // Ordinary jobs are left alone.
    qor::zediv::IJob* pPlain = session->CreateJob("CTAJob_InetTQL", 0, 5);
    EXPECT_FALSE(static_cast<JobDouble*>(pPlain)->Has("UseIPV6"));
    pPlain->Release();
    pOpen->Release();
    // The session was given the address of a network that lives only for this pass, so it is
    // destroyed before that network goes out of scope.
    manager.DestroySession("HQSession");
  }
}

// Sends run through the hooks from the lowest type to the highest, and answers run back from the
// highest to the lowest. The list starts sorted, so next_permutation covers all six arrival
// orders.
TEST_F(SessionJobsTest, HookOrderDoesNotDependOnTheOrderHooksArrive) {
  std::vector<int> types = {0, 1, 2};
  do {
    SCOPED_TRACE(std::to_string(types[0]) + std::to_string(types[1]) + std::to_string(types[2]));
    manager.DestroySession("HQSession");
    Start();
    std::vector<std::string> log;
    std::vector<std::unique_ptr<HookDouble>> hooks;
    for (int nType : types) {
      hooks.push_back(std::make_unique<HookDouble>("t" + std::to_string(nType), nType, &log));
      // The session gets a plain pointer while the vector keeps ownership. Growing the vector
      // moves the owners, not the hooks, so the pointers stay valid.
      session->AddSessionEventHook(hooks.back().get());
    }
    // A second offer of the same hook keeps one entry.
    session->AddSessionEventHook(hooks.front().get());
    ToState(ssm::State_Logined);
    // Logging in also calls the hooks, so those entries are dropped before the send and answer are
    // recorded.
    log.clear();
    JobDouble* pJob = NewJob("CTAJob_InetTQL");
    session->Execute(pJob);
    Complete(pJob);
    EXPECT_EQ(log, (std::vector<std::string>{"t0:send", "t1:send", "t2:send", "t2:recv16", "t1:recv16", "t0:recv16"}));
    // The hooks die at the end of this pass but the session lives on, so it must let go of them
    // first.
    session->RemoveAllSessionEventHooks();
  } while (std::next_permutation(types.begin(), types.end()));
}

TEST_F(SessionJobsTest, HooksTakeSendsAndAnswersButNeverSeeConnectionEvents) {
  Start();
  std::vector<std::string> log;
  HookDouble hook("h", 0, &log);
  session->AddSessionEventHook(&hook);
  ToState(ssm::State_Logined);
  EXPECT_EQ(log, (std::vector<std::string>{"h:login"}));
  // This stays on for the reconnect below. The hook therefore takes event 19 and keeps it out of
  // the queue, while event 20 passes it by and is the only one drained.
  hook.takeRecv = true;
  notify.count = 0;
  Complete(NewJob("CTAJob_InetTQL"));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(notify.count.load(), 0);
  // A link lost and made again: type 20 is never shown, type 19 is.
  log.clear();
  session->SetOpt("TODisCon");
  LinkClosed();
  session->Connect();
  CompleteOpen();
  EXPECT_EQ(log, (std::vector<std::string>{"h:recv19"}));
  EXPECT_EQ(Drain(), (std::vector<int>{20}));
  // A hook that takes the send on a dormant session wakes it.
  session->CommitLoginSuccess();
  session->SetOpt("TODisCon");
  LinkClosed();
  Drain();
  hook.takeSend = true;
  const size_t nOpen = OpenJobs();
  JobDouble* pJob = NewJob("CTAJob_InetTQL");
  // The result 8 means a hook took the job. It never runs, yet the session still starts one open
  // job and goes to Connecting.
  EXPECT_EQ(session->Execute(pJob), 8);
  EXPECT_EQ(pJob->Executions(), 0);
  EXPECT_EQ(OpenJobs(), nOpen + 1);
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
  pJob->Release();
}

// The limit is eight time-outs in a row, with error type 7 and code 10001. In the last row seven
// time-outs, a good answer and one more make eight in total, but the good answer restarts the
// count, so the session stays logged in.
TEST_F(SessionJobsTest, ConsecutiveTimeOutsMakeTheSessionDormant) {
  struct Case {
    const char* name;
    std::vector<bool> timeOuts;  // true: an engine time-out, false: a good answer
    int nState;
  };
  const std::vector<Case> cases = {
      {"seven", std::vector<bool>(7, true), ssm::State_Logined},
      {"eight", std::vector<bool>(8, true), ssm::State_Dormant},
      {"a good answer in between", {true, true, true, true, true, true, true, false, true}, ssm::State_Logined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    Start();
    ToState(ssm::State_Logined);
    for (bool bTimeOut : c.timeOuts) Complete(bTimeOut ? NewJob("CTAJob_InetTQL", 7, 10001) : NewJob("CTAJob_InetTQL"));
    EXPECT_EQ(session->GetState(), c.nState);
    // Every answer is still delivered.
    EXPECT_EQ(Drain().size(), c.timeOuts.size());
  }
}

TEST_F(SessionJobsTest, QueueTagChoosesTheQueueAndNotificationNeedsATarget) {
  struct Case {
    const char* name;
    int nTag;
    bool bDropTarget;
    size_t nOwnQueue;
    size_t nGlobalQueue;
    int nNotified;
  };
  const std::vector<Case> cases = {
      {"own queue", 1, false, 1, 0, 1},
      {"own queue without target", 1, true, 1, 0, 0},
      {"manager's queue", 0, false, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.DestroySession("HQSession");
    // Each event in the manager's queue holds a reference to its job, so these are released before
    // the list is cleared.
    for (auto& event : manager.globalEvents) event.pIJob->Release();
    manager.globalEvents.clear();
    Start();
    ToState(ssm::State_Logined);
    // Changed only after login: Start chose the session's own queue, which ToState drains, so the
    // connection's events cannot end up in the manager's queue and spoil its count.
    session->SetOpt("PushQueueTag", c.nTag);
    // Dropping the target stops only the notification; the event is still queued and can be
    // popped.
    if (c.bDropTarget) session->SetOpt("DelIMsgNotify");
    notify.count = 0;
    Complete(NewJob("CTAJob_InetTQL"));
    EXPECT_EQ(Drain().size(), c.nOwnQueue);
    EXPECT_EQ(manager.globalEvents.size(), c.nGlobalQueue);
    EXPECT_EQ(notify.count.load(), c.nNotified);
  }
  // An exiting manager hears of nothing.
  manager.exiting = true;
  notify.count = 0;
  Complete(NewJob("CTAJob_InetTQL"));
  EXPECT_EQ(notify.count.load(), 0);
}

TEST_F(SessionJobsTest, EachPoppedJobCarriesOneReference) {
  Start();
  ToState(ssm::State_Logined);
  JobDouble* pJob = NewJob("CTAJob_InetTQL");
  session->Execute(pJob);
  // Called directly instead of through Complete, which would also drop the test's reference and
  // upset the counts checked here.
  session->OnJobNotify(pJob);
  // Test, engine and queue.
  EXPECT_EQ(pJob->Refs(), 3);
  qor::mobile::SESSIONEVENT event{};
  ASSERT_TRUE(session->PopEvent(&event));
  EXPECT_EQ(event.pIJob, pJob);
  EXPECT_EQ(event.pISession, session);
  // Popping hands the queue's reference to the caller without lowering the count, so this release
  // is what takes it from 3 to 2. Leaving it out would leak the job.
  event.pIJob->Release();
  EXPECT_EQ(pJob->Refs(), 2);
  EXPECT_FALSE(session->PopEvent(&event));
  // Records still queued when the session goes are released with it.
  session->OnJobNotify(pJob);
  EXPECT_EQ(pJob->Refs(), 3);
  manager.DestroySession("HQSession");
  EXPECT_EQ(pJob->Refs(), 2);
  pJob->Release();
}

TEST_F(SessionJobsTest, OptionsReadBack) {
  Start();
  char buffer[32] = {};
  // A value of 0 is not stored as it is: the session falls back to 60, while 900 is kept.
  session->SetOpt("LazyTimeOut", 0);
  session->GetOpt("LazyTimeOut", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "60");
  session->SetOpt("LazyTimeOut", 900);
  session->GetOpt("LazyTimeOut", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "900");
  session->GetOpt("ServerNow", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_EQ(std::string(buffer), std::to_string(now));
  session->GetOpt("ClusterID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "300");
  // Unknown keys are kept as texts; an absent key leaves the buffer alone.
  session->SetOpt("Branch", "0755");
  session->GetOpt("Branch", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "0755");
  session->GetOpt("Nothing", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "0755");
  // Texts are cut to their field and to the caller's buffer.
  session->SetOpt("HostID", "123456789");
  char small[4] = {};
  session->GetOpt("HostID", small, static_cast<int>(sizeof(small)));
  EXPECT_STREQ(small, "123");
  session->GetOpt("HostID", buffer, static_cast<int>(sizeof(buffer)));
  EXPECT_STREQ(buffer, "1234567");
}

// A second Init succeeds without making another client or resetting the state, so a connection in
// progress is not disturbed.
TEST_F(SessionJobsTest, InitTwiceKeepsClientTableAndState) {
  Start();
  session->Connect();
  ASSERT_EQ(session->Init(&notify, 0, "300"), 1);
  EXPECT_EQ(engine.clients.size(), 1u);
  EXPECT_EQ(session->GetState(), ssm::State_Connecting);
}

TEST_F(SessionJobsTest, InitWithoutAClientStaysExitPending) {
  engine.refuseClients = true;
  // Start cannot be used here, because it asserts that Init returns 1.
  manager.CreateSession("HQSession", true);
  session = manager.Session("HQSession");
  EXPECT_EQ(session->Init(&notify, 0, "300"), 0);
  EXPECT_EQ(session->GetLastRet(), 9);
  EXPECT_TRUE(session->IsExitPending());
}

// The given fields are reordered on their way to the client: the last argument, 4, lands in
// seventh place and the 3 in ninth. They are set before Init because the client receives its
// identity when it is made.
TEST_F(SessionJobsTest, ClientGetsTheIdentity) {
  Start(0, [](qor::mobile::CQORSession* s) {
    s->SetOpt("ClientInfo", "Mac", "Mac.v2", 38, "2.1.0", 3, "OEM", "ignored", "pw", 4);
  });
  ASSERT_EQ(engine.clients.size(), 1u);
  // The login id is the session's name; the nine given fields keep their places.
  EXPECT_EQ(
      engine.clients[0]->identity,
      (std::vector<std::string>{"Mac", "Mac.v2", "38", "2.1.0", "1234", "1", "4", "1", "3", "OEM", "HQSession", "pw"}));
}

}  // namespace
