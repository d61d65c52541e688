/*
 * Drives an RPC client against a scripted loopback server and compares the bytes that leave it
 * with exact expected bodies. The fixture starts an engine, puts a job that succeeds at once in
 * place of the connect step and opens the peer itself, so the tests cover what follows: touch,
 * session key, login, invoke and close. A typical test scripts the server's answers, runs the
 * client or a single job, then reads the recorded requests back by command number. Steps of a
 * connect round finish on other threads, so their results are polled with waitFor.
 */
#include "JobReads.h"
#include "ConnectedPeer.h"
#include "EngineJobFixture.h"
#include "engineserver/EngineServer.h"
#include "engineserver/RpcScripts.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTACluster.h"
#include "zediv/CTAConnectEvaluator.h"
#include "net/CSiteFinder.h"
#include "zediv/CTAIdentity.h"
#include "zediv/CTAJob_Close.h"
#include "zediv/CTAJob_RPCConnect.h"
#include "zediv/CTAPushClasses.h"
#include "zediv/CTAJob_RPCInvoke.h"
#include "zediv/CTARpcUserInfo.h"
#include "zediv/CTARpcUserTable.h"
#include "zediv/JobClassTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using engineserver::Ip16;
using engineserver::RpcBlocks;
using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CRTClass;
using qor::zediv::CTAClientRPC;
using qor::zediv::CTACluster;
using qor::zediv::CTAJob_RPCInvoke;
using qor::zediv::CTAJob_RPCLogin;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTAPeer;
using qor::zediv::CTARpcUserInfo;
using qor::zediv::CTARpcUserTable;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;
using zedivtest::Bytes;
using zedivtest::Number;
using zedivtest::Text;

// A fixed 16-byte field as the request bodies carry it: "relay" becomes five letters and eleven
// NULs. The text may have at most 16 characters; with more, the unsigned subtraction wraps to a
// huge count and the string constructor throws.
std::string Padded(const std::string& text) { return text + std::string(16 - text.size(), '\0'); }

// Stands in for the connect job: the peer is already there, so it succeeds at once.
std::atomic<int> g_nOpens{0};
class FakeOpen : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  // Completes with code 0 where a request would be built. The counter shows the tests how many
  // connect rounds were started.
  void BuildRequest() override {
    ++g_nOpens;
    CompleteWithResult(0, 0, "%s", "");
  }
};
// The record pairs the name CTAJob_Open with the size and constructor of this class, so whoever
// looks the job up by that name builds a FakeOpen.
const CRTClass FakeOpen::classRT = {"CTAJob_Open", sizeof(FakeOpen), &qor::zediv::RTConstruct<FakeOpen>,
                                    &CTAOriginJob::classRT};

// Gives a test a started engine, an RPC client with a fixed identity and a peer that is already
// connected. The bytes of the client type and version all differ, so a wrong byte order shows up
// in the bodies: 0x0102 goes out as 02 01 and 0x03040506 as 06 05 04 03.
class RpcClientTest : public zedivtest::EngineJobFixture {
 protected:
  void SetUp() override {
    // The counter is global and would otherwise carry over from the test before.
    g_nOpens = 0;
    StartEngine(zedivtest::EngineConfigText(), "CT_RPC",
                [this] { ASSERT_TRUE(m_pEngine->RegisterJobClass(RTCLASS(FakeOpen))); });
    m_pRpc = dynamic_cast<CTAClientRPC*>(m_pClient);
    ASSERT_NE(m_pRpc, nullptr);
    m_pRpc->SetStepClassLookup([](LPCSTR lpszName) -> const CRTClass* {
      return std::strcmp(lpszName, "CTAJob_Open") == 0 ? RTCLASS(FakeOpen)
                                                       : qor::zediv::JobClassRecord(qor::zediv::FindJobClass(lpszName));
    });
    m_pRpc->Set("ServerID", 1);
    qor::zediv::CTAIdentity* pIdentity = m_pRpc->GetIdentity();
    pIdentity->SetDevice("terminal");
    pIdentity->SetBuildName("build-7");
    pIdentity->SetClientType(0x0102);
    pIdentity->SetClientVer(0x03040506);
    pIdentity->SetLoginID("relay");
    pIdentity->SetLoginPass("secret");
    m_pPeer = new CTAPeer(m_pEngine);
    KeepPeer(m_pPeer);
    ASSERT_TRUE(zedivtest::ConnectPeer(m_pPeer, m_pRpc, m_server.port()));
  }

