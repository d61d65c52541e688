/*
 * Checks how the manager picks a best host from the rows of "datacache.json" and how it saves
 * them. StartWith writes the rows as JSON, has the core read the file again, and only then starts
 * the manager, which loads them. The tests then set the core's network type and name, call
 * GetBestHost, and check both the result code and the host written through the pointer. The
 * fixture's now_ serves as the clock: row ages are measured against it and new rows are stamped
 * with it.
 */
#include "session/CQORSSManager.h"

#include "ManagerFixture.h"
#include "appcore/ILocalCfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One row as StartWith writes it. The time stored is now_ - nAge, so a larger nAge makes an older
// row.
struct Row {
  int nCluster;
  int nNetStatus;
  const char* lpszName;
  int nHost;
  INT64 nAge;  // seconds before the fixture's now
};

class BestHostTest : public sessiontest::ManagerFixture {
 protected:
  // Starts the manager over a "datacache.json" holding the rows (plus another Part's key).
  void StartWith(const std::vector<Row>& rows) {
    std::string strText = "{\"Public\":{\"FistRun\":1},\"BestHost\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      // With now_ at 1000, the row {300, 1, "wifi", 5, 10} becomes [300,1,"wifi",5,990]. Names go
      // in without escaping, so a case's name must hold no quote or backslash.
      strText += (i ? "," : "") + std::string("[") + std::to_string(r.nCluster) + "," + std::to_string(r.nNetStatus) +
          ",\"" + r.lpszName + "\"," + std::to_string(r.nHost) + "," + std::to_string(now_ - r.nAge) + "]";
    }
    strText += "]}";
    ASSERT_TRUE(platform::test::writeFile(std::string(core_.GetTmpPath()) + "datacache.json", strText));
    // The core keeps one configuration object per file, read when first made.
    qor::mobile::ILocalCfg* pICfg =
        core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
    ASSERT_NE(pICfg, nullptr);
    // An earlier case may already have made this object with its own rows, so the file is read
    // again before the manager starts.
    pICfg->ReloadCfg(true);
    StartManager();
  }
};

// Results as the cases show them: 0 no row of the cluster, 1 the exact network less than 1800 s
// old, 2 the exact network at 1800 s or more, 3 the same type under another name, 4 another type,
// 5 the newest row taken because the flag is set.
TEST_F(BestHostTest, LookupTable) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int nNetType;  // the core's network now
    const char* lpszNetName;
    bool bPreferLast;
    int nResult;
    int nHost;  // -1: left as it was
  };
  // In "the later exact row replaces", host 6 (10 s) becomes the exact match and, being recent, is
  // no candidate for the newest; that leaves host 5 (3000 s), which wins with 5.
  const Case cases[] = {
      {"empty table", {}, 1, "wifi", false, 0, -1},
      {"other cluster only", {{301, 1, "wifi", 5, 10}}, 1, "wifi", false, 0, -1},
      {"exact, 1799 s old", {{300, 1, "wifi", 5, 1799}}, 1, "wifi", false, 1, 5},
      {"exact, 1800 s old", {{300, 1, "wifi", 5, 1800}}, 1, "wifi", false, 2, 5},
      {"same type, other name", {{300, 1, "home", 6, 10}}, 1, "wifi", false, 3, 6},
      {"newest of the same type", {{300, 1, "a", 6, 50}, {300, 1, "b", 7, 10}}, 1, "wifi", false, 3, 7},
      {"other type, ties keep the earlier row", {{300, 3, "4g", 8, 10}, {300, 4, "5g", 9, 10}}, 1, "wifi", false, 4, 8},
      {"exact beats same type and other type",
       {{300, 3, "4g", 8, 1}, {300, 1, "home", 6, 1}, {300, 1, "wifi", 5, 3000}},
       1,
       "wifi",
       false,
       2,
       5},
      {"flag false: the first exact row decides",
       {{300, 1, "wifi", 5, 3000}, {300, 1, "wifi", 6, 10}},
       1,
       "wifi",
       false,
       2,
       5},
      {"flag true: the later exact row replaces",
       {{300, 1, "wifi", 5, 3000}, {300, 1, "wifi", 6, 10}},
       1,
       "wifi",
       true,
       5,
       5},
      {"flag true: a recent exact row is no candidate for the newest",
       {{300, 1, "wifi", 5, 10}, {300, 3, "4g", 8, 5000}},
       1,
       "wifi",
       true,
       5,
       8},
      {"flag true with only a recent exact row", {{300, 1, "wifi", 5, 10}}, 1, "wifi", true, 1, 5},
      {"network type 0 counts as 1", {{300, 1, "wifi", 5, 10}}, 0, "wifi", false, 1, 5},
      {"a row written under type 0 is another type", {{300, 0, "wifi", 5, 10}}, 0, "wifi", false, 4, 5},
      {"no network name counts as Default", {{300, 1, "Default", 5, 10}}, 1, "", false, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's manager goes before the file is rewritten, so each case is judged on its own
    // rows alone.
    manager_.reset();
    StartWith(c.rows);
    core_.netType = c.nNetType;
    core_.netName = c.lpszNetName;
    int nHost = -1;
    EXPECT_EQ(manager_->GetBestHost(300, &nHost, c.bPreferLast), c.nResult);
    EXPECT_EQ(nHost, c.nHost);
  }
}

