// The jobs a TC client asks the model's factory for, its reconnect start, and its timer's
// heartbeat and silent-peer steps over a loopback TC server on a fake clock.

#include "tcapi/CTcClient.h"

#include "net/CSkepJob.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"
#include "tcserver/TcServer.h"
#include "TcTestHome.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using platform::test::waitFor;

// One factory request as it was seen. Copying the order copies only its pParams pointer, so the
// value the tests compare is read out of the set during the factory call and kept here.
struct Made {
  CTcClient* client;
  TC_JOB_ORDER order;
  LONG paramValue;  // item 1 of the parameters, -1 without any
};

// The constructor puts a recording factory and a hand-moved clock into the model, so tests can
// count and inspect job requests without running TC work.
class JobsFixture : public ::testing::Test {
 protected:
  JobsFixture() {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
    model->SetClock([this] { return nowMs.load(); });
    model->m_bReconnCheck = 0;
    // Every job the client asks for is recorded; a plain job stands in for it.
    model->SetJobFactory([this](CTcClient* pClient, const TC_JOB_ORDER& order) -> CSkepJob* {
      std::lock_guard<std::mutex> lock(mutex);
      // GetLong falls back to -1 when the set has no item 1, so a missing set and a missing item
      // record the same value.
      made.push_back({pClient, order, order.pParams != nullptr ? order.pParams->GetLong(1, -1) : -1});
      return bMakeJobs ? new CSkepJob(model.get(), order.dwKind, 0, order.u64User) : nullptr;
    });
  }
  // Hands out a copy taken under the lock, so a caller can walk or index the list while the
  // factory goes on adding to it.
  std::vector<Made> Made_() {
    std::lock_guard<std::mutex> lock(mutex);
    return made;
  }
  size_t CountOf(DWORD dwKind) {
    size_t n = 0;
    for (const Made& m : Made_()) n += m.order.dwKind == dwKind ? 1 : 0;
    return n;
  }

  TcTestHome home;
  // Milliseconds, starting on a whole second, so nowMs / 1000 gives exactly 1700000000 until a
  // test advances the clock by a fraction.
  std::atomic<INT64> nowMs{1700000000000};
  // Declared after home and nowMs, so it is destroyed before them; it was built with home.Host()
  // and its clock reads nowMs.
  std::unique_ptr<CTcCliModel> model;
  std::mutex mutex;
  std::vector<Made> made;
  bool bMakeJobs = true;
};

// Learns how a connect ended.
class ConnectWatch : public CSkepCaller {
 public:
  // Sets the flag for a transaction tagged 1 and ignores other tags. It tells only that the
  // connect is over, not that it succeeded, so the fixture checks the peer's state afterwards.
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION* pTrans) override {
    if (pTrans->m_dwTag == 1) m_bDone = true;
  }
  // No count is kept, because the fixture owns the watch as a member and no release may delete it.
  LONG AddRefCaller() override { return 1; }
  LONG DelRefCaller() override { return 1; }
  DWORD GetRoutingIndex() const override { return 0; }
  std::atomic<bool> m_bDone{false};
};

