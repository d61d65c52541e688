// The group site search behind the SSL connect objects, and their requests, against the
// loopback TC server's HTTP probe on a clock the tests move.
#include "tcapi/CTcSSLConnect.h"

#include "TcTestHome.h"
#include "tcserver/TcServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tcserver::TcServer;

constexpr DWORD kWebGroup = 4;
const char kPath[] = "/ng/apis/SiteInfo";

// Gives each test its own model with one empty server group; the tests then add sites that point
// at local servers or at closed ports.
class SSLConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    // The model reads time from this member, so a test passes ten minutes by assigning a number
    // and does not have to wait.
    model->SetClock([this] { return m_tNowMs.load(); });
    ASSERT_TRUE(model->AddServerGroup(kWebGroup, "web", 0, nullptr, 0, 0));
  }
  void TearDown() override { model->Cleanup(); }
  void AddSite(DWORD dwSiteId, LPCSTR lpszAddress, WORD wPort) {
    ASSERT_TRUE(model->AddGroupSite(kWebGroup, dwSiteId, "site", lpszAddress, wPort, 0, 0, 0, 0, 0));
  }
  // The port is read before the local server is destroyed on return, so the caller gets a number
  // that was just in use and is no longer listened on.
  static WORD ClosedPort() {
    TcServer gone;
    return gone.port();
  }
  TC_SITE Find() {
    TC_SITE site;
    char szError[128] = {};
    EXPECT_TRUE(model->FindNearSite(kWebGroup, "", nullptr, &site, 0, szError, sizeof(szError))) << szError;
    return site;
  }

  TcTestHome home;
  std::atomic<INT64> m_tNowMs{1'000'000};
  // Declared last and therefore destroyed first, while the clock value its callback reads still
  // exists.
  std::unique_ptr<CTcCliModel> model;
};

TEST_F(SSLConnectTest, TheBestSiteIsKeptForTenMinutes) {
  TcServer busy;
  TcServer idle;
  // The sites differ in the second number alone; the one reporting 5 is preferred to the one
  // reporting 90.
  busy.setSiteInfo(TcServer::siteInfoBody(100, 90));
  idle.setSiteInfo(TcServer::siteInfoBody(100, 5));
  AddSite(1, "127.0.0.1", busy.port());
  AddSite(2, "127.0.0.1", idle.port());
  EXPECT_EQ(Find().dwSiteId, 2u);
  EXPECT_EQ(idle.httpPaths().size(), 1u);
  struct Step {
    INT64 nSeconds;  // after the search that found the site
    size_t nSearches;
  };
  // The limit is inclusive: at 600 seconds the kept site is still used, at 601 both sites are
  // probed again. Offsets count from the first search, so 601 puts the clock at 1,601,000 ms.
  for (const Step& s : {Step{599, 1}, Step{600, 1}, Step{601, 2}}) {
    SCOPED_TRACE(s.nSeconds);
    m_tNowMs = 1'000'000 + s.nSeconds * 1000;
    EXPECT_EQ(Find().dwSiteId, 2u);
    EXPECT_EQ(idle.httpPaths().size(), s.nSearches);
    EXPECT_EQ(busy.httpPaths().size(), s.nSearches);
  }
}

TEST_F(SSLConnectTest, ASearchThatFindsNothingFallsBackToTheRememberedOrFirstSite) {
  AddSite(1, "127.0.0.1", ClosedPort());
  AddSite(2, "127.0.0.1", ClosedPort());
  EXPECT_EQ(Find().dwSiteId, 1u);  // nothing known: the first
  ASSERT_TRUE(model->SetBestSite(kWebGroup, 2));
  // One second past the ten minutes, so site 2 has to come from the fallback of a failed search
  // and not from a result still being kept.
  m_tNowMs = m_tNowMs + 601'000;
  const TC_SITE site = Find();
  EXPECT_EQ(site.dwSiteId, 2u);
  EXPECT_EQ(site.nAccessMode, model->ResolveAccessMode(0, 1));
  // An unknown group has no site, and its text is cut to the caller's buffer.
  TC_SITE none;
  // Eight bytes hold seven characters and the terminating zero.
  char szError[8];
  EXPECT_FALSE(model->FindNearSite(99, "", nullptr, &none, 0, szError, sizeof(szError)));
  EXPECT_EQ(std::strlen(szError), 7u);
}

struct HookCalls {
  int nCalls = 0;
  int nFields = 0;
  bool bRefuse = false;
};
// Global because the hook is a plain function and the request passes it a null context. It is
// reset before each case.
HookCalls g_hook;

