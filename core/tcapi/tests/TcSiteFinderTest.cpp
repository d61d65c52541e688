/*
 * Checks how the nearest site of a group is chosen: the score and the number of answers awaited as
 * plain functions, then whole searches against loopback servers. A search probes each site, over
 * the binary protocol or HTTP, turns the answer into a SITE_FIND_INFO and returns the index of the
 * best site, which here equals the order of the AddServer calls. The measured delay is frozen at
 * 0, so the loads and back-end delays that the servers report decide. The servers also record
 * their requests, which lets a test check the bytes sent as well as the choice made.
 */
#include "tcapi/CTWebSiteAccess.h"
#include "tcapi/CTWebSiteFinder.h"
#include "tcapi/CTcSiteFinder.h"
#include "tcapi/TcSiteScore.h"

#include "TcTestHome.h"
#include "loopbackio/LoopbackIo.h"
#include "net/NetErrors.h"
#include "tcapi/CTcCliModel.h"
#include "tcserver/TcServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tcserver::Load;
using tcserver::TcServer;

TEST(TcSiteScore, ScoreTable) {
  struct Case {
    const char* name;
    DWORD dwWeight;
    TC_SITE_LOAD load;
    DWORD dwScore;
  };
  // Take f as the load in percent and x as a tenth of the delay e, the first two numbers added.
  // The worked example has f = 100 * 50 / 200 = 25 and e = 30 + 20 = 50, so f + 9x = 25 + 45 = 70.
  // The weight word's second byte is the allowance: 0x0A00 leaves e = 40 and 25 + 36 = 61. Its
  // first and third bytes are percentages taken off in turn: 70 less 50% is 35, less 20% is 28.
  const Case cases[] = {
      {"the worked example", 0, {30, 20, 50, 200}, 70},
      {"above 90% load: 3f + 7x", 0, {0, 10, 95, 100}, 292},
      {"90% load, long delay: 2f + 8x", 0, {50, 50, 90, 100}, 260},
      {"90% load, delay 80: f + 9x", 0, {40, 40, 90, 100}, 162},
      {"an allowance above the delay leaves e = 0", 0x6400, {30, 20, 50, 200}, 25},
      {"the allowance is taken off the delay", 0x0A00, {30, 20, 50, 200}, 61},
      {"first weight 50, second 20", 0x140032, {30, 20, 50, 200}, 28},
      {"a weight of 100 scores 0", 0x64, {30, 20, 50, 200}, 0},
      {"a weight above 100 counts as 100", 0xC80000, {30, 20, 50, 200}, 0},
      {"a maximum of 0 counts as 1", 0, {0, 0, 1, 0}, 300},
      {"an idle site without delay", 0, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TcSiteScore(c.dwWeight, c.load), c.dwScore) << c.name;
  // Huge delays stay at the top of the range instead of wrapping to a small score.
  EXPECT_GT(TcSiteScore(0, {0xFFFFFFF0u, 0, 0xFFFFFFFFu, 1}), 1000000u);
}

TEST(TcSiteScore, AnswersAwaited) {
  // The rows sit on both sides of each change of rule: half plus one up to 7 sites (7 gives 4),
  // half from 8 to 17 (17 gives 8), a third from 18, never more than 18 (57 / 3 = 19 becomes 18).
  // The number therefore falls from 8 to 6 between 17 and 18 sites.
  const std::pair<int, int> cases[] = {{0, 0},  {1, 1},  {2, 2},   {3, 2},   {7, 4},   {8, 4},
                                       {17, 8}, {18, 6}, {56, 18}, {57, 18}, {100, 18}};
  for (const auto& [nSites, nWant] : cases) EXPECT_EQ(TcProbeCount(nSites), nWant) << nSites;
}

class SiteFinderTest : public ::testing::Test {
 protected:
  TcServer& AddServer(const Load& load) {
    // Servers are held by pointer, so the returned reference stays valid when a later call makes
    // the vector grow.
    m_servers.push_back(std::make_unique<TcServer>());
    m_servers.back()->setLoad(load);
    return *m_servers.back();
  }
  // A finder over every server with the given weight word and access value.
  template <typename Finder>
  Finder* Make(int nWeight = 0, int nAccess = 2) {
    // The finder lives on the heap and is reference counted; a test gives up its reference through
    // End() and must not delete it, since probe threads may still be running.
    auto* pFinder = new Finder();
    for (const auto& server : m_servers) pFinder->AddSite("127.0.0.1", server->port(), nWeight, nAccess);
    OnLoadsAlone(pFinder);
    return pFinder;
  }
  // Every site's answer is awaited, and the probes' clock stands still: the measured delay is 0
  // everywhere, so only the loads decide, however slowly a loaded machine answers.
  static void OnLoadsAlone(CSiteFinder* pFinder) {
    pFinder->SetClock([] { return INT64{0}; });
    // The grace time is in milliseconds and the wait limit in seconds, so the two become equal and
    // no site is left out for answering late.
    pFinder->m_nGraceMs = pFinder->m_nWaitLimit * 1000;
  }
  // Probe threads still running end with their sockets when the servers go.
  void End(CSiteFinder* pFinder) { pFinder->SafeRelease(); }
  std::vector<std::unique_ptr<TcServer>> m_servers;
};

TEST_F(SiteFinderTest, TheLeastLoadedSiteWinsAndABusyOneNeverDoes) {
  Load busy{5, 100, 0, true};
  AddServer(busy);  // least loaded, but busy
  AddServer(Load{50, 100});
  AddServer(Load{20, 100});
  auto* pFinder = Make<CTcSiteFinder>();
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 2) << log;
  // The busy site would win on load alone, 5% against 20%. Its flag takes it out of the choice,
  // yet its record stays readable at index 0.
  EXPECT_EQ(pFinder->GetFindInfo(0).bBExcp, 1);
  EXPECT_EQ(pFinder->GetFindInfo(1).nCur, 50);
  EXPECT_EQ(pFinder->GetFindInfo(2).nMax, 100);
  for (const auto& server : m_servers) {
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, 3000);
    EXPECT_EQ(requests[0].body.size(), 48u);
    EXPECT_EQ(requests[0].body[40], 2);  // the access value
    EXPECT_EQ(requests[0].body[44], 1);
  }
  End(pFinder);
}

