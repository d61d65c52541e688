/*
 * Checks what the quote hub reads from its cache files at start, what it makes when they are
 * absent or damaged, and what it saves back. A test plants archives through a separate cache
 * object first, because the hub reads them inside InitHqInfo (quote part) or InitClientInfo (trade
 * log-in part as well). It then compares the hub's clientinfos with the files read again through
 * another cache object. Making a second hub over the same files plays the next start of the
 * program, and logoutTrade is checked for what must outlive a log-in.
 */
#include "CodecFixture.h"
#include "FakeTrade.h"
#include "quote/EGetData.h"

#include "foundation/FileIO.h"
#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "foundation/StandardPaths.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace etrade;
using platform::test::TempHome;

namespace {

// The hubs are locals of the test bodies, so they are destroyed before the trade and loop members
// they were handed. Keep it that way: a hub stored as a member above those two would outlive them.
class ClientStateTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR); }
    // The root is static and outlives the fixture. Clearing it also undoes the last test, which
    // points it at the temporary home.
    void TearDown() override { platform::ResourceLocator::setRoot({}); }

    // A new hub starts with no state of its own, so a second one in the same test can know only
    // what the first left in the files.
    std::unique_ptr<EGetData> newHub() { return std::make_unique<EGetData>(nullptr, &trade, loop); }
    // The cache the set-up uses, for planting and reading back archives.
    std::unique_ptr<localCache> cache() { return localCache::initLoginInfo("TEST"); }
    // Plants a list of three default-built sites with the given index. The index is not checked
    // against the three, which lets tests store 7 or -1.
    void rememberHq(std::int32_t index) {
        TradeSiteInfo list;
        list.nlastindex = index;
        list.tradesites.resize(3);
        cache()->SaveLocalHqSite(&list);
    }

    TempHome home;
    platform::MainLoop loop;
    hubtest::FakeTrade trade;
};

TEST_F(ClientStateTest, FirstStartMakesAndSavesTheSiteLists) {
    auto hub = newHub();
    hub->InitHqInfo();
    ASSERT_TRUE(hub->clientinfos);
    const ClientInfo& ci = *hub->clientinfos;
    EXPECT_TRUE(ci.m_bonlyinithqinfo);
    EXPECT_EQ(ci.m_nQsbs, 50);
    EXPECT_EQ(hub->GetStartIndex(), 0);
    ASSERT_EQ(ci.localhqsites->tradesites.size(), 3u);
    // Without a remembered index the choice is not fixed, so only the range of the three sites is
    // checked. The stored index is compared with this one further down: the choice must be saved,
    // not just held in memory.
    EXPECT_GE(ci.localhqsites->nlastindex, 0);
    EXPECT_LE(ci.localhqsites->nlastindex, 2);
    EXPECT_TRUE(ci.localhqsites->bfindbest);
    EXPECT_EQ(ci.localhqsites->tradesites[1].nport, 7302);
    EXPECT_EQ(ci.localjysites->tradesites.size(), 2u);
    EXPECT_EQ(ci.localxyjysites->tradesites.size(), 2u);
    EXPECT_EQ(ci.localxyjysites->tradesites[0].nport, 7201);
    EXPECT_EQ(trade.timeout, -1);  // only the login part sets it

    TradeSiteInfo stored;
    ASSERT_TRUE(cache()->loadLocalHqSite(stored));
    EXPECT_EQ(stored.nlastindex, ci.localhqsites->nlastindex);
    EXPECT_EQ(stored.tradesites.size(), 3u);
    // A default proxy record is saved so that the cache holds one from then on.
    auto proxy = cache()->loadHttpProxyInfo();
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy->beUsedFlag);
    EXPECT_EQ(
        hub->logcachefile,
        (platform::StandardPaths::applicationSupport() / "vemo_macosx/Library/Caches/duvidid/PLAR/udata/wtdata/log.txt")
            .string());
    // Records copied from the configuration are copies.
    ASSERT_TRUE(ci.zxLinks->mainlink);
    EXPECT_EQ(ci.zxLinks->mainlink->zxname, "资讯首页");
    ASSERT_TRUE(ci.styleParams);
    EXPECT_EQ(ci.styleParams->colorStyle, 1);
    ASSERT_TRUE(ci.gridCellCache->gridCellInfoArray);
    EXPECT_EQ(ci.gridCellCache->gridCellInfoArray->size(), 1u);
}

