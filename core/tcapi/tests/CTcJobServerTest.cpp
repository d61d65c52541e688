// TC call jobs against the loopback TC server: function calls whose answers come in pages,
// simple calls, and answers that arrive after the client has moved on.
#include "TcTestHome.h"
#include "clib/ClibMD5.h"
#include "ix/CIXCommon.h"
#include "net/CSkepSecurity.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/TcServerTable.h"
#include "tcapi/tests/TcLoginBytes.h"
#include "tcapi/tests/TcTestBytes.h"
#include "tcapi/tests/TcTestFields.h"
#include "crypto/TPKI.h"
#include "tcserver/LoginScript.h"
#include "tcserver/TcServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::test::waitFor;
using tcserver::TcServer;

// Takes the peer's connection notice.
class ConnectCaller : public CSkepCaller {
 public:
  // Atomic because the test polls it in SetUp while the notice is counted from the peer's
  // callback.
  std::atomic<int> nDone{0};
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION*) override { ++nDone; }
  // The caller is a member of the fixture and lives as long as it does, so the reference counts
  // are constants and nothing is ever freed through them.
  LONG AddRefCaller() override { return 1; }
  LONG DelRefCaller() override { return 1; }
  DWORD GetRoutingIndex() const override { return 0; }
};

// A call answer body: the return code, the IX length and the text.
std::string CallBody(const std::string& ix, bool bSimple) {
  // The length counts the closing zero byte: the text "ab" gives the length 3 followed by 'a',
  // 'b', 0. A simple call's answer has one more 4-byte zero in front, so its text starts at byte
  // 12 instead of byte 8.
  return (bSimple ? TcTestLe32(0) : std::string()) + TcTestLe32(0) + TcTestLe32(static_cast<DWORD>(ix.size() + 1)) +
      ix + '\0';
}

// Gives each test a client that is marked logged in and a peer with a real connection to the
// loopback server, so a job can be started at once and its requests read back from the server. The
// tests that run a whole login take this peer off the client first and let the job make its own.
class JobServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    ASSERT_TRUE(model->Startup(nullptr, 0));
    client = model->CreateClient(0);
    // The fixture keeps the reference that comes with creation and drops it in TearDown. Client
    // and peer point at each other, so both directions are set here and both are cleared there.
    peer = new CTcPeer(model.get(), 1);
    peer->SetClient(client);
    client->AttachPeer(peer, nullptr);
    peer->Connect("", "127.0.0.1", server.port(), 1, &caller);
    // Connecting goes on in the background. The notice only says that the attempt has ended, not
    // how, so the peer's state is checked separately afterwards.
    ASSERT_TRUE(waitFor([&] { return caller.nDone.load() > 0; }));
    ASSERT_EQ(peer->GetState(), SKEP_PEER_OPEN);
    // No login runs here: the state is set by hand so that function calls get past their state
    // check.
    client->SetStatus(CTcClient::kLoggedIn);
    // Function type 2 knows request 500 (with the page position) and its answer 501.
    CTcDict* pDict = client->GetFuncDict(2);
    // The field descriptions go in before the structures that name them by number. Both structures
    // have two fields: the request is 20 and 1207, the answer 20 and 21.
    CIXDict& dict = pDict->GetDict();
    ASSERT_TRUE(TcTestRegisterFields(dict, {20, 21, 1207}));
    const WORD request[] = {20, 1207};
    const WORD answer[] = {20, 21};
    ASSERT_TRUE(dict.RegisterStruct(500, request, 2, false));
    ASSERT_TRUE(dict.RegisterStruct(501, answer, 2, false));
    pDict->Release();
  }
  void TearDown() override {
    // The peer is closed first, in silence, then the links are cleared in both directions before
    // its reference is dropped. The client is destroyed only when no peer points at it, and the
    // model is cleaned up last.
    peer->Close(0, 0, nullptr, TRUE);
    client->AttachPeer(nullptr, nullptr);
    peer->SetClient(nullptr);
    peer->DelRefCaller();
    model->DestroyClient(client);
    model->Cleanup();
  }

  // The page position each function call asked for, read from its IX text.
  std::vector<std::string> Positions() {
    std::vector<std::string> out;
    CTcDict* pDict = client->GetFuncDict(2);
    for (const tcserver::Request& r : server.requests()) {
      // Requests of other kinds are passed over. The size test also protects the subtraction
      // below: the length is unsigned, and a body under 5 bytes would wrap around to a huge value.
      if (r.code != 4000 || r.body.size() < 5) continue;
      CIXCommon rd(&pDict->GetDict(), nullptr);
      // The text starts after the 4-byte length and ends before the closing zero, hence 5 bytes
      // less than the body: a body of 15 bytes holds 10 bytes of text.
      if (!rd.CreateStructToHostRead(WORD{500}, reinterpret_cast<const BYTE*>(r.body.data()) + 4,
                                     static_cast<DWORD>(r.body.size() - 5))) {
        // An unreadable request keeps its place in the list as "?", so a comparison with the
        // expected positions fails visibly instead of coming out one entry short.
        out.push_back("?");
        continue;
      }
      char value[32];
      out.push_back(rd.GetItemValueFromID(1207, value, sizeof(value), false, -1));
    }
    pDict->Release();
    return out;
  }

  // Members are destroyed in reverse order, so the model goes before the caller, the server and
  // the home directory that it was set up with.
  TcTestHome home;
  TcServer server;
  ConnectCaller caller;
  std::unique_ptr<CTcCliModel> model;
  CTcClient* client = nullptr;
  CTcPeer* peer = nullptr;
};