  // Filters the server's log by command and keeps the order of the log. The result holds copies,
  // so a test can compare it with a later reading.
  std::vector<engineserver::Request> RequestsOf(int nCommand) const {
    std::vector<engineserver::Request> out;
    for (const auto& r : m_server.requests())
      if (r.command == nCommand) out.push_back(r);
    return out;
  }
  // The job belongs to the fixture's client and completes through m_pSync; tests read its results
  // straight after Execute and release it themselves.
  IJob* NewJob(LPCSTR lpszClass) { return m_pFacade->CreateJob(m_pClient, lpszClass, 0, 0, 0, m_pSync); }
  CTARpcUserTable& Users() { return m_pEngine->RpcUsers(); }
  // dwId is the id asked for. Tests that pass 0 read the id they got with GetVUserID. The
  // reference returned is given back with DelRef at the end of the test.
  CTARpcUserInfo* NewUser(DWORD dwId) {
    CTARpcUserTable::NewUser params;
    params.lpszDevice = "phone";
    params.lpszBuildName = "app-3";
    params.dwServerID = 1;
    params.dwRequestedId = dwId;
    return Users().CreateRpcUser(params);
  }

  CTAClientRPC* m_pRpc = nullptr;
  CTAPeer* m_pPeer = nullptr;
};

// The loopback adapter as the host facts would give it, with a hardware address to show.
void GiveLoopbackAdapter(CDUZodava* pEngine) {
  qor::zediv::HostAdapter adapter;
  adapter.strName = "lo";
  // Has to equal the local address of the peer's connection, because the tests expect the hardware
  // address to be found through it.
  adapter.strIPv4 = "127.0.0.1";
  const BYTE abMac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  std::memcpy(adapter.abMac, abMac, 6);
  pEngine->SetAdapters({adapter});
}

TEST_F(RpcClientTest, ConnectRunsTouchSessionKeyAndLoginWithExactBodies) {
  GiveLoopbackAdapter(m_pEngine);
  engineserver::ScriptRpcConnect(m_server, Ip16(203, 0, 113, 9));
  EXPECT_FALSE(m_pRpc->IsReady());  // a new client is closing: nothing starts
  EXPECT_EQ(g_nOpens.load(), 0);
  ASSERT_TRUE(m_pRpc->Connect());
  ASSERT_TRUE(waitFor([&] { return m_pRpc->IsReady() != FALSE; }));
  EXPECT_EQ(g_nOpens.load(), 1);
  EXPECT_TRUE(m_pRpc->IsOpened());

  const auto touch = RequestsOf(engineserver::kRpcTouch);
  ASSERT_EQ(touch.size(), 1u);
  // The hardware address is that of the adapter the connection leaves by.
  const std::string touchBody = Padded("terminal") + Ip16(127, 0, 0, 1) + std::string("\x02\x00\x5E\x10\x00\x01", 6) +
      Padded("build-7") + std::string("\x02\x01\x06\x05\x04\x03\x00", 7);
  // Device 16, address 16, hardware address 6, build name 16, client type 2, version 4 and a
  // closing zero byte make 61.
  EXPECT_EQ(touch[0].body.size(), 61u);
  EXPECT_EQ(touch[0].body, touchBody);
  const auto key = RequestsOf(engineserver::kRpcSessionKey);
  ASSERT_EQ(key.size(), 1u);
  // The best address is the one the server reported at the touch.
  EXPECT_EQ(key[0].body, Ip16(203, 0, 113, 9) + std::string(1, '\0'));
  const auto login = RequestsOf(engineserver::kRpcLogin);
  ASSERT_EQ(login.size(), 1u);
  // The number 1 in four bytes, low byte first, then id and password in 16-byte fields and a zero
  // byte: 37 bytes in all.
  EXPECT_EQ(login[0].body, std::string("\x01\0\0\0", 4) + Padded("relay") + Padded("secret") + std::string(1, '\0'));
}

