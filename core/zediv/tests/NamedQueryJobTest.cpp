/*
 * Runs named query and account check jobs from start to finish against a scripted loopback server.
 * The fixture starts an engine, connects one peer and attaches it to the client. A test then
 * scripts the reply, executes a job on the synchronous queue and reads the job's options and the
 * request the server recorded. Relation info outlives single jobs within a test, so the order of
 * calls in the route test matters, and a settable clock drives its expiry.
 */
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAJob_CheckACC.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/CTAPeer.h"
#include "zediv/tests/LoopbackConnect.h"

#include "JobReads.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

using zedivtest::Body;
using zedivtest::Number;
using zedivtest::Text;

using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAJob_CheckACC;
using qor::zediv::CTAJob_InetTJS;
using qor::zediv::CTAJob_InetTQL;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTAPeer;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

// Calls matching QORDFS.* share one route, whose relation info expires once more than 60 clock
// units have passed.
const std::string kRouteConfig = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                                 "<ClusterGroup><Cluster ID=\"300\"/></ClusterGroup>"
                                 "<JobOptionRIGroup><Route Call=\"QORDFS.*\" Cluster=\"dfs\" ExpireTime=\"60\"/>"
                                 "</JobOptionRIGroup></DUZodava>";

// Holds one engine, client and connected peer per test. The facade owns the engine, so m_pEngine
// is borrowed and is not released on its own.
class NamedQueryJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kRouteConfig.c_str(), static_cast<int>(kRouteConfig.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    // Expiry is measured on m_nNow, so a test moves time forward by adding to it and need not
    // sleep.
    m_pClient->SetClock([this] { return m_nNow.load(); });
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    m_pPeer = m_pEngine->NewPeer(m_pClient);
    // The loopback server reads request bodies as they are sent: these go in clear.
    m_pPeer->SetBlowfishText(nullptr);
    // The peer has to be open before it is attached to the client, as the jobs send through it.
    ASSERT_TRUE(zedivtest::ConnectLoopback(m_pPeer, m_server.port()));
    m_pPeer->SetClient(m_pClient);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }
  // Takes things down from the outside in: the peer is detached before it is closed, the engine is
  // shut down before the queue and client are released, and the facade goes last.
  void TearDown() override {
    m_pClient->DetachPeer();
    m_pPeer->Close(0, 0, nullptr, TRUE);
    m_pPeer->DelRefCaller();
    m_pFacade->ShutdownEx(5);
    m_pSync->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  // Makes a job of the given class on the synchronous queue. An empty name or body leaves that
  // option unset, which the account check needs because it supplies its own. The caller releases
  // the job.
  template <typename Job = CTAJob_InetTQL>
  Job* NewJob(const std::string& name, const std::string& body = "req") {
    auto* pJob = dynamic_cast<Job*>(m_pEngine->NewJob(m_pClient, RTCLASS(Job), 0, 0, 0));
    EXPECT_NE(pJob, nullptr);
    pJob->SetJobQueue(m_pSync);
    if (!name.empty()) pJob->Set("Name", name.c_str());
    if (!body.empty()) pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    return pJob;
  }
  // Runs a call and gives back the option part its request carried.
  std::string Call(const std::string& name, const engineserver::Reply& reply, int* pnCode = nullptr) {
    m_server.script(zedivtest::kCallCommand, reply);
    // Counting first tells a call that sent nothing from one that did; otherwise the option of the
    // previous request would be returned.
    const size_t nBefore = m_server.requests().size();
    CTAJob_InetTQL* pJob = NewJob(name);
    pJob->Execute();
    // The code has to be read before the release below, after which the job may be gone.
    if (pnCode != nullptr) *pnCode = Number(pJob, "ErrCode");
    pJob->Release();
    const auto requests = m_server.requests();
    return requests.size() > nBefore ? requests.back().option : "<not sent>";
  }
  // Expected wire form: name, NUL, JSON, NUL. With an empty JSON the two NULs stand side by side.
  static std::string Option(const std::string& name, const std::string& json) {
    return name + std::string(1, '\0') + json + std::string(1, '\0');
  }

  engineserver::EngineServer m_server;
  // Atomic because the client's clock callback may read it from an engine thread while the test
  // changes it.
  std::atomic<INT64> m_nNow{100000};
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  CTAPeer* m_pPeer = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
};