// The call-trace records the model reported: (direction, request value, job serial).
std::vector<std::array<DWORD, 3>>& Traces() {
  // The trace callback is a plain function without access to the fixture, so the records live in a
  // static list. It outlasts a single test, which is why its users clear it before they install
  // the callback.
  static std::vector<std::array<DWORD, 3>> traces;
  return traces;
}
void OnTrace(CTcCliModel*, void*, void*, const TC_CALL_TRACE* pRecord, BYTE bFlag, DWORD) {
  Traces().push_back({bFlag, pRecord->adwValues[0], pRecord->adwValues[1]});
}

// Five rows arrive in pages of two, two and one. The job has to ask again by itself until the
// announced five are in, and then stop and offer them as one merged result.
TEST_F(JobServerTest, AFunctionCallCollectsEveryPage) {
  Traces().clear();
  model->SetCallTraceCallback(OnTrace, 0);
  std::atomic<int> nCalls{0};
  server.respond(4000, [&](const tcserver::Request&) {
    tcserver::Reply reply;
    // Calls after the second get the last page again, so a job that asked once too often would be
    // answered and show up as a count above 3.
    const int n = nCalls++;
    reply.body = CallBody(n == 0       ? TcTestPageText(0, "ok", 5, {"a|1|", "b|2|"})
                              : n == 1 ? TcTestPageText(0, "ok", 5, {"c|3|", "d|4|"})
                                       : TcTestPageText(0, "ok", 5, {"e|5|"}),
                          false);
    return reply;
  });
  // Without the flag that defers the run, the job starts by itself on construction. The value 77
  // is the creator's request value, looked for again in the trace records.
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kFunctionCall, 77, 2, 500, nullptr, CTcJob::kNoConnCheck);
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
  EXPECT_EQ(nCalls.load(), 3);
  model->SetCallTraceCallback(nullptr, 0);
  // Every page's request and then its answer, with the creator's request value.
  ASSERT_EQ(Traces().size(), 6u);
  // Three pages make six records: the even ones carry flag 1 for a request, the odd ones flag 0
  // for its answer. The third value stays the same throughout, because all pages belong to one
  // job.
  for (size_t i = 0; i < Traces().size(); ++i) {
    EXPECT_EQ(Traces()[i][0], i % 2 == 0 ? 1u : 0u) << i;
    EXPECT_EQ(Traces()[i][1], 77u) << i;
    EXPECT_EQ(Traces()[i][2], Traces()[0][2]) << i;
  }
  // The first request asks with "P"; the later ones give the number of rows already held: 2 after
  // the first page, 2 + 2 = 4 after the second.
  EXPECT_EQ(Positions(), (std::vector<std::string>{"P", "2", "4"}));
  CTcResultSet* pResult = pJob->GetResultSet();
  ASSERT_NE(pResult, nullptr);
  EXPECT_EQ(pResult->GetMergedRows(), 5);
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedIn);
  pJob->DelRef();
}