TEST_F(SiteFinderTest, TheNewerProbeCarriesTheProbeValueAndReadsTheBackEndDelay) {
  // The same flag of the test server that marks a site busy in the older answer appears here as a
  // failed back end, so the finder reports it in bFExcp and not in bBExcp.
  Load down{1, 100, 0, true};  // back-end delay all ones
  AddServer(down);
  Load slow{10, 100, 700, false, false, true};  // deflated answer
  AddServer(slow);
  AddServer(Load{30, 100, 5});
  auto* pFinder = Make<CTcSiteFinder>();
  pFinder->m_bNewerProbe = 1;
  pFinder->m_wProbeValue = 0x1234;
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 2) << log;
  EXPECT_EQ(pFinder->GetFindInfo(0).bFExcp, 1);
  // Site 1 has the lower load, 10% against 30%, but its back-end delay of 700 outweighs that and
  // site 2 wins. Reading 700 also shows that the deflated answer was inflated before its fields
  // were taken.
  EXPECT_EQ(pFinder->GetFindInfo(1).nBeDelay, 700);
  const auto requests = m_servers[0]->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 3010);
  // The probe value opens the body, low byte first: 0x1234 is sent as 0x34, 0x12.
  EXPECT_EQ(requests[0].body.substr(0, 2), "\x34\x12");
  End(pFinder);
}

TEST_F(SiteFinderTest, TheLongOldAnswerCarriesTheBackEndDelay) {
  Load longAnswer{10, 100, 44, false, true};
  AddServer(longAnswer);
  // m_bNewerProbe is left alone, so the delay of 44 has to come from the longer form of the old
  // answer and not from the newer probe.
  auto* pFinder = Make<CTcSiteFinder>();
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 0) << log;
  EXPECT_EQ(pFinder->GetFindInfo(0).nBeDelay, 44);
  End(pFinder);
}

// Reads one answer to a probe with the finder's receive, into a buffer of the given size.
struct Received {
  int nLength;
  int nError;
  std::string body;
};

// Sends one request by hand and lets the finder only receive, so buffer sizes can be tried that a
// real search would not use. The socket is opened and closed here; the finder just borrows it
// through info.hSocket.
Received ReceiveWith(CTcSiteFinder& finder, TcServer& server, int nCapacity) {
  const int fd = loopback::connectTo("127.0.0.1", server.port());
  EXPECT_TRUE(loopback::writeAll(fd, TcServer::requestFrame(0, 3101, std::string(48, '\0'))));
  SITE_FIND_INFO info;
  info.hSocket = fd;
  // At least one byte is allocated so that data() is usable at capacity 0; the finder is still
  // told the real capacity.
  std::vector<BYTE> buffer(static_cast<size_t>(std::max(nCapacity, 1)));
  Received r{0, 0, ""};
  r.nLength = finder.DoRecvData(info, buffer.data(), nCapacity, &r.nError);
  // A received answer keeps its 16-byte header in front, so the body starts at offset 16. Failures
  // (-1) and bare headers leave the body empty.
  if (r.nLength > 16)
    r.body.assign(reinterpret_cast<const char*>(buffer.data()) + 16, static_cast<size_t>(r.nLength - 16));
  ::close(fd);
  return r;
}