// The two ways in treat a remembered index differently. InitHqInfo keeps 7 as it is, even with
// three sites, and leaves the correction to GetHqLoginSite; InitClientInfo alone replaces 7 with
// one from 0 to 2. A negative index counts as nothing remembered.
TEST_F(ClientStateTest, RememberedQuoteIndexTable) {
    struct Case {
        std::int32_t remembered;
        bool hqFirst;  // InitHqInfo makes the record, else InitClientInfo alone
        int want;  // -1: any of 0..2
    };
    // In the last case the first -1 is the planted index and the second means any of 0 to 2 will
    // do.
    for (Case c : {Case{1, true, 1}, {1, false, 1}, {7, true, 7}, {7, false, -1}, {3, false, 3}, {-1, true, -1}}) {
        // A home for each case, made before rememberHq so that the archive lands in it and no case
        // reads the index left by the one before.
        TempHome fresh;
        rememberHq(c.remembered);
        auto hub = newHub();
        if (c.hqFirst)
            hub->InitHqInfo();
        else
            hub->InitClientInfo();
        std::int32_t got = hub->clientinfos->localhqsites->nlastindex;
        if (c.want >= 0)
            EXPECT_EQ(got, c.want) << c.remembered << " " << c.hqFirst;
        else
            EXPECT_TRUE(got >= 0 && got <= 2) << got;
    }
}

TEST_F(ClientStateTest, OutOfRangeIndexFallsBackToTheFirstSite) {
    rememberHq(7);
    auto hub = newHub();
    hub->InitHqInfo();
    // InitHqInfo has left the 7 in place, so the fallback happens in this call. It is also written
    // back: the record's index is 0 afterwards, not just the returned site the first one.
    auto site = hub->GetHqLoginSite(1);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->nport, 7301);
    EXPECT_EQ(hub->clientinfos->localhqsites->nlastindex, 0);
}

TEST_F(ClientStateTest, EachTradeListKeepsItsOwnRememberedIndex) {
    TradeSiteInfo jy, xy;
    // Different values, so that reading one archive for both lists would fail one of the two
    // checks.
    jy.nlastindex = 1;
    xy.nlastindex = 0;
    cache()->SaveLocalJySite(&jy);
    cache()->SaveLocalXYJySite(&xy);
    auto hub = newHub();
    hub->InitClientInfo();
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 1);
    EXPECT_EQ(hub->clientinfos->localxyjysites->nlastindex, 0);
    EXPECT_EQ(trade.timeout, 25);
    EXPECT_FALSE(hub->clientinfos->m_bonlyinithqinfo);
}

TEST_F(ClientStateTest, NewVersionSwitchesTheSearchOn) {
    HqParamInfo params;
    params.bautocheckfast = false;
    params.strversion = "0.9";
    cache()->SaveHqParamInfo(&params);
    auto hub = newHub();
    // Must be set before InitHqInfo, which compares it with the stored version. Here 0.9 against
    // 2.1 turns the stored false into true, both in memory and in the file.
    hub->m_strbundleversion = "2.1";
    hub->InitHqInfo();
    EXPECT_TRUE(hub->clientinfos->hqParams->bautocheckfast);
    auto stored = cache()->loadHqParamInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->strversion, "2.1");
    EXPECT_TRUE(stored->bautocheckfast);
}

TEST_F(ClientStateTest, SameVersionWithStoredParametersSavesNothing) {
    HqParamInfo params;
    params.bautocheckfast = false;
    params.strversion = "2.1";
    cache()->SaveHqParamInfo(&params);
    auto path = cache()->localhqparamcachefile();
    // Moved an hour back so that any save during the start shows as a changed time, even where
    // file times are coarse.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Read back instead of reusing the computed time, which the file system may have rounded.
    auto before = std::filesystem::last_write_time(path);
    auto hub = newHub();
    hub->m_strbundleversion = "2.1";
    hub->InitHqInfo();
    EXPECT_FALSE(hub->clientinfos->hqParams->bautocheckfast);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

// Quote settings cut short with garbage after the cut: the start keeps them aside for the
// user, runs on the defaults and saves those in their place.
TEST_F(ClientStateTest, DamagedQuoteSettingsAreKeptAsideAndTheDefaultsUsed) {
    // The 7 marks the user's settings: the defaults hold another value, so it tells which of the
    // two the hub runs on.
    HqParamInfo params;
    params.nhqrefreshspan = 7;
    params.strversion = "2.1";
    cache()->SaveHqParamInfo(&params);
    const std::string path = cache()->localhqparamcachefile();
    auto bytes = platform::FileIO::readFile(path, 1 << 20);
    ASSERT_TRUE(bytes);
    std::string damaged(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2));
    // The hex escape ends before the g, which is no hex digit. Text starting with a to f or a
    // digit would be taken into the escape.
    damaged += "\x01garbage";
    std::error_code error;
    ASSERT_TRUE(platform::FileIO::writeAtomically(path, damaged, error));

    auto fresh = newHub();
    fresh->m_strbundleversion = "2.1";
    fresh->InitHqInfo();
    const HqParamInfo defaults = *fresh->clientinfos->hqParams;
    EXPECT_NE(defaults.nhqrefreshspan, 7);
    // Taking the list empties it, so it is read once and compared whole: one entry, with true for
    // a file that was moved aside.
    EXPECT_EQ(fresh->clientinfos->caches->takeSetAside(),
              (std::vector<localCache::DamagedFile>{{path + ".corrupt", true}}));
    auto kept = platform::FileIO::readFile(path + ".corrupt", 1 << 20);
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), damaged);
    auto stored = cache()->loadHqParamInfo();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, defaults);
}

