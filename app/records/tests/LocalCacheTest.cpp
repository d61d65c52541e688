/*
 * Tests the disk cache of a broker's session in a temporary home folder. Each record is archived
 * in its own file under a root key. Broker-wide paths are set when the cache is made, while
 * per-account paths stay empty until initWithtoken accepts a token. Archives of server data count
 * only on the local day of their save, and damaged ones are left to be saved over. Files of the
 * user's own choices are treated with more care: a damaged one is moved aside, an unreadable one
 * is not written over, and takeSetAside hands out what happened once.
 */
#include "records/localCache.h"

#include "CacheTestSupport.h"

#include "records/RecordArchive.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/Log.h"
#include "testsupport/BlockedPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace etrade;
using namespace cachetest;
namespace fs = std::filesystem;

namespace {

// The search marks bfindbest, ntime and stime get values unlike those of a fresh site, so that a
// load which fails to start them over is noticed.
TradeSite site(const std::string& name, const std::string& ip) {
    TradeSite s;
    s.sname = name;
    s.ip = ip;
    s.nport = 7708;
    s.bfindbest = true;
    s.ntime = 0.25;
    s.stime = 0.5;
    return s;
}

// The clock is shared with the caches that makeCache builds, so clock->set moves the day for a
// cache that already exists. The home is declared first and therefore goes last, after the other
// members.
class LocalCacheTest : public ::testing::Test {
protected:
    TempHome home;
    FixedTimeZone zone;
    std::shared_ptr<platform::FixedSystemClock> clock =
        std::make_shared<platform::FixedSystemClock>(localTime(2024, 3, 5, 10, 0));

