/*
 * Runs client objects against a fake core whose files live in a temporary directory, and checks
 * the user folder, the hold on sending, the per-user configurations and the reference counts.
 * SetUserInfo is the turning point: it creates the folder that the configuration paths start with,
 * and it lets a logged-in session send again. Clients made through CreateMBClient are not released
 * by the tests, while those made with new start without a reference and are counted by hand.
 * Sessions are reached by name through the fake session manager, so a test can change a session's
 * state and watch the client react.
 */
#include "appcore/CMBClient.h"
#include "testdoubles/FakeAppCore.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qor::mobile;
using namespace qor::mobile::test;

class CMBClientTest : public ::testing::Test {
 protected:
  // Declared before core_, because core_ is built from its path and must also be destroyed first.
  platform::test::TempDir dir_{"mbclient"};
  FakeAppCore core_{dir_.path().string()};
};

TEST_F(CMBClientTest, UserFolderFromTheQORID) {
  IMBClient* pClient = core_.CreateMBClient(64, "TQSession");
  EXPECT_EQ(pClient->GetClientType(), 64);
  EXPECT_STREQ(pClient->GetSessionName(), "TQSession");
  const std::string userRoot = core_.GetUserPath();
  struct Case {
    std::string qorid;
    std::string folder;
  };
  // The second id has 40 digits and is cut to 31, both in the folder name and in what the core
  // reports. The first has 8 and passes whole, since substr(0, 31) returns a shorter string
  // unchanged.
  const Case cases[] = {
      {"58204173", "user_58204173/"},
      {std::string(40, '7'), "user_" + std::string(31, '7') + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qorid);
    // Proves that the directory found after SetUserInfo was created by that call.
    EXPECT_FALSE(std::filesystem::exists(userRoot + c.folder));
    pClient->SetUserInfo(c.qorid.c_str(), "name", "code", 3);
    EXPECT_EQ(std::string(pClient->GetUserPath()), userRoot + c.folder);
    EXPECT_EQ(std::string(pClient->GetUserDir()), userRoot + c.folder);
    EXPECT_TRUE(std::filesystem::is_directory(userRoot + c.folder));
    EXPECT_EQ(std::string(core_.GetQORID()), c.qorid.substr(0, 31));
    EXPECT_EQ(core_.GetCurMBClient(), pClient);
  }
  EXPECT_EQ(pClient->GetUserType(), 3);
  EXPECT_STREQ(pClient->GetUserName(), "name");
  EXPECT_STREQ(pClient->GetUserCode(), "code");
  // On an existing folder nothing changes.
  pClient->SetUserInfo("58204173", "name", "code", 3);
  EXPECT_EQ(std::string(pClient->GetUserPath()), userRoot + "user_58204173/");
}

