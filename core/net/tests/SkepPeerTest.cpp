/*
 * Checks connections end to end, with a toy peer talking over loopback sockets to a small framed
 * server, to proxies or to a plain socket. A request is sent under a tag, and its record comes
 * back to the caller, where a recorder keeps its status, error and body for the tests to look up
 * by tag; records without a caller come back to the peer itself. Requests whose body begins with
 * "hold" are kept by the server until released, which lets the tests fix what is in flight and
 * what is queued at a given moment. Time-outs and heartbeats are driven by moving the clock and
 * calling the tick by hand.
 */
#include "LoopbackSockets.h"
#include "TestSkepModel.h"
#include "ToyPeer.h"
#include "loopbackio/LoopbackIo.h"
#include "net/CSkepClient.h"
#include "net/NetErrors.h"
#include "net/NetTexts.h"
#include "net/ProxyMessages.h"
#include "proxyserver/ProxyServer.h"
#include "skeppeer/FramedPeerServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <vector>
#include <unistd.h>

namespace {

using platform::test::waitFor;
using skeptest::Seen;
using skeptest::TestCaller;
using skeptest::TestSkepModel;
using skeptest::ToyPeer;

constexpr DWORD kConnectTag = 1;

// A caller that closes the peer from inside the hand-off of its request and notes what the
// request reads right after the close, still inside that hand-off.
class ClosingCaller : public TestCaller {
 public:
  // Runs for each hand-off. The first one closes the peer; the exchange sends later ones back
  // early, so the end reported by that close does not close again.
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override {
    // The record is noted before the close, so the recorder holds the state in which it was handed
    // over.
    TestCaller::OnTransaction(pCtx, pPeer, pTrans);
    if (m_bClosed.exchange(true)) return;
    pPeer->Close(SKEP_ERRT_FRAMEWORK, 77, "bye", FALSE);
    m_afterClose = skeptest::Describe(pTrans);
  }
  std::atomic<bool> m_bClosed{false};
  Seen m_afterClose{};
};

class SkepPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before Startup, which creates the ports.
    m_model.m_bPerWorkerPorts = 1;
    ASSERT_TRUE(m_model.Startup(nullptr, 0));
    m_pPeer = new ToyPeer(&m_model);
  }
  void TearDown() override {
    // The order matters: Cleanup may still hand records to their callers, so the references kept
    // by the tests go after it, and the peer's own goes last.
    m_model.Cleanup();
    for (SKEP_TRANSACTION* pTrans : m_owned) m_model.ReleaseTransaction(pTrans);
    m_pPeer->DelRefCaller();
  }

  // An ASSERT in here leaves only this helper. The calling test runs on, with the failure already
  // recorded.
  void ConnectToServer() {
    m_pPeer->Connect("", "127.0.0.1", m_server.port(), kConnectTag, &m_caller);
    ASSERT_TRUE(waitFor([&] { return !m_caller.m_recorder.WithTag(kConnectTag).empty(); }));
    const Seen seen = m_caller.m_recorder.WithTag(kConnectTag).front();
    ASSERT_EQ(seen.dwStatus, DWORD(SKEP_TS_HANDED)) << seen.dwErrType << "," << seen.dwErrCode;
    ASSERT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
    // The connect record is unbound just after its report; until then the peer counts as busy.
    ASSERT_TRUE(waitFor([&] { return !m_model.IsActivePeer(m_pPeer); }));
  }

  // Sends a request and keeps the owner's reference until the test ends.
  SKEP_TRANSACTION* Send(DWORD dwTag, const std::string& body, WORD wFlags = 0) {
    SKEP_TRANSACTION* pTrans = m_pPeer->Request(dwTag, body, wFlags);
    // Keeping the reference lets a test read m_dwSeqId even after the answer has come or the
    // transaction was cancelled.
    m_owned.push_back(pTrans);
    m_pPeer->SendTransaction(pTrans, &m_caller, FALSE);
    return pTrans;
  }

  void EndConnection(bool bOwnerCloses, DWORD dwType, DWORD dwCode);

  // Waits for at least n records, so a test that must rule out a second one checks the exact count
  // afterwards.
  bool WaitTag(DWORD dwTag, std::size_t n = 1) {
    return waitFor([&] { return m_caller.m_recorder.WithTag(dwTag).size() >= n; });
  }

  FramedPeerServer m_server;
  TestSkepModel m_model{2};
  TestCaller m_caller;
  // Owned by the fixture: the peer may still hand it a record while the model is cleaned up.
  ClosingCaller m_closingCaller;
  ToyPeer* m_pPeer = nullptr;
  std::vector<SKEP_TRANSACTION*> m_owned;
};

