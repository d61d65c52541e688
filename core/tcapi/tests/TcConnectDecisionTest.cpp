/*
 * Tests how one site is picked out of several that were connected at once: probe answers fill a
 * record, records are scored, the scores decide whether waiting can stop, and a report shows the
 * outcome. The records are built by hand with fixed times, so no socket or clock takes part.
 * Scoring has to run before the decision, because the index it returns is an input of that
 * decision. Rotation after a failure is tested apart, on plain numbers.
 */
#include "tcapi/TcConnectDecision.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A record that answered after nDelay ms with this load.
TC_CONN_RECORD Answered(DWORD dwSite, DWORD dwCur, DWORD dwMax, INT64 nDelay, DWORD dwBackEnd = 100,
                        DWORD dwWeight = 0) {
  // The start is fixed at 1000, so the time to the answer is exactly nDelay. The back-end delay is
  // a separate field that the score adds on top: 5 ms with the default 100 counts as 105.
  TC_CONN_RECORD r;
  r.dwSiteId = dwSite;
  r.strName = "site" + std::to_string(dwSite) + "(127.0.0.1,7708)";
  r.dwWeightWord = dwWeight;
  r.tConnectStart = 1000;
  r.tAnswer = 1000 + nDelay;
  r.bOk = 1;
  r.dwCur = dwCur;
  r.dwMax = dwMax;
  r.dwBackEndDelay = dwBackEnd;
  r.strErrText = "ok";
  return r;
}

// Leaves the answer time and bOk at the record's defaults, which is how a site still waiting for
// its answer looks to the scorer.
TC_CONN_RECORD Pending(DWORD dwSite) {
  TC_CONN_RECORD r;
  r.dwSiteId = dwSite;
  r.strName = "pending";
  r.tConnectStart = 1000;
  return r;
}

// f is the load in percent. With 80 of 100 and a delay of 100, x is 10 and the score is 80 + 9 *
// 10 = 170; one percent more falls into the next band, 2 * 81 + 8 * 10 = 242.
TEST(TcConnectDecision, ScoreBands) {
  struct Case {
    const char* name;
    TC_CONN_RECORD record;
    DWORD dwScore;
  };
  // The weight word is packed. 0x1400 holds an allowance of 20 in its second byte, so 20 + 30 - 20
  // leaves 30, x is 3 and the score is 10 + 27 = 37. The 60 in 0x3C00 exceeds the delay of 50, and
  // x stops at 0 instead of wrapping. 0x140032 holds 50 and 20, and 170 * 50% * 80% gives 68.
  const Case cases[] = {
      // delay = answer + back-end delay - start; x = delay / 10.
      {"80%: f + 9x", Answered(1, 80, 100, 0, 100), 170},
      {"81%: 2f + 8x", Answered(1, 81, 100, 0, 100), 242},
      {"90%: 2f + 8x", Answered(1, 90, 100, 0, 100), 260},
      {"91%: 3f + 7x", Answered(1, 91, 100, 0, 100), 343},
      {"allowance above the delay", Answered(1, 10, 100, 20, 30, 0x3C00), 10},
      {"allowance taken off", Answered(1, 10, 100, 20, 30, 0x1400), 37},
      {"weights 50 and 20", Answered(1, 80, 100, 0, 100, 0x140032), 68},
      {"a maximum of 0 counts as 1", Answered(1, 1, 0, 0, 0), 300},
  };
  for (const Case& c : cases) EXPECT_EQ(TcConnectionScore(c.record), c.dwScore) << c.name;
}

