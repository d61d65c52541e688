/*
 * Runs the behaviour analysis service against a scripted clock and reads back the rows it leaves
 * in t_behavior_analysis. A test builds the service from configuration text with Make, sets the
 * time in seconds with At, reports page views and operations, then checks the table through Rows
 * and RowCount. Data prepared for start-up, such as a cached number or an old table, has to be in
 * place before Make. Periodic work happens when a test calls CountTick itself, so nothing waits
 * for a real timer.
 */
#include "userdata/tests/BehaviorFixture.h"

#include <cstring>
#include <filesystem>

namespace {

using namespace userdatatest;

// Shared settings for most tests: page counting on, with a 60 s window that a tick at second 61
// finds expired.
constexpr const char* kPugMode = "PugCount=1\r\nCountGapTime=60\r\n";

TEST_F(BehaviorTest, SwitchedOffOpensNothingAndIgnoresEveryOption) {
  Make("");
  EXPECT_FALSE(svc_->IsOn());
  // While switched off, an option returns 0 whether or not its key exists, and the client is not
  // taken over: the owner stays null.
  EXPECT_EQ(svc_->SetOpt("SetCurClient", client_), 0);
  EXPECT_EQ(svc_->GetOwner(), nullptr);
  EXPECT_EQ(svc_->SetOpt("NoSuchKey"), 0);
  Oper("A", "Cmd");
  EXPECT_FALSE(std::filesystem::exists(DbPath()));
  EXPECT_TRUE(core_.intervals.empty());
}

TEST_F(BehaviorTest, RepeatedViewsInsideTheWindowAggregateIntoOneRow) {
  Make(kPugMode);
  PageChange("PC", "A");
  At(10);
  PageChange("PC", "B");  // leaves A after 10 s
  At(20);
  PageChange("PC", "A");  // leaves B, shows A again
  At(35);
  PageChange("PC", "B");  // leaves A after 15 s more
  // A was shown from 0 to 10 and from 20 to 35, so its single row holds two views and 10 + 15 = 25
  // s. B holds 20 - 10 = 10 s and has cur_state 0 because it is the page on screen at second 35.
  EXPECT_EQ(Rows("SELECT page_id, op_num, stay_time, cur_state, end_flag, operation, oper_type FROM "
                 "t_behavior_analysis ORDER BY op_index"),
            (std::vector<std::string>{"A|2|25|1|0|1|PageChange", "B|2|10|0|0|1|PageChange"}));
  // The window has not passed: a tick changes nothing; once it has, the ended row is final.
  svc_->CountTick();
  EXPECT_EQ(RowCount(), 2);
  At(61);
  svc_->CountTick();
  // A was left and its window is over, so it gets end_flag 1. B is still on screen and stays open
  // in spite of its age.
  EXPECT_EQ(Rows("SELECT page_id, end_flag FROM t_behavior_analysis ORDER BY op_index"),
            (std::vector<std::string>{"A|1", "B|0"}));
  // A page left without an open row inserts nothing.
  At(70);
  svc_->SetOpt("PCClientOperInfo", "{\"FuncType\":\"Other\",\"PageID\":\"C\",\"OperType\":\"PageChange\"}");
  // The count goes from 2 to 3: the row of C is the one addition.
  EXPECT_EQ(RowCount(), 3);
}

TEST_F(BehaviorTest, CommandsAndInitialisationsAreFinalAtOnce) {
  Make(kPugMode);
  Oper("A", "Cmd");
  Oper("B", "INIT");
  Oper("C", "Click");
  // Cmd is stored as operation 2 and INIT as 3, both closed at once with a stay of 1 s. A click is
  // operation 1 and stays open with 0 s.
  EXPECT_EQ(Rows("SELECT page_id, operation, stay_time, end_flag, cur_state, func_type FROM t_behavior_analysis "
                 "ORDER BY op_index"),
            (std::vector<std::string>{"A|2|1|1|1|Phone", "B|3|1|1|1|Phone", "C|1|0|0|0|Phone"}));
}

TEST_F(BehaviorTest, StartUpPurgesOpenRowsAndContinuesTheNumbering) {
  core_.SetSystem("");
  qor::mobile::ILocalCfg* cache =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  // The cached number must be written before Make, since the service picks up its numbering at
  // start-up: 41 stored gives 42 as the next index.
  cache->SetInt("Public", "BehaviorAnalysisLastMaxID", 41, -1, true);
  Make(kPugMode);
  EXPECT_EQ(svc_->CurMaxIndex(), 42);
  Oper("A", "Cmd");
  Oper("B", "Click");  // stays open
  Make(kPugMode);
  // A took 42 and B 43. The restart deletes the open row 43 but goes on at 44, so the number of a
  // purged row is not used again.
  EXPECT_EQ(Rows("SELECT op_index, page_id FROM t_behavior_analysis"), (std::vector<std::string>{"42|A"}));
  EXPECT_EQ(svc_->CurMaxIndex(), 44);
}

TEST_F(BehaviorTest, ChainedPageIdsJoinTheOldAndTheNewPage) {
  Make(kPugMode);
  Oper("A", "PageChange");
  At(5);
  Oper("B", "PageChange", 1);
  At(9);
  Oper("C", "PageChange");
  // Rows joins columns with the same bar that joins page ids. The second text therefore reads as
  // page id "A|B", cur_state 1 and a stay of 9 - 5 = 4 s.
  EXPECT_EQ(Rows("SELECT page_id, cur_state, stay_time FROM t_behavior_analysis ORDER BY op_index"),
            (std::vector<std::string>{"A|1|5", "A|B|1|4", "C|0|0"}));
}

TEST_F(BehaviorTest, PageCountModeKeepsTheMostRecentDays) {
  Make("PugCount=1\r\nCountGapTime=2\r\n");
  for (int day = 0; day < 3; ++day) {
    // Each command falls on a day of its own, 86400 s apart. With CountGapTime=2 the tick drops
    // day 0 and keeps days 1 and 2.
    At(day * 86400);
    Oper("D" + std::to_string(day), "Cmd");
  }
  svc_->CountTick();
  EXPECT_EQ(Rows("SELECT page_id FROM t_behavior_analysis ORDER BY op_index"), (std::vector<std::string>{"D1", "D2"}));
}

TEST_F(BehaviorTest, TheTableIsWipedFromTenThousandAndOneRows) {
  Make("BehaviorAnalysisSync=1\r\n");
  for (int rows : {10000, 10001}) {
    // One transaction round the inserts keeps SQLite from committing thousands of times.
    Db().ExecDML("BEGIN;");
    for (int i = 0; i < rows; ++i)
      Db().ExecDML(("INSERT INTO t_behavior_analysis (op_index, qorid, cur_state, end_flag) VALUES (" +
                    std::to_string(1000 + i) + ", '', 1, 1);")
                       .c_str());
    Db().ExecDML("COMMIT;");
    svc_->CountTick();
    // The limit is exclusive: 10000 rows survive the tick, one more empties the whole table.
    EXPECT_EQ(RowCount(), rows == 10000 ? 10000 : 0);
    // Both rounds insert indexes from 1000 on, so leftovers would collide on the primary key.
    Db().ExecDML("DELETE FROM t_behavior_analysis;");
  }
}

TEST_F(BehaviorTest, AnOldTableGainsTheMissingColumnsAndKeepsItsRows) {
  std::filesystem::create_directories(core_.GetTmpPath());
  Db().ExecDML(
      "CREATE TABLE t_behavior_analysis (op_index INTEGER NOT NULL,qorid TEXT NOT NULL,count_start_time TEXT "
      "DEFAULT '',op_date TEXT DEFAULT '',op_time TEXT DEFAULT '',static_info TEXT DEFAULT '',page_id TEXT DEFAULT "
      "'',func_id TEXT DEFAULT '',func_type TEXT DEFAULT '',operation TEXT DEFAULT '',stay_time INTEGER DEFAULT "
      "0,op_param TEXT DEFAULT '' ,op_num INTEGER DEFAULT 1 ,end_flag INTEGER DEFAULT 0 ,cur_state INTEGER DEFAULT 0 "
      ",PRIMARY KEY (\"op_index\"));");
  // cur_state 1 marks the old row as left, which keeps it out of the start-up purge of open rows.
  // Its index 7 makes the service go on at 8, and the columns added later show their defaults: 1
  // for pug_count, empty text for the others.
  Db().ExecDML("INSERT INTO t_behavior_analysis (op_index, qorid, page_id, cur_state) VALUES (7, 'q', 'old', 1);");
  Make(kPugMode);
  EXPECT_EQ(svc_->CurMaxIndex(), 8);
  EXPECT_EQ(Rows("SELECT page_id, pug_count, page_name, oper_type FROM t_behavior_analysis"),
            (std::vector<std::string>{"old|1||"}));
  Oper("A", "Cmd");
  EXPECT_EQ(RowCount(), 2);
}

TEST_F(BehaviorTest, PageQueryPrefixesMatchOnlyThemselves) {
  Make(kPugMode);
  // Five views of four pages: A%2 comes twice and is counted as 2 in one row. The names contain a
  // quote and the LIKE wildcards % and _, which must be matched as plain characters.
  for (const char* page : {"A'1", "A%2", "AB", "A_3", "A%2"}) {
    PageChange("PC", page);
    At(1);
  }
  char out[1024] = {};
  auto query = [&](const char* key, const char* prefix) {
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(svc_->GetOpt(key, prefix, out, static_cast<int>(sizeof out)), 0);
    return std::string(out);
  };
  const std::string byNum = query("QueryPugByOpNum", "A%");
  EXPECT_NE(byNum.find("\"page_id\": \"A%2\""), std::string::npos);
  EXPECT_EQ(byNum.find("\"AB\""), std::string::npos);
  EXPECT_NE(byNum.find("\"all_op_num\": 2"), std::string::npos);
  EXPECT_EQ(query("QueryPugByTime", "'"), "[]");
  EXPECT_EQ(query("QueryPugByTime", "x' OR '1'='1"), "[]");
  EXPECT_EQ(query("QueryPugByTime", "A_"), query("QueryPugByOpNum", "A_3"));
  EXPECT_NE(query("QueryPugByTime", "A").find("\"A'1\""), std::string::npos);
  EXPECT_EQ(RowCount(), 4);
  // A short buffer gets the first bytes, terminated, and the size the text needs.
  const std::string whole = query("QueryPugByOpNum", "A");
  char shortOut[10];
  // Filling with x makes a missing terminator show: 9 bytes of text and the zero must fit into 10.
  std::memset(shortOut, 'x', sizeof shortOut);
  EXPECT_EQ(svc_->GetOpt("QueryPugByOpNum", "A", shortOut, 10), static_cast<int>(whole.size() + 1));
  EXPECT_EQ(std::string(shortOut), whole.substr(0, 9));
  EXPECT_EQ(svc_->GetOpt("NoSuchKey", "A", shortOut, 10), 0);
}

TEST_F(BehaviorTest, QuoteLoginsAfterAnHourMarkAReconnect) {
  Make(kPugMode);
  // A login of another session leaves the flag alone; one login of hqsession is enough here to set
  // it.
  FakeSession other("TradeSession", nullptr);
  svc_->OnSessionLoginSuccess(&other);
  EXPECT_FALSE(svc_->ReConnect());
  FakeSession quote("hqsession", nullptr);
  svc_->OnSessionLoginSuccess(&quote);
  EXPECT_TRUE(svc_->ReConnect());
}

TEST_F(BehaviorTest, TimersRunAtTheConfiguredGapsAndGoWithTheService) {
  Make("BehaviorAnalysisSync=1\r\nCountGapTime=5\r\nUpGapTime=100\r\n");
  EXPECT_EQ(core_.intervals[svc_->CountTimerID()], 5);
  const int up = core_.intervals[svc_->UpTimerID()];
  // The upload gap is the configured 100 s plus a spread of at most 99 s, so the test checks a
  // range.
  EXPECT_GE(up, 100);
  EXPECT_LE(up, 199);
  // The ids are copied first because the service is gone after reset. Their order is the order in
  // which the timers are killed.
  const std::vector<int> ids = {svc_->UpTimerID(), svc_->CountTimerID()};
  svc_.reset();
  EXPECT_EQ(core_.killed, ids);
}

}  // namespace