// Both builders have to give the same 30 bytes: entry point 2, address 16, hardware address 6,
// client type 2 and version 4, with numbers low byte first. The probe is handed the two addresses
// as arguments; the load query takes them from the connected peer.
TEST_F(RpcClientTest, TheProbeAndLoadQueryIdentifyTheTerminal) {
  GiveLoopbackAdapter(m_pEngine);
  qor::zediv::CTAIdentity* pIdentity = m_pRpc->GetIdentity();
  pIdentity->SetEntryPointID(0x1234);
  const std::string tail = std::string("\x02\x01\x06\x05\x04\x03", 6);  // client type and version
  CLIB_IP local{};
  local.b[15] = 7;
  BYTE buffer[64] = {};
  int nCommand = 0;
  int nLength = 0;
  // One byte less than the request needs: the builder refuses.
  EXPECT_FALSE(m_pRpc->SiteProbeRequestBuilder(local, 0, buffer, 29, &nCommand, &nLength));
  // Here the hardware address is a number and is written low byte first: 0xA1B2C3D4E5F6 goes out
  // as F6 E5 D4 C3 B2 A1.
  ASSERT_TRUE(m_pRpc->SiteProbeRequestBuilder(local, 0xA1B2C3D4E5F6ULL, buffer, 30, &nCommand, &nLength));
  EXPECT_EQ(nCommand, 9900);
  ASSERT_EQ(nLength, 30);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 30),
            std::string("\x34\x12", 2) + std::string(reinterpret_cast<const char*>(local.b), 16) +
                std::string("\xF6\xE5\xD4\xC3\xB2\xA1", 6) + tail);

  // On the connected peer: its local address and that adapter's hardware address.
  SKEP_TRANSACTION* pTrans = m_pRpc->LoaderRequestBuilderAS(m_pPeer, 0);
  ASSERT_NE(pTrans, nullptr);
  BYTE* pBody = nullptr;
  ASSERT_TRUE(m_pPeer->GetRequestParts(pTrans, nullptr, &pBody, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pBody), 30),
            std::string("\x34\x12", 2) + Ip16(127, 0, 0, 1) + std::string("\x02\x00\x5E\x10\x00\x01", 6) + tail);
  // The transaction was built but is not sent, so the test gives it back itself.
  m_pPeer->GetModel()->ReleaseTransaction(pTrans);
  // Without a peer there is no local address to report, and no request is built.
  EXPECT_EQ(m_pRpc->LoaderRequestBuilderAS(nullptr, 0), nullptr);

  // Answers: maximum and current load at bytes 1 to 8; shorter ones are not read.
  const std::string answer = std::string(1, '\0') + std::string("\x64\0\0\0\x28\0\0\0", 8) + std::string(16, '\0');
  SITE_FIND_INFO info;
  // The answer has 1 + 8 + 16 = 25 bytes, with 0x64 = 100 and 0x28 = 40 low byte first. The probe
  // parser wants all 25, while the load parser is content with 9, where the second number ends.
  EXPECT_FALSE(m_pRpc->SiteProbeAnswerParser(reinterpret_cast<const BYTE*>(answer.data()), 24, info));
  ASSERT_TRUE(m_pRpc->SiteProbeAnswerParser(reinterpret_cast<const BYTE*>(answer.data()), 25, info));
  EXPECT_EQ(info.nMax, 100);
  EXPECT_EQ(info.nCur, 40);
  qor::zediv::CTAHostTry attempt;
  EXPECT_FALSE(m_pRpc->LoaderAnswerParser(reinterpret_cast<const BYTE*>(answer.data()), 8, attempt));
  EXPECT_FALSE(attempt.bSuccess);
  ASSERT_TRUE(m_pRpc->LoaderAnswerParser(reinterpret_cast<const BYTE*>(answer.data()), 9, attempt));
  EXPECT_TRUE(attempt.bSuccess);
  EXPECT_EQ(attempt.nLoadMax, 100u);
  EXPECT_EQ(attempt.nLoadNow, 40u);
  EXPECT_EQ(attempt.nExtraDelay, 100);
}