TEST(TcConnectDecision, BusyRefusedAndUnansweredSitesAreNeverChosen) {
  // Site 1 has the lowest load and would win if its busy flag were ignored. Sites 2 and 4 are
  // alike, which forces a tie.
  std::vector<TC_CONN_RECORD> records = {Answered(1, 1, 100, 5), Answered(2, 50, 100, 5), Answered(3, 2, 100, 5),
                                         Answered(4, 50, 100, 5), Pending(5)};
  records[0].bBusy = 1;
  // As a back-end delay this value means the server refused; it is not a time.
  records[2].dwBackEndDelay = 0xFFFFFFFF;
  EXPECT_EQ(TcScoreConnections(records), 1);  // ties keep the earlier record
  const std::string report = TcConnectionReport(records, 1);
  EXPECT_NE(report.find("site2(127.0.0.1,7708)\r\n"), std::string::npos) << report;
  // The titles stand over their columns.
  const size_t nHead = report.find(" ID METRIC DELAY STAT WEIGHTS IDELAY   CUR   MAX LOADER EXCEPT SITE");
  ASSERT_NE(nHead, std::string::npos) << report;
  EXPECT_NE(report.find(" RESULT\r\n", nHead), std::string::npos) << report;
  // A site that cannot be chosen prints 99999 as its metric. DELAY is the bare 5 ms to the answer,
  // while the back-end's 100 stands under LOADER.
  EXPECT_NE(report.find("\n  1  99999     5   OK   0/0        0     1   100    100    YES site1"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n  5  99999 99999   --"), std::string::npos) << report;
  const size_t nRow = report.find("\n  2 ");
  ASSERT_NE(nRow, std::string::npos);
  // nHead is the first character of the titles, but nRow is the line break before the row, hence
  // the extra 1.
  EXPECT_EQ(report.find("SITE", nHead) - nHead, report.find("site2", nRow) - nRow - 1) << report;
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
  EXPECT_LE(report.size(), 10240u);
}

TEST(TcConnectDecision, WhenToDecide) {
  auto records = [](int nScored, int nPending) {
    std::vector<TC_CONN_RECORD> v;
    v.reserve(static_cast<size_t>(nScored) + static_cast<size_t>(nPending));
    for (int i = 0; i < nScored; ++i) v.push_back(Answered(static_cast<DWORD>(i), 10, 100, 5));
    for (int i = 0; i < nPending; ++i) v.push_back(Pending(static_cast<DWORD>(100 + i)));
    return v;
  };
  struct Case {
    const char* name;
    int nScored, nPending;
    TC_DECISION_SETTINGS settings;
    INT64 nSinceMs;
    bool bDecide;
  };
  // The settings are the skip flag, the mode and the limit in ms. In mode 0 the cases fit a need
  // of half the records but at least 3. With a limit, 4 of 8 still waits and 5 decides, unless
  // nSinceMs has reached the limit.
  const Case cases[] = {
      {"skip time check: the first scored answer decides", 1, 3, {1, 0, 0}, 0, true},
      {"4 records wait for 3", 2, 2, {0, 0, 0}, 0, false},
      {"4 records, 3 scored", 3, 1, {0, 0, 0}, 0, true},
      {"8 records wait for 4", 3, 5, {0, 0, 0}, 0, false},
      {"8 records, 4 scored", 4, 4, {0, 0, 0}, 0, true},
      {"mode 5 needs 5", 4, 4, {0, 5, 0}, 0, false},
      {"mode 1 needs at least 3", 2, 4, {0, 1, 0}, 0, false},
      {"with a limit, the need must be passed", 3, 1, {0, 0, 8000}, 10, false},
      {"with a limit, passing the need decides", 4, 4, {0, 0, 8000}, 10, false},
      {"with a limit, 5 of 8 decide", 5, 3, {0, 0, 8000}, 10, true},
      {"with a limit, the time decides", 1, 3, {0, 0, 8000}, 8000, true},
      {"nothing scored: wait", 0, 4, {1, 0, 0}, 99999, false},
      {"everyone answered", 0, 0, {0, 0, 0}, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<TC_CONN_RECORD> v = records(c.nScored, c.nPending);
    const int nBest = TcScoreConnections(v);
    EXPECT_EQ(TcShouldDecide(v, nBest, c.settings, c.nSinceMs), c.bDecide) << c.name;
  }
}

TEST(TcConnectDecision, Rotation) {
  // With 3 as the third argument, a failure moves on to the next index and wraps round, so the
  // last of three sites gives 0.
  EXPECT_EQ(TcRotateSite(2, 3, 3, 1, 0), 0);
  EXPECT_EQ(TcRotateSite(0, 3, 3, 1, 0), 1);
  EXPECT_EQ(TcRotateSite(2, 3, 3, 0, 0), 2);  // no failure yet
  EXPECT_EQ(TcRotateSite(7, 3, 3, 0, 0), 0);  // out of range
  EXPECT_EQ(TcRotateSite(0, 1, 3, 5, 0), 0);  // one site
  EXPECT_EQ(TcRotateSite(1, 3, 1, 5, 0), 1);  // no rotation
  // With 2 as the third argument, the last one selects among the other sites; the 20 values must
  // reach each of them and never the failed site 1.
  std::set<int> seen;
  for (unsigned r = 0; r < 20; ++r) {
    const int n = TcRotateSite(1, 4, 2, 1, r);
    EXPECT_NE(n, 1);
    seen.insert(n);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 2, 3}));
}

// Numbers go in little-endian, and bytes that would fall past the end are dropped. A body of 93
// ends at 16 + 93 = 109, just enough for the four bytes at 105.
std::string ProbeFrame(DWORD dwCur, DWORD dwMax, DWORD dw24, size_t nBody, DWORD dw105 = 0) {
  std::string frame(16 + nBody, '\0');
  auto put = [&](size_t at, DWORD v) {
    for (size_t i = 0; i < 4 && at + i < frame.size(); ++i) frame[at + i] = static_cast<char>(v >> (8 * i));
  };
  frame[14] = static_cast<char>(nBody);
  put(16, dwCur);
  put(20, dwMax);
  put(24, dw24);
  if (nBody >= 93) put(105, dw105);
  return frame;
}

TEST(TcConnectDecision, ProbeAnswersFillTheRecord) {
  struct Case {
    const char* name;
    int nCode;
    std::string frame;
    BYTE bOk, bBusy;
    DWORD dwCode, dwBackEnd;
    BYTE bUnmask;
  };
  // Offset 24 depends on the code: flags for 3000 (bit 0 busy, bit 1 unmask), the back-end delay
  // for 3010. In a long answer the number at 105 is the back-end delay instead. The cut frame
  // announces 93 bytes but holds 30, so that number reads as 0 and the 7 at 24 is not used in its
  // place.
  const Case cases[] = {
      {"3000", 3000, ProbeFrame(5, 10, 0, 12), 1, 0, 0, 100, 0},
      {"3000 busy", 3000, ProbeFrame(5, 10, 1, 12), 0, 1, 10013, 100, 0},
      {"3000 unmask bit", 3000, ProbeFrame(5, 10, 2, 12), 1, 0, 0, 100, 1},
      {"3000 long: back-end delay at 105", 3000, ProbeFrame(5, 10, 0, 93, 40), 1, 0, 0, 40, 0},
      {"3000 long, refused", 3000, ProbeFrame(5, 10, 0, 93, 0xFFFFFFFF), 0, 1, 10013, 0xFFFFFFFF, 0},
      {"3010", 3010, ProbeFrame(5, 10, 33, 12), 1, 0, 0, 33, 0},
      {"3010 refused", 3010, ProbeFrame(5, 10, 0xFFFFFFFF, 12), 0, 1, 10013, 0xFFFFFFFF, 0},
      {"3010 long: unmask at 105", 3010, ProbeFrame(5, 10, 7, 93, 0x21), 1, 0, 0, 0x21, 1},
      {"a length that lies reads zeros", 3010, ProbeFrame(5, 10, 7, 93).substr(0, 30), 1, 0, 0, 0, 0},
      {"another code", 3102, ProbeFrame(5, 10, 0, 12), 0, 0, 10001, 100, 0},
  };
  for (const Case& c : cases) {
    TC_CONN_RECORD r;
    TcReadConnectionProbe({reinterpret_cast<const uint8_t*>(c.frame.data()), c.frame.size()}, c.nCode, &r);
    EXPECT_EQ(r.bOk, c.bOk) << c.name;
    EXPECT_EQ(r.bBusy, c.bBusy) << c.name;
    EXPECT_EQ(r.dwErrCode, c.dwCode) << c.name;
    EXPECT_EQ(r.dwBackEndDelay, c.dwBackEnd) << c.name;
    EXPECT_EQ(r.bUnmask, c.bUnmask) << c.name;
    if (c.dwCode == 0) {
      EXPECT_EQ(r.dwCur, 5u) << c.name;
    }
  }
}

TEST(TcConnectDecision, SingleRecordReports) {
  std::vector<TC_CONN_RECORD> one = {Answered(1, 10, 100, 5)};
  EXPECT_NE(TcConnectionReport(one, 0).find("[site1(127.0.0.1,7708)]"), std::string::npos);
  // With no site chosen, the report of a single record gives its error type, code and text; the
  // "ok" is the text Answered() set.
  one[0].dwErrType = 7;
  one[0].dwErrCode = 10013;
  EXPECT_NE(TcConnectionReport(one, -1).find("=7,10013,ok!"), std::string::npos);
  EXPECT_FALSE(TcConnectionReport({}, -1).empty());
}

}  // namespace