TEST_F(BestHostTest, RowsAreWrittenToTheDataCacheAndLoadedAgain) {
  StartWith({});
  core_.netType = 3;
  core_.netName = std::string(70, 'n');
  manager_->AddBestHost(300, 4);
  core_.netName = "wifi";
  manager_->AddBestHost(300, 5);
  now_ += 60;
  manager_->AddBestHost(300, 6);  // same cluster, type and name: changed in place
  // The name set above has 70 characters; 63 of them are kept, in the file as well as in the
  // table.
  const std::string strName63(63, 'n');
  const std::string strExpected = "[[300,3,\"" + strName63 + "\",4," + std::to_string(now_ - 60) +
      "],[300,3,\"wifi\",6," + std::to_string(now_) + "]]";
  const std::string strText = DataCacheText();
  EXPECT_NE(strText.find("\"BestHost\""), std::string::npos) << strText;
  EXPECT_NE(strText.find(strExpected), std::string::npos) << strText;
  EXPECT_NE(strText.find("\"FistRun\""), std::string::npos);  // other keys stay

  // A new manager reads the rows back from the file.
  manager_.reset();
  // The core's object outlives the manager, so it is read again: the rows checked below then come
  // from the file.
  core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false)->ReloadCfg(true);
  StartManager();
  const std::vector<BESTHOST> rows = manager_->BestHostRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ClusterID, 300);
  EXPECT_EQ(rows[0].NetStatus, 3);
  EXPECT_EQ(std::string(rows[0].NetName), strName63);
  EXPECT_EQ(rows[0].HostID, 4);
  EXPECT_EQ(rows[0].FindTime, now_ - 60);
  EXPECT_EQ(std::string(rows[1].NetName), "wifi");
  EXPECT_EQ(rows[1].HostID, 6);
  int nHost = 0;
  // The core still reports type 3 and "wifi", and that row's age is 0 s, so this is an exact,
  // recent match.
  EXPECT_EQ(manager_->GetBestHost(300, &nHost, false), 1);
  EXPECT_EQ(nHost, 6);
}

// A number in place of the array counts as no rows: the lookup answers 0 even with the flag set,
// and nHost keeps its 3, which the log line then shows as HostID.
TEST_F(BestHostTest, ABestHostMemberThatIsNoArrayLeavesTheTableEmpty) {
  ASSERT_TRUE(platform::test::writeFile(std::string(core_.GetTmpPath()) + "datacache.json", "{\"BestHost\":7}"));
  StartManager();
  EXPECT_TRUE(manager_->BestHostRows().empty());
  int nHost = 3;
  EXPECT_EQ(manager_->GetBestHost(300, &nHost, true), 0);
  EXPECT_EQ(nHost, 3);
  EXPECT_NE(ModuleLog().find("[BestHost] 没有获取最优站点(ClusterID=300,HostID=3,Post=-1)"), std::string::npos);
}

}  // namespace
