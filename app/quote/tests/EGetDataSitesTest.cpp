/*
 * Checks how the hub picks a login server from a site list, steps to the next one and searches for
 * the fastest. The choice functions are tried on plain lists first; the other tests share a
 * fixture with a hub on a real connection object, a fake trade side and a cache under a temporary
 * home. A search only makes progress while the main loop runs, so those tests start it, run the
 * loop until the view's counter moves, and then look at the outcome, in memory and often in the
 * cache too.
 */
#include "FakeTrade.h"
#include "quote/EGetData.h"

#include "foundation/MainLoop.h"
#include "testsupport/TempHome.h"
#include "quoteserver/QuoteServer.h"

#include <gtest/gtest.h>

using namespace etrade;
using platform::test::TempHome;
using namespace std::chrono_literals;

namespace {

TradeSite site(std::int32_t port) {
    TradeSite s;
    s.ip = "127.0.0.1";
    s.nport = port;
    return s;
}

// Ports count up from 7000, so the port of a chosen site tells its position: in a list of three,
// 7002 is the site at index 2.
TradeSiteInfo list(std::size_t n, std::int32_t index, bool findbest) {
    TradeSiteInfo l;
    for (std::size_t i = 0; i < n; ++i) l.tradesites.push_back(site(static_cast<std::int32_t>(7000 + i)));
    l.nlastindex = index;
    l.bfindbest = findbest;
    return l;
}

// Counts the two end-of-search callbacks apart, so a test can wait for a search to end and also
// see that the other kind did not report. The credit search reports through the trade counter as
// well.
struct LoginView : asynclogindelegate {
    int hq = 0, jy = 0;
    void DoAfterFindBest() override { ++jy; }
    void DoAfterFindHqBest() override { ++hq; }
};

TEST(SiteChoice, LoginSiteTable) {
    struct Case {
        std::size_t n;
        std::int32_t index;
        bool findbest;
        bool force;
        std::optional<std::int32_t> port;  // the site given, none for no site
        std::int32_t indexAfter;
    };
    // An index from 0 to n-1 is kept, and one outside falls back to the first site and is set to
    // 0, as with 3, 7 and -1 in a list of three. A due search holds the site back unless the call
    // is forced: index 2 gives none without force and 7002 with it. A single site is given even
    // when a search is due, and its index 5 becomes 0.
    for (Case c :
         {Case{0, 0, false, true, std::nullopt, 0}, Case{1, 5, true, false, 7000, 0},  // one site: always that one
          Case{3, 2, true, false, std::nullopt, 2},  // a search is due
          Case{3, 2, true, true, 7002, 2}, Case{3, 1, false, false, 7001, 1},
          Case{3, 3, false, false, 7000, 0},  // past the end
          Case{3, 7, true, true, 7000, 0}, Case{3, -1, false, false, 7000, 0}}) {
        TradeSiteInfo l = list(c.n, c.index, c.findbest);
        // The choice may correct the index inside the list it is given, so each case builds a list
        // of its own.
        auto s = EGetData::chooseLoginSite(l, c.force);
        // Stops the test on a mismatch, so the port below is compared only when both the site and
        // the expected port exist.
        ASSERT_EQ(s.has_value(), c.port.has_value()) << c.n << "/" << c.index;
        if (s) {
            EXPECT_EQ(s->nport, *c.port);
        }
        EXPECT_EQ(l.nlastindex, c.indexAfter) << c.n << "/" << c.index;
    }
}

TEST(SiteChoice, NextIndexWraps) {
    // From 0 the next is 1, and from the last, 2, it wraps to 0. An index outside the list also
    // leads to 0. With fewer than two sites there is nowhere to move, which is told by -1.
    EXPECT_EQ(EGetData::nextSiteIndex(list(3, 0, false)), 1);
    EXPECT_EQ(EGetData::nextSiteIndex(list(3, 2, false)), 0);
    EXPECT_EQ(EGetData::nextSiteIndex(list(3, 9, false)), 0);
    EXPECT_EQ(EGetData::nextSiteIndex(list(3, -4, false)), 0);
    EXPECT_EQ(EGetData::nextSiteIndex(list(1, 0, false)), -1);
    EXPECT_EQ(EGetData::nextSiteIndex(list(0, 0, false)), -1);
}

class HubSitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub->clientinfos = std::make_shared<ClientInfo>();
        hub->clientinfos->caches = std::shared_ptr<localCache>(localCache::initLoginInfo("SITES"));
        hub->myjyasyncdelegate = &view;
    }
    ClientInfo& ci() { return *hub->clientinfos; }

    // Declared before the hub so that the temporary home is in place before any cache is made and
    // is removed only after the hub is gone.
    TempHome home;
    platform::MainLoop loop;
    EComm comm{loop};
    hubtest::FakeTrade trade;
    LoginView view;
    // Declared last, so it is destroyed first: the hub holds pointers to the connection, the trade
    // side and the view, and its end takes its own pointer out of the first two while they still
    // exist.
    std::unique_ptr<EGetData> hub = std::make_unique<EGetData>(&comm, &trade, loop);
};