// The record has to be seen through the RPC class and through its base alike, so the test asks
// both.
TEST_F(RpcClientTest, TheClusterRecordGivenIsTheClientsCluster) {
  qor::zediv::CTAClient* pBase = m_pRpc;
  CTACluster* pBefore = pBase->GetCluster();  // the engine's, by the client's cluster id
  CTACluster record;
  m_pRpc->SetCluster(&record);
  EXPECT_EQ(m_pRpc->GetCluster(), &record);
  EXPECT_EQ(pBase->GetCluster(), &record);
  // Null takes the record away and the engine's cluster shows again. The client holds the record's
  // address and the record is a local, so this has to happen before the test returns.
  m_pRpc->SetCluster(static_cast<CTACluster*>(nullptr));
  EXPECT_EQ(pBase->GetCluster(), pBefore);
}

TEST_F(RpcClientTest, AFailedStepClosesTheConnectionAndTheNextReadinessQuestionStartsAgain) {
  // The 99 makes a step after the touch fail.
  engineserver::ScriptRpcConnect(m_server, Ip16(203, 0, 113, 9), 99);
  ASSERT_TRUE(m_pRpc->Connect());
  // A failed round goes back to idle by itself; nobody has called Disconnect.
  ASSERT_TRUE(waitFor([&] { return m_pRpc->GetStep() == CTAClientRPC::kStepIdle; }));
  EXPECT_EQ(RequestsOf(engineserver::kRpcClose).size(), 1u);  // opened by the touch: a polite close
  EXPECT_TRUE(waitFor([&] { return m_pPeer->GetState() != SKEP_PEER_OPEN; }));
  // The answer is FALSE, but asking starts a new round, which the second open below proves.
  EXPECT_FALSE(m_pRpc->IsReady());
  EXPECT_TRUE(waitFor([&] { return g_nOpens.load() == 2; }));
  // Without a connection the second round fails too and ends idle again.
  EXPECT_TRUE(waitFor([&] { return m_pRpc->GetStep() == CTAClientRPC::kStepIdle; }));
  // Expects a nonzero result. It is compared with FALSE because a BOOL may report success with a
  // value other than TRUE.
  EXPECT_FALSE(m_pRpc->Disconnect() == FALSE);
  EXPECT_FALSE(m_pRpc->IsReady());
}