// Each case runs one call on a client of its own whose password starts as "old". The new password
// and the login text are taken over only in the first case: function 106, a return code that is
// not negative, and a client without the no-password option. Each of the other cases breaks one of
// these conditions.
TEST_F(JobServerTest, APasswordChangeMakesTheNewPasswordTheClients) {
  // Function type 0 knows the password change 106 (new password 136) and its answer 107;
  // type 2 the call 500 of the fixture.
  const std::string changeDict = DictBytes({136, 1248}, {{106, {136, 1248}}, {107, {1248}}});
  const std::string otherDict = DictBytes({20, 21, 1207}, {{500, {20, 1207}}, {501, {20, 21}}});
  struct Case {
    const char* name;
    DWORD dwOptions;
    WORD wFuncId;
    // The return code the server puts into its answer. A negative one ends the job with error type
    // 6, as -5 does here.
    int nReturn;
    const char* password;  // the client's password afterwards
    const char* loginText;  // and its login text
  };
  const std::vector<Case> cases = {
      {"changed", 0, 106, 0, "n3w", "LT2"},
      {"a client that keeps no password", CTcClient::kOptionNoPassword, 106, 0, "old", ""},
      {"refused by the server", 0, 106, -5, "old", ""},
      {"another function", 0, 500, 0, "old", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BYTE bFuncType = c.wFuncId == 106 ? 0 : 2;
    const std::string& dict = c.wFuncId == 106 ? changeDict : otherDict;
    // A new client for each case, so that a password changed in one case cannot be seen in the
    // next.
    CTcClient* pClient = model->CreateClient(c.dwOptions);
    ASSERT_NE(pClient, nullptr);
    ASSERT_TRUE(
        pClient->SetFuncDict(bFuncType, reinterpret_cast<const BYTE*>(dict.data()), static_cast<DWORD>(dict.size())));
    pClient->SetSecretText(1, "old");
    // There is one connected peer, so it is lent to the case's client: taken off the fixture's
    // client, attached to the new one and pointed back at it. The end of the loop body undoes
    // this.
    client->AttachPeer(nullptr, nullptr);
    pClient->AttachPeer(peer, nullptr);
    peer->SetClient(pClient);
    pClient->SetStatus(CTcClient::kLoggedIn);
    // Replaces the handler of the case before. The single row fits the answer structure of the
    // function called: "LT2" for field 1248 of structure 107, or "x" and "1" for fields 20 and 21
    // of structure 501.
    server.respond(4000, [&](const tcserver::Request&) {
      tcserver::Reply reply;
      reply.body = CallBody(TcTestPageText(c.nReturn, "m", 1, {c.wFuncId == 106 ? "LT2|" : "x|1|"}), false);
      return reply;
    });
    // The call to function 500 gets the new password as a parameter too, which shows that the
    // parameter alone does not change the client's password.
    CTcParameterSet params;
    params.SetString(136, "n3w", true);
    CTcJob* pJob =
        new CTcJob(model.get(), pClient, CTcJob::kFunctionCall, 0, bFuncType, c.wFuncId, &params, CTcJob::kNoConnCheck);
    ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
    EXPECT_EQ(pJob->GetErrorType(), c.nReturn < 0 ? 6u : 0u) << pJob->GetErrorText();
    char secret[64] = {};
    pClient->GetSecretText(1, secret, sizeof(secret));
    EXPECT_STREQ(secret, c.password);
    EXPECT_STREQ(pClient->GetLoginExtText(), c.loginText);
    pJob->DelRef();
    // The peer goes back to the fixture's client before the case's client is destroyed. Otherwise
    // the peer would keep pointing at a destroyed client, and TearDown counts on finding the peer
    // where SetUp put it.
    pClient->AttachPeer(nullptr, nullptr);
    peer->SetClient(client);
    client->AttachPeer(peer, nullptr);
    model->DestroyClient(pClient);
  }
}

// The server answers the call with a notice under code 4200 instead of a call answer. The job ends
// with error type 4 and takes its code and text from the notice.
TEST_F(JobServerTest, AServerErrorNoticeEndsTheCall) {
  tcserver::Reply reply;
  reply.answerCode = 4200;
  // The code 77 lies at byte 16 and the text at byte 22, after two blanks: 16 + 4 + 2. The job's
  // error text comes out without those blanks.
  reply.body = std::string(16, '\0') + TcTestLe32(77) + "  " + "refused" + '\0';
  server.script(4000, reply);
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kFunctionCall, 0, 2, 500, nullptr, CTcJob::kNoConnCheck);
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), 4u);
  EXPECT_EQ(pJob->GetErrorCode(), 77u);
  EXPECT_STREQ(pJob->GetErrorText(), "refused");
  pJob->DelRef();
}

TEST_F(JobServerTest, ASimpleCallOnALoggedInClientLeavesItLoggedIn) {
  // The simple call skips the state check through its flag instead of moving the client to
  // "logging in", so later calls and logins still see a logged-in client.
  CTcDict* pCommon = client->GetCommonDict(1);
  // A simple call with function type 1 is looked up in common dictionary 1, which the fixture
  // leaves alone. The field descriptions are copied over from function dictionary 2, and then the
  // same two structures are registered on top of them.
  ASSERT_NE(pCommon, nullptr);
  CTcDict* pFunc = client->GetFuncDict(2);
  const WORD request[] = {20, 1207};
  const WORD answer[] = {20, 21};
  std::vector<IXFieldInfo> infos(pFunc->GetDict().GetFieldCount());
  for (int i = 0; i < pFunc->GetDict().GetFieldCount(); ++i) infos[i] = *pFunc->GetDict().GetFieldInfoAt(i);
  ASSERT_TRUE(pCommon->GetDict().RegisterFieldInfos(infos.data(), static_cast<int>(infos.size()), false));
  ASSERT_TRUE(pCommon->GetDict().RegisterStruct(500, request, 2, false));
  ASSERT_TRUE(pCommon->GetDict().RegisterStruct(501, answer, 2, false));
  pFunc->Release();
  pCommon->Release();
  tcserver::Reply reply;
  // The last argument asks for the simple form of the body, with its additional leading 4 bytes.
  reply.body = CallBody(TcTestPageText(0, "ok", 1, {"s|1|"}), true);
  server.script(3013, reply);

  // Being logged in is itself a state in which a simple call is turned away. The same call, sent
  // again below with the flag that skips the state check, goes through.
  CTcJob* pRefused = new CTcJob(model.get(), client, CTcJob::kSimpleCall, 0, 1, 500, nullptr, CTcJob::kNoConnCheck);
  ASSERT_TRUE(waitFor([&] { return pRefused->IsDone() != 0; }));
  EXPECT_STREQ(pRefused->GetErrorText(), "客户机网络繁忙或通讯连接已断开。");
  pRefused->DelRef();

  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kSimpleCall, 0, 1, 500, nullptr,
                            CTcJob::kNoConnCheck | CTcJob::kNoStateCheck);
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
  // The client is in the state it had before the call, so the call neither borrowed nor changed
  // it.
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedIn);
  pJob->DelRef();
}

