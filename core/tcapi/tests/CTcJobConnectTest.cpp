// The connect step against several loopback TC servers, each a site of the client's group:
// which sites are opened, which answer is chosen, the report, and the site a re-login tries.
#include "TcTestHome.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"
#include "tcserver/TcServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::test::waitFor;
using tcserver::TcServer;

constexpr DWORD kTradeGroup = 3;

// The log callback is a plain function, so its text and lock live in function statics, built on
// first use. Every access takes the lock because the model may log from its own threads.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
std::string& LogText() {
  static std::string text;
  return text;
}
void OnLog(CTcCliModel*, void*, void*, DWORD, LPCSTR lpszText) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogText() += lpszText;
}

// Counts the 3000 probes alone, so other requests on the same server, such as the 3002 of a login,
// do not disturb the result.
int ProbesTo(const TcServer& server) {
  int n = 0;
  for (const tcserver::Request& r : server.requests()) n += r.code == 3000 ? 1 : 0;
  return n;
}

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The log text is static and outlives a test, so each one starts by emptying it.
      std::lock_guard<std::mutex> lock(LogMutex());
      LogText().clear();
    }
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    // Settings are the owner's to make before the model's threads start reading them.
    model->m_bSkipTimeCheck = 0;
    model->m_nCallTimeLimit = 0;
    // Derived fixtures change settings through this hook, which therefore has to run before
    // Startup.
    Configure();
    ASSERT_TRUE(model->Startup(nullptr, 0));
    model->SetLogCallback(OnLog, 0);
    client = model->CreateClient(0);
    client->SetGroupId(kTradeGroup);
    ASSERT_TRUE(model->AddServerGroup(kTradeGroup, "trade", 0, nullptr, 0, 0));
  }
  virtual void Configure() {}
  void TearDown() override {
    // The peer is let go first, then the client that held it, and the model that created the
    // client comes last.
    client->AttachPeer(nullptr, nullptr);
    model->DestroyClient(client);
    model->Cleanup();
  }
  // One site per server, ids 10, 11, ... in order. Delays below the allowance of 255 ms
  // do not count, so loopback timing never decides; weights (byte 0) lower a site's score.
  void AddSites(std::vector<TcServer>& servers, const std::vector<DWORD>& weights = {}) {
    for (size_t i = 0; i < servers.size(); ++i) {
      const std::string name = "s" + std::to_string(i);
      // Byte 0 is the weight and byte 1 the delay allowance, so a weight of 50 gives 0xFF32; sites
      // without an entry get weight 0.
      const DWORD dwWeight = 0xFF00 | (i < weights.size() ? weights[i] : 0);
      ASSERT_TRUE(model->AddGroupSite(kTradeGroup, static_cast<DWORD>(10 + i), name.c_str(), "127.0.0.1",
                                      servers[i].port(), dwWeight, 0, 0, 0, 0));
    }
  }
  // The constructor sets the job going, so there is no separate start. The job is returned even if
  // the wait times out, and the caller has to give up the reference with DelRef.
  CTcJob* Run(DWORD dwKind) {
    CTcJob* pJob = new CTcJob(model.get(), client, dwKind, 0, 0, 0, nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
    return pJob;
  }
  static std::string Log() {
    std::lock_guard<std::mutex> lock(LogMutex());
    return LogText();
  }

  TcTestHome home;
  std::unique_ptr<CTcCliModel> model;
  CTcClient* client = nullptr;
};

TEST_F(ConnectTest, TheLightestSiteThatIsNotBusyIsChosenFromAllAnswers) {
  // Sites are numbered from 10, so index 1 is 11 and index 2 is 12. In the weight row, 50 halves
  // the third site's 60 to 30, which beats 45 and 40. The busy and refused sites have the lowest
  // figures of their rows and must still lose.
  struct Case {
    const char* name;
    std::vector<tcserver::Load> loads;
    std::vector<DWORD> weights;
    DWORD chosen;  // site id
  };
  const std::vector<Case> cases = {
      {"lightest wins", {{50, 100}, {30, 100}, {70, 100}}, {}, 11},
      {"a busy site is never chosen, however light", {{40, 100}, {0, 100, 0, true}, {20, 100}}, {}, 12},
      {"a weight of 50 halves a site's score", {{45, 100}, {40, 100}, {60, 100}}, {0, 0, 50}, 12},
      {"a refused back end is never chosen", {{40, 100}, {5, 100, 0xFFFFFFFF, false, true}, {30, 100}}, {}, 12},
  };
  model->m_bSiteSearch = 0;  // connect to every site at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TcServer> servers(c.loads.size());
    for (size_t i = 0; i < servers.size(); ++i) servers[i].setLoad(c.loads[i]);
    // Taking the group away drops the previous row's sites, so the ids can start again at 10 with
    // the new servers.
    model->RemoveServerGroup(kTradeGroup);
    ASSERT_TRUE(model->AddServerGroup(kTradeGroup, "trade", 0, nullptr, 0, 0));
    AddSites(servers, c.weights);
    client->SetStatus(CTcClient::kIdle);
    CTcJob* pJob = Run(CTcJob::kConnect);
    EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
    EXPECT_EQ(pJob->GetUserValue(0), c.chosen);
    for (const TcServer& s : servers) EXPECT_EQ(ProbesTo(s), 1);  // every site was probed
    EXPECT_EQ(client->GetTcPeer(), nullptr);  // a connect job keeps no peer
    EXPECT_EQ(client->GetStatus(), CTcClient::kIdle);
    pJob->DelRef();
  }
  const std::string log = Log();
  EXPECT_NE(log.find("Connect to peers, DeviceMode="), std::string::npos);
  // The report lists the busy site as such.
  EXPECT_NE(log.find("  YES s1(127.0.0.1,"), std::string::npos) << log;
}