TEST_F(SiteFinderTest, AGroupsSitesAreProbedInTheModelsForm) {
  AddServer(Load{60, 100});
  AddServer(Load{30, 100});
  TcTestHome home;
  CTcCliModel model(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
  // This model setting is what makes the finder use the newer probe, seen below as m_bNewerProbe
  // and request code 3010.
  model.m_bAnswerDirect = 1;
  ASSERT_TRUE(model.AddServerGroup(3, "group", 1, nullptr, 0, 0));
  for (size_t i = 0; i < m_servers.size(); ++i)
    ASSERT_TRUE(model.AddGroupSite(3, static_cast<DWORD>(i + 1), "site", "127.0.0.1", m_servers[i]->port(), 0, 0,
                                   i == 0 ? 5 : 0, 0, 0));
  const CLIB_CONN_OPT option{};
  auto* pFinder = new CTcSiteFinder();
  EXPECT_FALSE(pFinder->InitializeForGroup(&model, 4, &option, nullptr, 77));
  EXPECT_EQ(pFinder->GetLogText(), "InitializeFinder Error");
  // The failed attempt for the unknown group 4 left its error text in the finder; the sites are
  // cleared before the same finder is set up for group 3.
  pFinder->ClearSites();
  ASSERT_TRUE(pFinder->InitializeForGroup(&model, 3, &option, nullptr, 77));
  EXPECT_EQ(pFinder->GetLogText(), "");
  ASSERT_EQ(pFinder->GetSiteNum(), 2);
  EXPECT_EQ(pFinder->m_bNewerProbe, 1);
  OnLoadsAlone(pFinder);
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 1) << log;
  const auto requests = m_servers[0]->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 3010);
  EXPECT_EQ(requests[0].body[0], 77);
  EXPECT_EQ(requests[0].body[40], 5);  // the site's own access mode
  // The second site was added with access mode 0, so the model's resolved mode goes into its
  // probe; the first keeps its own 5.
  EXPECT_EQ(m_servers[1]->requests()[0].body[40], model.ResolveAccessMode(0, 1));
  End(pFinder);
}

TEST_F(SiteFinderTest, AnswersThatDoNotFitOrDoNotInflateFailTheProbe) {
  const std::string body(100, 'b');
  struct Case {
    const char* name;
    tcserver::Reply reply;
    int nCapacity;
    int nLength;
  };
  tcserver::Reply plain;
  plain.body = body;
  tcserver::Reply deflated = plain;
  deflated.compress = true;
  tcserver::Reply rawLies = deflated;
  rawLies.rawLengthOverride = 2000;
  tcserver::Reply bigRaw = plain;
  bigRaw.rawLengthOverride = 1000;
  // A 100-byte body and the 16-byte header make 116. The raw length is checked as well as the
  // bytes that arrive: 1000 is refused for a 512-byte buffer though the answer would fit. In the
  // last row 4096 is large enough for the claimed 2000, so only the mismatch with the 100 inflated
  // bytes can fail it. All failures share one error code.
  const Case cases[] = {
      {"plain", plain, 1024, 116},
      {"deflated", deflated, 1024, 116},
      {"body larger than the buffer", plain, 64, -1},
      {"raw length larger than the buffer", bigRaw, 512, -1},
      {"buffer below a header", plain, 15, -1},
      {"deflated to another length", rawLies, 4096, -1},
  };
  for (const Case& c : cases) {
    TcServer server;
    server.script(3101, c.reply);
    CTcSiteFinder finder;
    const Received r = ReceiveWith(finder, server, c.nCapacity);
    EXPECT_EQ(r.nLength, c.nLength) << c.name;
    if (c.nLength < 0) {
      EXPECT_EQ(r.nError, NETERR_ANSWER_TOO_LARGE) << c.name;
    } else {
      EXPECT_EQ(r.body, body) << c.name;
    }
  }
}

TEST(TcWebSiteFinder, SiteInfoAnswersAreRead) {
  struct Case {
    const char* name;
    std::string answer;
    int nMax;
    int nCur;
  };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n";
  const Case cases[] = {
      {"max and now", head + TcServer::siteInfoBody(300, 12), 300, 12},
      {"a maximum of 1 counts as 2", head + TcServer::siteInfoBody(1, 1), 2, 1},
      {"a maximum of 3 stays", head + TcServer::siteInfoBody(3, 0), 3, 0},
      {"a negative maximum keeps its value", head + TcServer::siteInfoBody(-5, 0), -5, 0},
      {"no separator: the whole text", TcServer::siteInfoBody(40, 4), 40, 4},
      {"not a data set: idle", head + "<html>busy</html>", 100, 0},
      {"empty", "", 100, 0},
  };
  CTWebSiteFinder finder;
  for (const Case& c : cases) {
    SITE_FIND_INFO info;
    // A nonzero delay is put in first, so the 0 expected below proves that the parser resets the
    // field and doesn't just leave it alone.
    info.nBeDelay = 77;
    EXPECT_TRUE(
        finder.ParseSiteAnswer(reinterpret_cast<const BYTE*>(c.answer.data()), static_cast<int>(c.answer.size()), info))
        << c.name;
    EXPECT_EQ(info.nMax, c.nMax) << c.name;
    EXPECT_EQ(info.nCur, c.nCur) << c.name;
    EXPECT_EQ(info.nBeDelay, 0) << c.name;
    EXPECT_EQ(info.nError, 0) << c.name;
  }
}