    fs::path dataHome() const { return home.path() / ".local/share"; }
    // Broker-wide data lies below vemo_macosx, while the per-account folder below has no such
    // level. The two trees are easy to mix up, since the rest of their paths looks the same.
    fs::path broker(const std::string& name = "hyzq") const {
        return dataHome() / "vemo_macosx/Library/Caches/duvidid" / name;
    }
    fs::path account(const std::string& name = "hyzq") const {
        return dataHome() / "Library/Caches/duvidid" / name / "udata/wtdata";
    }
    // Settings such as quote parameters, the proxy and the window place live here, outside the
    // data folders.
    fs::path config(const std::string& name = "hyzq") const { return home.path() / ".config/vemo_macosx" / name; }
    std::unique_ptr<localCache> makeCache(const std::string& name = "hyzq") {
        return localCache::initLoginInfo(name, clock);
    }
    // A file of the cache that cannot be used: what it holds, and what its load logs.
    struct UnusableFile {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool block;  // there, but cannot be opened
        const char* logged;  // null: nothing logged
    };
    // Puts `c` at `file` (kept unreadable by `blocked` when it blocks), and checks that `load`
    // finds nothing and logs what `c` says, naming the file.
    void expectLoggedAtLoad(const fs::path& file, const UnusableFile& c,
                            std::optional<platform::test::BlockedPath>& blocked, const std::function<bool()>& load) {
        // Clears what the round before left, which may be a file, a copy that could not be opened
        // or a folder in its place; hence remove_all.
        fs::remove_all(file);
        if (c.content) {
            ASSERT_TRUE(writeFile(file, *c.content));
        }
        // The block goes into the caller's optional so that it lasts beyond this function. The
        // caller can then still check what the cache says about a file that cannot be opened.
        if (c.block) blocked.emplace(platform::test::BlockedPath::unreadableFile(file));
        std::vector<std::string> lines;
        // A lower level is more severe, so this keeps warnings and errors and leaves out
        // informational lines.
        platform::Log::setSink([&](platform::LogLevel level, std::string_view message) {
            if (level <= platform::LogLevel::Warning) lines.emplace_back(message);
        });
        EXPECT_FALSE(load());
        // The sink refers to the local list, so it has to be taken off before this function
        // returns.
        platform::Log::setSink({});
        if (!c.logged) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Exactly one line, so that a failed load is not reported twice. The assertion also
            // protects the access to lines[0] below.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        }
    }
    // A cache whose per-account folder exists and whose token is "712".
    std::unique_ptr<localCache> accountCache() {
        auto cache = makeCache();
        fs::create_directories(account());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(cache->initWithtoken("712"));
        return cache;
    }
    // Something of the user's own in each file of their choices, and in the information links.
    void saveEveryChoice(localCache& cache) {
        LoginInfo login;
        login.m_rawzjzh = "10086";
        cache.SaveLoginInfo(&login);
        MultizhLogininfo logins;
        logins.zhinfos = {login};
        cache.SaveMultiloginInfo(&logins);
        const TradeSiteInfo sites{true, 1, {site("a", "10.0.0.1"), site("b", "10.0.0.2")}};
        ASSERT_TRUE(cache.SaveLocalJySite(&sites));
        ASSERT_TRUE(cache.SaveLocalXYJySite(&sites));
        ASSERT_TRUE(cache.SaveLocalHqSite(&sites));
        HqParamInfo params;
        params.nhqrefreshspan = 7;
        ASSERT_TRUE(cache.SaveHqParamInfo(&params));
        StyleParams style;
        style.colorStyle = 2;
        cache.SaveStyleParam(&style);
        gridCellInfoForCache columns;
        columns.gridCellInfoArray = std::vector<GridCellInfo>(2);
        cache.SaveGridCellInfo(&columns);
        HttpProxyInfo proxy;
        proxy.beUsedFlag = true;
        proxy.httpProxyAddress = "10.0.0.9";
        ASSERT_TRUE(cache.SaveHttpProxyInfo(&proxy));
        JyParamInfo trade;
        trade.nlockscreenspan = 12;
        cache.SaveJyParamInfo(&trade);
        ZxLinkInfo links;
        links.mainlink = ZxLinks{"a", "b"};
        cache.SaveZxLinkInfo(&links);
    }
    // Every file of the home as it is now, by path.
    std::map<std::string, std::string> homeFiles() const {
        std::map<std::string, std::string> files;
        // Only regular files are gathered. A folder that stands in for a file is missing from the
        // map, and a test that puts one there has to restore the file before it compares.
        for (const auto& e : fs::recursive_directory_iterator(home.path()))
            if (e.is_regular_file()) files[e.path().string()] = readFile(e.path());
        return files;
    }
    // A file of the user's own choices: reading it (false for nothing), and saving the defaults
    // over it (whether it did, for the saves that answer).
    struct ChoiceFile {
        const char* name;
        std::string path;
        std::function<bool()> loads;
        std::function<std::optional<bool>()> saves;
    };
    // Each of them, read and saved through whichever cache `cache` holds at the time.
    static std::vector<ChoiceFile> choiceFiles(std::unique_ptr<localCache>& cache) {
        return {
            {"remembered login", cache->logincachefile(), [&] { return bool(cache->loadLoginInfo()); },
             [&]() -> std::optional<bool> {
                 const LoginInfo none;
                 cache->SaveLoginInfo(&none);
                 return std::nullopt;
             }},
            {"remembered logins", cache->multilogincachefile(),
             [&] {
                 MultizhLogininfo info;
                 return cache->loadMultiloginInfo(info);
             },
             [&]() -> std::optional<bool> {
                 const MultizhLogininfo none;
                 cache->SaveMultiloginInfo(&none);
                 return std::nullopt;
             }},
            {"trade sites", cache->localjysitecachefile(),
             [&] {
                 TradeSiteInfo info;
                 return cache->loadLocalJySite(info);
             },
             [&]() -> std::optional<bool> {
                 const TradeSiteInfo none;
                 return cache->SaveLocalJySite(&none);
             }},
            {"credit trade sites", cache->localxyjysitecachefile(),
             [&] {
                 TradeSiteInfo info;
                 return cache->loadLocalXYJySite(info);
             },
             [&]() -> std::optional<bool> {
                 const TradeSiteInfo none;
                 return cache->SaveLocalXYJySite(&none);
             }},
            {"quote sites", cache->localhqsitecachefile(),
             [&] {
                 TradeSiteInfo info;
                 return cache->loadLocalHqSite(info);
             },
             [&]() -> std::optional<bool> {
                 const TradeSiteInfo none;
                 return cache->SaveLocalHqSite(&none);
             }},
            {"quote settings", cache->localhqparamcachefile(), [&] { return bool(cache->loadHqParamInfo()); },
             [&]() -> std::optional<bool> {
                 const HqParamInfo none;
                 return cache->SaveHqParamInfo(&none);
             }},
            {"appearance", cache->styleparamcachefile(), [&] { return bool(cache->loadStyleParam()); },
             [&]() -> std::optional<bool> {
                 const StyleParams none;
                 cache->SaveStyleParam(&none);
                 return std::nullopt;
             }},
            {"column layout", cache->gridcellparamcachefile(),
             [&] {
                 gridCellInfoForCache info;
                 return cache->loadGridcCellInfo(info);
             },
             [&]() -> std::optional<bool> {
                 const gridCellInfoForCache none;
                 cache->SaveGridCellInfo(&none);
                 return std::nullopt;
             }},
            {"proxy", cache->httpproxyinfoparamcachefile(), [&] { return bool(cache->loadHttpProxyInfo()); },
             [&]() -> std::optional<bool> {
                 const HttpProxyInfo none;
                 return cache->SaveHttpProxyInfo(&none);
             }},
            {"trade settings", cache->localjyparamcachefile(), [&] { return bool(cache->loadJyParamInfo()); },
             [&]() -> std::optional<bool> {
                 const JyParamInfo none;
                 cache->SaveJyParamInfo(&none);
                 return std::nullopt;
             }},
        };
    }
};

GdmxInfo archivedHolder(std::int32_t wttype, const std::string& gddm) {
    GdmxInfo gd;
    gd.wttype = wttype;
    gd.gddm = gddm;
    // A name outside ASCII, so that the round trip covers such text as well.
    gd.gdmc = "张三";
    gd.zjzh = "12";
    return gd;
}

GdInfo twoHolders() {
    GdInfo info;
    info.gddms = {archivedHolder(0, "0123456789"), archivedHolder(1, "A123456789")};
    return info;
}

// The state decides which list a product is counted in: 0 goes to the nksgjjnum count, 1 to
// nkrgjjnum, and 2 to neither. The price 1.25 is exact in binary, so it can be compared for
// equality after a round trip.
JjdmInfo cachedProduct(const std::string& code, std::int32_t state, const std::string& name = "基金") {
    JjdmInfo p;
    p.jjdm = code;
    p.jjmc = name;
    p.njjjyzt = state;
    p.jjjz = 1.25f;
    return p;
}

// Opens the archive without localCache, so a root key that was changed alike in save and load is
// still noticed.
bool holdsRoot(const fs::path& path, const std::string& rootKey) {
    auto coder = platform::KeyedUnarchiver::openFile(path);
    return coder && coder->contains(rootKey);
}

TEST_F(LocalCacheTest, CreationBuildsTheFolderTreeAndSetsBrokerWidePaths) {
    auto cache = makeCache();
    for (const char* sub :
         {"udata", "udata/wtdata", "udata/wtcache", "udata/hqdata", "udata/hqcache", "udata/zxdata", "udata/zxcache"})
        EXPECT_TRUE(fs::is_directory(broker() / sub)) << sub;
    EXPECT_EQ(cache->m_qsjc(), "hyzq");
    EXPECT_EQ(cache->localjysitecachefile(), (broker() / "udata/wtdata/localjysite.arch").string());
    EXPECT_EQ(cache->localhqsitecachefile(), (broker() / "udata/hqdata/localhqsite.arch").string());
    EXPECT_EQ(cache->localzxlinkcachefile(), (broker() / "udata/zxdata/zxlinks.arch").string());
    // Per-account paths wait for a token, and the account folder is not made.
    for (const std::string* path : {&cache->gddmcachefile(), &cache->yhxxcachefile(), &cache->jjxxcachefile(),
                                    &cache->lcxxcachefile(), &cache->localjyparamcachefile()})
        EXPECT_TRUE(path->empty());
    // Merely making a cache must leave no trace of an account; the folder comes with the first
    // accepted token.
    EXPECT_FALSE(fs::exists(account()));
}

TEST_F(LocalCacheTest, ShortNamesThatAreNotFolderNamesUseTheDefault) {
    for (const char* name : {"", ".", "..", "../x", "a/b"}) {
        auto cache = makeCache(name);
        EXPECT_EQ(cache->m_qsjc(), "QOR") << name;
    }
    EXPECT_TRUE(fs::is_directory(broker("QOR") / "udata/wtdata"));
    // Joined unchecked, "../x" would have made Caches/x and "a/b" would have made duvidid/a.
    EXPECT_FALSE(fs::exists(dataHome() / "vemo_macosx/Library/Caches/x"));
    EXPECT_FALSE(fs::exists(dataHome() / "vemo_macosx/Library/Caches/duvidid/a"));
}

// Every archive is written under its file name and root key and reads back.
TEST_F(LocalCacheTest, EveryArchiveRoundTripsUnderItsFileAndRootKey) {
    // The last five cases write per-account files, which have no path before a token is set.
    auto cache = accountCache();
    const fs::path wt = broker() / "udata/wtdata";
    const fs::path hq = broker() / "udata/hqdata";
    const fs::path zx = broker() / "udata/zxdata";

    struct Case {
        const char* name;
        fs::path file;
        const char* rootKey;
        std::function<void()> roundTrip;
    };
    // The lambdas below capture this reference, so the cache must live until the loop at the end
    // has run them.
    localCache& c = *cache;
    const std::vector<Case> cases = {
        {"login", wt / "login.arch", "ClientLoginInfo",
         [&] {
             LoginInfo info;
             info.m_rawzjzh = "12";
             info.m_loginWtType = 9;
             c.SaveLoginInfo(&info);
             EXPECT_EQ(c.loadLoginInfo(), info);
         }},
        {"multilogin", wt / "multilogin.arch", "ClientMultizhLogininfo",
         [&] {
             MultizhLogininfo info;
             info.zhinfos.resize(2);
             info.zhinfos[1].m_rawzjzh = "34";
             c.SaveMultiloginInfo(&info);
             MultizhLogininfo back;
             EXPECT_TRUE(c.loadMultiloginInfo(back));
             EXPECT_EQ(back, info);
         }},
        {"scinfo", wt / "scinfo.arch", "ClientScInfo",
         [&] {
             ScInfo rules;
             rules.m_scinfos.resize(1);
             rules.m_scinfos[0].zqdm = "60";
             c.SaveScInfo(&rules);
             ScInfo back;
             EXPECT_TRUE(c.loadScInfo(back));
             EXPECT_EQ(back.m_scinfos, rules.m_scinfos);
             // The test did not set the flag on the rules it saved: the load derives it from a
             // list that is not empty.
             EXPECT_TRUE(back.m_bHasSCStruc);
         }},
        {"jysite", wt / "localjysite.arch", "ClientTradeSiteInfo",
         [&] {
             TradeSiteInfo sites{true, 1, {site("a", "10.0.0.1"), site("b", "10.0.0.2")}};
             c.SaveLocalJySite(&sites);
             TradeSiteInfo back;
             EXPECT_TRUE(c.loadLocalJySite(back));
             EXPECT_TRUE(back.bfindbest);
             EXPECT_EQ(back.nlastindex, 1);
             ASSERT_EQ(back.tradesites.size(), 2u);
             // Compared with a deepcopy and not with the site itself, because a load starts the
             // search marks over and they no longer match what site() put in.
             EXPECT_EQ(back.tradesites[1], sites.tradesites[1].deepcopy());
         }},
        {"xyjysite", wt / "localxyjysite.arch", "ClientXYTradeSiteInfo",
         [&] {
             TradeSiteInfo sites{false, 0, {site("x", "10.0.0.3")}};
             c.SaveLocalXYJySite(&sites);
             TradeSiteInfo back;
             EXPECT_TRUE(c.loadLocalXYJySite(back));
             EXPECT_EQ(back.tradesites[0].ip, "10.0.0.3");
         }},
        {"hqsite", hq / "localhqsite.arch", "ClientHqSiteInfo",
         [&] {
             TradeSiteInfo sites{false, 0, {site("q", "10.0.0.4")}};
             c.SaveLocalHqSite(&sites);
             TradeSiteInfo back;
             EXPECT_TRUE(c.loadLocalHqSite(back));
             EXPECT_EQ(back.tradesites[0].ip, "10.0.0.4");
         }},
        {"hqparam", config() / "hqparam.arch", "ClientHqParamInfo",
         [&] {
             HqParamInfo params;
             params.nhqrefreshspan = 3;
             params.strversion = "1.2";
             c.SaveHqParamInfo(&params);
             EXPECT_EQ(c.loadHqParamInfo(), params);
         }},
        {"datalitj", hq / "datalitj.arch", "ClientDataLitj",
         [&] {
             DataLitj counters;
             counters.Wifisndlen = 100;
             c.SaveDataLltjInfo(&counters);
             EXPECT_EQ(counters.savedate, clock->now());  // the counters keep their save date
             auto back = c.loadDataLltjInfo();
             ASSERT_TRUE(back);
             EXPECT_EQ(back->Wifisndlen, 100);
         }},
        {"zxlinks", zx / "zxlinks.arch", "ClientZxLinkInfo",
         [&] {
             ZxLinkInfo links;
             links.mainlink = ZxLinks{"资讯", "http://127.0.0.1/zx"};
             links.linkItems = std::vector<ZxLinks>{{"a", "http://127.0.0.1/a"}};
             c.SaveZxLinkInfo(&links);
             ZxLinkInfo back;
             EXPECT_TRUE(c.loadZxLinkInfo(back));
             EXPECT_EQ(back, links);
         }},
        {"gpdml", hq / "gpdml.arch", "ClientGpdmlinfo",
         [&] {
             GpdmlInfo lists;
             lists.szGPArray.push_back(StockInfo{0, "000001", "平安银行", "PAYH"});
             c.SaveGpdml(&lists);
             // Unlike the traffic counters above, the caller's lists get no save date; only the
             // archive carries one.
             EXPECT_FALSE(lists.savedate);
             // Written for the day, but the lists are always fetched afresh.
             GpdmlInfo back;
             EXPECT_FALSE(c.loadGpdml(back));
             // Since loadGpdml refuses even an archive of the same day, the bytes are read and
             // decoded directly to see what was stored. The limit of 1 << 20 is one mebibyte.
             auto bytes = platform::FileIO::readFile(hq / "gpdml.arch", 1 << 20);
             ASSERT_TRUE(bytes);
             auto stored = unarchiveRecord<GpdmlInfo>(*bytes, "ClientGpdmlinfo");
             ASSERT_TRUE(stored);
             EXPECT_EQ(stored->szGPArray, lists.szGPArray);
             EXPECT_EQ(stored->savedate, clock->now());
         }},
        {"versionparam", hq / "versionparam.arch", "ClientVersioninfo",
         [&] {
             VersionParam params{1, 2, 3, 4, 5, 6, 7};
             c.SaveVersionParam(&params);
             VersionParam back;
             EXPECT_TRUE(c.loadVersionParam(back));
             EXPECT_EQ(back, params);
         }},
        {"styleparam", hq / "styleparam.arch", "ClientStyleinfo",
         [&] {
             StyleParams params;
             params.colorStyle = 2;
             c.SaveStyleParam(&params);
             EXPECT_EQ(c.loadStyleParam(), params);
         }},
        {"gridcellparam", hq / "gridcellparam.arch", "ClientGridCellInfo",
         [&] {
             gridCellInfoForCache columns;
             columns.gridCellInfoArray = std::vector<GridCellInfo>{{14, "涨幅%", 80, -1, true, false, 2}};
             c.SaveGridCellInfo(&columns);
             gridCellInfoForCache back;
             EXPECT_TRUE(c.loadGridcCellInfo(back));
             EXPECT_EQ(back, columns);
         }},
        {"httpproxyparam", config() / "httpproxyparam.arch", "HttpProxyInfoCache",
         [&] {
             // The password is left empty on purpose: it is not written to disk, so any other
             // value would make the comparison fail.
             HttpProxyInfo proxy{true, "127.0.0.1", "3128", "user", ""};
             c.SaveHttpProxyInfo(&proxy);
             EXPECT_EQ(c.loadHttpProxyInfo(), proxy);
         }},
        {"mainwindow", config() / "mainwindow.arch", "ClientMainWindowFrame",
         [&] {
             // The negative value has to survive, as it can occur for a window that reaches beyond
             // the edge of the main screen.
             const MainWindowFrame frame{-40, 25, 1010, 690, true};
             EXPECT_TRUE(c.SaveMainWindowFrame(frame));
             EXPECT_EQ(c.loadMainWindowFrame(), frame);
         }},
        {"gddm", account() / "712gddm.arch", "ClientGdinfo",
         [&] {
             GdInfo holders = twoHolders();
             c.SaveGddm(&holders);
             GdInfo back;
             EXPECT_TRUE(c.loadGddm(back));
             EXPECT_EQ(back.gddms, holders.gddms);
         }},
        {"yhxx", account() / "712yhxx.arch", "ClientYhInfo",
         [&] {
             YhxxInfo banks;
             banks.yhmxs.resize(1);
             banks.yhmxs[0].yhdm = "0102";
             c.SaveYhxx(&banks);
             YhxxInfo back;
             EXPECT_TRUE(c.loadYhxx(back));
             EXPECT_EQ(back.yhmxs, banks.yhmxs);
         }},
        {"jjxx", account() / "712jjxx.arch", "ClientJjInfo",
         [&] {
             JjInfo funds;
             funds.addProduct(cachedProduct("000001", 0));
             c.SaveJjxx(&funds);
             JjInfo back;
             EXPECT_TRUE(c.loadJjxx(back));
             EXPECT_EQ(back.jjdminfo, funds.jjdminfo);
             // The count is rebuilt by the load from the product's state 0.
             EXPECT_EQ(back.nksgjjnum, 1);
         }},
        {"lcxx", account() / "712lcxx.arch", "ClientLcInfo",
         [&] {
             JjInfo products;
             JjZhInfo zh;
             zh.jjgsdm = "LC1";
             products.addAccount(zh);
             c.SaveLcxx(&products);
             JjInfo back;
             EXPECT_TRUE(c.loadLcxx(back));
             EXPECT_EQ(back.jjzhinfo, products.jjzhinfo);
             // The dictionary is rebuilt as well, keyed by the jjgsdm of the account.
             EXPECT_EQ(back.jjzhdict.count("LC1"), 1u);
         }},
        {"jyparam", account() / "712jyparam.arch", "ClientJyParamInfo",
         [&] {
             JyParamInfo params{7};
             c.SaveJyParamInfo(&params);
             EXPECT_EQ(c.loadJyParamInfo(), params);
         }},
    };
    // Guards the table: a case that gets lost, or a new one added without thought for this number,
    // stops the test here.
    ASSERT_EQ(cases.size(), 20u);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.roundTrip();
        // Has to follow the round trip, which is what writes the file.
        EXPECT_TRUE(holdsRoot(cs.file, cs.rootKey));
    }
}

