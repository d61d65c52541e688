// TC calls through the engine on a 5X client connected to the loopback TC server: function
// and simple calls travel on the engine peer, the client's state survives a simple call,
// the TC interface being off and a missing connection are reported, and the MOBIX forms.
#include "Engine5XFixture.h"
#include "TcLoopback.h"
#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "net/CSkepSecurity.h"
#include "tcserver/LoginScript.h"
#include "tcserver/TcServer.h"
#include "zediv/CTAPeer.h"
#include "zediv/CTASkepJobQueue.h"
#include "zediv5x/CTAJob_TCV5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using qor::zediv::CTAPeer;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

using zediv5xtest::CallBody;
using zediv5xtest::Page;

// Run copies a finished job's results in here, so they can still be checked once the job is
// released. The numbers start at -1, so a value the job did not supply cannot pass for error type
// 0 or for zero rows.
struct Outcome {
  int nType = -1;
  int nCode = -1;
  std::string text;
  int nRows = -1;
  std::string body;
  std::string param20;
};

class TcV5JobTest : public zediv5xtest::Engine5XFixture {
 protected:
  // The order matters: the queue and the peer are made from the started engine, and the peer takes
  // over the client's family, version and header tag before it connects. One peer then serves
  // twice, as the client's ordinary peer and, if there is a TC client, as its engine peer.
  void Connect(bool bTcApi) {
    StartEngine(bTcApi);
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    m_pPeer = new CTAPeer(m_pEngine);
    m_pPeer->SetFamily(m_pClient->GetFamily(), m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_TRUE(zediv5xtest::ConnectPeer(m_pPeer, m_server.port()));
    m_pClient->AttachPeer(m_pPeer, nullptr);
    CTcClient* pTc = m_pClient->GetTcClient();
    // Without a TC client the setup ends at the ordinary peer: no engine peer, login status or
    // dictionaries.
    if (pTc == nullptr) return;
    m_pClient->AttachEnginePeer(m_pPeer);
    // Set by hand so that calls can run without a login exchange. InstallLoginServer puts the
    // status back to kIdle for the tests that do log in.
    pTc->SetStatus(CTcClient::kLoggedIn);
    // The numbers match the FuncType values the tests pass: 2 for the function calls, 1 for the
    // simple call.
    for (CTcDict* pDict : {pTc->GetFuncDict(2), pTc->GetCommonDict(1)}) {
      EXPECT_TRUE(zediv5xtest::AddCallStructs(pDict->GetDict()));
      pDict->Release();
    }
  }
  // Undoes Connect in reverse: the client lets go of the peer in both roles before the peer is
  // closed and its reference dropped. The null checks matter because a test may have made a queue
  // but no peer, as the cancel test does.
  void TearDown() override {
    if (m_pPeer != nullptr) {
      m_pClient->AttachEnginePeer(nullptr);
      m_pClient->DetachPeer();
      m_pPeer->Close(0, 0, nullptr, TRUE);
      m_pPeer->DelRefCaller();
    }
    // The queue is released after the shutdown, so it outlives the engine's work on jobs that were
    // created with it.
    if (m_pFacade != nullptr) m_pFacade->ShutdownEx(5);
    if (m_pSync != nullptr) m_pSync->Release();
    Engine5XFixture::TearDown();
  }

  // The caller owns the returned job and normally passes it to Run, which releases it. A failed
  // creation is recorded with EXPECT because gtest's ASSERT macros need a void function; the
  // caller then gets null.
  IJob* NewJob(LPCSTR lpszClass, int nFuncType, int nFuncId) {
    IJob* pJob = m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, m_pSync);
    EXPECT_NE(pJob, nullptr) << lpszClass;
    if (pJob == nullptr) return nullptr;
    pJob->Set("FuncType", nFuncType);
    pJob->Set("FuncID", nFuncId);
    return pJob;
  }
  // Consumes the caller's reference, so the job must not be used afterwards. The results are read
  // right after Execute, which relies on Execute returning once the job has ended.
  static Outcome Run(IJob* pJob) {
    Outcome out;
    pJob->Execute();
    char text[1024] = {};
    pJob->Get("ErrType", &out.nType);
    pJob->Get("ErrCode", &out.nCode);
    pJob->Get("ErrInfo", text, static_cast<int>(sizeof(text)));
    out.text = text;
    pJob->Get("ResultSetRowNum", &out.nRows);
    const CTcParameterSet* pParams = nullptr;
    pJob->Get("ParamSet", &pParams);
    char value[64] = {};
    if (pParams != nullptr) out.param20 = pParams->GetString(20, value, sizeof(value), "");
    LPCVOID pData = nullptr;
    int nLength = 0;
    pJob->Get("Body", &pData, &nLength);
    // The body is copied by length, which keeps embedded zero bytes, and before Release, since
    // pData points at memory this function does not own.
    if (pData != nullptr) out.body.assign(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    pJob->Release();
    return out;
  }

  // As a fixture member it is destroyed after TearDown, so the peer is closed while the server
  // still exists.
  tcserver::TcServer m_server;
  CTAPeer* m_pPeer = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
};

TEST_F(TcV5JobTest, FunctionCallsTravelOnTheEnginePeerAndOnlyMultiPageCallsCollectPages) {
  Connect(true);
  struct Case {
    const char* cls;
    int nCalls;  // requests the server saw
  };
  // The server says three rows exist (the row count either call reports) and sends two, then
  // the third.
  for (const Case& c : {Case{"CTAJob_TCV5_FuncCall", 1}, Case{"CTAJob_TCV5_MultiPageCall", 2}}) {
    SCOPED_TRACE(c.cls);
    // A fresh counter for each case makes its first request get rows a and b and a later one get
    // row c. It is atomic because the handler may run on another thread than the test.
    std::atomic<int> nCalls{0};
    m_server.respond(4000, [&](const tcserver::Request&) {
      tcserver::Reply reply;
      reply.body = CallBody(nCalls++ == 0 ? Page(3, {"a|1|", "b|2|"}) : Page(3, {"c|3|"}), false);
      return reply;
    });
    IJob* pJob = NewJob(c.cls, 2, 500);
    pJob->Set("ParamString", 20, "x", 0);
    const Outcome out = Run(pJob);
    EXPECT_EQ(out.nType, 0) << out.text;
    // The single call received two rows but still gives 3, so this is the total the page announces
    // and not a count of the rows that arrived.
    EXPECT_EQ(out.nRows, 3);
    EXPECT_EQ(nCalls.load(), c.nCalls);
  }
  // The requests came in family 14 through the engine peer, not a TC connection of their own.
  for (const tcserver::Request& r : m_server.requests()) EXPECT_EQ(r.code, 4000);
  EXPECT_EQ(m_server.openConnections(), 1);
}

TEST_F(TcV5JobTest, ASimpleCallLeavesTheClientLoggedInForLaterCalls) {
  Connect(true);
  tcserver::Reply simple;
  simple.body = CallBody(Page(1, {"s|1|"}), true);
  m_server.script(3013, simple);
  tcserver::Reply call;
  call.body = CallBody(Page(1, {"f|1|"}), false);
  m_server.script(4000, call);

  const Outcome first = Run(NewJob("CTAJob_TCV5_SimpCall", 1, 500));
  EXPECT_EQ(first.nType, 0) << first.text;
  EXPECT_EQ(first.nRows, 1);
  // Checked between the two calls, so a status changed by the simple call shows up here and not
  // just as a failure of the later one.
  EXPECT_EQ(m_pClient->GetTcClient()->GetStatus(), CTcClient::kLoggedIn);

  const Outcome later = Run(NewJob("CTAJob_TCV5_FuncCall", 2, 500));
  EXPECT_EQ(later.nType, 0) << later.text;
  EXPECT_EQ(later.nRows, 1);
}

TEST_F(TcV5JobTest, OptionsKeepTheirLowBitsAndParametersTheirSecrecy) {
  Connect(true);
  auto* pJob = dynamic_cast<qor::zediv::CTAJob_TCV5*>(NewJob("CTAJob_TCV5_FuncCall", 258, 70000));
  ASSERT_NE(pJob, nullptr);
  // The type keeps its low byte: 258 is 0x102, which leaves 2.
  EXPECT_EQ(pJob->GetFuncType(), 2);
  // The function id keeps its low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(pJob->GetFuncId(), 4464);
  pJob->Release();

  // No FuncID is set on this job, so the value read back is the login class's own default.
  IJob* pDefault = m_pFacade->CreateJob(m_pClient, "CTAJob_TCV5_Login", 0, 0, 0, m_pSync);
  EXPECT_EQ(dynamic_cast<qor::zediv::CTAJob_TCV5*>(pDefault)->GetFuncId(), 3006);
  pDefault->Release();
}

TEST_F(TcV5JobTest, WithTheTcInterfaceOffACallFailsWith10003) {
  Connect(false);
  const Outcome out = Run(NewJob("CTAJob_TCV5_FuncCall", 2, 500));
  EXPECT_EQ(out.nType, 7);
  EXPECT_EQ(out.nCode, 10003);
  EXPECT_EQ(out.text, "TCAPI \xc3\xbb\xd3\xd0\xc6\xf4\xd3\xc3");
  EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(TcV5JobTest, ACancelWithoutAConnectionIsNotConnected) {
  StartEngine(true);
  m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
  IJob* pJob = m_pFacade->CreateJob(m_pClient, "CTAJob_TCV5_FuncCall", 0, 0, 0, m_pSync);
  ASSERT_NE(pJob, nullptr);
  // The job was never executed; the cancel alone has to end it and deliver it to the queue.
  pJob->Cancel();
  // The job's result is read once its queue has it: the completion count goes up before the
  // ending worker writes the error.
  int nError = 0;
  IJob* pDone = m_pSync->GetQueuedCompletionIJob(5000, &nError);
  ASSERT_EQ(pDone, pJob);
  int nCode = 0;
  pJob->Get("ErrCode", &nCode);
  EXPECT_EQ(nCode, 10005);
  pDone->Release();  // the queue's reference
  // The reference from CreateJob, separate from the one that came with the queue's result; both
  // have to be given back.
  pJob->Release();
}

TEST_F(TcV5JobTest, MobixCallsTakeTheirRequestFromTheBodyAndAnswerInIt) {
  Connect(true);
  m_server.respond(4000, [&](const tcserver::Request&) {
    tcserver::Reply reply;
    reply.body = CallBody(Page(1, {"m|9|"}), false);
    return reply;
  });
  IJob* pJob = NewJob("CTAJob_TCV5_MOBIX", 2, 500);
  const std::string request = "F20=abc&F1207=";
  pJob->Set("Body", static_cast<LPCVOID>(request.data()), static_cast<int>(request.size()));
  const Outcome out = Run(pJob);
  ASSERT_EQ(out.nType, 0) << out.text;
  // The test set no ParamString, so field 20 can only have come from parsing F20=abc in the body.
  EXPECT_EQ(out.param20, "abc");
  EXPECT_EQ(m_server.requests().size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(out.body.rfind("0|1|", 0), 0u) << out.body;
  EXPECT_NE(out.body.find("m|9|"), std::string::npos) << out.body;

  // A Body that is not a record of the function is refused before anything is sent.
  const size_t nSent = m_server.requests().size();
  // Type 9 is not among the dictionaries Connect filled, so function 500 has no structure from
  // there to read the body against.
  IJob* pBad = NewJob("CTAJob_TCV5_MOBIX", 9, 500);
  const std::string bad = "F20=abc";
  pBad->Set("Body", static_cast<LPCVOID>(bad.data()), static_cast<int>(bad.size()));
  const Outcome refused = Run(pBad);
  EXPECT_EQ(refused.nCode, 10013);
  EXPECT_EQ(refused.text, "MobIX\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc\xa1\xa3");
  EXPECT_EQ(m_server.requests().size(), nSent);

  // Without a Body there are no parameters.
  const Outcome empty = Run(NewJob("CTAJob_TCV5_MOBIX", 2, 500));
  // A missing body has its own code, distinct from the 10013 of a body that cannot be read.
  EXPECT_EQ(empty.nCode, 10002);
}

}  // namespace

namespace {

// Builds a dictionary and returns its exported bytes, as the login script serves them. Each field
// is a string of width 8 named after its id, so 120 becomes F120. Fields are registered before the
// structures that list their ids. A failed export gives an empty string.
std::string DictBytes(const std::vector<WORD>& fields, const std::vector<std::pair<WORD, std::vector<WORD>>>& structs) {
  CIXDict dict;
  std::vector<IXFieldInfo> infos;
  for (WORD id : fields) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    info.m_cType = QOR_DT_STRING;
    info.m_wWidth = 8;
    IXSetFieldDesc(info, "F" + std::to_string(id));
    infos.push_back(info);
  }
  dict.RegisterFieldInfos(infos.data(), static_cast<int>(infos.size()), false);
  for (const auto& [id, ids] : structs) dict.RegisterStruct(id, ids.data(), static_cast<int>(ids.size()), false);
  // 65536 bytes of room; the export reports how many it used, and the rest is cut off on return.
  std::vector<BYTE> out(1 << 16);
  DWORD used = 0;
  if (!dict.ExportToBuf(out.data(), static_cast<DWORD>(out.size()), 0, &used)) return {};
  return std::string(reinterpret_cast<const char*>(out.data()), used);
}

class TcV5LoginTest : public TcV5JobTest {
 protected:
  // Call it after Connect: it reads the exchange key from the connected client's model and
  // overrides the logged-in status that Connect set.
  void InstallLoginServer() {
    tcserver::LoginScript script;
    script.commonDict0 = DictBytes({120, 122, 1212, 1248}, {{100, {120}}, {101, {1212, 120, 122, 1248}}});
    script.commonDict1 = DictBytes({120}, {{200, {120}}});
    // The last row follows the field order of structure 101 above: 1212 is 88, 120 is u1, 122 is
    // Name and 1248 is LT. The full login test expects this 88 back as the login branch.
    script.loginIx = "0|88,u1,Name,Y|1|||\r\n88|u1|Name|LT|\r\n";
    script.funcDicts[0] = DictBytes({120, 125, 134, 800, 30}, {{112, {120, 125}}, {113, {30}}});
    script.calls[112] = {{"s1|"}};
    // Copied into the lambda by value, so enciphering a reply does not reach into the client.
    const std::string key = m_pClient->GetTcModel()->m_strExchangeKeyText;
    script.encipher = [key](std::string& body) {
      CSkepSecurity cipher;
      cipher.SetCipherKeyText(key.c_str());
      // Blowfish works on 8-byte blocks, so the length is rounded down and a remainder stays as it
      // is: of 21 bytes, 16 are enciphered and 5 are not.
      cipher.BlowfishEncrypt(reinterpret_cast<BYTE*>(body.data()), static_cast<int>(body.size() / 8 * 8));
    };
    script.install(m_server);
    m_pClient->GetTcClient()->SetStatus(CTcClient::kIdle);
    m_pClient->Set("InitQueryOn", 0);
  }
  // The two arguments are the job's step range. A last step of 0 sets no early end: (0, 0) runs
  // through to the 4000 call, while (0, 2) stops after 3005.
  Outcome Login(int nFirst, int nLast) {
    IJob* pLogin = NewJob("CTAJob_TCV5_Login", 0, 3006);
    pLogin->Set("ParamString", 120, "u1", 0);
    pLogin->Set("ParamString", 134, "pw", 1);
    pLogin->Set("TransRang", nFirst, nLast);
    return Run(pLogin);
  }
  // Lists the codes in the order of the server's record. Tests compare the whole list, so an
  // extra, repeated or misplaced request fails them too.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const tcserver::Request& r : m_server.requests()) codes.push_back(r.code);
    return codes;
  }
};

TEST_F(TcV5LoginTest, ALoginRunsItsStepsOnTheEnginePeer) {
  Connect(true);
  InstallLoginServer();
  const Outcome out = Login(0, 0);
  EXPECT_EQ(out.nType, 0) << out.nCode << " " << out.text;
  EXPECT_EQ(Codes(), (std::vector<int>{3002, 3005, 3006, 3007, 4000}));
  EXPECT_EQ(m_pClient->GetTcClient()->GetStatus(), CTcClient::kLoggedIn);
  EXPECT_EQ(m_pClient->GetTcClient()->GetLoginBranch(), 88u);
}

// A login whose range ends at the key negotiation completes at its hook event and sends
// nothing further.
TEST_F(TcV5LoginTest, TheClientsLoginFunctionIsTheOneItsClientCheckAsksFor) {
  Connect(true);
  InstallLoginServer();
  // 98 in the low byte, on a server that announced none: the login dictionary knows only
  // function 100, so the client check of 98 cannot be built.
  m_pClient->Set("FuncID_KHJY", 0x1262);
  // 0x1262 loses its high byte 0x12 and leaves 0x62, which is 6 * 16 + 2 = 98.
  EXPECT_EQ(m_pClient->GetTcClient()->GetKhjyFuncId(), 98);
  const Outcome out = Login(0, 0);
  EXPECT_EQ(out.nCode, 10007);
  EXPECT_NE(out.text.find("(0-98)"), std::string::npos) << out.text;
  // The failure comes after the key negotiation and before 3006, so the client check is never
  // sent.
  EXPECT_EQ(Codes(), (std::vector<int>{3002, 3005}));
}

TEST_F(TcV5LoginTest, ALoginWhoseRangeEndsAtTheKeyNegotiationCompletesThere) {
  Connect(true);
  InstallLoginServer();
  const Outcome out = Login(0, 2);
  // Stopping at the end of the range counts as success, although 3006 and the later steps did not
  // run.
  EXPECT_EQ(out.nType, 0) << out.nCode << " " << out.text;
  EXPECT_EQ(Codes(), (std::vector<int>{3002, 3005}));
}

}  // namespace
