/*
 * Checks the decisions behind a connect without opening one: the task mode, the hosts to try, the
 * address text and the expiry, then the score of each attempt and the final choice. ClusterOf
 * supplies the hosts, Answered the finished attempts, and a Clock of plain numbers the time, so
 * results do not depend on the machine. Evaluate gets the attempts, settings and clock with every
 * call and answers whether a decision is possible yet, and if so with the index of the best
 * attempt or with an error.
 */
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAConnectPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plan = qor::zediv::connectplan;
using qor::zediv::CTACluster;
using qor::zediv::CTAConnectEvaluator;
using qor::zediv::CTAHost;
using qor::zediv::CTAHostTry;
using qor::zediv::TAHostInfo;

namespace {

// Hosts are numbered from 1, so host ID n sits at index n - 1; the tests below use both.
CTACluster ClusterOf(int nHosts, bool bBalance = false) {
  CTACluster cluster;
  cluster.ID = 300;
  cluster.Balance = bBalance;
  for (int i = 1; i <= nHosts; ++i) cluster.AddHost(i)->Addr = "10.0.0." + std::to_string(i);
  return cluster;
}

TEST(CTAConnectPlan, TaskModes) {
  // With balancing and no MT the finder takes over from 25 hosts on; with MT two hosts are enough.
  // Without balancing a cluster that has hosts is connected directly, whatever MT says.
  const struct {
    int hosts;
    bool useBalance, clusterBalance, useMT;
    plan::TaskMode mode;
  } cases[] = {
      {3, false, false, false, plan::kDirect},   {3, false, false, true, plan::kDirect},
      {0, false, false, false, plan::kBalance},  // nothing to connect directly: 10010 later
      {0, false, false, true, plan::kFindSite},  // the finder then finds nothing: LZ
      {24, true, false, false, plan::kBalance},  {25, true, false, false, plan::kFindSite},
      {25, false, true, false, plan::kFindSite},  // the cluster's Balance switches balancing on
      {1, true, false, true, plan::kBalance},  // a finder over one host connects in parallel
      {2, true, false, true, plan::kFindSite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan::ChooseMode(c.useBalance, ClusterOf(c.hosts, c.clusterBalance), c.useMT), c.mode)
        << c.hosts << " hosts, balance " << c.useBalance << c.clusterBalance << ", MT " << c.useMT;
  }
}

TEST(CTAConnectPlan, DirectHostIsTheDefaultHostElseTheFirst) {
  CTACluster cluster = ClusterOf(3);
  // DefHost is a host ID, not an index. The ID 9 below belongs to no host, so the first host is
  // taken.
  cluster.DefHost = 2;
  EXPECT_EQ(plan::DirectHost(cluster)->ID, 2);
  cluster.DefHost = 9;
  EXPECT_EQ(plan::DirectHost(cluster)->ID, 1);
  EXPECT_EQ(plan::DirectHost(ClusterOf(0)), nullptr);
}

// A filter returning false removes the host; this one lets everything but ID 2 pass.
BOOL RefuseHostTwo(void*, void*, const TAHostInfo* pHost, void*, void*) { return pHost->nID != 2; }

TEST(CTAConnectPlan, EligibleHostsByCarrierAndSiteFilter) {
  CTACluster cluster = ClusterOf(3);
  cluster.FindHost(1)->YYS = "1,2";
  cluster.FindHost(2)->YYS = "2";
  cluster.FindHost(3)->YYS = "3";
  // The cluster is captured by reference, so each call sees the changes made to it in between.
  auto ids = [&](const std::string& isp) {
    std::vector<int> out;
    for (const CTAHost* p : plan::EligibleHosts(cluster, isp, nullptr, nullptr)) out.push_back(p->ID);
    return out;
  };
  EXPECT_EQ(ids("2"), (std::vector<int>{1, 2, 3}));  // without OnlyMatchYYS every host
  cluster.OnlyMatchYYS = true;
  // The carrier entry of a host may be a list: "1,2" contains 2, while "3" does not.
  EXPECT_EQ(ids("2"), (std::vector<int>{1, 2}));
  // An unknown carrier excludes nobody, even when matching is required.
  EXPECT_EQ(ids(""), (std::vector<int>{1, 2, 3}));
  cluster.SiteFilter = RefuseHostTwo;
  // The filter works on top of the carrier match: hosts 1 and 2 are left by the carrier, and host
  // 2 is then refused.
  EXPECT_EQ(ids("2"), (std::vector<int>{1}));
}

TEST(CTAConnectPlan, AddressTexts) {
  CTAHost host;
  host.Addr = "192.168.1.2";
  host.AddrIPV6 = "2001:db8::7";
  // The IPv4 address is written in hexadecimal behind the prefix: 192.168 becomes c0a8 and 1.2
  // becomes 0102. With an empty prefix the host's own IPv6 address is used. The override value
  // counts only when the override is set, and then it beats UseIPV6 in both directions.
  const struct {
    bool useIPV6, overrideSet, overrideValue;
    std::string prefix, text;
  } cases[] = {
      {false, false, false, "64:ff9b::", "192.168.1.2"},      {true, false, false, "64:ff9b::", "64:ff9b::c0a8:0102"},
      {false, true, true, "64:ff9b::", "64:ff9b::c0a8:0102"}, {false, true, true, "", "2001:db8::7"},
      {true, true, false, "64:ff9b::", "192.168.1.2"},
  };
  for (const auto& c : cases) {
    host.UseIPV6 = c.useIPV6;
    EXPECT_EQ(plan::HostAddrText(host, {c.overrideSet, c.overrideValue, c.prefix}), c.text);
  }
}

TEST(CTAConnectPlan, BalanceTimeoutAndExpiry) {
  const INT64 now = 1000000;
  // The start is moved back so that 5 seconds are left under a limit of 8000 ms. At now + 5, which
  // is 9 seconds after the start, the limit still holds; at now + 6 it is exceeded.
  const INT64 start = plan::BalanceStartFor(now, 5, 8000);
  EXPECT_EQ(start, now - 4);
  EXPECT_FALSE(plan::IsExpired(now + 5, start, 8000));
  EXPECT_TRUE(plan::IsExpired(now + 6, start, 8000));
}

// A done, successful attempt with a peer.
CTAHostTry Answered(const CTAHost* pHost, UINT nNow, UINT nMax, INT64 nDelay, int nExtra = 100) {
  CTAHostTry a;
  a.pHost = pHost;
  a.bHasPeer = true;
  a.bDone = a.bSuccess = true;
  a.nConnectAnswer = 1000;
  // The delay is the time from the connect answer to the end, so the end is placed nDelay after
  // 1000.
  a.nDoneTime = 1000 + nDelay;
  a.nLoadNow = nNow;
  a.nLoadMax = nMax;
  a.nExtraDelay = nExtra;
  return a;
}

TEST(CTAConnectEvaluator, Scores) {
  CTAHost host;
  // L is the load in percent and F the delay plus the extra delay. A load of 30 gives 30 + 9 * 30
  // = 300, and 85 gives 170 + 8 * 30 = 410. The weight holds a preference in its low bits or from
  // bit 16, taken off as a percentage: 50 halves 300 to 150. From bit 8 it holds an allowance: 250
  // lowers F from 300 to 50. With the maximum counted as 1, a load of 3 is 300 percent, and 3 *
  // 300 = 900.
  const struct {
    UINT now, max;
    INT64 delay;
    int extra, weight;
    DWORD score;
  } cases[] = {
      {30, 100, 200, 100, 0, 300},  // L + 9(F/10)
      {85, 100, 200, 100, 0, 410},  // 2L + 8(F/10) from 81
      {95, 100, 200, 100, 0, 495},  // 3L + 7(F/10) from 91
      {80, 100, 0, 0, 0, 80},
      {91, 100, 0, 0, 0, 273},
      {30, 100, 200, 100, 150, 0},  // preference counted as 100
      {30, 100, 200, 100, 50 << 16, 150},
      {30, 100, 200, 100, 250 << 8, 30 + 9 * 5},  // delay allowance
      {3, 0, 0, 0, 0, 900},  // no maximum counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTAConnectEvaluator::Score(Answered(&host, c.now, c.max, c.delay, c.extra), c.weight, c.delay), c.score)
        << c.now << "/" << c.max << " w=" << c.weight;
  }
}

TEST(CTAConnectEvaluator, ParallelDecisions) {
  CTACluster cluster = ClusterOf(6);
  const auto& hosts = cluster.Hosts();
  CTAConnectEvaluator::Settings settings;
  settings.nTaskMode = plan::kBalance;
  settings.nClusterHosts = hosts.size();
  settings.nTimeLimitMs = 8000;
  CTAConnectEvaluator::Clock clock{2000, 1000, 100, 100};
  std::vector<CTAHostTry> attempts(hosts.size());
  // Attempts that have not finished still name their host. The pointers lead into the cluster,
  // which therefore has to outlive them.
  for (size_t i = 0; i < hosts.size(); ++i) attempts[i].pHost = &hosts[i];
  std::string info;
  // Six hosts need more than three scored answers while the time limit has not passed.
  for (size_t i = 0; i < 3; ++i) attempts[i] = Answered(&hosts[i], 50 - static_cast<UINT>(i), 100, 10);
  EXPECT_FALSE(CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info).bDecided);
  // The fourth answer makes a decision possible, and its load of 10 against 50, 49 and 48 gives
  // the lowest score, which is the best.
  attempts[3] = Answered(&hosts[3], 10, 100, 10);
  auto out = CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info);
  ASSERT_TRUE(out.bDecided);
  EXPECT_TRUE(out.bSuccess);
  EXPECT_EQ(out.nBest, 3);
  // The last three values match the first attempt: delay 10, load 50 and maximum 100.
  EXPECT_EQ(info.substr(0, 18), "1|0|0|0|10|50|100|");
  // Equal scores: the earlier attempt stays best.
  attempts[2] = Answered(&hosts[2], 10, 100, 10);
  EXPECT_EQ(CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info).nBest, 2);
  // A carrier match adds the cluster's weight to the host's preference, lowering its score.
  settings.strISP = "7";
  // Host ID 4 belongs to attempt 3, the one that has just lost the tie, so the match must turn the
  // result around.
  cluster.FindHost(4)->YYS = "7";
  EXPECT_EQ(CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info).nBest, 3);
  settings.strISP.clear();
  // The time limit passed: decide with what there is.
  std::vector<CTAHostTry> one(attempts.begin(), attempts.begin() + 1);
  one.resize(6);
  for (size_t i = 1; i < 6; ++i) one[i].pHost = &hosts[i];
  EXPECT_FALSE(CTAConnectEvaluator::Evaluate(one, settings, clock, false, info).bDecided);
  // Reaching the limit exactly is enough; it need not be exceeded.
  clock.nNowMs = clock.nJobStartMs + 8000;
  EXPECT_EQ(CTAConnectEvaluator::Evaluate(one, settings, clock, false, info).nBest, 0);
}

