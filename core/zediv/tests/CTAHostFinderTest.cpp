/*
 * Tests the search for the best host of a cluster: which hosts become sites, how a load and a
 * delay turn into a score, and which site wins. A fake client supplies the probe request and reads
 * the answers, while ports on the loopback address play the hosts with set loads or broken
 * replies. The order is the same throughout: Prepare takes the hosts from the client's cluster,
 * grace period and clock are set after it, FindNearSite runs the probes and returns a site index
 * or -1, and the find infos then show how each site fared.
 */
#include "zediv/CTAHostFinder.h"

#include "engineserver/LoadPorts.h"
#include "loopbackio/LoopbackIo.h"
#include "testsupport/WaitFor.h"
#include "zediv/CTACluster.h"
#include "zediv/EngineConfig.h"
#include "zediv/IProbeClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using engineserver::LoadPorts;
using engineserver::PortLoad;
using qor::zediv::CTACluster;
using qor::zediv::CTAHostFinder;
using qor::zediv::EngineConfig;
using qor::zediv::IProbeClient;
using qor::zediv::TAHostInfo;

namespace {

// A client of packet family 11 whose probe is the load query 9900 (a 30-byte body); the
// answer carries the maximum load at bytes 1-4 and the current load at bytes 5-8.
struct ProbeClient : IProbeClient {
  CTACluster cluster;
  // Only the address counts: it stands in for the client pointer, so the filter test can see that
  // this one was passed on.
  int nClientMark = 0;
  // Atomic because answers are parsed on the probe threads while the test reads the count.
  std::atomic<int> nParsed{0};
  CTACluster* GetCluster() override { return &cluster; }
  int GetFamily() override { return 11; }
  int GetHeaderTag() override { return 11; }
  void* GetIClient() override { return &nClientMark; }
  bool SiteProbeRequestBuilder(const CLIB_IP&, UINT64, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override {
    // Refuses when the body does not fit, before anything is written to the buffer.
    if (nRoom < 30) return false;
    std::memset(pBuffer, 0, 30);
    *pnCommand = 9900;
    *pnLength = 30;
    return true;
  }
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override {
    // Counted before the length check, so an answer too short to use still counts as having
    // reached the client.
    ++nParsed;
    if (nLength < 25) return false;
    info.bFExcp = info.bBExcp = 0;
    info.nBeDelay = 0;
    // Copied bytewise because offsets 1 and 5 are not aligned for an int.
    std::memcpy(&info.nMax, pBody + 1, 4);
    std::memcpy(&info.nCur, pBody + 5, 4);
    return true;
  }
  void AddHost(int nID, const std::string& addr, WORD port, int nWeight = 0) {
    auto* pHost = cluster.AddHost(nID);
    pHost->Addr = addr;
    pHost->Port = port;
    pHost->WeightFactor = nWeight;
  }
};

// Ends the finder through SafeRelease instead of delete, since a probe may still be running when
// the search is over.
struct Released {
  void operator()(CTAHostFinder* p) const { p->SafeRelease(); }
};
using FinderPtr = std::unique_ptr<CTAHostFinder, Released>;

// For the tests that want every answer. The late-answer test repeats these steps itself because it
// needs a grace period of 0.
FinderPtr PreparedFinder(ProbeClient& client, void* pEngine = nullptr) {
  FinderPtr finder(new CTAHostFinder());
  finder->Prepare(EngineConfig(), pEngine, client);
  // Wait for every probe rather than a grace period, and hold the probes' clock still: every
  // measured delay is 0, so only the loads decide, however slowly a loaded machine answers.
  finder->m_nGraceMs = finder->m_nWaitLimit * 1000;
  finder->SetClock([] { return INT64{0}; });
  return finder;
}

TEST(CTAHostFinder, ProbeCountByNumberOfSites) {
  // Each row is a number of sites and the expected count. The count does not grow steadily: it
  // falls from 8 at 17 sites to 6 at 18, and it stays at 18 from 56 sites on.
  const int table[][2] = {{0, 0}, {1, 1}, {2, 2},  {3, 2},  {4, 2},   {5, 3},   {6, 4},
                          {7, 4}, {8, 4}, {17, 8}, {18, 6}, {56, 18}, {57, 18}, {100, 18}};
  for (const auto& row : table) EXPECT_EQ(CTAHostFinder::ProbeCountFor(row[0]), row[1]) << row[0] << " sites";
}

TEST(CTAHostFinder, Scores) {
  // A lower score is better. In the first row f is the load in percent, 95, and x the summed
  // delays divided by ten, (20 + 30) / 10 = 5, so 3 * 95 + 7 * 5 = 320. A weight of 50 halves that
  // to 160, and one of 100 or more brings it to 0. With an allowance of 30 the delay of 100 counts
  // as 70: 10 + 9 * 7 = 73.
  const struct {
    int nCur, nMax, nBeDelay, nDelay, nWeight;
    DWORD dwScore;
  } cases[] = {
      {95, 100, 20, 30, 0, 320},  // f above 90: 3f + 7x
      {95, 100, 20, 30, 50, 160},  // first weight 50
      {95, 100, 20, 30, 150, 0},  // first weight counted as 100
      {10, 100, 100, 0, 30 << 8, 73},  // delay allowance 30: e = 70, f + 9x
      {10, 100, 100, 0, 0, 2 * 10 + 8 * 10},  // e above 80: 2f + 8x
      {50, 100, 0, 0, 50 << 16, 25},  // second weight 50
      {5, 0, 0, 0, 0, 1500},  // no maximum counts as 1: f = 500
      {0, 0, 0, 0, 0, 0},
      {-1, 1, -1, -1, 0, 0xFFFFFFFEu},  // absurd figures rank last, they do not wrap round
  };
  CTAHostFinder finder;
  SITE_INFO site{};
  for (const auto& c : cases) {
    // One number packs three settings: the first weight in the lowest byte, the delay allowance
    // from bit 8 and the second weight from bit 16.
    site.nValue = c.nWeight;
    SITE_FIND_INFO info;
    info.nCur = c.nCur;
    info.nMax = c.nMax;
    info.nBeDelay = c.nBeDelay;
    info.nDelay = c.nDelay;
    EXPECT_EQ(finder.DoCalcSiteWeight(site, info), c.dwScore) << c.nCur << "/" << c.nMax << " w=" << c.nWeight;
  }
}

struct FilterLog {
  std::vector<int> ids;
  std::vector<std::string> yys;
  void* pEngine = nullptr;
  void* pClient = nullptr;
  int nAcceptFrom = 0;
};

// The log arrives as the first user pointer; the 7 in the second is a mark that shows both are
// passed through unchanged and in order.
BOOL Filter(void* pEngine, void* pClient, const TAHostInfo* pHost, void* pUser1, void* pUser2) {
  auto* pLog = static_cast<FilterLog*>(pUser1);
  EXPECT_EQ(pUser2, reinterpret_cast<void*>(7));
  EXPECT_EQ(pHost->nSize, 72);
  pLog->ids.push_back(pHost->nID);
  pLog->yys.push_back(pHost->lpszYYS);
  pLog->pEngine = pEngine;
  pLog->pClient = pClient;
  // Hosts below the limit are turned down, so a limit of 2 drops host 1 and a limit of 100 drops
  // all three.
  return pHost->nID >= pLog->nAcceptFrom;
}

TEST(CTAHostFinder, PrepareAsksTheSiteFilterAboutEveryHost) {
  for (const int nAcceptFrom : {2, 100}) {
    ProbeClient client;
    // The shifted ID gives each host its own weight, which must turn up as the nValue of its site.
    for (int id = 1; id <= 3; ++id) client.AddHost(id, "127.0.0.1", static_cast<WORD>(9000 + id), id << 8);
    client.cluster.FindHost(2)->YYS = "dx";
    client.cluster.ProbeValue = 4;
    FilterLog log;
    log.nAcceptFrom = nAcceptFrom;
    client.cluster.SiteFilter = Filter;
    client.cluster.SiteFilterUser1 = &log;
    client.cluster.SiteFilterUser2 = reinterpret_cast<void*>(7);
    int nEngine = 0;
    FinderPtr finder = PreparedFinder(client, &nEngine);
    // Every host is asked about, even when none of them is accepted.
    EXPECT_EQ(log.ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.yys, (std::vector<std::string>{"", "dx", ""}));
    EXPECT_EQ(log.pEngine, &nEngine);
    EXPECT_EQ(log.pClient, &client.nClientMark);
    if (nAcceptFrom == 100) {
      EXPECT_EQ(finder->GetSiteNum(), 0);
      EXPECT_TRUE(finder->HostIDs().empty());
      continue;
    }
    ASSERT_EQ(finder->GetSiteNum(), 2);
    // Site indexes count accepted hosts only and run parallel to the host IDs: site 0 is host 2,
    // with port 9002.
    EXPECT_EQ(finder->HostIDs(), (std::vector<int>{2, 3}));
    EXPECT_EQ(finder->GetSite(0).nPort, 9002);
    EXPECT_EQ(finder->GetSite(0).nValue, 2 << 8);
    EXPECT_EQ(finder->GetSite(1).nConnectMode, 4);  // the cluster's probe value
  }
}

TEST(CTAHostFinder, ChoosesTheLeastLoadedOfSeveralPorts) {
  // Each pair is current load and maximum. The second port, at 10 percent, should win; the fourth
  // has no maximum.
  LoadPorts ports({{90, 100}, {10, 100}, {50, 100}, {5, 0}, {20, 100, PortLoad::Answer::Deflated}});
  ProbeClient client;
  // IDs start at 10, so a site index mistaken for a host ID would be noticed.
  for (size_t i = 0; i < ports.size(); ++i) client.AddHost(static_cast<int>(10 + i), "127.0.0.1", ports.port(i));
  FinderPtr finder = PreparedFinder(client);
  std::string report;
  const int nSite = finder->FindNearSite(report);
  ASSERT_EQ(nSite, 1) << report;
  EXPECT_EQ(finder->HostIDs()[static_cast<size_t>(nSite)], 11);
  for (size_t i = 0; i < ports.size(); ++i) {
    const SITE_FIND_INFO& info = finder->GetFindInfo(static_cast<int>(i));
    EXPECT_EQ(info.nError, 0) << i;
    // Each of the five ports is probed once, although ProbeCountFor gives 3 for five sites.
    EXPECT_EQ(ports.probes(i), 1) << i;
  }
  // The host without a maximum was scored, not left out or divided by zero.
  EXPECT_EQ(finder->GetFindInfo(3).nMax, 0);
  // A maximum of 0 counts as 1, so a load of 5 is 500 percent and scores 3 * 500 = 1500.
  EXPECT_GE(finder->GetFindInfo(3).dwMetric, 1500u);
  EXPECT_EQ(finder->GetFindInfo(4).nCur, 20);  // the deflated answer was read
}

TEST(CTAHostFinder, AProbeAnsweredAfterTheSearchNoLongerReachesTheClient) {
  // The search ends with two answers in; the third host answers only afterwards, when the
  // client that asked may be gone (the connect job's is a local of the search): its answer is
  // not handed to the client.
  LoadPorts ports({{10, 100}, {20, 100}, {30, 100}});
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  // Accepts the third host's probe but holds it until the gate opens, then relays it to a real
  // load port, so the late answer is a good one.
  loopback::Listener late([&](int fd) {
    released.wait();
    const int hUpstream = loopback::connectTo("127.0.0.1", ports.port(2));
    if (hUpstream < 0) return;
    loopback::relay(fd, hUpstream);
    close(hUpstream);
  });
  // Opens the gate on every way out of the test, so that a failed assertion does not leave the
  // listener waiting for good. The flag keeps the destructor from setting the promise a second
  // time, which would throw.
  struct Releaser {
    std::promise<void>& promise;
    bool bDone = false;
    void operator()() {
      if (!std::exchange(bDone, true)) promise.set_value();
    }
    ~Releaser() { (*this)(); }
  } releaser{release};
  ProbeClient client;
  client.AddHost(10, "127.0.0.1", ports.port(0));
  client.AddHost(11, "127.0.0.1", ports.port(1));
  client.AddHost(12, "127.0.0.1", late.port());
  FinderPtr finder(new CTAHostFinder());
  finder->Prepare(EngineConfig(), nullptr, client);
  finder->m_nGraceMs = 0;  // two of three answers end the search
  finder->SetClock([] { return INT64{0}; });
  std::string report;
  // Site 0 wins with 10 percent against 20.
  EXPECT_EQ(finder->FindNearSite(report), 0) << report;
  EXPECT_EQ(client.nParsed.load(), 2);
  releaser();
  // The probe thread must be done before the count is read again; otherwise the check could pass
  // just because the answer had not come in yet.
  ASSERT_TRUE(platform::test::waitFor([&] { return finder->GetFindInfo(2).bThreadDone.load(); }));
  EXPECT_EQ(client.nParsed.load(), 2);
  // The late probe leaves its site unfinished as well, so the result of the search does not change
  // after it was returned.
  EXPECT_EQ(finder->GetFindInfo(2).bFinished, 0);
}

TEST(CTAHostFinder, ProbeAnswersThatCannotBeUsed) {
  // 解包失败, 协议不支持, 查找最快主站接收失败,<error>
  const std::string unpack = "\xbd\xe2\xb0\xfc\xca\xa7\xb0\xdc";
  const std::string unsupported = "\xd0\xad\xd2\xe9\xb2\xbb\xd6\xa7\xb3\xd6";
  const std::string recvFailed = "\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe\xbd\xd3\xca\xd5\xca\xa7\xb0\xdc,";
  const struct {
    PortLoad::Answer answer;
    int nError;
    std::string status;
  } cases[] = {
      {PortLoad::Answer::TooLarge, 21019, recvFailed + "21019"},
      {PortLoad::Answer::InflatesTooLarge, 21019, unpack},
      {PortLoad::Answer::Encrypted, 21019, unpack},
      {PortLoad::Answer::Short, 21000, unsupported},
  };
  std::vector<PortLoad> loads;
  for (const auto& c : cases) loads.push_back({1, 100, c.answer});
  // Added after the table because its error number is not fixed here; it is checked apart from the
  // others below.
  loads.push_back({1, 100, PortLoad::Answer::Close});
  LoadPorts ports(loads);
  ProbeClient client;
  for (size_t i = 0; i < ports.size(); ++i) client.AddHost(static_cast<int>(i), "127.0.0.1", ports.port(i));
  FinderPtr finder = PreparedFinder(client);
  std::string report;
  // With no usable answer from any host there is no site to return.
  EXPECT_EQ(finder->FindNearSite(report), -1) << report;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const SITE_FIND_INFO& info = finder->GetFindInfo(static_cast<int>(i));
    EXPECT_EQ(info.nError, cases[i].nError) << i;
    EXPECT_EQ(std::string(info.szStatus), cases[i].status) << i;
  }
  const SITE_FIND_INFO& closed = finder->GetFindInfo(static_cast<int>(std::size(cases)));
  EXPECT_NE(closed.nError, 0);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the number after it open.
  EXPECT_EQ(std::string(closed.szStatus).rfind(recvFailed, 0), 0u) << closed.szStatus;
}

TEST(CTAHostFinder, AClientWithoutProbeFailsEverySite) {
  struct NoProbe : ProbeClient {
    // Refuses to build a request, whatever room it is given.
    bool SiteProbeRequestBuilder(const CLIB_IP&, UINT64, BYTE*, int, int*, int*) override { return false; }
  };
  LoadPorts ports({{1, 100}});
  NoProbe client;
  client.AddHost(1, "127.0.0.1", ports.port(0));
  FinderPtr finder = PreparedFinder(client);
  std::string report;
  EXPECT_EQ(finder->FindNearSite(report), -1);
  EXPECT_EQ(finder->GetFindInfo(0).nError, 21000);
  // The site fails before anything is sent: the port is up but sees no probe.
  EXPECT_EQ(ports.probes(0), 0);
}

}  // namespace