TEST_F(HubSitesTest, CreationMakesTheHubTheConnectionsDelegate) {
    EXPECT_EQ(comm.mygetDataDelegate, hub.get());
    EXPECT_EQ(trade.data, hub.get());
    EXPECT_EQ(trade.trade, hub.get());
    // The connection and the trade side outlive the hub here, so pointers left in them would
    // dangle.
    hub.reset();
    EXPECT_EQ(comm.mygetDataDelegate, nullptr);
    EXPECT_EQ(trade.data, nullptr);
}

TEST_F(HubSitesTest, NoClientStateMeansNoSite) {
    hub->clientinfos.reset();
    EXPECT_FALSE(hub->GetHqLoginSite(1));
    EXPECT_FALSE(hub->GetJyLoginSite(true));
    EXPECT_FALSE(hub->GetXYJyLoginSite(true));
    EXPECT_FALSE(hub->getNextHqLoginSite());
    // Has no list to change and must simply return.
    hub->dealChangeNextHqSite();
    EXPECT_FALSE(hub->IsHttpProxyWork());
    EXPECT_EQ(hub->getHttpProxyAddress(), "");
    EXPECT_EQ(hub->GetStartIndex(), 1);
}

TEST_F(HubSitesTest, NextQuoteSiteAndChange) {
    *ci().localhqsites = list(3, 2, false);
    auto next = hub->getNextHqLoginSite();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nport, 7000);
    // Asking for the next site only looks ahead: 7000 was returned, yet the index stays at 2. The
    // change below is what moves it to 0 and writes the list to the cache.
    EXPECT_EQ(ci().localhqsites->nlastindex, 2);
    hub->dealChangeNextHqSite();
    EXPECT_EQ(ci().localhqsites->nlastindex, 0);
    EXPECT_FALSE(comm.connFlag);
    TradeSiteInfo stored;
    ASSERT_TRUE(ci().caches->loadLocalHqSite(stored));
    EXPECT_EQ(stored.nlastindex, 0);
    *ci().localhqsites = list(1, 0, false);
    EXPECT_FALSE(hub->getNextHqLoginSite());
}

TEST_F(HubSitesTest, ConnectionQueries) {
    ci().httpProxyInfo = std::make_shared<HttpProxyInfo>();
    ci().httpProxyInfo->beUsedFlag = true;
    ci().httpProxyInfo->httpProxyAddress = "10.0.0.1";
    ci().httpProxyInfo->httpProxyPort = "3128";
    ci().httpProxyInfo->httpProxyUsername = "u";
    ci().httpProxyInfo->httpProxyPassword = "p";
    EXPECT_TRUE(hub->IsHttpProxyWork());
    EXPECT_EQ(hub->getHttpProxyAddress(), "10.0.0.1");
    EXPECT_EQ(hub->getHttpProxyPort(), "3128");
    EXPECT_EQ(hub->getHttpProxyUsername(), "u");
    EXPECT_EQ(hub->getHttpProxyPassword(), "p");
    // Not yet known until a monitor reports: not taken as unreachable.
    EXPECT_EQ(hub->netStat, EGetData::kNetStatUnknown);
    EXPECT_TRUE(hub->IsNetWorkOk());
    // Of the values tried, 0 alone counts as no network; 2 is as good as the unknown state.
    hub->netStat = 0;
    EXPECT_FALSE(hub->IsNetWorkOk());
    hub->netStat = 2;
    EXPECT_TRUE(hub->IsNetWorkOk());
}

TEST_F(HubSitesTest, TradeHostChangeAndOperationTimeOnlyWithALogin) {
    // A small known value, so that a stamp taken from the clock shows as a larger one.
    hub->m_nlastopertime = 5;
    hub->changeJYHost();
    hub->jyhasoper();
    EXPECT_EQ(trade.reconnects, 0);
    EXPECT_EQ(hub->m_nlastopertime, 5);
    hub->tradeLoginFlag = true;
    hub->changeJYHost();
    hub->jyhasoper();
    EXPECT_EQ(trade.reconnects, 1);
    EXPECT_GT(hub->m_nlastopertime, 5);
}

