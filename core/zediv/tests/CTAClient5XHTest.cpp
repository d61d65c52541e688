/*
 * Runs a 5XH client over a real connection to a gateway object held by the fixture, which answers
 * with scripted texts and records the requests it gets. The tests read both ends: the job's error
 * type, code, text and body, and the recorded request. Jobs run in the m_pSync queue, and their
 * results are read as soon as Execute returns. Order matters: the balance answer gives the session
 * cipher, the touch installs the gateway's key, and the shake, which needs both, secures the
 * client. The fixture can be stopped and started again within a test to change the configuration.
 */
#include "PackingPeer.h"
#include "crypto/Sha256.h"
#include "engineserver/GatewayServer.h"
#include "clib/tests/ClibTempHome.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient5XH.h"
#include "zediv/CTAJob_5xh.h"

#include "JobReads.h"
#include "zediv/tests/GatewayTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zedivtest::Body;
using zedivtest::Number;
using zedivtest::Text;

using engineserver::GatewayReply;
using engineserver::GatewayServer;
using qor::zediv::CDUZodava;
using qor::zediv::CTABinaryJob;
using qor::zediv::CTAClient;
using qor::zediv::CTAClient5XH;
using qor::zediv::CTAPeerBase;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::Http5xhBalance;
using qor::zediv::IJob;

// 服务器公钥加密失败, 密钥交换失败。, 数据长度0, 计算数据长度错误, 错误的连接。
const std::string kNoCipher = "\xb7\xfe\xce\xf1\xc6\xf7\xb9\xab\xd4\xbf\xbc\xd3\xc3\xdc\xca\xa7\xb0\xdc";
const std::string kKeyExchange = "\xc3\xdc\xd4\xbf\xbd\xbb\xbb\xbb\xca\xa7\xb0\xdc\xa1\xa3";
// The literal is split because a hex escape takes in every hex digit after it: written together,
// \xc8 and 0 would be read as \xc80.
const std::string kNoBody = "\xca\xfd\xbe\xdd\xb3\xa4\xb6\xc8"
                            "0";
const std::string kNoLength = "\xbc\xc6\xcb\xe3\xca\xfd\xbe\xdd\xb3\xa4\xb6\xc8\xb4\xed\xce\xf3";
const std::string kWrongClient = "\xb4\xed\xce\xf3\xb5\xc4\xc1\xac\xbd\xd3\xa1\xa3";

// Runs the client's balance (job type 0) or heartbeat (1) request and answer parser, as the
// connect job and the heartbeat job do.
class SlotJob : public CTABinaryJob {
 public:
  static const qor::zediv::CRTClass classRT;
  const qor::zediv::CRTClass* GetRTClass() const override { return &classRT; }
  // Filled by the parser in OnAnswer for job type 0 only; copy it before the job is released.
  Http5xhBalance m_balance;

 protected:
  // Jobs of this class must be made for a CTAClient5XH: for another client class the cast gives
  // null, and both callers use the result directly.
  CTAClient5XH* Client() const { return dynamic_cast<CTAClient5XH*>(GetTaClient()); }
  void BuildRequest() override {
    CTAPeerBase* pPeer = GetTaPeer();
    SKEP_TRANSACTION* pTrans =
        GetJobType() == 0 ? Client()->LoaderRequestBuilderAS(pPeer, 0) : Client()->HeartBeatRequestBuilder(pPeer, 0);
    // Nothing is sent on this path, so no answer could end the job; it has to be completed here.
    if (pTrans == nullptr) {
      CompleteWithEngineError(kNoMemory, "no request");
      return;
    }
    SendTransaction(pTrans, pPeer, 0);
    // The job gives up its own hold on the transaction once it is sent; the null case above
    // returned with nothing to release.
    GetModel()->ReleaseTransaction(pTrans);
  }
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override {
    // The base handler goes first because the test below reads the state it leaves. An answer may
    // arrive in parts, so parsing waits until it is complete, and a job that already has a
    // completion is not parsed at all.
    CTABinaryJob::OnAnswer(pPeer, pTrans);
    if (GetCompletionCount() != 0 || !IsAnswerComplete()) return;
    if (GetJobType() == 0) {
      Client()->LoaderAnswerParser(pPeer, GetFragmentChain(), m_balance);
    } else {
      Client()->HeartBeatAnswerParser(pPeer, GetFragmentChain());
    }
  }
};

