// A TC job ends at the model's job time-out whatever it waits for: here a login whose owner's
// hook took it over after the key exchange and never hands it back. The model's clock is the
// test's, so the time-out passes when the test says.
#include "TcTestHome.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/tests/TcLoginBytes.h"
#include "tcserver/LoginScript.h"
#include "tcserver/TcServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using platform::test::waitFor;

constexpr LONG kJobTimeoutMs = 4000;
constexpr DWORD kGroup = 5;

std::atomic<int> g_nHooked{0};

// The owner's hook: at the key negotiation it takes the login over (pending work added) and
// never resumes it.
INT_PTR KeepTheLogin(CTcCliModel* /*pModel*/, void* pJob, int nEvent, DWORD /*dwUser*/, INT_PTR /*nArg1*/,
                     INT_PTR /*nArg2*/) {
  if (nEvent != 5 || pJob == nullptr) return 0;
  static_cast<CTcJob*>(pJob)->AddOutstanding();
  ++g_nHooked;
  return 0;
}

TEST(TcJobTimeoutTest, ALoginItsHookNeverResumesEndsAtTheJobTimeOut) {
  TcTestHome home;
  tcserver::TcServer server;
  std::atomic<INT64> nNow{1'000'000};
  auto pModel = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
  pModel->SetClock([&nNow] { return nNow.load(); });
  tcserver::LoginScript script;
  script.commonDict0 = DictBytes({1237, 1240, 1241, 1242}, {{98, {1237}}, {99, {1240, 1241, 1242}}});
  script.serverInfo.options = 1 << 8;
  script.loginIx = Login98Answer();
  const std::string key = pModel->m_strExchangeKeyText;
  script.encipher = [key](std::string& body) { EncipherLeadingBlocks(key, body); };
  script.install(server);
  pModel->m_nJobTimeout = kJobTimeoutMs;
  ASSERT_TRUE(pModel->Startup(nullptr, 0));
  pModel->SetJobHook(&KeepTheLogin, 0);
  pModel->m_bJobHook56 = 1;
  ASSERT_TRUE(pModel->AddServerGroup(kGroup, "login", 0, nullptr, 0, 0));
  ASSERT_TRUE(pModel->AddGroupSite(kGroup, 1, "main", "127.0.0.1", server.port(), 0, 0, 0, 0, 0));
  CTcClient* pClient = pModel->CreateClient(0);
  pClient->SetGroupId(kGroup);
  pClient->SetStatus(CTcClient::kIdle);
  g_nHooked = 0;

  auto* pJob = new CTcJob(pModel.get(), pClient, CTcJob::kLogin, 0, 0, 0, nullptr, CTcJob::kDeferRun);
  pJob->RunStep();
  ASSERT_TRUE(waitFor([] { return g_nHooked.load() > 0; }));
  // Taken over, the login waits; once its time-out has passed it ends with it, and the client
  // is left failed, not logging in.
  EXPECT_FALSE(pJob->IsDone());
  EXPECT_EQ(pClient->GetStatus(), CTcClient::kLoggingIn);
  nNow += kJobTimeoutMs + 1001;
  ASSERT_TRUE(waitFor([&] { return pJob->IsDone() != 0; }));
  EXPECT_EQ(pJob->GetErrorType(), 7u);
  EXPECT_EQ(pJob->GetErrorCode(), CTcJob::kTimeoutCode);
  EXPECT_STREQ(pJob->GetErrorText(), CTcJob::kTimeoutText);
  EXPECT_EQ(pClient->GetStatus(), CTcClient::kLoginFailed);
  EXPECT_EQ(pJob->GetCompletionCount(), 1u);
  pJob->DelRef();

  pModel->DestroyClient(pClient);
  pModel->Cleanup();
}

}  // namespace