TEST_F(HubSitesTest, QuoteSearchPicksAndSavesTheFastestSite) {
    quoteserver::QuoteServer slow, fast;
    slow.setDefaultHandler([](const quoteserver::QuoteRequest& r) {
        return quoteserver::QuoteReply::send(quoteserver::answerFor(r, {1})).after(300ms);
    });
    fast.setDefaultHandler([](const quoteserver::QuoteRequest& r) {
        return quoteserver::QuoteReply::send(quoteserver::answerFor(r, {1})).after(20ms);
    });
    TradeSiteInfo l;
    // The quicker server stands second, so index 1 in the result comes from the measured times and
    // not from the list order.
    l.tradesites = {site(slow.start()), site(fast.start())};
    l.bfindbest = true;
    *ci().localhqsites = l;
    EXPECT_TRUE(hub->FindFastedHqSite());
    EXPECT_TRUE(hub->FindFastedHqSite());  // running: nothing more
    ASSERT_TRUE(loop.runUntil([&] { return view.hq > 0; }, 5s));
    // The condition is never true, so the loop just runs on for 100 ms. A second callback, from
    // the repeated start, would show up in this time.
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(view.hq, 1);
    EXPECT_EQ(view.jy, 0);
    EXPECT_EQ(ci().localhqsites->nlastindex, 1);
    EXPECT_TRUE(ci().localhqsites->tradesites[1].bfindbest);
    EXPECT_GE(ci().localhqsites->tradesites[1].stime, 0);
    TradeSiteInfo stored;
    ASSERT_TRUE(ci().caches->loadLocalHqSite(stored));
    EXPECT_EQ(stored.nlastindex, 1);
    // Connecting now, past the search, takes the chosen site.
    EXPECT_EQ(hub->GetHqLoginSite(1)->nport, fast.port());
}

TEST_F(HubSitesTest, CreditSearchTouchesOnlyTheCreditList) {
    quoteserver::QuoteServer a, b;
    *ci().localjysites = list(2, 1, true);
    TradeSiteInfo credit;
    credit.tradesites = {site(9), site(a.start()), site(b.start())};
    credit.tradesites[0].nport = 0;  // no usable port: never qualifies
    // Starts on the site with port 0, so a successful search has to move the index.
    credit.nlastindex = 0;
    *ci().localxyjysites = credit;
    // With this set, the trade search works on the credit list instead of the ordinary one.
    hub->nyybsHT = 1;
    EXPECT_TRUE(hub->FindFastedJySite());
    ASSERT_TRUE(loop.runUntil([&] { return view.jy > 0; }, 5s));
    // Both servers answer without a set delay and either may win, so only the unusable site is
    // ruled out.
    EXPECT_NE(ci().localxyjysites->nlastindex, 0);
    EXPECT_EQ(ci().localjysites->nlastindex, 1);
    TradeSiteInfo stored;
    ASSERT_TRUE(ci().caches->loadLocalXYJySite(stored));
    EXPECT_EQ(stored.nlastindex, ci().localxyjysites->nlastindex);
    // The ordinary list was never saved, so there is nothing to load.
    EXPECT_FALSE(ci().caches->loadLocalJySite(stored));
}

TEST_F(HubSitesTest, ListDroppedDuringASearchIsLeftAlone) {
    quoteserver::QuoteServer a, b;
    a.setDefaultHandler([](const quoteserver::QuoteRequest& r) {
        return quoteserver::QuoteReply::send(quoteserver::answerFor(r, {1})).after(100ms);
    });
    TradeSiteInfo l;
    l.tradesites = {site(a.start()), site(b.start())};
    *ci().localhqsites = l;
    hub->FindFastedHqSite();
    // The trade logout drops the client state while the probes run.
    auto dropped = ci().localhqsites;
    // The hub now has a new, empty list, while the local pointer keeps the old one alive so that
    // both can be checked for changes.
    hub->clientinfos = std::make_shared<ClientInfo>();
    // The callback still has to come, or a view waiting for the search would wait forever.
    ASSERT_TRUE(loop.runUntil([&] { return view.hq > 0; }, 5s));
    EXPECT_EQ(dropped->nlastindex, 0);
    EXPECT_FALSE(dropped->tradesites[0].bfindbest);
    EXPECT_TRUE(hub->clientinfos->localhqsites->tradesites.empty());
}

TEST_F(HubSitesTest, SearchWithoutSitesStillEnds) {
    hub->clientinfos.reset();
    // Even with no client state the search reports that it started, and its end comes through the
    // loop as usual.
    EXPECT_TRUE(hub->FindFastedHqSite());
    ASSERT_TRUE(loop.runUntil([&] { return view.hq > 0; }, 2s));
}

}  // namespace