// Counts the call, measures the machine info, then either refuses with a text that must reach the
// caller's error buffer or swaps the request data. Returning FALSE stops the request.
BOOL Hook(void*, CTcCliModel::CSSLConnect*, CTcCliModel::CSSLRequestHookCtx* pCtx) {
  ++g_hook.nCalls;
  char szInfo[2048];
  if (pCtx->GetMachineInfo(szInfo, sizeof(szInfo)))
    g_hook.nFields = 1 + static_cast<int>(std::count(szInfo, szInfo + std::strlen(szInfo), ';'));
  if (g_hook.bRefuse) {
    pCtx->SetErrorText("refused by the hook");
    return FALSE;
  }
  const char kNew[] = "replaced";
  // The size leaves out the terminating zero, so 8 bytes are sent, not 9.
  return pCtx->SetRequestData(reinterpret_cast<const BYTE*>(kNew), sizeof(kNew) - 1);
}

TEST_F(SSLConnectTest, ARequestGoesToTheGroupsSiteThroughTheHook) {
  TcServer site;
  const std::string info = TcServer::siteInfoBody(100, 5);
  site.setSiteInfo(info);
  AddSite(1, "127.0.0.1", site.port());
  CTcCliModel::CSSLConnect connect;
  ASSERT_TRUE(connect.SetTarget(kWebGroup, "", nullptr));
  std::vector<BYTE> buffer(info.size() + 1);
  struct Case {
    const char* name;
    DWORD cbSize;
    bool bRefuse;
    DWORD dwCapacity;
    bool bOk;
    int nCalls;
    const char* error;
  };
  // The response buffer needs one byte beyond the body; a capacity equal to the body length is
  // rejected.
  const DWORD nFit = static_cast<DWORD>(info.size() + 1);
  const DWORD nEqual = static_cast<DWORD>(info.size());
  const Case cases[] = {
      {"hooked", 52, false, nFit, true, 1, ""},
      {"too small a descriptor for a hook", 48, false, nFit, true, 0, ""},
      {"the hook refuses", 52, true, nFit, false, 1, "refused by the hook"},
      {"a body as large as the buffer", 48, false, nEqual, false, 0, "Bad response pointer or size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_hook = HookCalls{0, 0, c.bRefuse};
    // The hook is set in every case, but it is called only if the stated size covers it: 52 does,
    // 48 does not, and the request then goes out without it.
    TC_SSL_REQUEST request{c.cbSize, "GET", kPath, nullptr, nullptr, Hook, nullptr};
    TC_SSL_RESPONSE response{};
    response.cbSize = sizeof(response);
    response.pBody = buffer.data();
    response.dwCapacity = c.dwCapacity;
    char szError[128] = {};
    EXPECT_EQ(model->PreSSLRequest(&connect, &request, 5, &response, szError, sizeof(szError)) != FALSE, c.bOk);
    EXPECT_STREQ(szError, c.error);
    EXPECT_EQ(g_hook.nCalls, c.nCalls);
    if (c.nCalls > 0) {
      // Fields are separated by semicolons, so 28 separators make 29. A failed GetMachineInfo
      // would leave 0 here.
      EXPECT_EQ(g_hook.nFields, 29);
    }
    if (c.bOk) {
      EXPECT_EQ(response.nStatus, 200);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), response.dwBodyLength), info);
    }
  }
}

TEST_F(SSLConnectTest, WithoutAConnectObjectOrAUsableSiteNothingIsSent) {
  char szError[128] = {};
  // The connect object is checked before the request is needed, so a null request still yields
  // this error text.
  EXPECT_FALSE(model->PreSSLRequest(nullptr, nullptr, 5, nullptr, szError, sizeof(szError)));
  EXPECT_STREQ(szError, "invalid ssl connect");
  // An IPv6 site is named in brackets; this one is not listening.
  const WORD wPort = ClosedPort();
  AddSite(1, "::1", wPort);
  CTcCliModel::CSSLConnect connect;
  ASSERT_TRUE(connect.SetTarget(kWebGroup, "", nullptr));
  TC_SSL_REQUEST request{52, "GET", kPath, nullptr, nullptr, nullptr, nullptr};
  EXPECT_FALSE(model->PreSSLRequest(&connect, &request, 5, nullptr, szError, sizeof(szError)));
  // The host is filled in from the chosen site even though the connection then fails. The brackets
  // keep the colons of the address apart from the one before the port.
  EXPECT_EQ(connect.m_access.m_strHost, "[::1]:" + std::to_string(wPort));
  // A connect object without a target has no group to search.
  CTcCliModel::CSSLConnect idle;
  EXPECT_FALSE(model->PreSSLRequest(&idle, &request, 5, nullptr, szError, sizeof(szError)));
  EXPECT_STREQ(szError, "连接失败!\r\n错误原因:通讯故障或服务已关闭。");
  // The provider's view of the group.
  EXPECT_EQ(model->GetGroupSiteCount(kWebGroup), 1);
  char szHost[64];
  WORD wSitePort = 0;
  EXPECT_TRUE(model->GetGroupSite(kWebGroup, 0, szHost, sizeof(szHost), &wSitePort));
  // Site positions start at 0, so with one site position 1 is already out of range.
  EXPECT_FALSE(model->GetGroupSite(kWebGroup, 1, szHost, sizeof(szHost), &wSitePort));
}

}  // namespace