// The job remembers the client's connection number from its start. When the number has changed by
// the time the answer arrives, the answer is dropped and the job ends with 10014, although the
// answer itself is a good one.
TEST_F(JobServerTest, AnAnswerAfterTheClientMovedOnIsStale) {
  // The answer waits until the client has moved on.
  std::promise<void> moved;
  const std::shared_future<void> movedOn = moved.get_future().share();
  // Releases the waiting server handler exactly once. An ASSERT that fails returns from the test
  // early; the destructor then still sets the promise, without which the handler would wait
  // forever. The flag is needed because setting a promise a second time throws. Declared after the
  // promise, the object is destroyed before it.
  struct Mover {
    std::promise<void>& promise;
    bool bDone = false;
    void operator()() {
      if (!std::exchange(bDone, true)) promise.set_value();
    }
    ~Mover() { (*this)(); }
  } mover{moved};
  // The future is captured by value, so the handler holds its own share of it and does not depend
  // on the test's local variable.
  server.respond(4000, [movedOn](const tcserver::Request&) {
    movedOn.wait();
    tcserver::Reply reply;
    reply.body = CallBody(TcTestPageText(0, "ok", 1, {"a|1|"}), false);
    return reply;
  });
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kFunctionCall, 0, 2, 500, nullptr, CTcJob::kNoConnCheck);
  // The request has to be at the server before the number moves on; only then is it certain that
  // the answer belongs to the earlier connection.
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
  client->NextConnectSeq();  // a re-login started meanwhile
  mover();
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorCode(), 10014u);
  EXPECT_STREQ(pJob->GetErrorText(), "客户机状态脏。");
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedIn);
  pJob->DelRef();
}

// The counterpart of the stale answer: the connection number has moved on here as well, but what
// reaches the job is the end of its link. It reports the link's type and code, not 10014.
TEST_F(JobServerTest, ACallWhoseLinkEndsAfterTheClientMovedOnEndsWithTheLink) {
  // A link's end starts the re-login, which may move the client on before the calls that
  // waited on the link are told: they end with the link's error all the same.
  tcserver::Reply silent;
  silent.silent = true;
  server.script(4000, silent);
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kFunctionCall, 0, 2, 500, nullptr, CTcJob::kNoConnCheck);
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
  client->NextConnectSeq();
  // The job's error is made from these arguments: the type and the code come back unchanged, and
  // the text shows them as the pair 2:12.
  peer->Close(SKEP_ERRT_FRAMEWORK, SKEP_E_FRAMING, nullptr, FALSE);
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), DWORD{SKEP_ERRT_FRAMEWORK});
  EXPECT_EQ(pJob->GetErrorCode(), DWORD{SKEP_E_FRAMING});
  EXPECT_STREQ(pJob->GetErrorText(), "通讯错误或者客户机错误(2:12)。");
  pJob->DelRef();
}

TEST_F(JobServerTest, JobsWaitingOnAPeerClosedInSilenceEndWithTheConnection) {
  // A logout or a failed login closes the client's peer in silence; jobs still waiting for an
  // answer there end all the same, and let go of themselves.
  tcserver::Reply silent;
  silent.silent = true;
  server.script(4000, silent);
  server.script(3001, silent);
  std::vector<CTcJob*> jobs;
  // One job of each kind waits for an answer that does not come: the function call under code
  // 4000, the heartbeat under 3001.
  for (DWORD dwKind : {CTcJob::kFunctionCall, CTcJob::kHeartBeat}) {
    jobs.push_back(new CTcJob(model.get(), client, dwKind, 0, 2, 500, nullptr, CTcJob::kNoConnCheck));
    // Waiting for each request to arrive makes sure that both jobs are waiting for an answer when
    // the peer is closed: one request after the first job, two after the second.
    const std::size_t nSent = jobs.size();
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == nSent; }));
  }
  peer->Close(2, 6, nullptr, TRUE);
  for (CTcJob* pJob : jobs) {
    SCOPED_TRACE(pJob->GetKind());
    // A count of 1 means that the job has dropped the reference it held on itself while waiting.
    // That is waited for, rather than the done flag, because it is what allows the job to be freed
    // by the DelRef below.
    ASSERT_TRUE(waitFor([&] { return pJob->GetRefCount() == 1; }));  // ours alone
    EXPECT_TRUE(pJob->IsDone());
    EXPECT_EQ(pJob->GetErrorType(), 2u);
    EXPECT_EQ(pJob->GetErrorCode(), 6u);
    EXPECT_STREQ(pJob->GetErrorText(), "通讯错误或者客户机错误(2:6)。");
    pJob->DelRef();
  }
}

// A raw call sends the caller's bytes under the caller's own request code and needs no dictionary.
// What it hands back is the content of the answer, without the two numbers in front.
TEST_F(JobServerTest, RawCallsAndHeartbeatsTravelAsTheyAre) {
  tcserver::Reply raw;
  // The second number is the length of the content: 3 for "ans". The first one does not show up in
  // the result.
  raw.body = TcTestLe32(9) + TcTestLe32(3) + "ans";
  server.script(1234, raw);
  server.script(3001, tcserver::Reply());
  CTcParameterSet params;
  ASSERT_TRUE(params.SetRawData("RAW", 3));
  CTcJob* pRaw = new CTcJob(model.get(), client, CTcJob::kRawCall, 0, 0, 1234, &params, CTcJob::kNoConnCheck);
  ASSERT_TRUE(waitFor([&] { return pRaw->IsDone() != 0; }));
  EXPECT_EQ(pRaw->GetErrorType(), 0u) << pRaw->GetErrorText();
  // A raw call reports function type 255, whatever type was passed in; here it was 0.
  EXPECT_EQ(pRaw->GetFuncType(), 255);
  DWORD dwLength = 0;
  const char* content = pRaw->GetResultSet()->GetContent(&dwLength);
  EXPECT_EQ(std::string(content, dwLength), "ans");
  pRaw->DelRef();

  CTcJob* pBeat = new CTcJob(model.get(), client, CTcJob::kHeartBeat, 0, 0, 0, nullptr, 0);
  ASSERT_TRUE(waitFor([&] { return pBeat->IsDone() != 0; }));
  EXPECT_EQ(pBeat->GetErrorType(), 0u) << pBeat->GetErrorText();
  pBeat->DelRef();

  const std::vector<tcserver::Request> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The request is built the same way: a 4-byte length and then the bytes, 7 in all.
  EXPECT_EQ(requests[0].body, TcTestLe32(3) + "RAW");
  EXPECT_EQ(requests[1].code, 3001);
  EXPECT_EQ(requests[1].body.size(), 17u);
}