TEST_F(JobsFixture, ClientJobsCarryTheirKindFlagsAndParameters) {
  CTcClient* client = model->CreateClient(0);
  CTcParameterSet params;
  params.SetLong(1, 99);
  struct Case {
    const char* what;
    // A plain function pointer, which is why the lambdas in the table capture nothing and get the
    // client and the parameters as arguments.
    CSkepJob* (*make)(CTcClient*, const CTcParameterSet*);
    // The expected TC flags are those passed in with 4 added: 0x18 becomes 0x1C for the raw call,
    // 0x10 becomes 0x14 for the simple call, and 0 becomes 4. For call jobs the kind follows the
    // function type: type 1 gives kind 7, type 2 gives 8 and type 0 gives 9. Jobs that are not
    // calls carry function type 255 and function id 0.
    DWORD kind, skepFlags, tcFlags;
    BYTE funcType;
    WORD funcId;
    DWORD requestValue;
    LONG param;
  } cases[] = {
      {"connect", [](CTcClient* c, const CTcParameterSet*) { return c->CreateConnectJob(5, 1); }, 0, 2, 5, 255, 0, 0,
       -1},
      {"login", [](CTcClient* c, const CTcParameterSet* p) { return c->CreateLoginJob(p, 5, 0); }, 1, 2, 4, 255, 0, 0,
       99},
      {"logout", [](CTcClient* c, const CTcParameterSet* p) { return c->CreateLogoutJob(p, 5, 0); }, 3, 2, 4, 255, 0, 0,
       99},
      {"raw call", [](CTcClient* c, const CTcParameterSet* p) { return c->CreateCallJob(7, 1, 106, 1, p, 5, 0x18); }, 7,
       1, 0x1C, 1, 106, 7, 99},
      {"simple call", [](CTcClient* c, const CTcParameterSet* p) { return c->CreateCallJob(7, 2, 5, 2, p, 5, 0x10); },
       8, 2, 0x14, 2, 5, 7, 99},
      {"function call", [](CTcClient* c, const CTcParameterSet* p) { return c->CreateCallJob(8, 0, 1, 2, p, 5, 0); }, 9,
       2, 4, 0, 1, 8, 99},
      {"async re-login", [](CTcClient* c, const CTcParameterSet*) { return c->CreateAsyncReloginJob(); }, 2, 1, 4, 255,
       0, 0, -1},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so made[0] is this case's request and the size check proves that one
    // call asks for exactly one job.
    made.clear();
    CSkepJob* pJob = c.make(client, &params);
    ASSERT_NE(pJob, nullptr) << c.what;
    // The creator returns a job whose reference belongs to the caller. Dropping it here is
    // harmless to the checks below, which read only the recorded order.
    pJob->DelRef();
    ASSERT_EQ(made.size(), 1u) << c.what;
    const TC_JOB_ORDER& order = made[0].order;
    EXPECT_EQ(made[0].client, client) << c.what;
    EXPECT_EQ(order.dwKind, c.kind) << c.what;
    EXPECT_EQ(order.dwSkepFlags, c.skepFlags) << c.what;
    EXPECT_EQ(order.dwTcFlags, c.tcFlags) << c.what;
    EXPECT_EQ(order.cFuncType, c.funcType) << c.what;
    EXPECT_EQ(order.wFuncId, c.funcId) << c.what;
    EXPECT_EQ(order.dwRequestValue, c.requestValue) << c.what;
    EXPECT_EQ(made[0].paramValue, c.param) << c.what;
  }
  // Without a factory nothing is made.
  model->SetJobFactory(nullptr);
  EXPECT_EQ(client->CreateConnectJob(0, 0), nullptr);
  model->DestroyClient(client);
}

TEST_F(JobsFixture, ReloginJobOnlyAfterALoss) {
  CTcClient* client = model->CreateClient(0);
  // Three of the six states allow a re-login: a lost connection, one closed on request, and a
  // failed re-login. A failed first login does not count as a loss.
  const std::pair<int, bool> cases[] = {{CTcClient::kIdle, false},           {CTcClient::kLoggedIn, false},
                                        {CTcClient::kLoginFailed, false},    {CTcClient::kLost, true},
                                        {CTcClient::kClosedOnRequest, true}, {CTcClient::kReloginFailed, true}};
  for (const auto& [state, expected] : cases) {
    client->SetStatus(state);
    CSkepJob* pJob = client->CreateReloginJob(nullptr, 0, 0);
    EXPECT_EQ(pJob != nullptr, expected) << state;
    if (pJob != nullptr) pJob->DelRef();
  }
  // The status is still kReloginFailed, which just produced a job, so the null result can only
  // come from the switch.
  client->SetReconnectEnabled(0);
  EXPECT_EQ(client->CreateReloginJob(nullptr, 0, 0), nullptr);
  // Three requests for the three allowed states: the refused calls return before they reach the
  // factory.
  EXPECT_EQ(CountOf(CTcJob::kRelogin), 3u);
  model->DestroyClient(client);
}

TEST_F(JobsFixture, TryReconnectAnnouncesAndStartsOneRelogin) {
  std::vector<int> announced;
  // The callback lambda captures nothing, so it reaches the local vector through this static
  // pointer. It is set again on each run and cleared at the end, because the vector dies with the
  // test.
  static std::vector<int>* s_announced = nullptr;
  s_announced = &announced;
  model->SetClientEventCallback(
      [](CTcCliModel*, void*, int nEvent, DWORD, INT_PTR nArg1, INT_PTR) -> INT_PTR {
        if (nEvent == 5) s_announced->push_back(static_cast<int>(nArg1));
        return 0;
      },
      0);
  CTcClient* client = model->CreateClient(0);
  EXPECT_FALSE(client->TryReconnect(3, 100));  // idle: nothing to reconnect
  client->SetStatus(CTcClient::kLost);
  EXPECT_TRUE(client->TryReconnect(3, 100));
  bMakeJobs = false;
  EXPECT_FALSE(client->TryReconnect(3, 100));  // announced, but no job could be made
  // Both entries are the first argument of TryReconnect. The idle attempt announced nothing, while
  // the attempt whose job could not be made did announce itself.
  EXPECT_EQ(announced, (std::vector<int>{3, 3}));
  ASSERT_EQ(CountOf(CTcJob::kRelogin), 2u);
  EXPECT_EQ(Made_()[0].order.dwSkepFlags, CSkepJob::kAsync);
  model->DestroyClient(client);
  s_announced = nullptr;
}