TEST_F(SkepPeerTest, ConnectsAndMatchesAnswers) {
  ConnectToServer();
  // rfind with position 0 matches at the very start only, so this asks whether the text begins
  // with the address and a comma.
  EXPECT_EQ(std::string(m_pPeer->GetAddrText()).rfind("127.0.0.1,", 0), 0u) << m_pPeer->GetAddrText();
  EXPECT_NE(m_pPeer->GetConnId(), 0u);
  for (DWORD i = 10; i < 13; ++i) Send(i, "echo " + std::to_string(i));
  for (DWORD i = 10; i < 13; ++i) {
    ASSERT_TRUE(WaitTag(i));
    const Seen seen = m_caller.m_recorder.WithTag(i).front();
    EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_HANDED));
    EXPECT_EQ(seen.body, "echo " + std::to_string(i));
  }
  // Each matched answer takes its request out of flight, so nothing may be left after the third.
  EXPECT_EQ(m_pPeer->GetInFlightCount(), 0);
  EXPECT_GT(m_model.m_dwBytesSent.load(), 0u);
  EXPECT_GT(m_model.m_dwBytesReceived.load(), 0u);
}

TEST_F(SkepPeerTest, ConnectOnABusyPeerIsRefused) {
  ConnectToServer();
  m_pPeer->Connect("", "127.0.0.1", m_server.port(), 2, &m_caller);
  ASSERT_TRUE(WaitTag(2));
  const Seen seen = m_caller.m_recorder.WithTag(2).front();
  EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_FAILED));
  EXPECT_EQ(seen.dwErrType, DWORD(SKEP_ERRT_FRAMEWORK));
  // The refusal is told to the second call's own tag; the open connection stays as it was.
  EXPECT_EQ(seen.dwErrCode, DWORD(SKEP_E_BUSY));
  EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_OPEN);
}

TEST_F(SkepPeerTest, SendWindowAndUrgentRequests) {
  // With a window of 2 the first two requests go out and the third stays queued.
  m_model.m_nSendWindow = 2;
  ConnectToServer();
  SKEP_TRANSACTION* t1 = Send(21, "hold 1");
  SKEP_TRANSACTION* t2 = Send(22, "hold 2");
  SKEP_TRANSACTION* t3 = Send(23, "hold 3");
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 2; }));
  EXPECT_EQ(m_pPeer->GetQueuedCount(), 1);
  // An urgent request overtakes the full window.
  SKEP_TRANSACTION* u = Send(24, "hold u", SKEP_TF_URGENT);
  ASSERT_TRUE(m_server.waitReceived(3));
  // Index 2 is the third request to arrive: the urgent one, ahead of t3 although it was sent
  // later.
  EXPECT_EQ(m_server.received()[2], u->m_dwSeqId);
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 3; }));
  // t1's answer leaves t2 and u in flight: still a full window.
  ASSERT_TRUE(m_server.release(t1->m_dwSeqId));
  ASSERT_TRUE(WaitTag(21));
  // Three in flight less one answered is still 2, the size of the window, so t3 has to wait. The
  // next release brings the number to 1 and lets it go.
  EXPECT_EQ(m_pPeer->GetQueuedCount(), 1);
  ASSERT_TRUE(m_server.release(u->m_dwSeqId));
  ASSERT_TRUE(m_server.waitReceived(4));
  EXPECT_EQ(m_server.received(),
            (std::vector<std::uint32_t>{t1->m_dwSeqId, t2->m_dwSeqId, u->m_dwSeqId, t3->m_dwSeqId}));
  m_server.releaseAll();
  for (DWORD tag : {22u, 23u, 24u}) ASSERT_TRUE(WaitTag(tag));
}

TEST_F(SkepPeerTest, UrgentRequestsKeepTheirOrderAheadOfNormalOnes) {
  m_model.m_nSendWindow = 1;
  ConnectToServer();
  SKEP_TRANSACTION* first = Send(30, "hold first");
  // The first request must be in flight before the others are sent, so that the window is full
  // when they arrive.
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 1; }));
  std::vector<std::uint32_t> expected{first->m_dwSeqId};
  SKEP_TRANSACTION* n1 = Send(31, "hold n1");
  SKEP_TRANSACTION* n2 = Send(32, "hold n2");
  // Urgent requests do not wait for the window, so both reach the server while the first is still
  // unanswered.
  SKEP_TRANSACTION* u1 = Send(33, "hold u1", SKEP_TF_URGENT);
  SKEP_TRANSACTION* u2 = Send(34, "hold u2", SKEP_TF_URGENT);
  // With the window of one, each normal request waits for the answer before it.
  for (std::size_t n : {3u, 4u, 5u}) {
    ASSERT_TRUE(m_server.waitReceived(n));
    m_server.releaseAll();
  }
  expected.insert(expected.end(), {u1->m_dwSeqId, u2->m_dwSeqId, n1->m_dwSeqId, n2->m_dwSeqId});
  EXPECT_EQ(m_server.received(), expected);
}

