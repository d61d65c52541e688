/*
 * Runs a CWebSiteFinder against local HTTP servers that answer after set delays. Sites go in with
 * AddSite, FindNearSite probes them and returns the index of the one with the lowest score, or -1,
 * and the log, the result table and GetFindInfo tell how each probe went. TestFinder supplies the
 * score, the check of an answer and the number of answers wanted. It deletes itself in Release, so
 * a test ends it with SafeRelease and waits for m_released instead of deleting it.
 */
#include "net/CWebSiteFinder.h"
#include "net/NetErrors.h"
#include "net/NetTexts.h"

#include "httpserver/HttpServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Scores a site by its probe time, or by a fixed score for all.
class TestFinder : public CWebSiteFinder {
 public:
  TestFinder(int nWant, std::atomic<bool>* pReleased, DWORD dwFixedScore = 0)
      : m_nWant(nWant), m_pReleased(pReleased), m_dwFixedScore(dwFixedScore) {}
  // The flag has to be set first, because m_pReleased is a member and is gone after the delete.
  void Release() override {
    *m_pReleased = true;
    delete this;
  }
  // Appears as Want in the log. Once this many sites are found, the search may return while other
  // probes are still open.
  int ProbeCount() override { return m_nWant; }
  DWORD DoCalcSiteWeight(const SITE_INFO&, SITE_FIND_INFO& info) override {
    // 0 stands for "no fixed score", so a fixed score of 0 cannot be asked for.
    return m_dwFixedScore ? m_dwFixedScore : static_cast<DWORD>(info.nDelay);
  }
  BOOL ParseSiteAnswer(const BYTE* pAnswer, int nLength, SITE_FIND_INFO& info) override {
    const std::string answer(reinterpret_cast<const char*>(pAnswer), static_cast<std::size_t>(nLength));
    if (answer.rfind("HTTP/1.1 200 ", 0) != 0) return FALSE;
    info.nMax = info.nCur = 0;
    return TRUE;
  }

 private:
  int m_nWant;
  std::atomic<bool>* m_pReleased;
  DWORD m_dwFixedScore;
};

HttpServer::Response Delayed(int delayMs) {
  HttpServer::Response r;
  r.body = "site";
  r.delayMs = delayMs;
  return r;
}

// Release writes to m_released, which dies with the fixture, so a test must see the finder
// released before it ends.
class SiteFinderTest : public ::testing::Test {
 protected:
  // Servers answering after the given delays; each is one site.
  void AddServers(const std::vector<int>& delays) {
    for (int delay : delays) {
      m_servers.push_back(std::make_unique<HttpServer>());
      m_servers.back()->route("*", Delayed(delay));
    }
  }
  TestFinder* MakeFinder(int nWant, DWORD dwFixedScore = 0) {
    auto* pFinder = new TestFinder(nWant, &m_released, dwFixedScore);
    pFinder->Initialize(nullptr, "/probe", "GET", nullptr);
    // Sites are added in server order, so a site's index is also its index in m_servers. The value
    // 0x1200 has 0x12 in bits 8-15, which is the 18 looked for in the IDELAY column.
    for (const auto& server : m_servers) pFinder->AddSite("127.0.0.1", server->port(), 0x1200, 0);
    return pFinder;
  }
  void End(TestFinder* pFinder) {
    // The release may come after SafeRelease has returned, so the flag is polled; pFinder must not
    // be used from here on.
    pFinder->SafeRelease();
    EXPECT_TRUE(platform::test::waitFor([&] { return m_released.load(); }, std::chrono::seconds(10)));
  }

  std::vector<std::unique_ptr<HttpServer>> m_servers;
  std::atomic<bool> m_released{false};
};

TEST_F(SiteFinderTest, TheFastestSiteWinsAndTheTableShowsEverySite) {
  AddServers({250, 10, 120});
  // Wanting all three keeps the search going until the 250 ms site has answered, so the 10 ms site
  // at index 1 wins by score and not because the others were cut off.
  TestFinder* pFinder = MakeFinder(3);
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 1);
  EXPECT_NE(log.find("Found=3,Want=3,DelayCloseNum=0,Total=3!"), std::string::npos) << log;
  EXPECT_NE(log.find("AllClosed!"), std::string::npos);
  EXPECT_TRUE(pFinder->CanSafeClose());
  std::string table;
  pFinder->FormatResultTable(table);
  EXPECT_EQ(table.rfind(" ID CR|WT|CO|DT  DELAY  IDELAY METRIC FIN  ERRNO F-EXCP B-EXCP BE-DELAY    CUR    MAX "
                        "STATUS",
                        0),
            0u)
      << table;
  EXPECT_NE(table.find("  1 00|00|00|00"), std::string::npos) << table;
  EXPECT_NE(table.find("     18"), std::string::npos);  // IDELAY: bits 8-15 of the site value
  EXPECT_NE(table.find(" Y      0      -      -"), std::string::npos) << table;
  EXPECT_EQ(table.substr(table.size() - 4), "\r\n\r\n");
  const auto requests = m_servers[0]->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.rfind("GET /probe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_servers[0]->port()) +
                                       "\r\nAccept-Language: zh-CN,zh;q=0.9\r\nCache-Control: no-cache\r\n",
                                   0),
            0u);
  End(pFinder);
}