// The end of a session is played by handing the peer a transaction of the session kind. As long as
// the client is not closing it takes the notice for itself and goes idle; after Disconnect the
// same notice becomes a job for the caller.
TEST_F(RpcClientTest, AnEndedConnectionIsTakenUnlessTheClientIsClosing) {
  engineserver::ScriptRpcConnect(m_server, Ip16(203, 0, 113, 9));
  qor::zediv::CTAPushClasses classes;
  classes.SetClosedClass(RTCLASS(qor::zediv::CTAJob_Closed));
  m_pPeer->SetPushClasses(&classes);
  ASSERT_TRUE(m_pRpc->Connect());
  ASSERT_TRUE(waitFor([&] { return m_pRpc->IsReady() != FALSE; }));
  auto endConnection = [&] {
    SKEP_TRANSACTION* pTrans = m_pEngine->AllocTransaction(0, SKEP_KIND_SESSION, 0);
    ASSERT_NE(pTrans, nullptr);
    m_pPeer->OnTransaction(nullptr, m_pPeer, pTrans);
    m_pEngine->ReleaseTransaction(pTrans);
  };
  endConnection();
  EXPECT_TRUE(waitFor([&] { return m_pRpc->GetStep() == CTAClientRPC::kStepIdle; }));  // taken by the client
  int nError = 0;
  // A wait of 0 just looks. The queue has to be empty, because the client kept the notice.
  EXPECT_EQ(m_pEngine->GetDefaultQueue().GetQueuedCompletionIJob(0, &nError), nullptr);
  ASSERT_TRUE(m_pRpc->Disconnect());
  endConnection();
  IJob* pClosed = m_pEngine->GetDefaultQueue().GetQueuedCompletionIJob(5000, &nError);
  ASSERT_NE(pClosed, nullptr);  // passed on to the caller
  EXPECT_EQ(Text(pClosed, "ObjClsName"), "CTAJob_Closed");
  pClosed->Release();
  // The peer was given the address of a local and has to let go of it before classes goes out of
  // scope.
  m_pPeer->SetPushClasses(nullptr);
}

// Id and password each go into a 16-byte field that keeps room for a NUL. So 15 characters are the
// longest allowed, and 16 end the job with 10018 before a login request is sent.
TEST_F(RpcClientTest, LoginIdOrPasswordOverFifteenCharactersIsRefusedNotCut) {
  engineserver::ScriptRpcConnect(m_server, Ip16(203, 0, 113, 9));
  struct Case {
    std::string id;
    std::string password;
    int nCode;
  };
  const Case cases[] = {
      {std::string(16, 'i'), "pw", 10018},
      {"id", std::string(16, 'p'), 10018},
      {"id", std::string(200, 'p'), 10018},
      {std::string(15, 'i'), std::string(15, 'p'), 0},
      {"id", "", 0},  // no password is an empty one, not one too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + "/" + c.password);
    m_pRpc->GetIdentity()->SetLoginID(c.id.c_str());
    m_pRpc->GetIdentity()->SetLoginPass(c.password.c_str());
    // The log grows over the cases, so each case counts from what was there before it.
    const size_t nBefore = RequestsOf(engineserver::kRpcLogin).size();
    IJob* pJob = NewJob("CTAJob_RPCLogin");
    ASSERT_NE(pJob, nullptr);
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrCode"), c.nCode) << Text(pJob);
    const auto login = RequestsOf(engineserver::kRpcLogin);
    EXPECT_EQ(login.size() - nBefore, c.nCode == 0 ? 1u : 0u);
    if (c.nCode == 0) {
      // The two fields start after the leading four-byte number, hence offset 4 and 16 + 16 = 32
      // bytes.
      EXPECT_EQ(login.back().body.substr(4, 32), Padded(c.id) + Padded(c.password));
    }
    pJob->Release();
  }
}