TEST_F(SkepPeerTest, CancelledTransactionDropsItsLateAnswer) {
  ConnectToServer();
  SKEP_TRANSACTION* held = Send(40, "hold me");
  ASSERT_TRUE(m_server.waitReceived(1));
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 1; }));
  EXPECT_TRUE(m_pPeer->CancelTransaction(held->m_dwSeqId));
  // The first call already took the transaction out, so a second finds nothing to cancel.
  EXPECT_FALSE(m_pPeer->CancelTransaction(held->m_dwSeqId));
  ASSERT_TRUE(WaitTag(40));
  Seen seen = m_caller.m_recorder.WithTag(40).front();
  EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_CANCELLED));
  EXPECT_EQ(seen.dwErrType, DWORD(SKEP_ERRT_FRAMEWORK));
  EXPECT_EQ(seen.dwErrCode, DWORD(SKEP_E_CANCELLED));
  // The late answer is read and dropped; the next answer still arrives.
  ASSERT_TRUE(m_server.release(held->m_dwSeqId));
  Send(41, "after");
  ASSERT_TRUE(WaitTag(41));
  EXPECT_EQ(m_caller.m_recorder.WithTag(41).front().body, "after");
  EXPECT_EQ(m_caller.m_recorder.WithTag(40).size(), 1u);
  EXPECT_EQ(m_pPeer->GetInFlightCount(), 0);
  // The late answer is not taken for an unsolicited message either, which would have gone to the
  // peer itself.
  EXPECT_EQ(m_pPeer->m_own.Count(), 0u);
  // A queued transaction is cancelled out of the queue.
  m_model.m_nSendWindow = 1;
  Send(42, "hold a");
  SKEP_TRANSACTION* queued = Send(43, "hold b");
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetQueuedCount() == 1; }));
  EXPECT_TRUE(m_pPeer->CancelTransaction(queued->m_dwSeqId));
  ASSERT_TRUE(WaitTag(43));
  EXPECT_EQ(m_caller.m_recorder.WithTag(43).front().dwStatus, DWORD(SKEP_TS_CANCELLED));
  EXPECT_EQ(m_pPeer->GetQueuedCount(), 0);
}

TEST_F(SkepPeerTest, TransactionsTimeOut) {
  // Transactions are checked for time-outs once this is on; the limit itself belongs to the peer,
  // unless a transaction brings its own.
  m_model.m_bCheckTransTimeouts = 1;
  m_pPeer->Options().m_nTransTimeout = 1000;
  ConnectToServer();
  Send(50, "hold default");
  SKEP_TRANSACTION* own = m_pPeer->Request(51, "hold own");
  // Send gives no chance to set a limit before sending, so this request is put together by hand.
  own->m_nTimeout = 5000;
  m_owned.push_back(own);
  m_pPeer->SendTransaction(own, &m_caller, FALSE);
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 2; }));
  ASSERT_TRUE(m_server.waitReceived(2));
  // At 1500 the default limit of 1000 has passed, while the limit of 5000 on request 51 has not.
  m_model.Advance(1500);
  m_model.RunTimerTick(nullptr);
  ASSERT_TRUE(WaitTag(50));
  const Seen seen = m_caller.m_recorder.WithTag(50).front();
  EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_TIMEDOUT));
  EXPECT_EQ(seen.dwErrCode, DWORD(SKEP_E_TIMEOUT));
  EXPECT_TRUE(m_caller.m_recorder.WithTag(51).empty());
  // Without the peer's time-out nothing of that peer times out.
  m_pPeer->Options().m_nTransTimeout = 0;
  // The clock now stands at 11500, well past the 5000 of request 51, yet with the peer's limit at
  // 0 it must stay in flight.
  m_model.Advance(10000);
  for (int i = 0; i < 10; ++i) m_model.RunTimerTick(nullptr);
  // Answers both requests. The one for 50 comes after its time-out and must not produce a second
  // record.
  m_server.releaseAll();
  ASSERT_TRUE(WaitTag(51));
  EXPECT_EQ(m_caller.m_recorder.WithTag(51).front().dwStatus, DWORD(SKEP_TS_HANDED));
  EXPECT_EQ(m_caller.m_recorder.WithTag(50).size(), 1u);
}

