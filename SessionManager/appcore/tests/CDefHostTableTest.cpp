/*
 * Checks the table that remembers a default host and a balancing flag for each cluster. A choice
 * is tested against the engine's XML configuration, kept in memory, passed to the sessions of that
 * cluster as an option and, when asked, saved in the cache file. Load reads that file at the next
 * start and tells the sessions that exist by then, which is why the tests create their sessions
 * first. A refused choice leaves the table, the sessions and the caller's output variables as they
 * were.
 */
#include "appcore/CDefHostTable.h"

#include "testdoubles/CfgTestSupport.h"
#include "testdoubles/FakeAppCore.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace qor::mobile;
using namespace qor::mobile::test;

// Cluster 300 lists hosts 1 and 2, and cluster 400 lists only host 9. Cluster 999, used below, is
// absent on purpose.
constexpr const char* kZediv = "<DUZodava><ClusterGroup>"
                               "<Cluster ID=\"300\"><Host ID=\"1\"/><Host ID=\"2\"/></Cluster>"
                               "<Cluster ID=\"400\"><Host ID=\"9\"/></Cluster>"
                               "</ClusterGroup></DUZodava>";

class CDefHostTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = std::make_unique<FakeAppCore>(dir_.path().string());
    // The table checks choices against this configuration, so it must be filled before the first
    // SetDefHost.
    core_->zedivCfg = core_->CreateLocalCfg("zediv.xml", CfgType_XML, core_->GetSystemFilePath(), true);
    ASSERT_NE(core_->zedivCfg, nullptr);
    ASSERT_EQ(core_->zedivCfg->SetCfgText(kZediv), 0);
    trade_ = Session("TQ", "300");
    other_ = Session("HQ", "400");
  }

  // The cluster is set by hand after creation; it is what links a session to the choices made for
  // that cluster.
  FakeSession* Session(const std::string& name, const std::string& cluster) {
    core_->CreateMBClient(1, name.c_str());
    FakeSession* pSession = core_->sessionManager.Session(name);
    pSession->clusterID = cluster;
    return pSession;
  }

  std::string CacheFile() const { return cfgtest::ReadFile(core_->GetTmpPath() + std::string("datacache.json")); }

  platform::test::TempDir dir_{"defhost"};
  std::unique_ptr<FakeAppCore> core_;
  FakeSession* trade_ = nullptr;
  FakeSession* other_ = nullptr;
  CDefHostTable table_;
};

TEST_F(CDefHostTableTest, ChoicesAreCheckedAgainstTheEngineConfiguration) {
  const struct {
    const char* cluster;
    const char* host;
    bool balance;
    bool accepted;
  } cases[] = {
      {"300", "2", false, true},  // a listed host
      {"300", "7", false, false},  // a host the cluster does not list
      {"300", "7", true, true},  // ... unless balancing
      {"300", "", false, false},  // no host and no balancing
      {"300", "", true, true},    {"999", "5", false, true},  // a cluster the engine does not list
      {"", "1", true, false},  // no cluster
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cluster) + "/" + c.host + "/" + (c.balance ? "1" : "0"));
    // A new table for each case, since several cases use cluster 300 and an accepted choice would
    // otherwise still answer for a later refused one.
    CDefHostTable table;
    EXPECT_EQ(table.SetDefHost(core_.get(), c.cluster, c.host, c.balance, false), c.accepted);
    char host[16] = "untouched";
    // Starts as the opposite of the expected flag, so a lookup that fails to write it is noticed,
    // and so is one that writes after a refusal.
    bool balance = !c.balance;
    EXPECT_EQ(table.GetDefHost(c.cluster, host, sizeof(host), &balance), c.accepted);
    EXPECT_STREQ(host, c.accepted ? c.host : "untouched");
    EXPECT_EQ(balance, c.accepted ? c.balance : !c.balance);
  }
}