// The user's quote and proxy settings there but unreadable at start (mode 000, also to root's
// thread): the start runs on the defaults, tells of both once with the reason, and saves
// nothing over either, though a new version's start saves the quote settings otherwise.
TEST_F(ClientStateTest, UnreadableSettingsAreLeftAsTheyAreAndTold) {
    HqParamInfo params;
    params.nhqrefreshspan = 7;
    params.bautocheckfast = false;
    params.strversion = "2.0";
    ASSERT_TRUE(cache()->SaveHqParamInfo(&params));
    HttpProxyInfo proxy;
    proxy.beUsedFlag = true;
    proxy.httpProxyAddress = "10.0.0.9";
    proxy.httpProxyUsername = "mine";
    ASSERT_TRUE(cache()->SaveHttpProxyInfo(&proxy));
    const std::vector<std::string> paths{cache()->localhqparamcachefile(), cache()->httpproxyinfoparamcachefile()};
    std::vector<std::string> bytes;
    for (const std::string& path : paths) {
        const auto b = platform::FileIO::readFile(path, 1 << 20);
        ASSERT_TRUE(b);
        bytes.emplace_back(b->begin(), b->end());
    }
    {
        // The blocks last until the end of this scope, so the files can be read again for the
        // comparison below. The space is reserved so that adding the second block does not move
        // the first.
        std::vector<platform::test::BlockedPath> blocked;
        blocked.reserve(paths.size());
        for (const std::string& path : paths) blocked.push_back(platform::test::BlockedPath::unreadableInPlace(path));
        SCOPED_TRACE(blocked.front().description());
        auto hub = newHub();
        hub->m_strbundleversion = "2.1";
        hub->InitHqInfo();
        const ClientInfo& ci = *hub->clientinfos;
        EXPECT_NE(ci.hqParams->nhqrefreshspan, 7);
        EXPECT_FALSE(ci.httpProxyInfo->beUsedFlag);
        const auto told = ci.caches->takeSetAside();
        ASSERT_EQ(told.size(), 2u);
        for (std::size_t i = 0; i < told.size(); ++i) {
            // The report follows the order of paths: quote settings first, then proxy.
            EXPECT_EQ(told[i].path, paths[i]);
            EXPECT_FALSE(told[i].setAside);
            EXPECT_FALSE(told[i].unreadable.empty());
        }
        // The settings sheet's save during the run answers that it could not save.
        EXPECT_FALSE(ci.caches->SaveHqParamInfo(ci.hqParams.get()));
        EXPECT_FALSE(ci.caches->SaveHttpProxyInfo(ci.httpProxyInfo.get()));
        // The earlier call took both entries, and the failed saves must not report the same files
        // again.
        EXPECT_TRUE(ci.caches->takeSetAside().empty());
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto after = platform::FileIO::readFile(paths[i], 1 << 20);
        ASSERT_TRUE(after) << paths[i];
        EXPECT_EQ(std::string(after->begin(), after->end()), bytes[i]) << paths[i];
    }
    // Readable again, the user's own settings come back.
    auto next = newHub();
    // Equal to the planted version, so this start does not count as a new version's and shows the
    // user's file as it stands.
    next->m_strbundleversion = "2.0";
    next->InitHqInfo();
    EXPECT_EQ(next->clientinfos->hqParams->nhqrefreshspan, 7);
    EXPECT_EQ(next->clientinfos->httpProxyInfo->httpProxyUsername, "mine");
}

TEST_F(ClientStateTest, SingleRememberedLoginBecomesTheListOfLogins) {
    for (const char* account : {"10086", ""}) {
        TempHome fresh;
        LoginInfo login;
        login.m_rawzjzh = account;
        cache()->SaveLoginInfo(&login);
        auto hub = newHub();
        hub->InitClientInfo();
        const auto& list = hub->clientinfos->multilogininfos->zhinfos;
        MultizhLogininfo stored;
        bool saved = cache()->loadMultiloginInfo(stored);
        if (*account) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].m_rawzjzh, account);
            EXPECT_TRUE(saved);
            EXPECT_EQ(stored.zhinfos.size(), 1u);
        } else {
            EXPECT_TRUE(list.empty());
            // Either no file or a file with an empty list will do; what must not appear is a
            // log-in with an empty account.
            EXPECT_FALSE(saved && !stored.zhinfos.empty());
        }
        ASSERT_TRUE(hub->clientinfos->logininfos);
    }
}