TEST_F(SiteFinderTest, TheHttpProbeChoosesTheLeastLoadedGroupSite) {
  AddServer(Load{}).setSiteInfo(TcServer::siteInfoBody(100, 80));
  AddServer(Load{}).setSiteInfo(TcServer::siteInfoBody(100, 10));
  // An answer larger than the probe's buffer is refused, however idle it says the site is.
  AddServer(Load{}).setSiteInfo(TcServer::siteInfoBody(100, 0) + std::string(CWebSiteFinder::kAnswerSize, ' '));
  TcTestHome home;
  CTcCliModel model(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
  ASSERT_TRUE(model.AddServerGroup(7, "group", 1, nullptr, 0, 0));
  CLIB_CONN_OPT option{};
  ASSERT_TRUE(model.SetGroupConnOption(7, 1, option));
  for (size_t i = 0; i < m_servers.size(); ++i)
    ASSERT_TRUE(model.AddGroupSite(7, static_cast<DWORD>(i + 1), "site", "127.0.0.1", m_servers[i]->port(), 0x0500, 0,
                                   i == 0 ? 4 : 0, 0, 0));

  auto* pFinder = new CTWebSiteFinder();
  EXPECT_FALSE(pFinder->InitializeForGroup(&model, CTWebSiteFinder::kSiteInfoPath, "GET", nullptr, 8, "", nullptr));
  EXPECT_EQ(pFinder->GetErrorText(), "InitializeFinder Error");
  ASSERT_TRUE(pFinder->InitializeForGroup(&model, CTWebSiteFinder::kSiteInfoPath, "GET", nullptr, 7, "", nullptr));
  EXPECT_EQ(pFinder->GetErrorText(), "");
  ASSERT_EQ(pFinder->GetSiteNum(), 3);
  EXPECT_EQ(pFinder->GetSite(0).nValue, 0x0500);
  EXPECT_EQ(pFinder->GetSite(0).nConnectMode, 4);
  // A site added with mode 0 takes the model's resolved mode, while the 4 given to the first site
  // is kept.
  EXPECT_EQ(pFinder->GetSite(1).nConnectMode, model.ResolveAccessMode(0, 1));
  OnLoadsAlone(pFinder);
  std::string log;
  EXPECT_EQ(pFinder->FindNearSite(log), 1) << log;
  EXPECT_EQ(pFinder->GetFindInfo(2).nError, NETERR_ANSWER_TOO_LARGE);
  for (const auto& server : m_servers) EXPECT_EQ(server->httpPaths(), std::vector<std::string>{"/ng/apis/SiteInfo"});
  End(pFinder);
}

TEST(TcWebSiteAccess, AGroupsSiteIsAskedOnce) {
  TcServer server;
  server.setSiteInfo(TcServer::siteInfoBody(200, 20));
  TcTestHome home;
  CTcCliModel model(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
  // The group gets no sites: the host and port come from args, and the group only has to exist.
  // That is why group 6, which was never added, fails for the same address.
  ASSERT_TRUE(model.AddServerGroup(5, "group", 0, nullptr, 0, 0));
  TC_WEB_ACCESS_ARGS args;
  args.lpszHost = "127.0.0.1";
  args.nPort = server.port();
  args.lpszPath = CTWebSiteFinder::kSiteInfoPath;
  CTWebSiteAccess access;
  EXPECT_FALSE(access.InitializeForGroup(&model, args, 6, "", nullptr));
  EXPECT_EQ(access.GetErrorText(), "InitializeAccess Error");
  ASSERT_TRUE(access.InitializeForGroup(&model, args, 5, "", nullptr));
  EXPECT_EQ(access.GetGroupId(), 5u);
  std::string header, body, message;
  ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 4096, header, &body, message)) << message;
  EXPECT_EQ(body, TcServer::siteInfoBody(200, 20));
  EXPECT_EQ(server.httpPaths(), std::vector<std::string>{"/ng/apis/SiteInfo"});
  // Setting the id is not checked against the model: 9 is accepted although only group 5 was
  // added.
  access.SetGroupId(9);
  EXPECT_EQ(access.GetGroupId(), 9u);
}

}  // namespace