TEST_F(LocalCacheTest, CodeListsWithPaddedFieldsAreSavedWithoutThePadding) {
    auto cache = makeCache();
    const fs::path hq = broker() / "udata/hqdata";
    GpdmlInfo lists;
    // The lengths are given so that the zero bytes become part of the strings. In UTF-8 the first
    // name takes 3 + 3 + 1 bytes and two zeros, which makes 9; the second takes 3 letters and one
    // zero, which makes 4. The stored values must end before the zeros.
    lists.szGPArray.push_back(StockInfo{0, "000002", std::string("万科A\0\0", 9), std::string("WKA\0", 4)});
    // An entry without padding beside the padded one, which has to come back unchanged.
    lists.shGPArray.push_back(StockInfo{1, "600000", "浦发银行", "PFYH"});
    cache->SaveGpdml(&lists);
    auto bytes = platform::FileIO::readFile(hq / "gpdml.arch", 1 << 20);
    ASSERT_TRUE(bytes) << "the padded names kept the lists from being archived";
    auto stored = unarchiveRecord<GpdmlInfo>(*bytes, "ClientGpdmlinfo");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->szGPArray, (std::vector<StockInfo>{StockInfo{0, "000002", "万科A", "WKA"}}));
    EXPECT_EQ(stored->shGPArray, lists.shGPArray);
}

