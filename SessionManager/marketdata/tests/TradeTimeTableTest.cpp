/*
 * Checks how the trade time table turns configuration text into records and how a market and code
 * find their record. The tests go from a table that was not loaded, through parsing and its
 * limits, to lookup and market keys, and end with the process-wide table behind LoadTradeTimeCfg.
 * Times written as HHMM are expected as minutes since midnight, and record 0 holds the default
 * trading day once text has been loaded.
 */
#include "marketdata/TradeTimeTable.h"

#include "testdoubles/CfgTestSupport.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The count is tested before reserve because a negative one, cast to size_t, would ask for a huge
// block; the loop simply does not run for it.
std::vector<std::pair<int, int>> SectionsOf(const TRADETIME& record) {
  std::vector<std::pair<int, int>> sections;
  if (record.sectionCount > 0) sections.reserve(static_cast<size_t>(record.sectionCount));
  for (int i = 0; i < record.sectionCount; ++i) sections.emplace_back(record.sections[i][0], record.sections[i][1]);
  return sections;
}

TEST(TradeTimeTableTest, WithoutFileEveryLookupGivesAnEmptyDefault) {
  CTradeTimeTable table;
  platform::test::TempDir home("timecfg");
  EXPECT_EQ(table.Load((home.path() / "syscfg/timecfg.ini").c_str()), -1);
  // Before any successful load the record is all empty, unlike the 240-minute default that
  // LoadText puts in record 0.
  const TRADETIME record = table.Find(0, "600000");
  EXPECT_EQ(record.sectionCount, 0);
  EXPECT_EQ(record.totalMinutes, 0);
}