// The remote side ends the connection, or the owner closes it: every transaction is told.
void SkepPeerTest::EndConnection(bool bOwnerCloses, DWORD dwType, DWORD dwCode) {
  // A window of one puts request 60 in flight and leaves 61 in the queue, so both fates can be
  // seen in one run.
  m_model.m_nSendWindow = 1;
  ConnectToServer();
  Send(60, "hold in flight");
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 1; }));
  Send(61, "hold queued");
  if (bOwnerCloses) {
    m_pPeer->Close(SKEP_ERRT_FRAMEWORK, 77, "bye", FALSE);
  } else {
    // Urgent, since a normal request would stay queued behind 61 and never reach the server.
    Send(62, "close", SKEP_TF_URGENT);
  }
  ASSERT_TRUE(WaitTag(60));
  ASSERT_TRUE(WaitTag(61));
  const Seen inFlight = m_caller.m_recorder.WithTag(60).front();
  const Seen queued = m_caller.m_recorder.WithTag(61).front();
  // The status tells the caller whether the request had gone out: ENDED for one already sent,
  // FAILED for one that never left the queue.
  EXPECT_EQ(inFlight.dwStatus, DWORD(SKEP_TS_ENDED));
  EXPECT_EQ(queued.dwStatus, DWORD(SKEP_TS_FAILED));
  for (const Seen& s : {inFlight, queued}) {
    EXPECT_EQ(s.dwErrType, dwType);
    EXPECT_EQ(s.dwErrCode, dwCode);
  }
  // The owner's closing text is passed on to the transactions; a close by the remote side brings
  // none.
  EXPECT_EQ(inFlight.text, bOwnerCloses ? "bye" : "");
  EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_ENDED);
  // The connect record comes back to the peer itself, as failed.
  ASSERT_TRUE(waitFor([&] { return m_pPeer->m_own.Count() >= 1; }));
  EXPECT_EQ(m_pPeer->m_own.All().front().dwKind, DWORD(SKEP_KIND_CONNECT));
  EXPECT_EQ(m_pPeer->m_own.All().front().dwStatus, DWORD(SKEP_TS_FAILED));
  // Sending on an ended peer fails at once.
  Send(63, "late");
  ASSERT_TRUE(WaitTag(63));
  // The refusal comes through the caller with an error of its own, not with the one that ended the
  // connection.
  EXPECT_EQ(m_caller.m_recorder.WithTag(63).front().dwErrCode, DWORD(SKEP_E_NOT_OPEN));
}

TEST_F(SkepPeerTest, RemoteCloseEndsEveryTransaction) { EndConnection(false, SKEP_ERRT_SYSTEM, NETERR_REMOTE_CLOSED); }

// The type and code that the owner gives to Close come back unchanged in each transaction.
TEST_F(SkepPeerTest, OwnerCloseEndsEveryTransaction) { EndConnection(true, SKEP_ERRT_FRAMEWORK, 77); }

// A progressive request is handed on when sent and stays in flight for its answer. The end of
// the connection must not rewrite it while its caller holds it: the end comes with the next
// hand-off.
TEST_F(SkepPeerTest, ConnectionEndLeavesAHandedRequestAloneUntilItsNextHandOff) {
  // Hand-offs run one after another, so the end cannot be delivered while the caller is still
  // inside the first one.
  m_pPeer->m_bSerialDispatch = 1;
  ConnectToServer();
  ClosingCaller& caller = m_closingCaller;
  SKEP_TRANSACTION* pTrans = m_pPeer->Request(80, "hold progressive", SKEP_TF_PROGRESSIVE);
  m_owned.push_back(pTrans);
  m_pPeer->SendTransaction(pTrans, &caller, FALSE);
  ASSERT_TRUE(waitFor([&] { return caller.m_recorder.Count() >= 2; }));
  const std::vector<Seen> seen = caller.m_recorder.All();
  EXPECT_EQ(seen[0].dwStatus, DWORD(SKEP_TS_HANDED));
  // Still the values of the first hand-off, with no error or text, although Close had already run
  // when they were noted.
  EXPECT_EQ(caller.m_afterClose.dwStatus, DWORD(SKEP_TS_HANDED));
  EXPECT_EQ(caller.m_afterClose.dwErrType, 0u);
  EXPECT_EQ(caller.m_afterClose.text, "");
  // The end was kept back until the first hand-off returned and then arrived with the code and
  // text given to Close.
  EXPECT_EQ(seen[1].dwStatus, DWORD(SKEP_TS_ENDED));
  EXPECT_EQ(seen[1].dwErrCode, 77u);
  EXPECT_EQ(seen[1].text, "bye");
  EXPECT_EQ(m_pPeer->GetInFlightCount(), 0);
}