// With the model's logout call switched on, a logout first calls function 116 on the server and
// closes the connection after the answer. Both structures, 116 for the request and 117 for the
// answer, therefore have to be in function dictionary 0.
TEST_F(JobServerTest, ALogoutEndsTheSession) {
  CTcDict* pDict = client->GetFuncDict(0);
  const WORD fields[] = {20};
  ASSERT_TRUE(TcTestRegisterFields(pDict->GetDict(), {20}));
  ASSERT_TRUE(pDict->GetDict().RegisterStruct(116, fields, 1, false));
  ASSERT_TRUE(pDict->GetDict().RegisterStruct(117, fields, 1, false));
  pDict->Release();
  tcserver::Reply reply;
  reply.body = CallBody(TcTestPageText(0, "ok", 0, {}), false);
  server.script(4000, reply);
  model->m_bLogoutCall = 1;
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kLogout, 0, 0, 0, nullptr, 0);
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedOut);
  ASSERT_EQ(server.requests().size(), 1u);
  // The job was created with function number 0 and chose 116 by itself. The number is read here
  // from byte 2 of the request's extension.
  EXPECT_EQ(static_cast<unsigned char>(server.requests()[0].extension[2]), 116);
  // The peer may still be closing when the job is already done, so its state is waited for and not
  // checked at once.
  EXPECT_TRUE(waitFor([&] { return peer->GetState() != SKEP_PEER_OPEN; }));
  pJob->DelRef();
}

// The login-message events the model reported: (job, whether a message came, the message).
struct LoginMessageEvent {
  void* pJob;
  bool bHasMessage;
  std::string message;
};
std::vector<LoginMessageEvent>& LoginMessages() {
  static std::vector<LoginMessageEvent> events;
  return events;
}
// Only event 11 is recorded; for it the first argument is the address of a record. The message is
// copied into a string, so the list does not depend on the record after the callback returns.
INT_PTR OnLoginMessageEvent(CTcCliModel*, void*, int nEvent, DWORD, INT_PTR nArg1, INT_PTR) {
  if (nEvent != 11) return 0;
  const auto* pRecord = reinterpret_cast<const TC_LOGIN_MESSAGE_RECORD*>(nArg1);
  LoginMessages().push_back({pRecord->pJob, pRecord->bHasMessage != 0, pRecord->szMessage});
  return 0;
}

// A login whose range of steps ends at a given step, and which is told at that step of one
// more answer than the server will send.
class RangeJob : public CTcJob {
 public:
  // The run is deferred because virtual calls made while the base class is being constructed would
  // not reach the overrides below. The test starts the job with RunStep once the object is
  // complete.
  RangeJob(CTcCliModel* pModel, CTcClient* pClient, DWORD dwRangeEnd)
      : CTcJob(pModel, pClient, kLogin, 0, 0, 0, nullptr, kDeferRun), m_dwRangeEnd(dwRangeEnd) {}

 protected:
  // The additional answer is counted only when the step was really sent. One answer then arrives
  // and one stays outstanding, so without EndsRange the job would wait at this step without end.
  bool SendLoginStep(DWORD dwStep) override {
    const bool bSent = CTcJob::SendLoginStep(dwStep);
    if (bSent && dwStep == m_dwRangeEnd) AddOutstanding();
    return bSent;
  }
  bool EndsRange(DWORD dwTransKind) const override { return dwTransKind == m_dwRangeEnd; }

 private:
  DWORD m_dwRangeEnd;
};