TEST(CTAConnectEvaluator, FailedDecisions) {
  CTACluster two = ClusterOf(2);
  CTAConnectEvaluator::Settings settings;
  settings.nTaskMode = plan::kDirect;
  CTAConnectEvaluator::Clock clock{2000, 1000, 100, 100};
  std::string info;
  // The expected texts are spelled as bytes, so the comparison does not depend on the encoding of
  // this source. The suffix added below, NE or NIL, tells the cases apart.
  const std::string search = "\xcd\xf8\xc2\xe7\xb9\xca\xd5\xcf,\xb2\xe9\xd5\xd2\xd7\xee\xbf\xec\xd6\xf7\xd5\xbe"
                             "\xca\xa7\xb0\xdc";
  const std::string connect = "\xcd\xf8\xc2\xe7\xb9\xca\xd5\xcf,\xc1\xac\xbd\xd3\xd6\xf7\xd5\xbe\xca\xa7\xb0\xdc";
  // One attempt that failed with details: its error stands.
  std::vector<CTAHostTry> attempts(1);
  attempts[0].pHost = &two.Hosts()[0];
  // Done without success marks a failed attempt; a code other than 0 is what makes its details
  // count.
  attempts[0].bDone = true;
  attempts[0].nErrType = 2;
  attempts[0].nErrCode = 17;
  attempts[0].strText = "refused";
  settings.nClusterHosts = 1;
  auto out = CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info);
  EXPECT_TRUE(out.bDecided);
  EXPECT_FALSE(out.bSuccess);
  EXPECT_EQ(out.nErrType, 2);
  EXPECT_EQ(out.nErrCode, 17);
  EXPECT_EQ(out.strText, "refused");
  // Without details: NE, worded by the cluster's size.
  attempts[0].nErrCode = 0;
  EXPECT_EQ(CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info).strText, connect + "(NE)");
  // The wording follows the size of the cluster given in the settings, not the number of attempts,
  // which is still one.
  settings.nClusterHosts = 2;
  out = CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info);
  EXPECT_EQ(out.nErrCode, 10009);
  EXPECT_EQ(out.strText, search + "(NE)");
  // A best host that reports no maximum is no usable host: NIL.
  attempts.push_back(Answered(&two.Hosts()[1], 0, 0, 5));
  out = CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info);
  EXPECT_EQ(out.nErrCode, 10009);
  EXPECT_EQ(out.strText, search + "(NIL)");
  // Parallel mode without any answer waits until the balance time has passed, or is forced.
  settings.nTaskMode = plan::kBalance;
  // The answered attempt is exchanged for an unfinished one, so the list holds one failure and one
  // attempt that may still succeed.
  attempts.pop_back();
  attempts.emplace_back();
  attempts.back().pHost = &two.Hosts()[1];
  EXPECT_FALSE(CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info).bDecided);
  // Only the forcing argument differs from the call before; the time is the same.
  EXPECT_TRUE(CTAConnectEvaluator::Evaluate(attempts, settings, clock, true, info).bDecided);
  // Moves the seconds clock alone; the milliseconds since the start of the job stay as they were.
  clock.nNowSeconds = clock.nBalanceStart + 9;
  out = CTAConnectEvaluator::Evaluate(attempts, settings, clock, false, info);
  EXPECT_TRUE(out.bDecided);
  EXPECT_EQ(out.strText, search + "(NIL)");
}

}  // namespace