TEST_F(SkepPeerTest, FailedConnects) {
  struct Case {
    const char* lpszHost;
    LONG nMode;
    DWORD dwType;
    DWORD dwCode;
    std::string text;
  };
  // A port on which nobody listens, so that a plain connect is refused by the system.
  const nettest::ClosedPort closed;
  const WORD wClosed = closed.port();
  // Mode 3 meets the same closed port but reports the missing SSL support, not a refused
  // connection. The second row also shows that a peer which failed once can try again.
  const Case cases[] = {
      {"127.0.0.1", 3, SKEP_ERRT_FRAMEWORK, SKEP_E_NO_SSL, "ssl not support"},
      {"127.0.0.1", 0, SKEP_ERRT_SYSTEM, ECONNREFUSED, ""},
  };
  DWORD dwTag = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nMode);
    m_pPeer->ConnectEx("", c.lpszHost, wClosed, c.nMode, nullptr, nullptr, nullptr, dwTag, &m_caller);
    ASSERT_TRUE(WaitTag(dwTag));
    const Seen seen = m_caller.m_recorder.WithTag(dwTag).front();
    EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_FAILED));
    EXPECT_EQ(seen.dwErrType, c.dwType);
    EXPECT_EQ(seen.dwErrCode, c.dwCode);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_FAILED);
    ++dwTag;
  }
}

TEST_F(SkepPeerTest, ListeningPeerServesOneConnection) {
  // Port 0 lets the system choose a free one, which GetListenPort then gives.
  m_pPeer->Listen("127.0.0.1", 0, AF_INET, 80, &m_caller);
  ASSERT_NE(m_pPeer->GetListenPort(), 0);
  const int hClient = loopback::connectTo("127.0.0.1", m_pPeer->GetListenPort());
  ASSERT_GE(hClient, 0);
  ASSERT_TRUE(WaitTag(80));
  EXPECT_EQ(m_caller.m_recorder.WithTag(80).front().dwKind, DWORD(SKEP_KIND_LISTEN));
  EXPECT_EQ(m_caller.m_recorder.WithTag(80).front().dwStatus, DWORD(SKEP_TS_HANDED));
  // A frame nobody asked for reaches the peer itself.
  ASSERT_TRUE(loopback::writeAll(hClient, FramedPeerServer::frame(0, "hello")));
  ASSERT_TRUE(waitFor([&] { return m_pPeer->m_own.Count() == 1; }));
  EXPECT_EQ(m_pPeer->m_own.All().front().dwKind, DWORD(SKEP_KIND_UNSOLICITED));
  EXPECT_EQ(m_pPeer->m_own.All().front().body, "hello");
  // Requests go out on the accepted connection.
  SKEP_TRANSACTION* pTrans = Send(81, "to client");
  std::string frame;
  // 8 bytes of header and the 9 characters of "to client".
  ASSERT_TRUE(loopback::readExact(hClient, 8 + 9, &frame));
  EXPECT_EQ(frame, FramedPeerServer::frame(pTrans->m_dwSeqId, "to client"));
  // The listening socket is gone: nobody else gets in.
  EXPECT_LT(loopback::connectTo("127.0.0.1", m_pPeer->GetListenPort()), 0);
  // A frame too long to hold is a framing error that ends the connection.
  ASSERT_TRUE(loopback::writeAll(hClient, std::string("\xff\xff\xff\xff\x01\x00\x00\x00", 8)));
  // Request 81 was never answered and so is still in flight; the framing error ends it.
  ASSERT_TRUE(WaitTag(81));
  const Seen ended = m_caller.m_recorder.WithTag(81).front();
  EXPECT_EQ(ended.dwStatus, DWORD(SKEP_TS_ENDED));
  EXPECT_EQ(ended.dwErrCode, DWORD(SKEP_E_FRAMING));
  EXPECT_EQ(m_pPeer->GetState(), SKEP_PEER_ENDED);
  ::close(hClient);
}

class CountingClient : public CSkepClient {
 public:
  using CSkepClient::CSkepClient;
  void OnClientTimer(IThdCtx*) override { ++m_nTimer; }
  std::atomic<int> m_nTimer{0};
};