TEST_F(SiteFinderTest, TheGraceEndsTheWaitAndSafeReleaseWaitsForTheSlowProbe) {
  AddServers({10, 20000});
  TestFinder* pFinder = MakeFinder(1);
  std::string log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pFinder->FindNearSite(log), 0);
  // Site 0 answers after about 10 ms and one answer is enough, yet the search goes on for at least
  // 300 ms to give others a chance.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The slow probe still open when the search returned: the grace, not its answer, ended it.
  EXPECT_NE(log.find("Found=1,Want=1,DelayCloseNum=1,Total=2!"), std::string::npos) << log;
  // The search did not force the slow probe shut, which is why the finder cannot be closed safely
  // yet.
  EXPECT_EQ(log.find("CloseAllSockets..."), std::string::npos);
  EXPECT_FALSE(pFinder->CanSafeClose());
  pFinder->SafeRelease();
  EXPECT_FALSE(m_released.load());
  // The slow site goes away: its probe fails, and the finder is released after it.
  m_servers[1].reset();
  EXPECT_TRUE(platform::test::waitFor([&] { return m_released.load(); }, std::chrono::seconds(10)));
}

TEST_F(SiteFinderTest, EqualScoresGoToTheLowerIndexAndSslSitesNeverQualify) {
  AddServers({30, 0, 0});
  // All sites score 5. Index 0 wins the first search although its server is the slowest, so
  // neither delay nor order of arrival breaks a tie.
  TestFinder* pFinder = MakeFinder(3, 5);
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 0);
  pFinder->ClearSites();
  // Indexes start again at 0 after ClearSites. This site has 3 as its last argument and drops out
  // with the SSL text, leaving 1 and 2 to tie and 1 to win.
  pFinder->AddSite("127.0.0.1", m_servers[0]->port(), 0, 3);
  pFinder->AddSite("127.0.0.1", m_servers[2]->port(), 0, 0);
  pFinder->AddSite("127.0.0.1", m_servers[1]->port(), 0, 0);
  EXPECT_EQ(pFinder->FindNearSite(log), 1);
  EXPECT_STREQ(pFinder->GetFindInfo(0).szStatus, "ssl not support");
  EXPECT_EQ(pFinder->GetFindInfo(0).bFinished, 0);
  End(pFinder);
}

TEST_F(SiteFinderTest, MoreSitesThanTheEventHasSlots) {
  AddServers({0});
  TestFinder* pFinder = MakeFinder(70);
  // Drops the site MakeFinder added, so that the total is exactly 70.
  pFinder->ClearSites();
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(pFinder->AddSite("127.0.0.1", m_servers[0]->port(), 0, 0));
  // At most eight connects at a time, process-wide.
  pFinder->m_bConnectLimit = 1;
  std::string log;
  // Which of the 70 wins depends on timing, so any valid index will do.
  EXPECT_GE(pFinder->FindNearSite(log), 0);
  EXPECT_NE(log.find("Found=70,Want=70,DelayCloseNum=0,Total=70!"), std::string::npos) << log;
  // Fills the list up to kMaxSites to show that the next AddSite is refused. No search follows, so
  // port 1 is not probed.
  for (int i = 70; i < CSiteFinder::kMaxSites; ++i) pFinder->AddSite("127.0.0.1", 1, 0, 0);
  EXPECT_FALSE(pFinder->AddSite("127.0.0.1", 1, 0, 0));
  End(pFinder);
}

TEST_F(SiteFinderTest, AbortTextsAndBadAnswers) {
  // Kept out of m_servers so that MakeFinder does not add it as a site.
  HttpServer noLength;
  HttpServer::Response closeDelimited;
  closeDelimited.body = "no length here";
  closeDelimited.framing = HttpServer::Framing::Close;
  noLength.route("*", closeDelimited);
  AddServers({0});
  TestFinder* pFinder = MakeFinder(1);
  // An abort text set beforehand makes the search return -1, and the text ends up in both the log
  // and the site's status. It has to be emptied before the next search.
  pFinder->m_strAbort = "user cancelled";
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), -1);
  EXPECT_NE(log.find("Abort:user cancelled"), std::string::npos);
  EXPECT_STREQ(pFinder->GetFindInfo(0).szStatus, "user cancelled");
  pFinder->m_strAbort = "";
  pFinder->ClearSites();
  pFinder->AddSite("127.0.0.1", noLength.port(), 0, 0);
  EXPECT_EQ(pFinder->FindNearSite(log), -1);
  // This server marks the end of the body by closing the connection. The probe takes that as an
  // error, even though the whole body was sent.
  EXPECT_EQ(pFinder->GetFindInfo(0).nError, NETERR_REMOTE_CLOSED);
  char szText[260];
  LoadNetText(NETTEXT_PROBE_RECV, szText, sizeof(szText));
  EXPECT_STREQ(pFinder->GetFindInfo(0).szStatus, szText);
  End(pFinder);
}

}  // namespace