TEST_F(ConnectTest, TheBranchProbeRefusesThroughItsBackEndDelay) {
  std::vector<TcServer> servers(2);
  servers[0].setLoad({0, 100, 0, true});  // 3010: a back-end delay of all ones
  servers[1].setLoad({50, 100, 20});
  AddSites(servers);
  model->m_bSiteSearch = 0;
  // This switch replaces the 3000 probe with a single 3010 carrying a 48-byte body. Site 10 looks
  // lighter but is busy, so 11 is chosen.
  model->m_bAnswerDirect = 1;
  client->SetStatus(CTcClient::kIdle);
  CTcJob* pJob = Run(CTcJob::kConnect);
  EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
  EXPECT_EQ(pJob->GetUserValue(0), 11u);
  for (const TcServer& s : servers) {
    ASSERT_EQ(s.requests().size(), 1u);
    EXPECT_EQ(s.requests()[0].code, 3010);
    EXPECT_EQ(s.requests()[0].body.size(), 48u);
  }
  pJob->DelRef();
}

TEST_F(ConnectTest, ALoginKeepsTheChosenPeerAndAsksItForTheServerInformation) {
  std::vector<TcServer> servers(2);
  servers[0].setLoad({60, 100});
  servers[1].setLoad({10, 100});
  model->m_bSiteSearch = 0;
  ASSERT_TRUE(model->RemoveServerGroup(kTradeGroup));
  // The search is turned on for this group through its flag, while the model's own switch stays
  // off.
  ASSERT_TRUE(model->AddServerGroup(kTradeGroup, "trade", 1, nullptr, 0, 0));  // flag: search
  AddSites(servers);
  client->SetStatus(CTcClient::kIdle);
  // Run is not used because it waits for the end; this test has to look at the login while it is
  // still under way and then stops it by hand.
  CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kLogin, 0, 0, 0, nullptr, 0);
  // The second request follows the choice of site, so once it has arrived the chosen peer can be
  // examined. The lighter server gets its probe and then the 3002, the other one just its probe.
  ASSERT_TRUE(waitFor([&] { return servers[1].requests().size() == 2; }));
  EXPECT_EQ(servers[1].requests()[1].code, 3002);
  EXPECT_EQ(servers[0].requests().size(), 1u);  // its probe only
  EXPECT_EQ(pJob->GetUserValue(0), 11u);
  auto* pPeer = client->GetTcPeer();
  ASSERT_NE(pPeer, nullptr);
  EXPECT_EQ(pJob->GetPeer(), pPeer);
  EXPECT_EQ(client->GetStatus(), CTcClient::kLoggingIn);
  pJob->CompleteWithError(10000, "%s", "stop");
  // The completion fails the login and then lets the peer go, both under the client's lock,
  // which the test does not take: it waits for the two.
  EXPECT_TRUE(
      waitFor([&] { return client->GetStatus() == CTcClient::kLoginFailed && client->GetTcPeer() == nullptr; }));
  pJob->DelRef();
}