// Lets the engine make a SlotJob by its record; the last field links to the base's record, which
// derivation checks follow.
const qor::zediv::CRTClass SlotJob::classRT = {"SlotJob", sizeof(SlotJob), &qor::zediv::RTConstruct<SlotJob>,
                                               &CTABinaryJob::classRT};

GatewayReply Reply(const std::string& text) {
  GatewayReply reply;
  reply.text = text;
  return reply;
}

// The cluster ID must stay 300, the ID under which Start creates its client.
std::string BalanceConfig(bool bSSLBalance) {
  return std::string("<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/><Balance SSLBalance=\"") +
      (bSSLBalance ? "YES" : "NO") + "\"/><ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";
}

UINT64 SessionOf(const std::string& head) {
  UINT64 u = 0;
  // The session number lies in bytes 9 to 16 of the head, lowest byte first, so the loop runs from
  // the top byte down. Bytes 4D 00 00 00 00 00 00 00 give 0x4D = 77. The cast to uint8_t keeps a
  // byte of 0x80 or more from being sign-extended over the higher bits.
  for (int i = 7; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(head[9 + static_cast<size_t>(i)]);
  return u;
}

// Type 0 stands for success in these tests, but the code may still be set: the keep-alive notice
// has type 0 and code -5.
struct Result {
  int nType = -1;
  int nCode = -1;
  std::string text;
  std::string body;
};

class CTAClient5XHTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }

  // Kept apart from SetUp so that a test can call Stop and then Start with the other setting. The
  // job class is registered before the engine starts, and the client is made before the peer
  // because the connection takes its family, version and header tag from it. A failed ASSERT
  // leaves only this method when a test calls it directly.
  void Start(bool bSSLBalance) {
    const std::string config = BalanceConfig(bSSLBalance);
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    ASSERT_TRUE(m_pEngine->RegisterJobClass(RTCLASS(SlotJob)));
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient5XH*>(m_pFacade->CreateClient("CT_5XH", 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    m_pPeer = zedivtest::PackingPeer::ConnectTo(m_pEngine, m_gateway.port(), m_pClient->GetFamily(),
                                                m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_NE(m_pPeer, nullptr);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  void TearDown() override { Stop(); }

  void Stop() {
    // A null facade means already stopped, so TearDown does nothing after a test that called Stop
    // itself.
    if (m_pFacade == nullptr) return;
    // Taken down in reverse: the client lets go of the peer before the peer is closed and
    // released, the engine shuts down before the queue and client are released, and the facade
    // goes last because the calls before it still need it.
    m_pClient->DetachPeer();
    m_pPeer->Close(0, 0, nullptr, TRUE);
    m_pPeer->DelRefCaller();
    m_pFacade->ShutdownEx(5);
    m_pSync->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
    m_pFacade = nullptr;
  }

  static Result Finish(IJob* pJob) {
    // The results are copied out before Release, since the job pointer must not be used
    // afterwards; callers hand over their reference here.
    Result result{Number(pJob, "ErrType"), Number(pJob, "ErrCode"), Text(pJob, "ErrInfo"), Body(pJob)};
    pJob->Release();
    return result;
  }

  Http5xhBalance Balance() {
    auto* pJob = static_cast<SlotJob*>(m_pEngine->NewJob(m_pClient, RTCLASS(SlotJob), 0, 0, 0));
    pJob->SetJobQueue(m_pSync);
    pJob->Execute();
    // Copied before the release because the value lives inside the job.
    Http5xhBalance balance = pJob->m_balance;
    pJob->Release();
    return balance;
  }

  Result Heartbeat() {
    IJob* pJob = m_pEngine->NewJob(m_pClient, RTCLASS(SlotJob), 1, 0, 0)->ToIJob();
    // NewJob was turned into an IJob for Finish, so a checked cast is needed to get back to
    // SlotJob and set its queue.
    dynamic_cast<SlotJob*>(pJob)->SetJobQueue(m_pSync);
    pJob->Execute();
    return Finish(pJob);
  }

  IJob* NewJob(LPCSTR lpszClass, CTAClient* pClient = nullptr) {
    // Without a client given, the job is made for the fixture's own.
    return m_pFacade->CreateJob(pClient != nullptr ? pClient : m_pClient, lpszClass, 0, 0, 0, m_pSync);
  }

  Result Run(LPCSTR lpszClass) {
    IJob* pJob = NewJob(lpszClass);
    pJob->Execute();
    return Finish(pJob);
  }

  Result Call(int nFuncType, int nFuncID, const std::string& body) {
    IJob* pJob = NewJob("CTAJob_5xHttp");
    pJob->Set("FuncType", nFuncType);
    pJob->Set("FuncID", nFuncID);
    // An empty body leaves "Body" unset, which is how the missing-body case is made.
    if (!body.empty()) pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    pJob->Execute();
    return Finish(pJob);
  }

  // Balance, touch and shake: the client is then secured.
  void Secure() {
    // Leaves the requests balance, touch and shake at indexes 0, 1 and 2 when nothing was sent
    // before; tests rely on those positions. A failed ASSERT ends only this helper, not the test
    // that called it.
    ASSERT_TRUE(Balance().bSuccess);
    ASSERT_EQ(Run("CTAJob_5xhSSLTouch").nType, 0);
    const Result shake = Run("CTAJob_5xhSSLShake");
    ASSERT_EQ(shake.nType, 0) << shake.text;
    ASSERT_TRUE(m_pClient->IsKeyExchanged());
  }

  // Needs at least one recorded request, as back() on an empty list is undefined. The copy stays
  // valid when later requests come in.
  engineserver::GatewayRequest Last() { return m_gateway.requests().back(); }

  // Members are destroyed in reverse order, so the gateway goes before the temporary home.
  // TearDown runs earlier still, while the gateway is there for the closing connection.
  ClibTempHome m_home;
  GatewayServer m_gateway;
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient5XH* m_pClient = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
  zedivtest::PackingPeer* m_pPeer = nullptr;
};

TEST_F(CTAClient5XHTest, OptionsKeepTheirValuesAndCopyTextsWithoutATerminator) {
  EXPECT_EQ(m_pClient->GetFamily(), 14000);
  EXPECT_EQ(m_pClient->GetFamilyVersion(), 4);
  EXPECT_EQ(m_pClient->GetHeaderTag(), 14);
  ASSERT_NE(m_pClient->GetIdentity(), nullptr);
  EXPECT_STREQ(m_pClient->GetIdentity()->GetClassName(), "CTAIdentity5XH");
  m_pClient->Set("SessionID", UINT64{0x1122334455667788ULL});
  m_pClient->Set("BranchID", 7);
  m_pClient->Set("Separator", 0x123);
  m_pClient->Set("HttpReqIP", "IP=1.2.3.4");
  UINT64 u64Session = 0;
  int nBranch = 0;
  int nSeparator = 0;
  m_pClient->Get("SessionID", &u64Session);
  m_pClient->Get("BranchID", &nBranch);
  m_pClient->Get("Separator", &nSeparator);
  EXPECT_EQ(u64Session, 0x1122334455667788ULL);
  EXPECT_EQ(nBranch, 7);
  // Only the low byte of the separator is kept: 0x123 becomes 0x23.
  EXPECT_EQ(nSeparator, 0x23);
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // The length is the room on the way in and the number of bytes copied on the way out. With 3,
  // "IP=" is copied and the fourth byte stays 'x', so callers cannot count on a terminator.
  int nLength = 3;
  m_pClient->Get("HttpReqIP", buffer, &nLength);
  EXPECT_EQ(nLength, 3);
  EXPECT_EQ(std::string(buffer, 4), "IP=x");
}

TEST_F(CTAClient5XHTest, BalanceWithACustomSeparator) {
  m_pClient->Set("Separator", static_cast<int>('#'));
  const Http5xhBalance balance = Balance();
  EXPECT_TRUE(balance.bSuccess) << balance.strText;
  EXPECT_EQ(balance.nLoadNow, 5u);
  EXPECT_EQ(balance.nLoadMax, 200u);
  const auto request = Last();
  EXPECT_EQ(request.path, "/Session.dll?CMD=sslbalance");
  // The payload is empty, so the Content-Length of 20 counts framing alone.
  EXPECT_EQ(request.head,
            "POST /Session.dll?CMD=sslbalance HTTP/1.1\r\nHOST:127.0.0.1:" + std::to_string(m_gateway.port()) +
                "\r\nConnection:Keep-Alive\r\nContent-Length:20\r\n\r\n");
  // The length 5 is given because the literal holds zero bytes; without it the string would end at
  // the first one and be empty.
  EXPECT_EQ(request.headBytes.substr(0, 5), std::string("\0\1\0\1\0", 5));
  EXPECT_EQ(request.separator, '#');
  EXPECT_TRUE(request.payload.empty());
}

TEST_F(CTAClient5XHTest, BalanceFailureIsReportedThroughTheAttempt) {
  // The code field is 0, yet this is a failure: the text gives now= and nothing after it.
  m_gateway.script("sslbalance", Reply("I|0|now=5"));
  const Http5xhBalance balance = Balance();
  EXPECT_FALSE(balance.bSuccess);
  EXPECT_EQ(balance.nErrType, 7);
  EXPECT_EQ(balance.nErrCode, 10013);
  EXPECT_EQ(balance.strText, "SSLBalance\xb4\xed\xce\xf3");
}

TEST_F(CTAClient5XHTest, WithoutSSLBalanceTheAnswerIsNotRead) {
  // The setting is part of the configuration given to CreateInstance, so the whole fixture is
  // started anew.
  Stop();
  Start(false);
  // With SSLBalance off the balance goes out on the heartbeat's path, hence the script name. A
  // text that cannot be parsed proves that success does not depend on the answer, so the maximum
  // of 100 is not from the gateway.
  m_gateway.script("heartbeat", Reply("garbage"));
  const Http5xhBalance balance = Balance();
  EXPECT_TRUE(balance.bSuccess);
  EXPECT_EQ(balance.nLoadMax, 100u);
  EXPECT_EQ(Last().path, "/Trade.dll?FUNCTYPE=0&FUNCID=0");
}

TEST_F(CTAClient5XHTest, FailedHeartbeatGivesKeepAliveInTheDefaultQueue) {
  qor::zediv::IJobQueue* pDefault = m_pFacade->QueryJobQueue(nullptr);
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(Heartbeat().nType, 0);  // alive: no notice
  m_gateway.script("heartbeat", Reply("E|-5|later"));
  // The heartbeat job ends without error even when the gateway reports one; the failure shows up
  // only as the notice below.
  EXPECT_EQ(Heartbeat().nType, 0);
  EXPECT_EQ(Last().path, "/Trade.dll?FUNCTYPE=0&FUNCID=0");
  int nError = 0;
  IJob* pNotice = pDefault->GetQueuedCompletionIJob(5000, &nError);
  ASSERT_NE(pNotice, nullptr);
  EXPECT_EQ(Text(pNotice, "ObjClsName"), "CTAJob_5xhKeepAlive");
  const Result notice = Finish(pNotice);
  EXPECT_EQ(notice.nType, 0);
  // This is the first job taken from the queue, so code -5 also shows that the good heartbeat
  // before it queued nothing.
  EXPECT_EQ(notice.nCode, -5);
  EXPECT_EQ(notice.text, "later");
}

TEST_F(CTAClient5XHTest, TouchShakeAndFunctionCallCarryTheSession) {
  Secure();
  const auto touch = m_gateway.requests()[1];
  EXPECT_EQ(touch.path, "/Session.dll?CMD=ssltouch");
  const auto shake = m_gateway.requests()[2];
  EXPECT_EQ(shake.clear.substr(0, 5), "skey=");
  EXPECT_EQ(shake.payload.size() % 24, 0u);

  GatewayReply answer = Reply("0|order accepted");
  answer.cipher = true;
  // The client takes over the session number from an answer's head and puts it into later
  // requests, as the heartbeat at the end shows.
  answer.sessionId = 77;
  m_gateway.script("FUNCID=2", answer);
  const Result call = Call(1, 2, "xyz");
  ASSERT_EQ(call.nType, 0) << call.text;
  EXPECT_EQ(call.body, "0|order accepted");
  const auto request = Last();
  // The function numbers are missing from the path because they travel inside the enciphered
  // payload.
  EXPECT_EQ(request.path, "/Trade.dll?");
  EXPECT_EQ(request.payload.size(), 48u);
  // The text is 34 characters long (11 + 9 + 11 for the three fields, 3 for the body) and is
  // filled with 14 zero bytes to 48, the next multiple of 24.
  EXPECT_EQ(request.clear, std::string("FUNCTYPE=1&FUNCID=2&BRANCHID=1&xyz") + std::string(14, '\0'));
  EXPECT_EQ(m_pClient->GetSessionID(), 77u);

  EXPECT_EQ(Heartbeat().nType, 0);
  EXPECT_EQ(SessionOf(Last().headBytes), 77u);
}

TEST_F(CTAClient5XHTest, FunctionCallFailuresKeepTheGatewayText) {
  Secure();
  m_pClient->Set("HttpReqIP", "IP=10.0.0.9");
  // This reply is not enciphered, yet a secured client still reads its code and text.
  m_gateway.script("FUNCID=3", Reply("E|12|bad input"));
  // The percent signs check that gateway text is never used as a format string.
  GatewayReply percent = Reply("E|-2|100% %s %d");
  percent.cipher = true;
  m_gateway.script("FUNCID=4", percent);
  GatewayReply garbled = Reply("0|ok");
  garbled.markCiphered = true;  // enciphered, but not in whole blocks
  m_gateway.script("FUNCID=5", garbled);

  const Result bad = Call(1, 3, "body");
  // Type 4 goes with a refusal by the gateway, type 7 further down with an answer the client could
  // not unpack.
  EXPECT_EQ(bad.nType, 4);
  EXPECT_EQ(bad.nCode, 12);
  EXPECT_EQ(bad.text, "bad input");
  // The HttpReqIP text goes between the branch and the body, with an & added after it: 31
  // characters of fields, 12 of address, then the first letter of the body make 44.
  EXPECT_EQ(Last().clear.substr(0, 44), "FUNCTYPE=1&FUNCID=3&BRANCHID=1&IP=10.0.0.9&b");
  const Result literal = Call(1, 4, "body");
  EXPECT_EQ(literal.nCode, -2);
  EXPECT_EQ(literal.text, "100% %s %d");
  const Result unreadable = Call(1, 5, "body");
  EXPECT_EQ(unreadable.nType, 7);
  EXPECT_EQ(unreadable.nCode, 10013);
  EXPECT_EQ(unreadable.text, zedivtest::kGatewayUnpack);
}

TEST_F(CTAClient5XHTest, AnErrorPageEndsTheCallAtOnceWithItsText) {
  Secure();
  // A page not taken for the call's answer would leave the call to end at its time-out, with
  // another error.
  GatewayReply page = Reply("Service Unavailable: the trading gateway did not answer");
  page.errorPage = true;
  m_gateway.script("FUNCID=6", page);
  IJob* pJob = NewJob("CTAJob_5xHttp");
  pJob->Set("FuncType", 1);
  pJob->Set("FuncID", 6);
  pJob->Set("Body", static_cast<LPCVOID>("body"), 4);
  pJob->Execute();
  const Result failed = Finish(pJob);
  EXPECT_EQ(failed.nType, 4);
  // The page has no code field, so 10014 comes from the client's side while the text is the page's
  // own.
  EXPECT_EQ(failed.nCode, 10014);
  EXPECT_EQ(failed.text, "Service Unavailable: the trading gateway did not answer");
  // The page answered that call only: the next one on the link gets its own answer.
  GatewayReply answer = Reply("0|order accepted");
  answer.cipher = true;
  m_gateway.script("FUNCID=2", answer);
  const Result next = Call(1, 2, "xyz");
  ASSERT_EQ(next.nType, 0) << next.text;
  EXPECT_EQ(next.body, "0|order accepted");
}

TEST_F(CTAClient5XHTest, RequestsThatCannotBeBuilt) {
  const Result noCipher = Call(1, 2, "xyz");  // no balance answer yet: no session cipher
  EXPECT_EQ(noCipher.nCode, 10018);
  EXPECT_EQ(noCipher.text, kNoLength);
  // With the cipher now there, the next two calls fail for their own reasons: no body, then a body
  // too large to build.
  ASSERT_TRUE(Balance().bSuccess);
  const Result noBody = Call(1, 2, "");
  EXPECT_EQ(noBody.nCode, 10018);
  EXPECT_EQ(noBody.text, kNoBody);
  const Result tooLarge = Call(1, 2, std::string(70000, 'b'));
  EXPECT_EQ(tooLarge.nCode, 10018);
  EXPECT_EQ(tooLarge.text, "\xb9\xb9\xd4\xecHTTP\xca\xa7\xb0\xdc");

  CTAClient* pInet = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
  // The numbers 11, 4 and 11 are family, version and header tag, in the order Start passes them.
  zedivtest::PackingPeer* pPeer = zedivtest::PackingPeer::ConnectTo(m_pEngine, m_gateway.port(), 11, 4, 11);
  ASSERT_NE(pPeer, nullptr);
  pInet->AttachPeer(pPeer, nullptr);
  // The touch job needs a 5XH client; on this one it ends with a wrong-client error.
  IJob* pJob = NewJob("CTAJob_5xhSSLTouch", pInet);
  pJob->Execute();
  const Result wrong = Finish(pJob);
  EXPECT_EQ(wrong.nType, 7);
  EXPECT_EQ(wrong.nCode, 10005);
  EXPECT_EQ(wrong.text, kWrongClient);
  // This peer and client are unknown to Stop, so they are released here, before TearDown shuts the
  // engine down.
  pInet->DetachPeer();
  pPeer->Close(0, 0, nullptr, TRUE);
  pPeer->DelRefCaller();
  pInet->Release();
}

TEST_F(CTAClient5XHTest, TouchPathAndTouchFailures) {
  // A preferred type adds &spki=3 to the touch path; Secure leaves the option alone and its path
  // ends at ssltouch.
  m_pClient->Set("IdealPKIType", 3);
  m_gateway.script("ssltouch", Reply("I|7|type=1024&spki=1&pkey=x"));
  const Result refused = Run("CTAJob_5xhSSLTouch");
  EXPECT_EQ(Last().path, "/Session.dll?CMD=ssltouch&spki=3");
  EXPECT_EQ(refused.nType, 4);
  EXPECT_EQ(refused.nCode, 7);
  EXPECT_EQ(refused.text, zedivtest::kGatewayTouchError);
  // There is no code field after the mark, so the answer is reported as a format error.
  m_gateway.script("ssltouch", Reply("I|"));
  const Result tooShort = Run("CTAJob_5xhSSLTouch");
  EXPECT_EQ(tooShort.nCode, 10014);
  EXPECT_EQ(tooShort.text, zedivtest::kGatewayFormat);
  // The code is 0 and the fields are present, but the key text cannot be decoded, which counts as
  // a failed key exchange.
  m_gateway.script("ssltouch", Reply("I|0|type=1024&spki=1&pkey=%%%"));
  const Result undecodable = Run("CTAJob_5xhSSLTouch");
  EXPECT_EQ(undecodable.nType, 7);
  EXPECT_EQ(undecodable.nCode, 10017);
  EXPECT_EQ(undecodable.text, kKeyExchange);
}

TEST_F(CTAClient5XHTest, ShakeWithoutBalanceOrWithAnUnusableKeyLeavesTheClientUnsecured) {
  // The touch works without a balance; only the shake needs the session cipher.
  ASSERT_EQ(Run("CTAJob_5xhSSLTouch").nType, 0);
  const Result noBalance = Run("CTAJob_5xhSSLShake");
  EXPECT_EQ(noBalance.nCode, 10018);
  EXPECT_EQ(noBalance.text, kNoCipher);
  ASSERT_TRUE(Balance().bSuccess);
  // Touch and balance are both done by now, so only the key in the answer can make this shake
  // fail.
  m_gateway.script("sslshake", Reply("I|0|Key=AAAA"));
  const Result badKey = Run("CTAJob_5xhSSLShake");
  EXPECT_EQ(badKey.nType, 7);
  EXPECT_EQ(badKey.nCode, 10017);
  EXPECT_FALSE(m_pClient->IsKeyExchanged());
  m_gateway.script("sslshake", Reply("E|21|expired 50%"));
  const Result denied = Run("CTAJob_5xhSSLShake");
  EXPECT_EQ(denied.nType, 4);
  EXPECT_EQ(denied.nCode, 21);
  // Of "expired 50%" only the first word is kept, unlike a function call's error text, which comes
  // through whole.
  EXPECT_EQ(denied.text, "expired");
  EXPECT_FALSE(m_pClient->IsKeyExchanged());
}

TEST_F(CTAClient5XHTest, PinnedGatewayKeyMustMatch) {
  const std::string key = m_gateway.publicKeyBytes();
  Sha256Context context;
  Sha256Starts(&context, 0);
  Sha256Update(&context, reinterpret_cast<const unsigned char*>(key.data()), static_cast<int64_t>(key.size()));
  unsigned char digest[32];
  Sha256Finish(&context, digest);
  std::string hex;
  for (const unsigned char b : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High half first, so the byte 0xA5 becomes "a5"; the 32 digest bytes give a pin of 64
    // lowercase digits.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  ASSERT_TRUE(Balance().bSuccess);
  // As long as the real pin, so it is the digits that do not match and not the length.
  m_pClient->Set("GatewayKeyPin", std::string(64, '0').c_str());
  const Result other = Run("CTAJob_5xhSSLTouch");
  EXPECT_EQ(other.nCode, 10017);
  EXPECT_EQ(Run("CTAJob_5xhSSLShake").nCode, 10018);  // no gateway key was installed
  m_pClient->Set("GatewayKeyPin", hex.c_str());
  // A mismatch is not final: with the right pin the same client goes through touch and shake
  // without a new balance.
  EXPECT_EQ(Run("CTAJob_5xhSSLTouch").nType, 0);
  EXPECT_EQ(Run("CTAJob_5xhSSLShake").nType, 0);
  EXPECT_TRUE(m_pClient->IsKeyExchanged());
}

TEST_F(CTAClient5XHTest, BalanceKeyIsASetting) {
  // Both ends must have the same key before Secure sends its first request.
  m_gateway.setBalanceKey("another-balance-key");
  m_pClient->Set("BalanceKey", "another-balance-key");
  Secure();
  const auto shake = m_gateway.requests()[2];
  EXPECT_EQ(shake.clear.substr(0, 5), "skey=");
}

}  // namespace