TEST(TradeTimeTableTest, LinesBecomeRecords) {
  struct Case {
    std::string line;
    std::string name, prefix;
    std::vector<std::pair<int, int>> sections;
    int total, open, close;
  };
  // 0930 becomes 9 * 60 + 30 = 570, and 120 + 120 minutes give the total of 240. The two fields
  // after the first section are passed over, and empty fields do not count. In the long line a
  // sixth pair, 1400 to 1500, is dropped: the total is 1 + 2 + 3 + 4 + 5 = 15 and the close is
  // 785. Names are cut to 14 characters, prefixes to 9 or at the first question mark, and a start
  // without an end makes no section.
  const Case cases[] = {
      {"QQ,60????,0930,1130,x,y,1300,1500\r\n", "QQ", "60", {{570, 690}, {780, 900}}, 240, 570, 900},
      {"QQ,60,0930,1130\n", "QQ", "60", {{570, 690}}, 120, 570, 690},
      {",,QQ,,60,,0930,,1130,a,b,1300\n", "QQ", "60", {{570, 690}}, 120, 570, 690},
      {"QQ,60,0900,0901,a,b,1000,1002,1100,1103,1200,1204,1300,1305,1400,1500\n",
       "QQ",
       "60",
       {{540, 541}, {600, 602}, {660, 663}, {720, 724}, {780, 785}},
       15,
       540,
       785},
      {"NAMELONGERTHANFOURTEEN,PREFIXLONGERTHANNINE\n", "NAMELONGERTHAN", "PREFIXLON", {}, 0, 0, 0},
      {"QQ,1?2,2100\n", "QQ", "1", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CTradeTimeTable table;
    table.LoadText(c.line);
    const TRADETIME record = table.Record(1);
    EXPECT_EQ(std::string(record.name), c.name);
    EXPECT_EQ(std::string(record.prefix), c.prefix);
    EXPECT_EQ(SectionsOf(record), c.sections);
    EXPECT_EQ(record.totalMinutes, c.total);
    EXPECT_EQ(record.openMinute, c.open);
    EXPECT_EQ(record.closeMinute, c.close);
    // Whatever the line holds, loading also fills record 0 with the default day, 570 to 690 and
    // 780 to 900.
    const TRADETIME def = table.Record(0);
    EXPECT_EQ(SectionsOf(def), (std::vector<std::pair<int, int>>{{570, 690}, {780, 900}}));
    EXPECT_EQ(def.totalMinutes, 240);
  }
}

TEST(TradeTimeTableTest, ShortAndEmptyLinesAreSkippedAndRecordsStopAt249) {
  std::string text = "QQ,1\n\nQQ,60,0930,1130\n,,,,,,";
  CTradeTimeTable table;
  table.LoadText(text);
  // The third line lands in record 1, so skipped lines use up no record number.
  EXPECT_EQ(std::string(table.Record(1).prefix), "60");
  EXPECT_EQ(table.Record(2).name[0], '\0');

  std::string many;
  for (int i = 0; i < 300; ++i) many += "LINE" + std::to_string(i) + ",1,0930,1130\n";
  table.LoadText(many);
  // Record 0 is the default, so LINE0 is record 1 and LINE248 is record 249. The table was loaded
  // before, so this also shows that a second load starts again at record 1.
  EXPECT_EQ(std::string(table.Record(249).name), "LINE248");
}

TEST(TradeTimeTableTest, LookupTakesThePrefixMatchElseTheLastCandidate) {
  CTradeTimeTable table;
  table.LoadText("QQ,60,0930,1130\n"
                 "QQ,88,1000,1100\n"
                 "NONE_X,30,0900,1000\n"
                 "US,????,2130,0400\n");
  struct Case {
    short market;
    const char* code;
    int open;
  };
  // Market 8 uses the key QQ. The line named NONE_X serves the key NONE, so a name need not equal
  // its key. The opening minute tells which line was chosen: 0930 is 570, 1000 is 600, 0900 is 540
  // and 2130 is 1290.
  const Case cases[] = {
      {8, "600000", 570},  // first line's prefix
      {8, "128800", 600},  // the prefix 88 anywhere in the code
      {8, "000001", 600},  // no prefix matched: the last candidate
      {0, "300001", 540},  // Shanghai and Shenzhen use the key NONE
      {0, "600000", 540},  // ... and fall to the candidate with that key
      {200, "300001", 540},  // a market above 74 looks up with NONE too
      {74, "AAPL", 1290},  // a line for a whole market
      {13, "AU", 0},  // no line has the key: record 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.market) + " " + c.code);
    const TRADETIME record = table.Find(c.market, c.code);
    EXPECT_EQ(record.openMinute, c.open);
  }
  // An opening minute of 0 would also fit an empty record; the 240 minutes prove that the default
  // record came back.
  EXPECT_EQ(table.Find(13, "AU").totalMinutes, 240);
}

TEST(TradeTimeTableTest, MarketKeys) {
  // -1 and 75 lie outside the known markets and 21 inside them, yet all three give NONE.
  const std::pair<short, std::string> cases[] = {{0, "NONE"},  {1, "NONE"}, {4, "OZ"},  {21, "NONE"},
                                                 {22, "KB"},   {60, "MA"},  {74, "US"}, {75, "NONE"},
                                                 {-1, "NONE"}, {71, "GH"},  {62, "ZZ"}};
  for (const auto& [market, key] : cases) EXPECT_EQ(GetTradeTimeMarketName(market), key) << market;
}

TEST(TradeTimeTableTest, ProcessTableLoadsFromTheHomeAndAFailedLoadKeepsIt) {
  platform::test::TempDir home("timecfg");
  std::filesystem::create_directories(home.path() / "syscfg");
  cfgtest::WriteFile((home.path() / "syscfg/timecfg.ini").string(), "QQ,60,0930,1130\n");
  const std::string homePath = home.path().string() + "/";
  // An assertion, because the checks below mean nothing unless this load worked.
  ASSERT_EQ(LoadTradeTimeCfg(homePath.c_str()), 1);
  EXPECT_EQ(FindTradeTimeRecord(8, "600000").closeMinute, 690);
  const auto sections = FindTradeTimeSections(8, "600000");
  EXPECT_EQ(sections[0][0], 570);
  // The line has one section, so the next slot must read as zero.
  EXPECT_EQ(sections[1][0], 0);

  std::filesystem::remove(home.path() / "syscfg/timecfg.ini");
  EXPECT_EQ(LoadTradeTimeCfg(homePath.c_str()), -1);
  // Still 690: a load that fails must leave the earlier records in place rather than empty the
  // table.
  EXPECT_EQ(FindTradeTimeRecord(8, "600000").closeMinute, 690);
}

}  // namespace