// Every case scripts a new server, runs one login on the fixture's client and compares the request
// codes the server saw, in order, with the expected list. The client and the model are shared by
// all cases, so whatever a login leaves in them is reset before the next one.
TEST_F(JobServerTest, ALoginRunsItsStepsAgainstTheServer) {
  struct Case {
    const char* name;
    bool bLogin98;  // the server announces login function 98
    BYTE bOption100;
    std::vector<int> codes;
    const char* section;  // a section the login leaves in the session document
    int download = 0;  // 1: the dictionaries come in pieces; 2: the second piece lies
    WORD wConfigured = 0;  // the login function the owner configured
    DWORD dwRangeEnd = 0;  // the step whose answer ends the range, with a stray answer awaited
  };
  const std::vector<Case> cases = {
      {"100 with the lists", false, 1, {3000, 3002, 3005, 3006, 3007, 4000, 4000, 4000}, "Gddms"},
      {"100 without the lists", false, 0, {3000, 3002, 3005, 3006, 3007, 4000}, nullptr},
      {"98", true, 1, {3000, 3002, 3005, 3006, 3007}, "Yhxxs"},
      // Dictionary 0 in three pieces, then the empty types 1 and 2.
      {"98 with a download", true, 1, {3000, 3002, 3005, 3006, 3007, 3014, 3014, 3014, 3014, 3014}, "Yhxxs", 1},
      {"98 with a lying piece", true, 1, {3000, 3002, 3005, 3006, 3007, 3014, 3014}, nullptr, 2},
      // The configured function wins over the one the server announced.
      {"100 configured", true, 1, {3000, 3002, 3005, 3006, 3007, 4000, 4000, 4000}, "Gddms", 0, 100},
      // The answer that ends the range moves the login on though another one is awaited.
      {"a range ending at the check", false, 1, {3000, 3002, 3005, 3006, 3007, 4000, 4000, 4000}, "Gddms", 0, 0, 7},
  };
  // Holds at most the two values false and true, so a size of 2 at the end proves that both kinds
  // of login answer came up.
  std::set<bool> messageSeen;  // the login answers bring a message and none
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcServer login;
    tcserver::LoginScript script;
    script.commonDict0 =
        DictBytes({120, 122, 1212, 1248, 1237, 1240, 1241, 1242},
                  {{100, {120}}, {101, {1212, 120, 122, 1248}}, {98, {1237}}, {99, {1240, 1241, 1242}}});
    // Bit 8 of the server's options, the value 256, announces login function 98; without it the
    // login uses 100.
    if (c.bLogin98) script.serverInfo.options = 1 << 8;
    script.download = c.download != 0;
    script.lyingSecondPiece = c.download == 2;
    script.commonDict1 = DictBytes({120}, {{200, {120}}});
    // The answer has to fit the function the login really uses: 98 only when the server announces
    // it and the owner has configured nothing else.
    script.loginIx = c.bLogin98 && c.wConfigured == 0 ? Login98Answer() : "0|88,u1,Name,Y|1|||\r\n88|u1|Name|LT|\r\n";
    // A download brings a dictionary of its own, so that its arrival shows.
    script.funcDicts[0] =
        DictBytes({120, 125, 134, 800, 30, 31, static_cast<WORD>(c.download != 0 ? 32 : 33)},
                  {{112, {120, 125}}, {113, {30}}, {1122, {800}}, {1123, {30, 31}}, {908, {800}}, {909, {30}}});
    script.calls[112] = {{"s1|"}};
    script.calls[1122] = {{"A1|Sh|", "A2|Sz|"}};
    script.calls[908] = {{"bank|"}};
    const std::string key = model->m_strExchangeKeyText;
    // The cipher works on whole blocks of 8 bytes, so the length is rounded down and a remainder
    // stays as it is: of 20 bytes, 16 are enciphered. The key text is captured by value, apart
    // from the model.
    script.encipher = [key](std::string& body) {
      CSkepSecurity cipher;
      cipher.SetCipherKeyText(key.c_str());
      cipher.BlowfishEncrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size() / 8 * 8));
    };
    // One more than a third of the size, so that the dictionary splits into three pieces: 100
    // bytes give a piece size of 34 and pieces of 34, 34 and 32.
    script.pieceSize = static_cast<int>(script.funcDicts[0].size() / 3 + 1);
    script.install(login);

    // The login connects to the login server as the one site of the client's group.
    client->AttachPeer(nullptr, nullptr);
    // The group of the case before names the port of a server that is gone, so it is removed and
    // set up again with the new port.
    model->RemoveServerGroup(5);
    ASSERT_TRUE(model->AddServerGroup(5, "login", 0, nullptr, 0, 0));
    ASSERT_TRUE(model->AddGroupSite(5, 9, "main", "127.0.0.1", login.port(), 0, 0, 0, 0, 0));
    client->SetGroupId(5);
    // A login is refused from the logged-in state, which the case before may have left behind, so
    // the client is put back to idle.
    client->SetStatus(CTcClient::kIdle);
    client->ClearConfig();
    model->m_bStepOption100 = c.bOption100;

    Traces().clear();
    LoginMessages().clear();
    model->SetCallTraceCallback(OnTrace, 0);
    model->SetClientEventCallback(OnLoginMessageEvent, 0);
    client->SetKhjyFuncId(c.wConfigured);
    CTcJob* pJob = new RangeJob(model.get(), client, c.dwRangeEnd);
    pJob->RunStep();
    ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
    client->SetKhjyFuncId(0);
    model->SetCallTraceCallback(nullptr, 0);
    model->SetClientEventCallback(nullptr, 0);
    // The dictionary information tells the owner of the login message once.
    ASSERT_EQ(LoginMessages().size(), 1u);
    EXPECT_EQ(LoginMessages()[0].pJob, pJob);
    EXPECT_EQ(LoginMessages()[0].message, client->GetLoginMessage());
    EXPECT_EQ(LoginMessages()[0].bHasMessage, !LoginMessages()[0].message.empty());
    messageSeen.insert(LoginMessages()[0].bHasMessage);
    // Each call of the login (the client check, then the lists) is traced out and back.
    size_t nCalls = 0;
    // Only requests 3006 and 4000 count as calls. A login by function 100 with the lists has one
    // 3006 and three 4000, so 4 calls and 8 trace records.
    for (int code : c.codes) nCalls += code == 3006 || code == 4000 ? 1 : 0;
    ASSERT_EQ(Traces().size(), 2 * nCalls);
    EXPECT_EQ(Traces()[0][0], 1u);
    EXPECT_EQ(Traces()[1][0], 0u);
    std::vector<int> codes;
    for (const tcserver::Request& r : login.requests()) codes.push_back(r.code);
    EXPECT_EQ(codes, c.codes);
    // The second piece is wrong, so the login stops after two piece requests with a dictionary
    // check error. The checks of a successful login below do not apply.
    if (c.download == 2) {
      EXPECT_EQ(pJob->GetErrorCode(), 10017u);
      EXPECT_STREQ(pJob->GetErrorText(), "字典校验错误");
      EXPECT_EQ(client->GetStatus(), CTcClient::kLoginFailed);
      pJob->DelRef();
      continue;
    }
    EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorCode() << " " << pJob->GetErrorText();
    EXPECT_EQ(client->GetStatus(), CTcClient::kLoggedIn);
    EXPECT_EQ(client->GetLoginBranch(), 88u);
    BYTE digest[16] = {};
    DWORD dwLength = 0;
    // Whether the dictionary came in one go or in pieces, the client's digest and length have to
    // match the bytes the server holds.
    ASSERT_TRUE(client->GetFuncDictDigest(0, digest, &dwLength));
    EXPECT_EQ(dwLength, script.funcDicts[0].size());
    BYTE expected[16];
    clibMD5Digest(script.funcDicts[0].data(), static_cast<int>(script.funcDicts[0].size()), expected);
    EXPECT_EQ(0, std::memcmp(digest, expected, 16));
    std::vector<char> config(1 << 16);
    const int n = client->SaveConfig(config.data(), static_cast<int>(config.size()));
    const std::string text(config.data(), static_cast<size_t>(n > 0 ? n : 0));
    // The check works both ways: the section has to be there in the cases that expect it, and must
    // be missing in the others, including those that expect "Yhxxs".
    EXPECT_EQ(text.find("Gddms") != std::string::npos, c.section != nullptr && std::string(c.section) == "Gddms");
    if (c.section != nullptr) {
      EXPECT_NE(text.find(c.section), std::string::npos) << text;
    }
    // The 9 is the site number given to AddGroupSite above.
    EXPECT_EQ(pJob->GetUserValue(0), 9u);  // the site it connected to
    CSkepPeer* pLoginPeer = client->GetTcPeer();
    ASSERT_NE(pLoginPeer, nullptr);
    // The test takes a reference of its own before the client lets go of the peer, so the pointer
    // stays valid until the peer has been closed.
    pLoginPeer->AddRefCaller();
    client->AttachPeer(nullptr, nullptr);
    pLoginPeer->Close(0, 0, nullptr, TRUE);
    pLoginPeer->DelRefCaller();
    pJob->DelRef();
  }
  EXPECT_EQ(messageSeen.size(), 2u);
}