// A routed call without relation info asks for it with RIR; once an answer brings RI, later calls
// on the route send that value. Download receives r7 and Delete sends it, so the value belongs to
// the route and not to the call name. An answer without RI leaves it in place.
TEST_F(NamedQueryJobTest, RelationInfoFollowsTheRoute) {
  engineserver::Reply withRI;
  withRI.option = R"({"RI":"r7"})";
  withRI.body = "ok";
  const engineserver::Reply plain{};
  EXPECT_EQ(Call("other.call", plain), Option("other.call", ""));  // no route: nothing added
  EXPECT_EQ(Call("QORDFS.DownLoad", withRI), Option("QORDFS.DownLoad", R"({"RIR": "1"})"));
  EXPECT_EQ(Call("QORDFS.Delete", plain), Option("QORDFS.Delete", R"({"RI": "r7"})"));
  // An age of exactly 60 is still valid; the 61 added further down is the first step past the
  // limit.
  m_nNow += 60;
  EXPECT_EQ(Call("QORDFS.Delete", plain), Option("QORDFS.Delete", R"({"RI": "r7"})"));  // used 60 s ago
  m_nNow += 61;
  EXPECT_EQ(Call("QORDFS.Delete", withRI), Option("QORDFS.Delete", R"({"RIR": "1"})"));  // expired
  // The failing call itself still carries r7, which the preceding answer renewed. Its error -7430
  // makes the client drop the value, so the next call asks again with RIR.
  engineserver::Reply reset;
  reset.errorCode = -7430;
  reset.errorText = "route gone";
  int nCode = 0;
  EXPECT_EQ(Call("QORDFS.Delete", reset, &nCode), Option("QORDFS.Delete", R"({"RI": "r7"})"));
  EXPECT_EQ(nCode, -7430);
  EXPECT_EQ(Call("QORDFS.Delete", plain), Option("QORDFS.Delete", R"({"RIR": "1"})"));
}

TEST_F(NamedQueryJobTest, ThreeFragmentsAreJoined) {
  engineserver::Reply reply;
  reply.body = "aaabbbccc";
  reply.fragments = 3;
  m_server.script(zedivtest::kCallCommand, reply);
  auto* pJob = NewJob<CTAJob_InetTJS>("tjs.call");
  int nNotified = 0;
  // The job keeps a bare pointer to nNotified, so the counter has to outlive the execution.
  pJob->Set("JobNotify", &zedivtest::CountFragment, static_cast<void*>(&nNotified));
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob);
  EXPECT_EQ(Body(pJob), "aaabbbccc");
  // FragNo ends at the number of fragments, and the callback runs once for each, the last
  // included.
  EXPECT_EQ(Number(pJob, "FragNo"), 3);
  EXPECT_EQ(nNotified, 3);
  pJob->Release();
}