TEST_F(JobsFixture, ModelReconnectsThroughTheClientsAsyncRelogin) {
  char szError[128];
  ASSERT_TRUE(model->Startup(szError, sizeof(szError))) << szError;
  CTcClient* client = model->CreateClient(0);
  client->SetStatus(CTcClient::kLost);
  model->RequestReconnect(client, 3, 100);
  // Checked without waiting: the model has to ask for the job inside RequestReconnect itself,
  // through the same factory the client uses for its other jobs.
  ASSERT_EQ(CountOf(CTcJob::kRelogin), 1u);
  EXPECT_EQ(Made_()[0].order.dwSkepFlags, CSkepJob::kAsync);
  model->DestroyClient(client);
}

// A client logged in over a peer connected to a loopback TC server; the model's own timer
// does not tick the peer, the test calls the client's timer itself.
class KeepAliveFixture : public JobsFixture {
 protected:
  void SetUp() override {
    char szError[128];
    ASSERT_TRUE(model->Startup(szError, sizeof(szError))) << szError;
    model->m_nHeartBeat = 1000000;
    client = model->CreateClient(0);
    peer = model->CreatePeer(1);
    // Client and peer are linked in both directions, here and by AttachPeer on the next line;
    // TearDown undoes both links.
    peer->SetClient(client);
    client->AttachPeer(peer, nullptr);
    peer->Connect("", "127.0.0.1", server.port(), 1, &watch);
    ASSERT_TRUE(waitFor([&] { return watch.m_bDone.load(); }));
    ASSERT_EQ(peer->GetState(), SKEP_PEER_OPEN);
    // The connect involves no login, so the status is set by hand; without it the timer would send
    // no heartbeats.
    client->SetStatus(CTcClient::kLoggedIn);
  }
  // Also runs after tests in which the connection has already ended and the client has let go of
  // its peer, so each step has to tolerate that. The fixture's own peer reference is dropped only
  // after the last use of the peer.
  void TearDown() override {
    client->DetachPeer();
    peer->SetClient(nullptr);
    peer->Close(0, 0, nullptr, TRUE);
    peer->DelRefCaller();
    model->DestroyClient(client);
  }
  // Moves the clock first and then runs the client's timer on the test's thread, so its direct
  // effects can be checked on return. Tick(0) runs the timer again at the same moment.
  void Tick(INT64 nAdvanceMs) {
    nowMs += nAdvanceMs;
    client->OnClientTimer(nullptr);
  }

  tcserver::TcServer server;
  ConnectWatch watch;
  CTcClient* client = nullptr;
  CTcPeer* peer = nullptr;
};

TEST_F(KeepAliveFixture, HeartbeatAfterTheIdleSpanAndOneAtATime) {
  Tick(19999);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 0u);
  Tick(1);  // 20 s since the last bytes went out
  ASSERT_EQ(CountOf(CTcJob::kHeartBeat), 1u);
  EXPECT_EQ(Made_()[0].order.dwSkepFlags, CSkepJob::kAsync);
  EXPECT_EQ(peer->m_nHeartBeatsOut.load(), 1);
  EXPECT_EQ(peer->m_tLastHeartBeat.load(), nowMs / 1000);
  Tick(1000);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 1u);  // the first one still waits for its answer
  peer->m_nHeartBeatsOut = 0;  // answered
  // No time needs to pass: the span runs from the last bytes sent, now 21 s ago, and not from the
  // heartbeat recorded a second earlier.
  Tick(0);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 2u);

  // Only while logged in or logging in, out or in again.
  peer->m_nHeartBeatsOut = 0;
  client->SetStatus(CTcClient::kLoginFailed);
  Tick(1000);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 2u);
  EXPECT_EQ(peer->GetState(), SKEP_PEER_OPEN);  // nor is a silent peer closed then
}

TEST_F(KeepAliveFixture, HeartbeatThatCouldNotBeMadeIsNotWaitedFor) {
  bMakeJobs = false;
  Tick(20000);
  Tick(0);
  // Both ticks asked for a job, and refused requests are recorded too. Had the first failure left
  // the counter at 1, the second tick would have waited for an answer that could not come.
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 2u);
  EXPECT_EQ(peer->m_nHeartBeatsOut.load(), 0);
}