TEST_F(LocalCacheTest, DayArchivesAreValidUntilLocalMidnight) {
    auto cache = accountCache();
    clock->set(localTime(2024, 3, 5, 23, 59));
    GdInfo saved = twoHolders();
    cache->SaveGddm(&saved);
    EXPECT_FALSE(saved.savedate);  // only the archive carries the save date
    auto stored =
        unarchiveRecord<GdInfo>(*platform::FileIO::readFile(account() / "712gddm.arch", 1 << 20), "ClientGdinfo");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->savedate, localTime(2024, 3, 5, 23, 59));

    // Still the day of the save, in its last second.
    clock->set(localTime(2024, 3, 5, 23, 59, 59));
    GdInfo sameDay;
    EXPECT_TRUE(cache->loadGddm(sameDay));
    EXPECT_EQ(sameDay.gddms.size(), 2u);

    // Only two minutes after the save, but past midnight: the calendar day decides and not the age
    // of the archive.
    clock->set(localTime(2024, 3, 6, 0, 1));
    GdInfo mine;
    mine.gddms = {archivedHolder(3, "C1")};
    EXPECT_FALSE(cache->loadGddm(mine));
    ASSERT_EQ(mine.gddms.size(), 1u);  // a stale archive leaves the caller's record untouched
    EXPECT_EQ(mine.gddms[0].gddm, "C1");
}

TEST_F(LocalCacheTest, EveryDayRuleLoadRefusesAnArchiveOfTheDayBefore) {
    auto cache = accountCache();
    // Everything is saved one minute before midnight and asked for one minute after it, so each of
    // the five loads has to apply the day rule itself.
    clock->set(localTime(2024, 3, 5, 23, 59));
    GdInfo gd = twoHolders();
    YhxxInfo yh;
    yh.yhmxs.resize(1);
    JjInfo jj;
    jj.addProduct(cachedProduct("1", 0));
    JjInfo lc = jj;
    ScInfo sc;
    sc.m_scinfos.resize(1);
    cache->SaveGddm(&gd);
    cache->SaveYhxx(&yh);
    cache->SaveJjxx(&jj);
    cache->SaveLcxx(&lc);
    cache->SaveScInfo(&sc);

    clock->set(localTime(2024, 3, 6, 0, 1));
    GdInfo gd2;
    YhxxInfo yh2;
    JjInfo jj2, lc2;
    ScInfo sc2;
    EXPECT_FALSE(cache->loadGddm(gd2));
    EXPECT_FALSE(cache->loadYhxx(yh2));
    EXPECT_FALSE(cache->loadJjxx(jj2));
    EXPECT_FALSE(cache->loadLcxx(lc2));
    EXPECT_FALSE(cache->loadScInfo(sc2));
}

TEST_F(LocalCacheTest, SameDayRuleArchiveWithNoRulesLeavesTheFlagClear) {
    auto cache = makeCache();
    // An archive without rules is still a valid answer for the day. The load therefore succeeds
    // and replaces the three rules the caller holds, and the flag has to be cleared with them, or
    // lookups would take an empty list for loaded rules.
    ScInfo empty;
    cache->SaveScInfo(&empty);
    ScInfo rules;
    rules.m_scinfos.resize(3);
    rules.m_bHasSCStruc = true;
    EXPECT_TRUE(cache->loadScInfo(rules));
    EXPECT_TRUE(rules.m_scinfos.empty());
    EXPECT_FALSE(rules.m_bHasSCStruc);
}

TEST_F(LocalCacheTest, PerAccountOperationsBeforeATokenCacheNothing) {
    auto cache = makeCache();
    // The folder is made by hand, so only the missing token can keep the saves from writing.
    fs::create_directories(account());
    GdInfo gd = twoHolders();
    YhxxInfo yh;
    JjInfo jj;
    JyParamInfo jy;
    cache->SaveGddm(&gd);
    cache->SaveYhxx(&yh);
    cache->SaveJjxx(&jj);
    cache->SaveLcxx(&jj);
    cache->SaveJyParamInfo(&jy);
    EXPECT_TRUE(fs::is_empty(account()));
    EXPECT_FALSE(cache->loadGddm(gd));
    EXPECT_FALSE(cache->loadYhxx(yh));
    EXPECT_FALSE(cache->loadJjxx(jj));
    EXPECT_FALSE(cache->loadLcxx(jj));
    EXPECT_FALSE(cache->loadJyParamInfo());
    // A load that has no path must not empty the record it was given.
    EXPECT_EQ(gd.gddms.size(), 2u);
}