TEST_F(SkepPeerTest, HeartbeatReachesTheClientOfABusyPeer) {
  m_model.m_nHeartBeat = 1;  // every tenth tick, the first included
  auto* pClient = new CountingClient(&m_model);
  // Attached before connecting, so the client is in place when the first tick runs.
  pClient->AttachPeer(m_pPeer, nullptr);
  ConnectToServer();
  // A peer with nothing bound is not in the active set: no heartbeat.
  m_model.RunTimerTick(nullptr);
  EXPECT_EQ(pClient->m_nTimer.load(), 0);
  // The number is kept by value for the release further down.
  const auto dwSeqId = Send(140, "hold busy")->m_dwSeqId;
  ASSERT_TRUE(waitFor([&] { return m_pPeer->GetInFlightCount() == 1; }));
  // Ticks 1 to 10 contain one heartbeat, on tick 10, hence the count of 1.
  for (int i = 0; i < 10; ++i) m_model.RunTimerTick(nullptr);
  EXPECT_EQ(pClient->m_nTimer.load(), 1);
  // In flight here means written; the server may not hold it yet, so release it once it does.
  ASSERT_TRUE(waitFor([&] { return m_server.release(dwSeqId); }));
  ASSERT_TRUE(WaitTag(140));
  pClient->DetachPeer();
  pClient->DelRef();
}

// Sets one stage of the proxy chain, counted from 0 for the proxy the socket goes to first. Naming
// a user also turns on authentication, with the password pw that the test proxies expect.
void SetHop(ToyPeer* pPeer, int nHop, LONG nType, WORD wPort, const char* lpszUser = "") {
  SKEP_PEER_OPT& opt = pPeer->Options();
  opt.m_naProxyType[nHop] = nType;
  std::snprintf(opt.m_szProxyServer[nHop], sizeof(opt.m_szProxyServer[nHop]), "127.0.0.1");
  opt.m_wProxyPort[nHop] = wPort;
  opt.m_bProxyAuth[nHop] = *lpszUser != 0;
  std::snprintf(opt.m_szProxyUser[nHop], sizeof(opt.m_szProxyUser[nHop]), "%s", lpszUser);
  std::snprintf(opt.m_szProxyPassword[nHop], sizeof(opt.m_szProxyPassword[nHop]), "%s", *lpszUser ? "pw" : "");
}

TEST_F(SkepPeerTest, ARelayWithoutAnInformationBlockReportsNoAddressAndTheSessionEndsAtThePeer) {
  ProxyServer::Options options;
  options.kind = ProxyServer::Kind::Relay;
  options.relayInfo = false;
  ProxyServer relay(options);
  auto* pPeer = new ToyPeer(&m_model);
  SetHop(pPeer, 0, PROXY_RELAY_PROXYTO, relay.port());
  pPeer->Connect("", "127.0.0.1", m_server.port(), 90, &m_caller);
  ASSERT_TRUE(WaitTag(90));
  ASSERT_EQ(m_caller.m_recorder.WithTag(90).front().dwStatus, DWORD(SKEP_TS_HANDED));
  // The tunnel works all the same; the missing block only means that the peer cannot say under
  // which address it is seen.
  EXPECT_FALSE(pPeer->GetInetAddr(nullptr, nullptr));
  // The session record made when the peer opened comes back to the peer itself with the end.
  pPeer->Close(SKEP_ERRT_FRAMEWORK, 77, nullptr, FALSE);
  // The peer's own list may hold records of other kinds too, such as the returned connect, so it
  // is filtered by kind.
  auto sessions = [&] {
    std::vector<Seen> out;
    for (const Seen& seen : pPeer->m_own.All())
      if (seen.dwKind == SKEP_KIND_SESSION) out.push_back(seen);
    return out;
  };
  ASSERT_TRUE(waitFor([&] { return !sessions().empty(); }));
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].dwStatus, DWORD(SKEP_TS_FAILED));
  EXPECT_EQ(sessions()[0].dwErrCode, 77u);
  pPeer->DelRefCaller();
}