TEST_F(KeepAliveFixture, HeartbeatBySecondsSinceTheLastOne) {
  model->m_bHeartBeatOnIdle = 0;  // from the last heartbeat, in seconds
  // Puts the last heartbeat at the present second, so 19 s later none is due and at 20 s one is.
  peer->m_tLastHeartBeat = nowMs / 1000;
  Tick(19000);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 0u);
  Tick(1000);
  EXPECT_EQ(CountOf(CTcJob::kHeartBeat), 1u);
}

TEST_F(KeepAliveFixture, SilentPeerIsClosedAfterTwiceTheSpanAndASecond) {
  model->m_bKeepSilentPeers = 1;
  // An outstanding heartbeat keeps the timer from asking for another, which leaves the silence
  // check as the only thing under test.
  peer->m_nHeartBeatsOut = 1;  // no heartbeats in the way
  Tick(41001);
  EXPECT_EQ(peer->GetState(), SKEP_PEER_OPEN);
  model->m_bKeepSilentPeers = 0;
  // Takes the clock back to the start, so the next tick measures the silence from zero again.
  nowMs -= 41001;
  // The limit is 2 * 20000 + 1000 = 41000 ms and must be exceeded: at exactly 41000 the peer stays
  // open, and one millisecond more closes it.
  Tick(41000);
  EXPECT_EQ(peer->GetState(), SKEP_PEER_OPEN);
  Tick(1);
  // The close reaches the client as a connection lost without being asked to.
  ASSERT_TRUE(waitFor([&] { return client->GetStatus() == CTcClient::kLost; }));
  EXPECT_EQ(client->GetTcPeer(), nullptr);
}

TEST_F(KeepAliveFixture, AnsweredHeartbeatLetsTheNextOneGo) {
  server.script(3001, tcserver::Reply());
  model->SetJobFactory([this](CTcClient* pClient, const TC_JOB_ORDER& s) -> CSkepJob* {
    return new CTcJob(model.get(), pClient, s.dwKind, s.dwRequestValue, s.cFuncType, s.wFuncId, s.pParams, s.dwTcFlags,
                      s.dwSkepFlags, s.u64User);
  });
  Tick(20000);
  // Both conditions are needed: the server can have logged the request before its answer has
  // reached the peer, and the next heartbeat waits for the counter to return to 0.
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1 && peer->m_nHeartBeatsOut.load() == 0; }));
  EXPECT_EQ(server.requests()[0].code, 3001);
  Tick(20000);
  // The second heartbeat's answer comes back before the fixture closes the connection.
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2 && peer->m_nHeartBeatsOut.load() == 0; }));
}

TEST_F(KeepAliveFixture, PeerClosedByTheModelEndsTheSessionOnRequest) {
  peer->AddRefCaller();  // the fixture keeps its own reference; ClosePeer drops this one
  model->ClosePeer(peer);
  // A close through the model ends in kClosedOnRequest, whereas the silence timeout ends in kLost.
  // Both are states from which a re-login is allowed.
  ASSERT_TRUE(waitFor([&] { return client->GetStatus() == CTcClient::kClosedOnRequest; }));
  EXPECT_EQ(client->GetTcPeer(), nullptr);
  model->ClosePeer(nullptr);
}

// No factory is set here, so the jobs come from the one the model installs itself, and the
// dynamic_cast checks that they are CTcJob objects.
TEST(CTcClientJobs, ModelMakesTcJobsThatKeepTheCreatorsFlagsAndValue) {
  TcTestHome home;
  CTcCliModel model(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
  CTcClient* client = model.CreateClient(0);
  CTcParameterSet params;
  params.SetLong(1, 5);
  // A call on a client that never connected is refused at once, and a synchronous caller
  // learns so without waiting.
  CSkepJob* pJob = client->CreateCallJob(3, 0, 100, CSkepJob::kSyncWaiter, &params, 77, 0);
  ASSERT_NE(pJob, nullptr);
  auto* pTcJob = dynamic_cast<CTcJob*>(pJob);
  ASSERT_NE(pTcJob, nullptr);
  EXPECT_EQ(pJob->GetKind(), CTcJob::kFunctionCall);
  EXPECT_EQ(pJob->GetUserValue(), 77u);
  EXPECT_TRUE(pJob->HasWaiter());
  // Zero was passed as TC flags, so kNoConnCheck was added by the client when it made the job.
  EXPECT_EQ(pTcJob->GetTcFlags(), CTcJob::kNoConnCheck);
  EXPECT_EQ(pTcJob->GetFuncId(), 100);
  // True means the job completed within the second allowed; the refusal shows in the error type
  // and text, not in this result.
  EXPECT_TRUE(pJob->WaitCompleted(1000));
  EXPECT_NE(pJob->GetErrorType(), 0u);
  EXPECT_STRNE(pJob->GetErrorText(), "");
  pJob->DelRef();
  model.DestroyClient(client);
}

}  // namespace