TEST_F(CMBClientTest, QORIDThatWouldLeaveTheUsersFolderIsRefused) {
  auto* pClient = static_cast<CMBClient*>(core_.CreateMBClient(16, "S"));
  // The ids hold a path separator, are the parent directory itself, or are empty. One client takes
  // them all in turn, so a refused id must leave no user data behind for the next check.
  for (const char* qorid : {"../etc", "..", "a/b", "a\\b", ""}) {
    SCOPED_TRACE(qorid);
    pClient->SetUserInfo(qorid, "n", "c", 1);
    EXPECT_FALSE(pClient->HasUserInfo());
    EXPECT_STREQ(pClient->GetQORID(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "home" / "etc"));
}

TEST_F(CMBClientTest, SendsAreRefusedAfterLoginUntilTheUserIsKnown) {
  IMBClient* pClient = core_.CreateMBClient(16, "JY");
  FakeSession* pSession = core_.sessionManager.Session("JY");
  // The client and the test share one session object, so setting logined below changes what the
  // client sees.
  ASSERT_EQ(pClient->GetSession(), pSession);
  struct Step {
    bool bLogined;
    bool bSetUser;
    bool bSent;
  };
  // Before login a job goes out without a user. After login two jobs in a row are stopped, and the
  // last step supplies the user before its job, which then goes out.
  const Step steps[] = {{false, false, true}, {true, false, false}, {true, false, false}, {true, true, true}};
  for (const auto& step : steps) {
    pSession->logined = step.bLogined;
    if (step.bSetUser) pClient->SetUserInfo("1001", "u", "c", 0);
    qor::zediv::IJob* pJob = pSession->CreateJob("CTAJob_InetTQL", 0, 5);
    const size_t nSent = pSession->executed.size();
    // Execute answers 0 for a stopped job as well, so only the growth of the executed list tells
    // whether the job was sent.
    EXPECT_EQ(pSession->Execute(pJob), 0);
    EXPECT_EQ(pSession->executed.size() == nSent + 1, step.bSent);
    if (!step.bSent) {
      EXPECT_EQ(pSession->stoppedBy.back(), "JY");
    }
    // The test drops its own reference whether the job was sent or stopped.
    pJob->Release();
  }
}

TEST_F(CMBClientTest, UserConfigurationsAndHooks) {
  IMBClient* pClient = core_.CreateMBClient(16, "S");
  pClient->SetUserInfo("42", "u", "c", 0);
  const std::string folder = pClient->GetUserPath();
  ILocalCfg* pUserSet = pClient->GetUserSetCfg();
  EXPECT_EQ(std::string(pUserSet->GetCfgPath()), folder + "userset.json");
  EXPECT_EQ(pUserSet->GetCfgType(), CfgType_Json);
  EXPECT_EQ(std::string(pClient->GetCacheCfg()->GetCfgPath()), folder + "cache.json");
  ILocalCfg* pMem = pClient->GetMemCacheCfg();
  EXPECT_EQ(pMem->GetCfgType(), CfgType_MemCache);
  pMem->SetString("Network", "WeakNetwork", "1", -1, true);
  // The memory cache has a type of its own, and a write to it leaves no such file in the user
  // folder.
  EXPECT_FALSE(std::filesystem::exists(folder + "memcache.json"));
  ILocalCfg* pOwn = pClient->CreateUserCfg("own.json", CfgType_Json, false);
  pOwn->SetInt("S", "K", 1, -1, false);
  pClient->ReleaseUserCfg("own.json");
  EXPECT_EQ(pOwn->GetInt("S", "K", -1, false), 1);  // cleared document, values kept until reload

  // Counts value changes only; the other notifications are accepted and ignored.
  struct NullHook : ICfgHook {
    LPCSTR GetHookName() override { return "null"; }
    void OnCfgDelete(ILocalCfg*, LPCSTR, LPCSTR) override {}
    void OnCfgChange(ILocalCfg*, LPCSTR, LPCSTR, LPCSTR) override { ++nChanges; }
    void OnCfgReset(ILocalCfg*) override {}
    int nChanges = 0;
  } hook;
  // Hooks are addressed by the full path of a configuration: 1 means no configuration has that
  // path, 0 means the hook was added. RemoveCfgHook answers in the same way.
  EXPECT_EQ(pClient->AddCfgHook((folder + "none.json").c_str(), &hook), 1);
  EXPECT_EQ(pClient->AddCfgHook((folder + "userset.json").c_str(), &hook), 0);
  pUserSet->SetInt("S", "K", 1, -1, false);
  EXPECT_EQ(hook.nChanges, 1);
  // The hook is a local object and core_ outlives the test body, so it has to be unregistered
  // before the function returns.
  EXPECT_EQ(pClient->RemoveCfgHook((folder + "userset.json").c_str(), &hook), 0);
  EXPECT_EQ(pClient->RemoveCfgHook((folder + "none.json").c_str(), &hook), 1);
}

TEST_F(CMBClientTest, LastReleaseDestroysTheClientAndItsSession) {
  auto* pClient = new CMBClient(&core_, 16, "Solo");
  FakeSession* pSession = core_.sessionManager.Session("Solo");
  ASSERT_NE(pSession, nullptr);
  EXPECT_TRUE(pSession->HasHook(pClient));
  // A new client has a count of 0, so the creator must call AddRef before any Release. Release
  // returns true only when it drops the last reference, and pClient must not be used after that.
  EXPECT_EQ(pClient->AddRef(), 1);
  EXPECT_EQ(pClient->AddRef(), 2);
  EXPECT_FALSE(pClient->Release());
  EXPECT_TRUE(pClient->Release());
  EXPECT_EQ(core_.sessionManager.destroyed, std::vector<std::string>{"Solo"});
  EXPECT_EQ(core_.sessionManager.Session("Solo"), nullptr);
}

TEST_F(CMBClientTest, TheClientKeepsItsSessionAfterTheRegistryLetsItGo) {
  auto* pClient = new CMBClient(&core_, 16, "Kept");
  pClient->AddRef();
  FakeSession* pSession = core_.sessionManager.Session("Kept");
  ASSERT_NE(pSession, nullptr);
  pSession->AddRef();  // the test's own, to watch the count
  // One reference each for the registry, the client and the test. DestroySession takes away the
  // first, leaving 2, and the client's end the second, leaving 1.
  EXPECT_EQ(pSession->RefCount(), 3);
  // A session that exits leaves the registry before its client is removed.
  core_.sessionManager.DestroySession("Kept");
  EXPECT_EQ(pSession->RefCount(), 2);
  EXPECT_STREQ(pClient->GetSessionName(), "Kept");
  EXPECT_TRUE(pClient->Release());
  EXPECT_EQ(pSession->RefCount(), 1);
  // The session outlives the client here, so a hook left in place would point to a destroyed
  // object.
  EXPECT_FALSE(pSession->HasHook(pClient));
  EXPECT_TRUE(pSession->Release());
}

}  // namespace