TEST_F(SkepPeerTest, ProxyChainsCarryTransactions) {
  struct Case {
    ProxyServer::Kind first;
    LONG nFirstType;
    ProxyServer::Kind second;
    LONG nSecondType;
    const char* lpszSecondUser;
  };
  // The three chains use a different kind of proxy at the first stage each time, and the last one
  // also logs in at the second.
  const Case cases[] = {
      {ProxyServer::Kind::HttpConnect, PROXY_HTTP, ProxyServer::Kind::Socks5, PROXY_SOCKS5, ""},
      {ProxyServer::Kind::Relay, PROXY_RELAY_CONNECT, ProxyServer::Kind::Socks4, PROXY_SOCKS4A, ""},
      {ProxyServer::Kind::Socks4, PROXY_SOCKS4, ProxyServer::Kind::Socks5, PROXY_SOCKS5, "carol"},
  };
  DWORD dwTag = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(dwTag);
    ProxyServer::Options firstOptions;
    firstOptions.kind = c.first;
    ProxyServer::Options secondOptions;
    secondOptions.kind = c.second;
    secondOptions.user = c.lpszSecondUser;
    // Must agree with the password that SetHop sends for a named user.
    secondOptions.password = *c.lpszSecondUser ? "pw" : "";
    ProxyServer first(firstOptions);
    ProxyServer second(secondOptions);
    auto* pPeer = new ToyPeer(&m_model);
    // A new peer for each chain, so no stage is left over from the chain before.
    SetHop(pPeer, 0, c.nFirstType, first.port());
    SetHop(pPeer, 1, c.nSecondType, second.port(), c.lpszSecondUser);
    pPeer->Connect("", "127.0.0.1", m_server.port(), dwTag, &m_caller);
    ASSERT_TRUE(WaitTag(dwTag));
    const Seen seen = m_caller.m_recorder.WithTag(dwTag).front();
    ASSERT_EQ(seen.dwStatus, DWORD(SKEP_TS_HANDED)) << seen.dwErrType << "," << seen.dwErrCode;
    // The socket went to the first hop, which was asked for the second, which was asked for
    // the server.
    ASSERT_EQ(first.targets().size(), 1u);
    // One target per proxy, and the right one: a peer that skipped or swapped stages would ask the
    // first proxy for the server itself.
    EXPECT_EQ(first.targets()[0], "127.0.0.1:" + std::to_string(second.port()));
    ASSERT_EQ(second.targets().size(), 1u);
    EXPECT_EQ(second.targets()[0], "127.0.0.1:" + std::to_string(m_server.port()));
    // A relay's information block says under which address it sees this end.
    CLIB_IP inet{};
    WORD wInetPort = 0;
    const bool bRelay = c.first == ProxyServer::Kind::Relay;
    // The return value must also be false for the chains that do not begin with a relay, as they
    // have no such block.
    EXPECT_EQ(pPeer->GetInetAddr(&inet, &wInetPort), bRelay);
    if (bRelay) {
      EXPECT_EQ(clibCompareIP(inet, clibTextToIP("127.0.0.1")), 0);
      EXPECT_EQ(wInetPort, 40404);
    }
    SKEP_TRANSACTION* pTrans = pPeer->Request(dwTag + 1, "through the chain");
    m_owned.push_back(pTrans);
    pPeer->SendTransaction(pTrans, &m_caller, FALSE);
    ASSERT_TRUE(WaitTag(dwTag + 1));
    EXPECT_EQ(m_caller.m_recorder.WithTag(dwTag + 1).front().body, "through the chain");
    pPeer->Close(SKEP_ERRT_FRAMEWORK, 77, nullptr, FALSE);
    // Waits until the close has come back to the peer before the test gives up its reference.
    ASSERT_TRUE(waitFor([&] { return pPeer->m_own.Count() >= 1; }));
    pPeer->DelRefCaller();
    // Each chain uses two tags, one for the connect and one for the request: 100 and 101, then 102
    // and 103, then 104 and 105.
    dwTag += 2;
  }
}

TEST_F(SkepPeerTest, ProxyRefusals) {
  struct Case {
    ProxyServer::Options options;
    LONG nType;
    const char* lpszUser;
    DWORD dwCode;
  };
  ProxyServer::Options noPhrase;
  // The number 200 alone is not enough: this line counts as a refusal, while the "200 Connection
  // established" in the next test opens the tunnel.
  noPhrase.statusLine = "HTTP/1.1 200 OK";
  ProxyServer::Options wantsAuth;
  wantsAuth.kind = ProxyServer::Kind::Socks5;
  // The proxy asks for a login, but the case gives the peer no user, so it fails at the
  // authentication step.
  wantsAuth.user = "dave";
  wantsAuth.password = "pw";
  ProxyServer::Options refuses;
  refuses.kind = ProxyServer::Kind::Socks5;
  // No login is asked for here; the proxy turns down the connect request itself, which has a code
  // of its own.
  refuses.replyCode = 5;
  const Case cases[] = {
      {noPhrase, PROXY_HTTP, "", SKEP_E_PROXY_REFUSED},
      {wantsAuth, PROXY_SOCKS5, "", SKEP_E_SOCKS5_AUTH},
      {refuses, PROXY_SOCKS5, "", SKEP_E_SOCKS5_REFUSED},
  };
  DWORD dwTag = 120;
  for (const Case& c : cases) {
    SCOPED_TRACE(dwTag);
    ProxyServer proxy(c.options);
    auto* pPeer = new ToyPeer(&m_model);
    SetHop(pPeer, 0, c.nType, proxy.port(), c.lpszUser);
    pPeer->Connect("", "127.0.0.1", m_server.port(), dwTag, &m_caller);
    ASSERT_TRUE(WaitTag(dwTag));
    const Seen seen = m_caller.m_recorder.WithTag(dwTag).front();
    EXPECT_EQ(seen.dwStatus, DWORD(SKEP_TS_FAILED));
    EXPECT_EQ(seen.dwErrType, DWORD(SKEP_ERRT_FRAMEWORK));
    EXPECT_EQ(seen.dwErrCode, c.dwCode);
    EXPECT_EQ(pPeer->GetState(), SKEP_PEER_FAILED);
    pPeer->DelRefCaller();
    ++dwTag;
  }
}

