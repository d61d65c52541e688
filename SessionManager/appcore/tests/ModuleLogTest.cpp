/*
 * Checks that a refused call on a configuration is written to the module log while the
 * configuration stays usable, and that two threads can write and read one configuration at once.
 * The log is a global object, so the fixture resets it after each test.
 */
#include "appcore/CCfgJson.h"
#include "appcore/XLog.h"
#include "testdoubles/CfgTestSupport.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The module log as the core sets it up; put back to a logger without a file afterwards.
class ModuleLogTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the global log no longer points into the folder when it is
  // removed.
  void TearDown() override { InitModuleLog(XLOG_ERR, "", "", false, 0); }
  platform::test::TempDir dir_{"modulelog"};
};

TEST_F(ModuleLogTest, FailedPreconditionsAreLoggedAndTheOperationGoesOn) {
  InitModuleLog(XLOG_ERR, dir_.path().c_str(), "DataModule.log", false, 0);
  const std::string path = (dir_.path() / "cfg.json").string();
  CCfgJson cfg(qor::mobile::CfgType_Json, path.c_str(), false, true);
  // The null hook breaks a precondition: it must leave a record in the log, and the calls after it
  // must work as usual.
  cfg.AddCfgHook(nullptr);
  cfg.SetInt("S", "K", 1, -1, false);
  EXPECT_EQ(cfg.GetInt("S", "K", -1, false), 1);
  const std::string text = cfgtest::ReadFile((dir_.path() / "DataModule.log").string());
  EXPECT_NE(text.find("[ERR ][ -1][CLocalCfgBase:"), std::string::npos) << text;
  EXPECT_NE(text.find("]:pIConfigHook!=NULL Must be True\n"), std::string::npos) << text;
  // The level is a plain store: WARN records appear once it admits them.
  SetModuleLogLevel(XLOG_WARN);
  EXPECT_EQ(g_ModuleLog.GetLevel(), XLOG_WARN);
}

TEST(LocalCfgThreadsTest, TwoThreadsShareOneConfiguration) {
  platform::test::TempDir dir("cfgthreads");
  const std::string path = (dir.path() / "t.json").string();
  CCfgJson cfg(qor::mobile::CfgType_Json, path.c_str(), false, false);
  constexpr int kRounds = 500;
  auto writer = [&cfg](const char* key) {
    for (int i = 1; i <= kRounds; ++i) {
      cfg.SetInt("S", key, i, -1, false);
      char sz[32];
      // The text read is not checked; the call is there to mix reads with the other thread's
      // writes.
      cfg.GetString("S", key, sz, sizeof sz, -1, false);
    }
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  // Each thread has its own key and writes it in rising order, so anything but 500 after the joins
  // means a lost write.
  EXPECT_EQ(cfg.GetInt("S", "A", -1, false), kRounds);
  EXPECT_EQ(cfg.GetInt("S", "B", -1, false), kRounds);
  EXPECT_EQ(cfg.FlushCfg(false), 0);
}

}  // namespace