TEST_F(LocalCacheTest, TheFirstTokenMakesThePrivateAccountFolder) {
    auto cache = makeCache();
    // The account folder is not made beforehand here, unlike in accountCache, so the first token
    // has to create it.
    ASSERT_TRUE(cache->initWithtoken("712"));
    EXPECT_EQ(cache->gddmcachefile(), (account() / "712gddm.arch").string());
    GdInfo gd = twoHolders();
    cache->SaveGddm(&gd);
    GdInfo back;
    EXPECT_TRUE(cache->loadGddm(back));
    EXPECT_EQ(back.gddms.size(), 2u);
    // Account numbers are the user's alone: the folders made and every archive written.
    LoginInfo login;
    login.m_rawzjzh = "12";
    cache->SaveLoginInfo(&login);
    HttpProxyInfo proxy{true, "127.0.0.1", "3128", "user", ""};
    cache->SaveHttpProxyInfo(&proxy);
    // Masks the mode down to the read, write and execute bits of owner, group and others, so that
    // special bits do not disturb the comparison.
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    // Parents are listed too, because each folder made on the way has to be closed to others, not
    // just the innermost one. Folders are 0700 and the files below 0600.
    for (const fs::path& folder :
         {account(), account().parent_path(), dataHome() / "Library", broker(), broker() / "udata/wtdata", config()})
        EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
    for (const fs::path& file :
         {account() / "712gddm.arch", broker() / "udata/wtdata/login.arch", config() / "httpproxyparam.arch"})
        EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write) << file;
    // A file of an earlier run that others could read is private after its next save.
    fs::permissions(account() / "712gddm.arch", fs::perms::others_read, fs::perm_options::add);
    cache->SaveGddm(&gd);
    EXPECT_EQ(mode(account() / "712gddm.arch"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LocalCacheTest, SettingsOfTheOldPlaceMoveToTheConfigurationFolderOnce) {
    HqParamInfo params;
    params.nhqrefreshspan = 7;
    HttpProxyInfo proxy{true, "127.0.0.1", "3128", "user", ""};
    {
        // Lets the cache write real archives first, so that the files moved by hand afterwards are
        // ones that can be loaded. It is gone before the second cache is made.
        auto cache = makeCache();
        cache->SaveHqParamInfo(&params);
        cache->SaveHttpProxyInfo(&proxy);
    }
    // Put them where earlier builds kept them.
    const fs::path old = broker() / "udata/hqdata";
    fs::rename(config() / "hqparam.arch", old / "hqparam.arch");
    fs::rename(config() / "httpproxyparam.arch", old / "httpproxyparam.arch");
    auto cache = makeCache();
    // The path already names the new place, so the loads that follow can succeed only if the old
    // files were brought there.
    EXPECT_EQ(cache->localhqparamcachefile(), (config() / "hqparam.arch").string());
    EXPECT_EQ(cache->loadHqParamInfo(), params);
    EXPECT_EQ(cache->loadHttpProxyInfo(), proxy);
    EXPECT_FALSE(fs::exists(old / "hqparam.arch"));
    EXPECT_FALSE(fs::exists(old / "httpproxyparam.arch"));
    // A file in the new place is never replaced by an old one.
    params.nhqrefreshspan = 9;
    cache->SaveHqParamInfo(&params);
    // This text is no archive. If it took the place of the newer file, the load would find nothing
    // instead of the span of 9.
    ASSERT_TRUE(writeFile(old / "hqparam.arch", "stale"));
    EXPECT_EQ(makeCache()->loadHqParamInfo(), params);
}

// The token is built from a fund account a server sends: it must never name a file
// outside the account folder.
TEST_F(LocalCacheTest, UnsafeTokensAreRefusedAndCacheNothing) {
    auto cache = makeCache();
    fs::create_directories(account());
    // A good token comes first, so the first refusal also has to clear the paths that are already
    // set. Otherwise saves would go on into the files of 712.
    ASSERT_TRUE(cache->initWithtoken("712"));
    // Covers climbing out of the folder, separators of both kinds, an empty token, blanks, control
    // characters, digits outside ASCII and too great a length. The one with a zero byte is written
    // in two pieces, since "\012" in one literal would be read as a single octal character, and
    // its length of 4 is given so that it does not end at the zero.
    const std::vector<std::string> unsafe = {"7/../../../../x",
                                             "7..",
                                             "..",
                                             "7/12",
                                             "",
                                             "7 12",
                                             "7\\12",
                                             "7\n12",
                                             std::string("7\0"
                                                         "12",
                                                         4),
                                             "7１２",
                                             std::string(201, '1')};
    for (const std::string& token : unsafe) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(cache->initWithtoken(token));
        EXPECT_TRUE(cache->gddmcachefile().empty());
        EXPECT_TRUE(cache->localjyparamcachefile().empty());
        GdInfo gd = twoHolders();
        JyParamInfo jy;
        cache->SaveGddm(&gd);
        cache->SaveJyParamInfo(&jy);
        // The records passed to the refused saves are dropped quietly; neither the save nor the
        // load reports an error beyond finding nothing.
        EXPECT_FALSE(cache->loadGddm(gd));
    }
    EXPECT_TRUE(fs::is_empty(account()));
    EXPECT_FALSE(fs::exists(dataHome() / "x"));
    // Letters, digits, hyphen and underscore are allowed, and a long account number still fits.
    for (const char* token : {"712", "7-A_b", "32000123456789"}) EXPECT_TRUE(localCache::isSafeToken(token)) << token;
}