TEST_F(ConnectTest, FailuresAndTheirTexts) {
  model->m_bSiteSearch = 0;
  // No group.
  client->SetGroupId(99);
  CTcJob* pJob = Run(CTcJob::kConnect);
  EXPECT_EQ(pJob->GetErrorCode(), 10003u);
  pJob->DelRef();
  // A group without sites.
  client->SetGroupId(kTradeGroup);
  client->SetStatus(CTcClient::kIdle);
  pJob = Run(CTcJob::kConnect);
  EXPECT_EQ(pJob->GetErrorCode(), 10004u);
  EXPECT_STREQ(pJob->GetErrorText(), "服务器分组中未配置服务器。");
  pJob->DelRef();
  // Two sites that both fail: one refuses the connection, the other is busy.
  uint16_t nClosedPort = 0;
  {
    // The server lives just long enough to lend its port. After the block nothing listens there,
    // so a connection attempt fails.
    TcServer gone;
    nClosedPort = gone.port();
  }
  TcServer busy;
  busy.setLoad({1, 100, 0, true});
  ASSERT_TRUE(model->AddGroupSite(kTradeGroup, 20, "gone", "127.0.0.1", nClosedPort, 0, 0, 0, 0, 0));
  ASSERT_TRUE(model->AddGroupSite(kTradeGroup, 21, "busy", "127.0.0.1", busy.port(), 0, 0, 0, 0, 0));
  client->SetStatus(CTcClient::kIdle);
  pJob = Run(CTcJob::kConnect);
  // When one site cannot be reached and the other is busy, the connection failure is what gets
  // reported. The busy refusal, type 7 with 10013, appears below when that site is alone.
  EXPECT_EQ(pJob->GetErrorCode(), 10005u);
  EXPECT_STREQ(pJob->GetErrorText(), "连接失败!\r\n错误原因:通讯故障或服务已关闭。");
  pJob->DelRef();
  // The busy site alone: its own refusal.
  ASSERT_TRUE(model->RemoveGroupSite(kTradeGroup, 20));
  client->SetStatus(CTcClient::kIdle);
  pJob = Run(CTcJob::kConnect);
  EXPECT_EQ(pJob->GetErrorType(), 7u);
  EXPECT_EQ(pJob->GetErrorCode(), 10013u);
  pJob->DelRef();
  // A failed connect job leaves the client idle, as a successful one does.
  EXPECT_EQ(client->GetStatus(), CTcClient::kIdle);
}

class RotationTest : public ConnectTest {
 protected:
  void Configure() override {
    model->m_nSiteRotation = 3;
    model->m_bReconnAllowed = 0;  // only the test's re-logins connect
    model->m_bReconnKind2 = 0;
  }
};

TEST_F(RotationTest, AReloginAfterAFailureRotatesToTheNextSite) {
  std::vector<TcServer> servers(3);
  AddSites(servers);
  struct Case {
    int from;
    bool failed;
    int to;
  };
  // After a failure the index moves on by one and wraps at three sites: 2 becomes 0 and 0 becomes
  // 1. Without a failure the re-login stays at 1.
  for (const Case& c : {Case{2, true, 0}, Case{0, true, 1}, Case{1, false, 1}}) {
    SCOPED_TRACE(c.from);
    client->SetStatus(c.failed ? CTcClient::kReloginFailed : CTcClient::kLoggedOut);
    if (!c.failed) {
      // The old client has the failures of the earlier rows behind it. A new one has none, so the
      // index is expected to stay put.
      model->DestroyClient(client);
      client = model->CreateClient(0);
      client->SetGroupId(kTradeGroup);
      client->SetStatus(CTcClient::kLoggedOut);
    }
    client->SetSiteIndex(c.from);
    // The servers are shared by all rows and keep their requests, so probes are compared as
    // differences from this point.
    std::vector<int> before;
    before.reserve(servers.size());
    for (const TcServer& s : servers) before.push_back(ProbesTo(s));
    CTcJob* pJob = new CTcJob(model.get(), client, CTcJob::kRelogin, 0, 0, 0, nullptr, 0);
    const size_t to = static_cast<size_t>(c.to);
    // A job that ends without choosing a site also ends the wait, and the expectations below then
    // report what went wrong.
    ASSERT_TRUE(waitFor([&] { return pJob->GetUserValue(0) != 0 || pJob->IsDone(); }));
    // A re-login opens the one site it settled on; the others must see no probe at all.
    for (size_t i = 0; i < servers.size(); ++i) EXPECT_EQ(ProbesTo(servers[i]) - before[i], i == to ? 1 : 0);
    EXPECT_EQ(client->GetSiteIndex(), c.to);
    EXPECT_EQ(pJob->GetUserValue(0), 10u + to);
    pJob->CompleteWithError(10000, "%s", "stop");
    // The peer is released after the completion, so the next row has to wait until the client no
    // longer holds it.
    ASSERT_TRUE(waitFor([&] { return client->GetTcPeer() == nullptr; }));
    pJob->DelRef();
  }
}

TEST_F(ConnectTest, TheFastestSiteSearchOpensTheSiteItFound) {
  std::vector<TcServer> servers(3);
  servers[0].setLoad({70, 100});
  servers[1].setLoad({0, 100, 0, true});
  servers[2].setLoad({20, 100});
  AddSites(servers);
  model->m_bSiteSearch = 1;
  client->SetStatus(CTcClient::kIdle);
  CTcJob* pJob = Run(CTcJob::kConnect);
  EXPECT_EQ(pJob->GetErrorType(), 0u) << pJob->GetErrorText();
  // Site 11 has the lowest load but is busy, and 20 beats 70, which leaves index 2. The job
  // reports the id, 12, while the log line names the index, 2.
  EXPECT_EQ(pJob->GetUserValue(0), 12u);
  EXPECT_NE(Log().find("最快主站查找完成,站点序号为(2)"), std::string::npos) << Log();
  pJob->DelRef();
}

}  // namespace