// Sends one call and checks the option and body blocks byte by byte, one notification for each
// answer fragment, and that the client's count, the user's references and the transaction table
// end where they began.
TEST_F(RpcClientTest, InvokeCarriesTheUserAndCallAndCountsWhileInFlight) {
  CTARpcUserInfo* pUser = NewUser(26);
  ASSERT_NE(pUser, nullptr);
  pUser->Set("ZoneID", 7);
  pUser->Set("EntryPoint", 0x0203);
  pUser->Set("UOrgID", 0x04050607);
  // Taken once the user is set up; a reference left behind by the job would show as a higher
  // number at the end.
  const DWORD nRefs = pUser->GetRefCount();
  engineserver::Reply reply;
  reply.body = "aaabbbcc";
  // Three fragments mean three notifications, yet the job's body has to be the whole text joined
  // together.
  reply.fragments = 3;
  m_server.script(engineserver::kRpcInvoke, reply);

  IJob* pJob = NewJob("CTAJob_RPCInvoke");
  ASSERT_NE(pJob, nullptr);
  std::atomic<int> nCalls{0};
  // The unary plus turns the lambda into a plain function pointer. It can capture nothing, so the
  // counter travels as the user argument.
  pJob->Set(
      "JobNotify", +[](void* pCount, IJob*) { ++*static_cast<std::atomic<int>*>(pCount); },
      static_cast<void*>(&nCalls));
  // The order is user id, call type, call name, data and data length; "payload" has 7 bytes.
  pJob->Set("Body", DWORD{26}, "CT_TQL", "quote.get", static_cast<const void*>("payload"), DWORD{7});
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob);
  EXPECT_EQ(Bytes(pJob, "Body"), "aaabbbcc");
  EXPECT_EQ(nCalls.load(), 3);
  EXPECT_EQ(m_pRpc->GetMaxValue(), 0);

  const auto sent = RequestsOf(engineserver::kRpcInvoke);
  ASSERT_EQ(sent.size(), 1u);
  const auto option = RpcBlocks(sent[0].option);
  ASSERT_EQ(option.size(), 1u);
  // Domain and NUL 9, name and NUL 10, then 7 bytes of the user: ZoneID 7 as one byte, EntryPoint
  // 0x0203 as 03 02 and UOrgID 0x04050607 as 07 06 05 04. Together 26.
  EXPECT_EQ(option[0], std::string("Intranet\0quote.get\0\x07\x03\x02\x07\x06\x05\x04", 26));
  const auto body = RpcBlocks(sent[0].body);
  ASSERT_EQ(body.size(), 3u);
  BYTE record[4096] = {};
  int nRecord = 0;
  // The expected record comes from the same serializer, so this test fixes where the record goes
  // and not how it is laid out.
  ASSERT_TRUE(CTARpcUserInfo::SerializeUserW(*pUser, record, sizeof(record), &nRecord));
  EXPECT_EQ(body[0], std::string(reinterpret_cast<const char*>(record), static_cast<size_t>(nRecord)));
  // The literal is split after the domain because the digits that follow would be read as part of
  // the octal escape \0. Its pieces are 1 + 9 + 13 + 3 + 10 = 36 bytes; the 13 are server id 1 and
  // user id 26 in hex, with a NUL.
  const std::string header = std::string("\x01Intranet\0"
                                         "00010000001A\0\x03\x00\x00quote.get\0",
                                         36) +
      std::string("\xa8\x03\0\0", 4) + std::string(8, '\0') + std::string(1, '\0');
  EXPECT_EQ(body[1], header);
  EXPECT_EQ(body[2], "payload");

  // Delivered: the user's reference and the transaction binding are given back.
  EXPECT_EQ(pUser->GetRefCount(), nRefs);
  EXPECT_EQ(Users().GetTransactionCount(), 0u);
  pJob->Release();
  pUser->DelRef("test");
}

// The server stays silent, so the call can be seen in flight, counted once by the client and once
// in the transaction table, until Cancel ends it. The job has a queue of its own, so that Execute
// returns while the call still waits.
TEST_F(RpcClientTest, AnInvokeWaitingForItsAnswerCountsUntilItEnds) {
  CTARpcUserInfo* pUser = NewUser(0);
  ASSERT_NE(pUser, nullptr);
  engineserver::Reply silent;
  silent.silent = true;
  m_server.script(engineserver::kRpcInvoke, silent);
  CTASkepJobQueue* pQueue =
      static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Calls", nullptr, nullptr, FALSE, FALSE));
  IJob* pJob = m_pFacade->CreateJob(m_pClient, "CTAJob_RPCInvoke", 0, 0, 0, pQueue);
  pJob->Set("Body", pUser->GetVUserID(), "CT_TJS", "slow.call", static_cast<const void*>("x"), DWORD{1});
  pJob->Execute();
  // The request has to reach the server before the cancel, or the test would not cancel a call
  // that is in flight.
  ASSERT_TRUE(waitFor([&] { return RequestsOf(engineserver::kRpcInvoke).size() == 1; }));
  EXPECT_TRUE(waitFor([&] { return m_pRpc->GetMaxValue() == 1; }));
  EXPECT_EQ(Users().GetTransactionCount(), 1u);
  pJob->Cancel();
  int nError = 0;
  IJob* pDone = pQueue->GetQueuedCompletionIJob(5000, &nError);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrCode"), 10000);
  EXPECT_EQ(m_pRpc->GetMaxValue(), 0);  // a cancelled call counts out too
  EXPECT_EQ(Users().GetTransactionCount(), 0u);
  // The queue hands out a reference besides the one from CreateJob, so the same job is released
  // twice.
  pDone->Release();
  pJob->Release();
  pQueue->Release();
  pUser->DelRef("test");
}