TEST_F(CDefHostTableTest, SessionsOfTheClusterAreTold) {
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "300", "2", false, true));
  // With balancing off the session is told the host, "HostID=2"; with balancing on it is told
  // "UseBalance=1" instead.
  EXPECT_EQ(trade_->options, std::vector<std::string>{"HostID=2"});
  EXPECT_TRUE(other_->options.empty());
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "300", "", true, true));
  EXPECT_EQ(trade_->options, (std::vector<std::string>{"HostID=2", "UseBalance=1"}));
  // The choice is accepted, but no session belongs to cluster 999, so the number of options stays
  // at 2.
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "999", "5", false, true));
  EXPECT_EQ(trade_->options.size(), 2u);
  // A refused choice changes nothing and tells nobody.
  EXPECT_FALSE(table_.SetDefHost(core_.get(), "400", "1", false, true));
  EXPECT_TRUE(other_->options.empty());
}

TEST_F(CDefHostTableTest, ListedChoicesAreSavedAndReloadedAtTheNextStart) {
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "300", "1", false, true));
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "300", "2", false, true));  // replaces the first
  // Cluster 400 does not list host 8; the choice passes, and is saved, only because balancing is
  // on.
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "400", "8", true, true));
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "999", "5", false, true));  // kept, not saved
  // The last argument is false, so memory now holds host 1 while the file keeps host 2. The reload
  // below must therefore give 2.
  ASSERT_TRUE(table_.SetDefHost(core_.get(), "300", "1", false, false));  // before Init: not saved
  const std::string saved = CacheFile();
  EXPECT_NE(saved.find("\"ZedivSet\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"HostSet\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"DefHost\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("999"), std::string::npos) << saved;

  // The next start: a new core over the same home, sessions already there.
  core_->Uninit();
  // The new core is built before the assignment destroys the old one, so the old one has to be
  // shut down by Uninit beforehand.
  core_ = std::make_unique<FakeAppCore>(dir_.path().string());
  core_->zedivCfg = core_->CreateLocalCfg("zediv.xml", CfgType_XML, core_->GetSystemFilePath(), true);
  core_->zedivCfg->SetCfgText(kZediv);
  FakeSession* trade = Session("TQ", "300");
  CDefHostTable reloaded;
  reloaded.Load(core_.get());
  char host[16] = {};
  // Set to true so that the false expected for cluster 300 can only come from the reloaded entry.
  bool balance = true;
  ASSERT_TRUE(reloaded.GetDefHost("300", host, sizeof(host), &balance));
  EXPECT_STREQ(host, "2");
  EXPECT_FALSE(balance);
  ASSERT_TRUE(reloaded.GetDefHost("400", host, sizeof(host), &balance));
  EXPECT_STREQ(host, "8");
  EXPECT_TRUE(balance);
  EXPECT_FALSE(reloaded.GetDefHost("999", host, sizeof(host), &balance));
  EXPECT_EQ(trade->options, std::vector<std::string>{"HostID=2"});
  EXPECT_EQ(CacheFile(), saved);  // loading writes nothing back
}

TEST_F(CDefHostTableTest, NoCacheOrABrokenOneLoadsNothing) {
  table_.Load(core_.get());
  // Only the result matters here, so no output is asked for: a null buffer of size 0 and a null
  // flag.
  EXPECT_FALSE(table_.GetDefHost("300", nullptr, 0, nullptr));
  core_->Uninit();
  // The JSON breaks off inside an array, so it cannot be parsed. Load must then leave the table
  // empty rather than keep part of it.
  cfgtest::WriteFile(core_->GetTmpPath() + std::string("datacache.json"), "{\"ZedivSet\": {\"HostSet\": [1,");
  core_ = std::make_unique<FakeAppCore>(dir_.path().string());
  CDefHostTable table;
  table.Load(core_.get());
  EXPECT_FALSE(table.GetDefHost("300", nullptr, 0, nullptr));
}

}  // namespace