TEST_F(ClientStateTest, StateTransitions) {
    auto hub = newHub();
    hub->InitHqInfo();
    auto first = hub->clientinfos;
    hub->InitHqInfo();
    // Compares pointers: the later calls must complete the same record, not replace it, since
    // other holders would keep the old one.
    EXPECT_EQ(hub->clientinfos, first);
    EXPECT_FALSE(hub->clientinfos->logininfos);
    hub->InitClientInfo();
    EXPECT_EQ(hub->clientinfos, first);
    EXPECT_FALSE(first->m_bonlyinithqinfo);
    ASSERT_TRUE(first->logininfos);
    EXPECT_EQ(trade.timeout, 25);
    auto quoteList = *first->localhqsites;
    // Put back to -1 so that a repeated log-in part would show by setting 25 again.
    trade.timeout = -1;
    hub->InitClientInfo();  // complete: nothing
    EXPECT_EQ(trade.timeout, -1);
    EXPECT_EQ(*first->localhqsites, quoteList);
}

// The book's prices keep their decimals after a log-out, before any new log-in.
TEST_F(ClientStateTest, ALogOutKeepsThePriceDecimalsOfTheBook) {
    auto hub = newHub();
    hub->InitHqInfo();
    hub->InitClientInfo();
    // The rule is planted by hand after both start-up parts. If the log-out dropped it, nothing in
    // this test would bring it back before the answer is decoded.
    ScStrucInfo rule;
    rule.setcode = 1;
    rule.zqdm = "600";
    rule.nxsflag = 2;
    hub->clientinfos->scinfos->m_scinfos = {rule};
    hub->clientinfos->scinfos->m_bHasSCStruc = true;
    hub->logoutTrade();
    auto quote = codectest::sampleQuote();
    quote.buyP = {29.77f, 29.76f, 29.75f, 29.74f, 29.73f};
    quote.sellP = {29.78f, 29.79f, 29.8f, 29.81f, 29.82f};
    std::vector<SinHqInfo> rows;
    hub->getCombHQAns(rows, codectest::answer(quoteserver::shortCombAnswer({quote})));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dataPre, 2);
    EXPECT_EQ(rows[0].buyP, (std::vector<std::string>{"29.77", "29.76", "29.75", "29.74", "29.73"}));
    // The third price shows the rule at work: 29.8 must come out as 29.80, with the two decimals
    // of nxsflag.
    EXPECT_EQ(rows[0].sellP, (std::vector<std::string>{"29.78", "29.79", "29.80", "29.81", "29.82"}));
}

// The proxy password lives only in memory: a log-out, which reads the settings back from
// their files, must not leave the quote connection asking the proxy without it.
TEST_F(ClientStateTest, ALogOutKeepsTheProxyAndItsPassword) {
    auto hub = newHub();
    hub->InitHqInfo();
    hub->InitClientInfo();
    HttpProxyInfo& proxy = *hub->clientinfos->httpProxyInfo;
    proxy.beUsedFlag = true;
    proxy.httpProxyAddress = "proxy.lan";
    proxy.httpProxyPort = "3128";
    proxy.httpProxyUsername = "alice";
    proxy.httpProxyPassword = std::string_view("s3cr3t-pw");
    // Needed because the log-out reads the files back: unsaved, the address and user name would be
    // lost. The password is not in the file, so it has to be carried over from memory.
    hub->clientinfos->caches->SaveHttpProxyInfo(&proxy);
    hub->logoutTrade();
    EXPECT_TRUE(hub->IsHttpProxyWork());
    EXPECT_EQ(hub->getHttpProxyAddress(), "proxy.lan");
    EXPECT_EQ(hub->getHttpProxyUsername(), "alice");
    EXPECT_EQ(hub->getHttpProxyPassword(), "s3cr3t-pw");
}

TEST_F(ClientStateTest, WithoutAConfigurationTheDefaultCacheIsUsed) {
    // The home holds no configuration, so the cache name falls back to QOR instead of the TEST
    // used elsewhere here.
    platform::ResourceLocator::setRoot(home.path());
    auto hub = newHub();
    hub->InitHqInfo();
    ASSERT_TRUE(hub->clientinfos->caches);
    EXPECT_EQ(hub->clientinfos->caches->m_qsjc(), "QOR");
    EXPECT_TRUE(hub->clientinfos->localhqsites->tradesites.empty());
    // With an empty list there is no first site to fall back to, so the result is null and callers
    // must check it.
    EXPECT_FALSE(hub->GetHqLoginSite(1));
    ASSERT_TRUE(hub->clientinfos->hqParams);
}

}  // namespace