TEST_F(RpcClientTest, InvokeRefusals) {
  // Unknown user: refused, nothing sent.
  IJob* pJob = NewJob("CTAJob_RPCInvoke");
  pJob->Set("Body", DWORD{999}, "CT_IX", "x.y", static_cast<const void*>("b"), DWORD{1});
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrCode"), 10003);
  EXPECT_EQ(Text(pJob), "RPC check Vritual user");
  pJob->Release();
  // Another call type changes nothing; without a name nothing is sent and nothing completes.
  IJob* pIdle = NewJob("CTAJob_RPCInvoke");
  pIdle->Set("Body", DWORD{5}, "CT_OTHER", "x.y", static_cast<const void*>("b"), DWORD{1});
  // 77 is there to be overwritten: reading 0 shows that the unknown call type left the user unset,
  // although 5 was passed.
  DWORD dwUser = 77;
  pIdle->Get("VUserID", &dwUser);
  EXPECT_EQ(dwUser, 0u);
  pIdle->Execute();
  EXPECT_EQ(dynamic_cast<CTAOriginJob*>(pIdle)->GetCompletionCount(), 0u);
  pIdle->Release();
  // An option block of 255 bytes is refused, 254 passes.
  CTARpcUserInfo* pUser = NewUser(0);
  engineserver::Reply reply;
  reply.body = "ok";
  m_server.script(engineserver::kRpcInvoke, reply);
  // The longer name comes first: 2 + 145 + 101 + 7 = 255 is refused, then 2 + 145 + 100 + 7 = 254
  // is sent.
  for (size_t nName : {size_t{100}, size_t{99}}) {
    // Block: length word, domain and NUL, name and NUL, 7 bytes of the user: 254 with a name of 99.
    m_pRpc->Set("Domain", std::string(144, 'd').c_str());
    IJob* pCall = NewJob("CTAJob_RPCInvoke");
    pCall->Set("Body", pUser->GetVUserID(), "CT_TQL", std::string(nName, 'n').c_str(), static_cast<const void*>("b"),
               DWORD{1});
    pCall->Execute();
    EXPECT_EQ(Number(pCall, "ErrCode"), nName == 100 ? 10018 : 0) << nName;
    pCall->Release();
  }
  // One request for the whole test: none of the refused calls reached the server.
  EXPECT_EQ(RequestsOf(engineserver::kRpcInvoke).size(), 1u);
  pUser->DelRef("test");
}

// The server id takes at least four hex digits and the user id eight: 1 and 26 give 0001 and
// 0000001A. 0x12345 needs five digits and is not cut, which makes 13 characters.
TEST(RpcAccessPointTest, ServerIdAndUserIdInHex) {
  EXPECT_EQ(CTAJob_RPCInvoke::AccessPointId(1, 26), "00010000001A");
  EXPECT_EQ(CTAJob_RPCInvoke::AccessPointId(0x12345, 0xABCDEF01), "12345ABCDEF01");
  EXPECT_EQ(CTAJob_RPCInvoke::CallTypeOf("CT_TJS"), 4u);
  // Names are matched exactly; a trailing blank makes the type unknown, which is 0.
  EXPECT_EQ(CTAJob_RPCInvoke::CallTypeOf("CT_TQL "), 0u);
}

}  // namespace