TEST_F(LocalCacheTest, EmptyAndGarbageFilesReadAsNothingCached) {
    auto cache = makeCache();
    const fs::path hq = broker() / "udata/hqdata";
    const fs::path wt = broker() / "udata/wtdata";
    for (const char* content : {"", "bplist00\xff\xff garbage", "\x00\x01\x02"}) {
        SCOPED_TRACE(content);
        // The files are written again for each content, because loading a damaged file of the
        // user's choices moves it away.
        for (const fs::path& file :
             {hq / "localhqsite.arch", config() / "hqparam.arch", wt / "login.arch", hq / "styleparam.arch",
              config() / "httpproxyparam.arch", hq / "versionparam.arch"})
            ASSERT_TRUE(writeFile(file, content));
        // Filled in advance to show that a failed load keeps what the caller has. Loads that
        // return their record have nothing to keep and come back empty.
        TradeSiteInfo sites{true, 2, {site("a", "x")}};
        const TradeSiteInfo before = sites;
        EXPECT_FALSE(cache->loadLocalHqSite(sites));
        EXPECT_EQ(sites, before);
        EXPECT_FALSE(cache->loadHqParamInfo());
        EXPECT_FALSE(cache->loadLoginInfo());
        EXPECT_FALSE(cache->loadStyleParam());
        EXPECT_FALSE(cache->loadHttpProxyInfo());
        VersionParam version{9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(cache->loadVersionParam(version));
        EXPECT_EQ(version.versionID, 9);
    }
}

TEST_F(LocalCacheTest, ArchiveWithoutItsRootRecord) {
    auto cache = accountCache();
    const fs::path hq = broker() / "udata/hqdata";
    // A readable archive that holds something under another key.
    StyleParams other;
    // A proper archive with another root key: it decodes without error, so only the check for the
    // expected key can refuse it.
    auto bytes = archiveRecord("SomethingElse", other);
    ASSERT_TRUE(bytes);
    const std::string foreign(bytes->begin(), bytes->end());
    // Takes in each kind of place: quote data, settings, links and a per-account file. They have
    // to answer alike.
    for (const fs::path& file : {hq / "localhqsite.arch", config() / "hqparam.arch", hq / "versionparam.arch",
                                 broker() / "udata/zxdata/zxlinks.arch", account() / "712gddm.arch"})
        ASSERT_TRUE(writeFile(file, foreign));

    // Without its record the archive is as damaged as one that does not decode: nothing is
    // loaded, and what the caller holds stays.
    TradeSiteInfo sites{true, 2, {site("a", "x")}};
    const TradeSiteInfo before = sites;
    EXPECT_FALSE(cache->loadLocalHqSite(sites));
    EXPECT_EQ(sites, before);

    // Both parts are set because they are optional fields, which a load that assigned them without
    // looking would clear.
    ZxLinkInfo links;
    links.mainlink = ZxLinks{"a", "b"};
    links.linkItems = std::vector<ZxLinks>{{"c", "d"}};
    EXPECT_FALSE(cache->loadZxLinkInfo(links));
    EXPECT_TRUE(links.mainlink);
    ASSERT_TRUE(links.linkItems);
    EXPECT_EQ(links.linkItems->size(), 1u);

    VersionParam version{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(cache->loadVersionParam(version));
    EXPECT_EQ(version, (VersionParam{1, 2, 3, 4, 5, 6, 7}));

    EXPECT_FALSE(cache->loadHqParamInfo());
    GdInfo gd = twoHolders();
    EXPECT_FALSE(cache->loadGddm(gd));
    EXPECT_EQ(gd.gddms.size(), 2u);
}

TEST_F(LocalCacheTest, SaveWithoutRecordLeavesTheArchive) {
    auto cache = makeCache();
    HqParamInfo params;
    params.nfontsize = 20;
    cache->SaveHqParamInfo(&params);
    const std::string before = readFile(cache->localhqparamcachefile());
    // A null record means there is nothing to save, and the archive must not be replaced by an
    // empty one. Comparing the bytes would show even a rewrite with other content.
    cache->SaveHqParamInfo(nullptr);
    EXPECT_EQ(readFile(cache->localhqparamcachefile()), before);
    EXPECT_EQ(cache->loadHqParamInfo()->nfontsize, 20);
}

TEST_F(LocalCacheTest, AFailedSaveIsLogged) {
    auto cache = makeCache();
    // A folder where the archive should be: the write fails at the rename.
    fs::create_directories(fs::path(cache->localhqparamcachefile()) / "taken");
    std::vector<std::string> lines;
    // Collects warnings and errors as the fixture's helper does, but around a save. It is taken
    // off again before the list it refers to goes.
    platform::Log::setSink([&](platform::LogLevel level, std::string_view message) {
        if (level <= platform::LogLevel::Warning) lines.emplace_back(message);
    });
    HqParamInfo params;
    EXPECT_FALSE(cache->SaveHqParamInfo(&params));
    platform::Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cache not saved"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(cache->localhqparamcachefile()), std::string::npos) << lines[0];
    // The failed save must leave what stood at the path and not clear it away to make room.
    EXPECT_TRUE(fs::is_directory(cache->localhqparamcachefile()));
}

// A remembered login that vanished leaves a line in the log saying why; a file that is there
// but cannot be read is told apart, so that the login window can say so.
TEST_F(LocalCacheTest, ARememberedLoginThatCannotBeUsedIsLoggedWithItsReason) {
    // The four outcomes differ: a missing file is normal and logs nothing, an empty or undecodable
    // one is set aside, and one that cannot be opened gives its own message.
    const UnusableFile cases[] = {
        {"no file", std::nullopt, false, nullptr},
        {"an empty file", "", false, ".corrupt"},
        {"a file that does not decode", "bplist00\xff garbage", false, "does not decode; kept as "},
        {"a file that cannot be opened", "bplist00", true, "remembered login not read: "},
    };
    for (const UnusableFile& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = makeCache();
        // Made anew for each round and held until the end of it, so the block still stands while
        // loginInfoReadError is checked and is gone before the next case.
        std::optional<platform::test::BlockedPath> blocked;
        ASSERT_NO_FATAL_FAILURE(expectLoggedAtLoad(cache->logincachefile(), c, blocked,
                                                   [&] { return cache->loadLoginInfo().has_value(); }));
        // Only a file that is there but cannot be opened counts as a read error. A missing or
        // damaged one leaves the error empty, because the user could do nothing to get it read.
        EXPECT_EQ(bool(cache->loginInfoReadError()), c.block);
    }
}

// The main window's place that cannot be used says why in the log, whether the file cannot be
// read or does not decode: the window opening at its default place is explained.
TEST_F(LocalCacheTest, AMainWindowPlaceThatCannotBeReadIsLogged) {
    // Both failures give the same opening words here, unlike for the remembered login.
    const UnusableFile cases[] = {
        {"no file", std::nullopt, false, nullptr},
        {"a file that does not decode", "bplist00\xff garbage", false, "main window place not read: "},
        {"a file that cannot be opened", "bplist00", true, "main window place not read: "},
    };
    for (const UnusableFile& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = makeCache();
        std::optional<platform::test::BlockedPath> blocked;
        ASSERT_NO_FATAL_FAILURE(expectLoggedAtLoad(cache->mainwindowcachefile(), c, blocked,
                                                   [&] { return cache->loadMainWindowFrame().has_value(); }));
        // The block lasts until the end of the round, so saving again is tried only for the other
        // cases.
        if (c.block) continue;
        // Saved again, it is used again.
        const MainWindowFrame frame{40, 50, 900, 600, false};
        EXPECT_TRUE(cache->SaveMainWindowFrame(frame));
        EXPECT_EQ(cache->loadMainWindowFrame(), frame);
    }
}

TEST_F(LocalCacheTest, SiteLoadTakesIndexAndFlagAndStartsTheSearchMarksOver) {
    auto cache = makeCache();
    TradeSiteInfo saved{true, 1, {site("a", "10.0.0.1"), site("b", "10.0.0.2")}};
    cache->SaveLocalJySite(&saved);
    // Starts with three sites and other values, so that the load has to replace the list;
    // leftovers would make it longer than the two that were saved.
    TradeSiteInfo back{false, 0, {site("old", "1.1.1.1"), site("old2", "1.1.1.2"), site("old3", "1.1.1.3")}};
    ASSERT_TRUE(cache->loadLocalJySite(back));
    EXPECT_TRUE(back.bfindbest);
    EXPECT_EQ(back.nlastindex, 1);
    ASSERT_EQ(back.tradesites.size(), 2u);
    EXPECT_EQ(back.tradesites[0].sname, "a");
    // Saved as true, with an ntime of 0.25. Results of an earlier search say nothing about the
    // sites now, so they come back as false and -1.
    EXPECT_FALSE(back.tradesites[0].bfindbest);
    EXPECT_EQ(back.tradesites[0].ntime, -1.0);
}

TEST_F(LocalCacheTest, FundArchiveRebuildsDictionariesAndCounts) {
    auto cache = accountCache();
    JjInfo funds;
    // The code 000001 appears twice. The list keeps both entries and njjnum counts 3, but the
    // dictionary has one entry per code, so it ends with 2 and holds the later one, "second".
    funds.jjdminfo = {cachedProduct("000001", 0, "first"), cachedProduct("000001", 1, "second"),
                      cachedProduct("000002", 2)};
    JjZhInfo a, b;
    // Two accounts share the key G1: both stay in the list, and the dictionary keeps the later
    // one, "2".
    a.jjgsdm = b.jjgsdm = "G1";
    a.jjzh = "1";
    b.jjzh = "2";
    funds.jjzhinfo = {a, b};
    funds.jjgsinfo.resize(1);
    cache->SaveJjxx(&funds);

    JjInfo back;
    // A product from before the load. It has to vanish from the list, the dictionary and the
    // counts, or the numbers below would each be too high.
    back.addProduct(cachedProduct("999999", 0));
    ASSERT_TRUE(cache->loadJjxx(back));
    EXPECT_EQ(back.jjdminfo.size(), 3u);
    EXPECT_EQ(back.njjnum, 3);
    EXPECT_EQ(back.jjdmdict.size(), 2u);
    EXPECT_EQ(back.jjdmdict.at("000001").jjmc, "second");
    EXPECT_EQ(back.nksgjjnum, 1);
    EXPECT_EQ(back.nkrgjjnum, 1);
    EXPECT_EQ(back.jjsgdminfo.size(), 1u);
    EXPECT_EQ(back.jjrgdminfo.size(), 1u);  // state 2 is in neither subscription list
    EXPECT_EQ(back.jjzhinfo.size(), 2u);
    EXPECT_EQ(back.jjzhdict.at("G1").jjzh, "2");
    EXPECT_EQ(back.jjgsinfo.size(), 1u);
    // The date belongs to the archive and is not handed on to the caller's record.
    EXPECT_FALSE(back.savedate);
}

TEST_F(LocalCacheTest, VersionLoadCopiesEachFieldFromItsNamesake) {
    auto cache = makeCache();
    // Each field gets a number of its own, so two fields swapped in either the save or the load
    // would be noticed.
    VersionParam saved{11, 12, 13, 14, 15, 16, 17};
    cache->SaveVersionParam(&saved);
    VersionParam back;
    ASSERT_TRUE(cache->loadVersionParam(back));
    EXPECT_EQ(back.versionID, 11);
    EXPECT_EQ(back.hostUpdate, 12);
    EXPECT_EQ(back.riskUpdate, 13);
    EXPECT_EQ(back.serviceUpdate, 14);
    EXPECT_EQ(back.zxUpdate, 15);
    EXPECT_EQ(back.blzdone, 16);
    EXPECT_EQ(back.blzdtwo, 17);
}

TEST_F(LocalCacheTest, ProxyPasswordNeverReachesTheDisk) {
    auto cache = makeCache();
    HttpProxyInfo proxy{true, "127.0.0.1", "3128", "user", "s3cret-pass"};
    cache->SaveHttpProxyInfo(&proxy);
    // The raw bytes are searched because a load that merely dropped the password would hide that
    // it had been written. The check for an empty file comes first, since nothing can be found in
    // one.
    const std::string stored = readFile(cache->httpproxyinfoparamcachefile());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("s3cret-pass"), std::string::npos);
    auto back = cache->loadHttpProxyInfo();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->httpProxyUsername, "user");
    EXPECT_TRUE(back->httpProxyPassword.empty());
    EXPECT_EQ(proxy.httpProxyPassword, "s3cret-pass");  // still held in memory
}