TEST_F(NamedQueryJobTest, OversizedOptionOrBodyIsRefused) {
  // 200 + 52 characters and two NULs: 254 bytes are the most an option part holds.
  auto* pFits = NewJob("");
  pFits->Set("Name", std::string(200, 'n').c_str());
  pFits->Set("OptionRIJS", "k", std::string(52 - 9, 'v').c_str());  // {"k": "..."} adds 9
  engineserver::Reply ok;
  m_server.script(zedivtest::kCallCommand, ok);
  pFits->Execute();
  EXPECT_EQ(Number(pFits, "ErrType"), 0) << Text(pFits);
  pFits->Release();
  auto* pOption = NewJob("");
  // One character more in the name gives 201 + 52 + 2 = 255 bytes, so the job fails with 10018
  // before sending.
  pOption->Set("Name", std::string(201, 'n').c_str());
  pOption->Set("OptionRIJS", "k", std::string(52 - 9, 'v').c_str());
  pOption->Execute();
  EXPECT_EQ(Number(pOption, "ErrCode"), 10018);
  EXPECT_EQ(Text(pOption), "\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3");  // 参数太大。
  pOption->Release();
  // The body is 65535 - 14 - 3 = 65518 bytes, where 3 is the option part of the name n with its
  // two NULs. This size is already refused.
  auto* pBody = NewJob("n", std::string(0xFFFF - 14 - 3, 'b'));
  pBody->Execute();
  EXPECT_EQ(Number(pBody, "ErrCode"), 10019);
  EXPECT_EQ(Text(pBody), "\xd1\xa1\xcf\xee\xb2\xce\xca\xfd\xcc\xab\xb4\xf3\xa1\xa3");  // 选项参数太大。
  pBody->Release();
  // Only the job that fitted reached the server; both refusals happened locally.
  EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(NamedQueryJobTest, NameReadsBackAsACopiedText) {
  // Read as every job text is: into the caller's buffer, cut and terminated.
  auto* pJob = NewJob("Local:SelfStockDS");
  EXPECT_EQ(Text(pJob, "Name"), "Local:SelfStockDS");
  char szShort[7];
  // Filled with x so that a missing terminator would show up in the comparison.
  std::memset(szShort, 'x', sizeof szShort);
  // Seven bytes hold the six characters of "Local:" and the NUL. Cutting the text is no error, so
  // Get still returns 0.
  EXPECT_EQ(pJob->Get("Name", szShort, static_cast<int>(sizeof szShort)), 0);
  EXPECT_STREQ(szShort, "Local:");
  pJob->Release();
}

// The job puts the name checkacc and the body together itself from the account values. A refusal
// by the server and a malformed answer both end in 10014 and differ only in the text.
TEST_F(NamedQueryJobTest, AccountCheck) {
  const std::string failed = "CheckACC \xca\xa7\xb0\xdc";
  const std::string badLength = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed(\xb3\xa4\xb6\xc8)\xa1\xa3";
  const struct {
    std::string answer;
    int code;
    std::string text;
  } cases[] = {
      {zedivtest::LengthAndText("[[0, 'ok', '']]"), 0, ""},
      {zedivtest::LengthAndText("[[1, 'wrong password']]"), 10014, failed},
      {zedivtest::LengthAndText("[[0, 'ok']]", 1), 10014, badLength},
  };
  for (const auto& c : cases) {
    engineserver::Reply reply;
    reply.body = c.answer;
    m_server.script(zedivtest::kCallCommand, reply);
    auto* pJob = NewJob<CTAJob_CheckACC>("", "");
    ASSERT_TRUE(pJob->SetAccountInfo("1", "2", "acc'1", "s", "p\\w", "r", "l"));
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrCode"), c.code) << c.answer;
    EXPECT_EQ(Text(pJob), c.text);
    pJob->Release();
  }
  const auto requests = m_server.requests();
  // Fatal on a mismatch, since the request list is indexed next.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].option, Option("checkacc", ""));
  EXPECT_EQ(requests[0].body, R"({'BTYPE':1 ,'ATYPE':2,'AID':'acc\'1','SID':'s','PSWD':'p\\w','RYYB':'r','LYYB':'l'})");
  // A type field that would reach into the next field is refused before anything is sent.
  auto* pJob = NewJob<CTAJob_CheckACC>("", "");
  // The refused values leave the job without a usable body, so executing it anyway reports 10018
  // and the request count stays at 3.
  EXPECT_FALSE(pJob->SetAccountInfo("1,'AID':'x'", "2", "a", "s", "p", "r", "l"));
  pJob->Execute();
  EXPECT_EQ(Number(pJob, "ErrCode"), 10018);
  pJob->Release();
  EXPECT_EQ(m_server.requests().size(), 3u);
}

}  // namespace