// A login job whose peers say the server keys sessions.
class KeyedLoginJob : public CTcJob {
 public:
  using CTcJob::CTcJob;

 protected:
  // The base class builds the peer and the flag is set before the job gets it back, so it is in
  // place when the job goes on with the peer.
  CTcPeer* CreateConnectPeer(const TC_SITE& site) override {
    CTcPeer* pPeer = CTcJob::CreateConnectPeer(site);
    pPeer->SetOptionFlags(1, 0, 0);
    return pPeer;
  }
};

// Four logins run against the same host. The first receives the server's public key and table, the
// second proves with digests that the client still has them, the third meets a server that expects
// another digest, and the fourth receives a session key that cannot be opened.
TEST_F(JobServerTest, ALoginAgreesASessionKeyAndShowsWhatItHoldsOfTheServer) {
  // The server's own key pair; its public half goes out with the server information.
  CSkepSecurity serverKey;
  // The sealing side below uses the same settings, and the server information announces the same
  // size code 2 and cipher 10. They have to agree for one side to open what the other has sealed.
  ASSERT_TRUE(serverKey.SetSecurity(0, 2, 10, 3, 1, 0, 1, nullptr));
  ASSERT_TRUE(serverKey.GenerateKeyPair());
  serverKey.SetCipherKeyText(model->m_strExchangeKeyText.c_str());
  const int nPublic = TPKI::KeyBufferSize(0, 2, 1);
  const std::string publicKey(reinterpret_cast<const char*>(serverKey.GetPublicKeyBlob()),
                              static_cast<size_t>(nPublic));
  const std::string firstTable(48, 'T');
  const std::string sessionKey = "0123456789abcdef";
  std::atomic<int> nSealed{0};

  model->m_byClientFlag = 1;  // ask for a key block
  TcServer login;  // one host, so that the second login finds what the first one kept
  struct Case {
    const char* name;
    bool bKnown;  // the client kept the server's tables and key from the first login
    bool bLying;  // the server expects other digests
    bool bBadKey = false;  // the server seals nothing the client can open
  };
  for (const Case& c : {Case{"first", false, false}, Case{"again", true, false}, Case{"other digests", true, true},
                        Case{"a key that does not open", true, false, true}}) {
    SCOPED_TRACE(c.name);
    tcserver::LoginScript script;
    script.serverInfo.options = 1 << 8;
    script.serverInfo.keySizeCode = 2;
    script.serverInfo.cipherId = 10;
    script.serverInfo.setItem32(42, 0);
    script.serverInfo.items[6] = publicKey;
    script.serverInfo.items[4] = firstTable;
    script.commonDict0 = DictBytes({1237, 1240, 1241, 1242}, {{98, {1237}}, {99, {1240, 1241, 1242}}});
    script.loginIx = Login98Answer();
    script.funcDicts[0] = DictBytes({120}, {{112, {120}}});
    const std::string key = model->m_strExchangeKeyText;
    script.encipher = [key](std::string& body) {
      CSkepSecurity cipher;
      cipher.SetCipherKeyText(key.c_str());
      cipher.BlowfishEncrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size() / 8 * 8));
    };
    if (c.bKnown) {
      BYTE abKeyDigest[16];
      // The expected digest is taken over the public key exactly as it was sent. The table's
      // digest comes from a table object filled with the same 48 bytes.
      clibMD5Digest(reinterpret_cast<const BYTE*>(publicKey.data()), nPublic, abKeyDigest);
      script.keyDigest.assign(reinterpret_cast<const char*>(abKeyDigest), 16);
      TcServerTable table(TcServerTable::kFirstRecord);
      table.Assign(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(firstTable.data()), firstTable.size()));
      script.tableDigests[0].assign(reinterpret_cast<const char*>(table.Digest().data()), 16);
      // One flipped bit in the key's digest is enough for the server to refuse the login; the
      // table's digest stays correct.
      if (c.bLying) script.keyDigest[0] = static_cast<char>(script.keyDigest[0] ^ 1);
    }
    // The server opens the client's public key and seals the session key for it.
    script.sealSessionKey = [&](const std::string& block) {
      // These 64 bytes were not sealed with the client's public key, so the client cannot get a
      // session key out of them.
      if (c.bBadKey) return std::string(64, 'x');
      CSkepSecurity sealer;
      sealer.SetSecurity(0, 2, 10, 3, 1, 0, 1, nullptr);
      sealer.SetCipherKeyText(key.c_str());
      // The block begins with the client's public key, enciphered with the exchange key text in
      // whole blocks of 8 bytes. It is deciphered over the same rounded length and then loaded, so
      // that the sealer can encrypt for the client.
      std::string open = block.substr(0, static_cast<size_t>(nPublic));
      sealer.BlowfishDecrypt(reinterpret_cast<BYTE*>(open.data()), nPublic / 8 * 8);
      sealer.SetKeyData(reinterpret_cast<const BYTE*>(open.data()), nPublic);
      // Encryption happens in place: the 16 bytes of the session key go in at the front and the
      // longer sealed form overwrites them, which is why the buffer has the full sealed size. A
      // negative result gives an empty answer.
      BYTE abSealed[CSkepSecurity::kSessionKeySize] = {};
      std::memcpy(abSealed, sessionKey.data(), sessionKey.size());
      const int n = sealer.PublicEncrypt(abSealed, static_cast<int>(sessionKey.size()), sizeof(abSealed));
      ++nSealed;
      return std::string(reinterpret_cast<const char*>(abSealed), static_cast<size_t>(std::max(n, 0)));
    };
    script.install(login);
    model->RemoveServerGroup(6);
    ASSERT_TRUE(model->AddServerGroup(6, "login", 0, nullptr, 0, 0));
    ASSERT_TRUE(model->AddGroupSite(6, 1, "main", "127.0.0.1", login.port(), 0, 0, 0, 0, 0));
    client->AttachPeer(nullptr, nullptr);
    client->SetGroupId(6);
    client->SetStatus(CTcClient::kIdle);
    client->ClearConfig();
    // The counter is shared by all logins, so it starts from zero each time and the check for
    // exactly one sealing holds for each login by itself.
    nSealed = 0;

    auto* pJob = new KeyedLoginJob(model.get(), client, CTcJob::kLogin, 0, 0, 0, nullptr, CTcJob::kDeferRun);
    pJob->RunStep();
    ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
    // The refusal comes from the server as an error notice, hence type 4 and the server's own
    // text.
    if (c.bLying) {
      EXPECT_EQ(pJob->GetErrorType(), 4u);
      EXPECT_STREQ(pJob->GetErrorText(), "digest");
      pJob->DelRef();
      continue;
    }
    if (c.bBadKey) {
      EXPECT_EQ(pJob->GetErrorCode(), 10017u);
      EXPECT_STREQ(pJob->GetErrorText(), "密钥交换失败。");
      EXPECT_EQ(client->GetStatus(), CTcClient::kLoginFailed);
      pJob->DelRef();
      continue;
    }
    EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorCode() << " " << pJob->GetErrorText();
    EXPECT_EQ(nSealed.load(), 1);
    auto* pPeer = dynamic_cast<CTcPeer*>(client->GetTcPeer());
    ASSERT_NE(pPeer, nullptr);
    EXPECT_TRUE(pPeer->Security().HasSessionKey());
    // The peer holds the same 16 characters the server sealed, so the client opened the block with
    // the private half that belongs to the public key it sent.
    EXPECT_EQ(std::string(pPeer->Security().GetSessionKey()), sessionKey);
    pPeer->AddRefCaller();
    client->AttachPeer(nullptr, nullptr);
    pPeer->Close(0, 0, nullptr, TRUE);
    pPeer->DelRefCaller();
    pJob->DelRef();
  }
  model->m_byClientFlag = 0;
}

}  // namespace