TEST_F(LocalCacheTest, DeletingRememberedLogins) {
    auto cache = makeCache();
    // A file that is not there counts as deleted, so callers need not check for it first.
    EXPECT_TRUE(cache->DeleteLoginInfo());  // nothing there
    LoginInfo info;
    cache->SaveLoginInfo(&info);
    MultizhLogininfo many;
    cache->SaveMultiloginInfo(&many);
    EXPECT_TRUE(cache->DeleteLoginInfo());
    EXPECT_TRUE(cache->DeleteMultiloginInfo());
    EXPECT_FALSE(fs::exists(cache->logincachefile()));
    EXPECT_FALSE(fs::exists(cache->multilogincachefile()));
    EXPECT_FALSE(cache->loadLoginInfo());
}

TEST_F(LocalCacheTest, CachesOfOtherBrokersAreSeparate) {
    auto first = makeCache("hyzq");
    HqParamInfo params;
    params.nfontsize = 18;
    first->SaveHqParamInfo(&params);
    const std::string before = readFile(first->localhqparamcachefile());
    auto again = makeCache("hyzq");
    // Making a second cache for the same broker must leave the existing files as they are, byte
    // for byte.
    EXPECT_EQ(readFile(again->localhqparamcachefile()), before);
    EXPECT_EQ(again->loadHqParamInfo()->nfontsize, 18);
    auto other = makeCache("PLAR");
    EXPECT_FALSE(other->loadHqParamInfo());
    EXPECT_TRUE(fs::is_directory(broker("PLAR") / "udata/zxcache"));
}

TEST_F(LocalCacheTest, ArchivesCanBeHandedOverFromMemory) {
    auto writer = makeCache();
    LoginInfo info;
    info.m_rawzjzh = "12345678";
    writer->SaveLoginInfo(&info);
    const std::string bytes = readFile(writer->logincachefile());
    ASSERT_FALSE(bytes.empty());

    // Another broker name, so there is no such file on disk and the login can come only from the
    // reader.
    auto cache = makeCache("other");
    std::vector<std::string> asked;
    // Once set, the reader is asked instead of the disk. It gets the full path, and nullopt stands
    // for a file that does not exist. It refers to the cache it is stored in, so the comparison
    // follows that cache's own path.
    cache->setArchiveReader([&](const std::string& path) -> std::optional<platform::Bytes> {
        asked.push_back(path);
        if (path != cache->logincachefile()) return std::nullopt;
        return platform::Bytes(bytes.begin(), bytes.end());
    });
    EXPECT_EQ(cache->loadLoginInfo(), info);
    EXPECT_FALSE(cache->loadHttpProxyInfo());
    // One question for each load, in the order of the loads, so nothing is asked twice or in
    // advance.
    EXPECT_EQ(asked, (std::vector<std::string>{cache->logincachefile(), cache->httpproxyinfoparamcachefile()}));
    // Data handed over from memory is used but not stored.
    EXPECT_FALSE(fs::exists(cache->logincachefile()));

    cache->setArchiveReader({});  // back to the files, where nothing is stored
    EXPECT_FALSE(cache->loadLoginInfo());
}

// Each file of the user's own choices, damaged in turn (cut short, garbage after the cut, or
// empty): it goes aside under a name that says so, is answered once for the user to be told,
// reads as nothing so that the defaults hold, and no other file is touched.
TEST_F(LocalCacheTest, ADamagedFileOfTheUsersChoicesIsSetAsideAndToldOnce) {
    auto cache = accountCache();
    ASSERT_NO_FATAL_FAILURE(saveEveryChoice(*cache));

    const std::vector<ChoiceFile> cases = choiceFiles(cache);
    // Taken after the saves and before any damage; the later comparisons and the repairs both rely
    // on it.
    const auto intact = homeFiles();
    for (const ChoiceFile& c : cases) {
        ASSERT_TRUE(intact.count(c.path)) << c.name;
        ASSERT_TRUE(c.loads()) << c.name;
    }
    // The loads of good files just made must not have moved anything aside.
    EXPECT_TRUE(cache->takeSetAside().empty());

    for (const ChoiceFile& c : cases) {
        const std::string& good = intact.at(c.path);
        // The first damage keeps half of the good bytes and adds some that do not belong there;
        // the second is an empty file, which is treated as damage and not as missing.
        for (const std::string& damage : {good.substr(0, good.size() / 2) + "\x07garbage\xff", std::string()}) {
            SCOPED_TRACE(std::string(c.name) + (damage.empty() ? ", emptied" : ", cut short"));
            ASSERT_TRUE(writeFile(c.path, damage));
            EXPECT_FALSE(c.loads());
            const std::string aside = c.path + ".corrupt";
            // The entry names the new place of the file, and true says that it was moved. Asking
            // empties the list, hence the second call below.
            EXPECT_EQ(cache->takeSetAside(), (std::vector<localCache::DamagedFile>{{aside, true}}));
            EXPECT_TRUE(cache->takeSetAside().empty());  // told once
            EXPECT_FALSE(fs::exists(c.path));
            EXPECT_EQ(readFile(aside), damage);
            // A second read finds no file: the defaults, nothing more to tell.
            EXPECT_FALSE(c.loads());
            EXPECT_TRUE(cache->takeSetAside().empty());
            auto now = homeFiles();
            // The moved copy is taken out of one side and the original out of the other; what
            // remains has to match exactly, so a change to any other file fails the test.
            now.erase(aside);
            auto expected = intact;
            expected.erase(c.path);
            EXPECT_EQ(now, expected);
            // Needed before the next damage to the same file: with this name taken, the next copy
            // would get another one and the check above would look in the wrong place.
            fs::remove(aside);
            ASSERT_TRUE(writeFile(c.path, good));
        }
    }
}