TEST_F(SkepPeerTest, BytesAfterAProxyReplyAreTheFirstFrame) {
  // A proxy that sends its reply and the server's first frame in one piece.
  loopback::Listener proxy([](int fd) {
    std::string request;
    // Reads to the blank line that ends the request, so the reply is not sent before the peer has
    // asked.
    if (!loopback::readUntil(fd, "\r\n\r\n", &request)) return;
    loopback::writeAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n" + FramedPeerServer::frame(0, "first"));
    std::string rest;
    // Nothing more is expected. The read keeps the connection open until the peer's side closes
    // it.
    loopback::readExact(fd, 1, &rest);
  });
  SetHop(m_pPeer, 0, PROXY_HTTP, proxy.port());
  // The port is only named in the request to the proxy, which never connects anywhere, so nothing
  // has to listen on it.
  m_pPeer->Connect("", "127.0.0.1", 9, 130, &m_caller);
  ASSERT_TRUE(WaitTag(130));
  ASSERT_EQ(m_caller.m_recorder.WithTag(130).front().dwStatus, DWORD(SKEP_TS_HANDED));
  ASSERT_TRUE(waitFor([&] { return m_pPeer->m_own.Count() == 1; }));
  EXPECT_EQ(m_pPeer->m_own.All().front().dwKind, DWORD(SKEP_KIND_UNSOLICITED));
  // The frame was read together with the proxy's reply, so the peer must keep the bytes behind the
  // blank line and parse them as its own.
  EXPECT_EQ(m_pPeer->m_own.All().front().body, "first");
  // Done here rather than left to TearDown, because the listener is a local and its handler is
  // still blocked in a read on this connection.
  m_model.Cleanup();
}

TEST(SkepPeerTextTest, ErrorAndStateTexts) {
  // Not started, as the calls below need no worker or port.
  TestSkepModel model;
  auto* pPeer = new ToyPeer(&model);
  char szText[128];
  char szExpected[128];
  struct Case {
    bool bState;
    LONG nValue;
    WORD wId;
  };
  // State texts start at 20255, so state 3 has 20258; values outside the known ones, 7 and -1,
  // share 20259. Error texts lie at 20190 plus the code, so 63 has 20253, and 64 falls to the text
  // after it.
  const Case cases[] = {{true, 0, 20255},   {true, 3, 20258},   {true, 7, 20259},  {true, -1, 20259},
                        {false, 19, 20209}, {false, 63, 20253}, {false, 64, 20254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nValue);
    if (c.bState) {
      pPeer->GetStateText(c.nValue, szText, sizeof(szText));
    } else {
      pPeer->GetErrorText(static_cast<DWORD>(c.nValue), szText, sizeof(szText));
    }
    LoadNetText(c.wId, szExpected, sizeof(szExpected));
    EXPECT_STREQ(szText, szExpected);
  }
  EXPECT_TRUE(pPeer->IsResultFinal(2, 4));
  EXPECT_FALSE(pPeer->IsResultFinal(2, 5));
  EXPECT_FALSE(pPeer->IsResultFinal(0, 6));
  EXPECT_TRUE(pPeer->IsResultFinal(1, 5));
  EXPECT_EQ(pPeer->ModifyStatusFlags(0x5, 0), 0x5u);
  // Here the first argument sets bits and the second clears them, the reverse of the job's
  // ModifyFlags: 0x5 with 0x8 added and 0x1 taken away is 0xC.
  EXPECT_EQ(pPeer->ModifyStatusFlags(0x8, 0x1), 0xCu);
  pPeer->DelRefCaller();
}

}  // namespace