// Each file of the user's own choices, there but unreadable in turn (mode 000, also to root's
// thread): it reads as nothing, so that the defaults hold for the run, is answered once with
// its reason (the remembered login through loginInfoReadError, which the login window tells),
// and nothing of the run is saved over it, byte for byte; no other file is touched.
TEST_F(LocalCacheTest, AnUnreadableFileOfTheUsersChoicesIsToldOnceAndNeverWrittenOver) {
    auto cache = accountCache();
    ASSERT_NO_FATAL_FAILURE(saveEveryChoice(*cache));

    const std::vector<ChoiceFile> cases = choiceFiles(cache);
    const auto intact = homeFiles();
    for (const ChoiceFile& c : cases) ASSERT_TRUE(intact.count(c.path)) << c.name;

    for (const ChoiceFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Telling a problem once is remembered by the cache object. A new one for each case has
        // nothing told yet, while its paths are the same because broker and token are.
        auto fresh = accountCache();  // a new start: nothing told yet
        // Kept outside the inner block, because the way the file was blocked is needed after the
        // block has been lifted.
        std::optional<platform::test::BlockedPath::How> how;
        {
            const auto blocked = platform::test::BlockedPath::unreadableInPlace(c.path);
            how = blocked.how();
            SCOPED_TRACE(blocked.description());
            // The expected reason depends on how the file could be blocked: either its permissions
            // are taken away, or a folder stands in its place, and each gives its own system
            // error.
            const std::string reason =
                std::make_error_code(how == platform::test::BlockedPath::How::WrongKind ? std::errc::is_a_directory
                                                                                        : std::errc::permission_denied)
                    .message();
            // The lambdas look through the variable cache, so this swap makes them use the new
            // one. The swap at the end puts the long-lived cache back and lets the used one go.
            std::swap(cache, fresh);
            EXPECT_FALSE(c.loads());
            const auto told = cache->takeSetAside();
            if (c.path == cache->logincachefile()) {
                EXPECT_TRUE(told.empty());
                EXPECT_EQ(cache->loginInfoReadError().message(), reason);
            } else {
                // Here the entry carries the file's own path, false because it was not moved, and
                // the reason for the user.
                EXPECT_EQ(told, (std::vector<localCache::DamagedFile>{{c.path, false, reason}}));
            }
            EXPECT_FALSE(c.loads());
            EXPECT_TRUE(cache->takeSetAside().empty());  // told once
            // A save that answers says it did not save; the others are held to the file by the
            // comparison of the home below.
            const std::optional<bool> saved = c.saves();
            if (saved) {
                EXPECT_FALSE(*saved);
            }
            std::swap(cache, fresh);
        }
        // In this case a folder took the file's place. That it is still there shows the save did
        // not replace it; then it is removed and the file is put back, so that the comparison
        // below works for both ways of blocking.
        if (how == platform::test::BlockedPath::How::WrongKind) {
            EXPECT_TRUE(fs::is_directory(c.path));
            fs::remove(c.path);
            ASSERT_TRUE(writeFile(c.path, intact.at(c.path)));
        }
        // Made after the block is lifted, so the file can be read again. It also covers the saves
        // that return nothing: defaults written by one of them would show here.
        EXPECT_EQ(homeFiles(), intact);
    }
}

// A second damaged copy of a file already set aside does not take the first one's place.
TEST_F(LocalCacheTest, ASecondDamagedFileIsSetAsideBesideTheFirst) {
    auto cache = makeCache();
    const std::string path = cache->localhqparamcachefile();
    // Neither text is an archive, so each load moves the file away and leaves the path free for
    // the next round. The texts differ to show which copy went where.
    for (const char* damage : {"first", "second"}) {
        ASSERT_TRUE(writeFile(path, damage));
        EXPECT_FALSE(cache->loadHqParamInfo());
    }
    // Both are told in one answer, in the order in which they were found. The second gets a number
    // after its name because the first name is taken.
    EXPECT_EQ(cache->takeSetAside(),
              (std::vector<localCache::DamagedFile>{{path + ".corrupt", true}, {path + ".corrupt1", true}}));
    EXPECT_EQ(readFile(path + ".corrupt"), "first");
    EXPECT_EQ(readFile(path + ".corrupt1"), "second");
}

// Caches of server data are fetched again: a damaged one is logged with its path and left
// to be saved over, never set aside or told.
TEST_F(LocalCacheTest, ADamagedCacheOfServerDataIsLoggedAndLeftToBeRebuilt) {
    auto cache = accountCache();
    struct Case {
        const char* name;
        std::string path;
        std::function<bool()> loads;
    };
    // The names also have to appear in the logged line, so they are part of the check and not just
    // labels. The holder accounts need the token that accountCache has set.
    const Case cases[] = {
        {"information links", cache->localzxlinkcachefile(),
         [&] {
             ZxLinkInfo links;
             return cache->loadZxLinkInfo(links);
         }},
        {"traffic counters", cache->locallltjcachefile(), [&] { return bool(cache->loadDataLltjInfo()); }},
        {"update flags", cache->versionparamcachefile(),
         [&] {
             VersionParam version;
             return cache->loadVersionParam(version);
         }},
        {"market rules", cache->scinfocachefile(),
         [&] {
             ScInfo rules;
             return cache->loadScInfo(rules);
         }},
        {"holder accounts", cache->gddmcachefile(),
         [&] {
             GdInfo holders;
             return cache->loadGddm(holders);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(c.path, "bplist00\xff garbage"));
        std::vector<std::string> lines;
        // Listens only while the load runs, so the line counted below cannot come from writing the
        // file.
        platform::Log::setSink([&](platform::LogLevel level, std::string_view message) {
            if (level <= platform::LogLevel::Warning) lines.emplace_back(message);
        });
        EXPECT_FALSE(c.loads());
        platform::Log::setSink({});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.path), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
        // The file stays where it is, since the next save replaces it and nothing of the user's
        // own would be lost.
        EXPECT_TRUE(fs::exists(c.path));
        EXPECT_FALSE(fs::exists(c.path + ".corrupt"));
        EXPECT_TRUE(cache->takeSetAside().empty());
    }
}

}  // namespace
