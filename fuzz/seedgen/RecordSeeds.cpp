// Seeds of the record targets: archives written by the archive cache's own saves, the
// keyed archiver's and property list's own output, and the bundled sample configuration
// and rule files.
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyList.h"
#include "records/OwedRequestsKept.h"
#include "seedgen/SeedRegistry.h"
#include "support/CacheLoads.h"

namespace seedgen {

namespace {

using namespace etrade;
using harness::CacheArchive;

// Reads a file below the source directory the build defines, byte for byte. A file that cannot be
// opened gives an empty string and no error.
std::string ReadSource(const char* relative) {
    std::ifstream in(std::string(ETRADE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples every archive is saved from.
struct Samples {
    // Save passes the addresses of these members to the cache, so one Samples object serves all
    // archives. The same sites go into three of them, and the same funds into two.
    LoginInfo login;
    MultizhLogininfo logins;
    ScInfo rules;
    TradeSiteInfo sites;
    HqParamInfo hq;
    DataLitj counters;
    ZxLinkInfo links;
    GpdmlInfo lists;
    VersionParam version{1, 2, 3, 4, 5, 6, 7};
    StyleParams style{1, 2, 3, 4, 5, 6};
    gridCellInfoForCache columns;
    HttpProxyInfo proxy;
    GdInfo holders;
    YhxxInfo banks;
    JjInfo funds;
    JyParamInfo jy;

    // Fills the members in an order that matters where one is copied into another: login is
    // complete before it goes into logins, and site before it goes into sites.
    Samples() {
        login.naqfs = 1;
        login.m_rawzjzh = "1001";
        login.m_rawbranchid = "12总部";
        login.m_strzhlx = "客户号";
        // A filled login beside an untouched one, so the archive holds both set and default
        // members.
        logins.zhinfos = {login, LoginInfo{}};
        // The rules are produced by the parser from text, not set by hand. SC_NUM must equal the
        // number of SC_ lines that follow, here two.
        rules.loadScInfosText("SC_NUM=2\nSC_0001=0,00,1,0,SZA,2,0,-1,GU,1,2,3,4,5,6,0.5,0.25,\n"
                              "SC_0002=1,60,1,0,SHA,2,0,-1,GU,1,2,3,4,5,6,0.5,0.25,");
        TradeSite site;
        site.nport = 7708;
        site.ip = "127.0.0.1";
        site.sname = "本地";
        site.hosttype = 1;
        sites.bfindbest = true;
        // Index 1 is the last of the two sites stored on the next line; it has to stay below their
        // number.
        sites.nlastindex = 1;
        sites.tradesites = {site, site};
        hq.nhqrefreshspan = 3;
        hq.strversion = "1.0";
        // The last two values are absent while the first four are present, so the archive covers
        // both cases of an optional number.
        counters = DataLitj{1.5f, 2.5f, 3.5f, 4.5f, std::nullopt, std::nullopt};
        links.mainlink = ZxLinks{"main", "http://127.0.0.1/"};
        links.linkItems = std::vector<ZxLinks>{{"a", "u1"}, {"b", "u2"}};
        lists.szGPArray = {StockInfo{0, "000001", "平安银行", "PAYH"}};
        lists.shGPArray = {StockInfo{1, "600000", "浦发银行", "PFYH"}, StockInfo{1, "600004", "白云机场", "BYJC"}};
        columns.gridCellInfoArray = std::vector<GridCellInfo>{GridCellInfo{0, "代码", 80, 0, true, true, 0},
                                                              GridCellInfo{6, "现价", 60, 6, true, false, 1}};
        proxy.beUsedFlag = true;
        proxy.httpProxyAddress = "127.0.0.1";
        proxy.httpProxyPort = "17080";
        proxy.httpProxyUsername = "user";
        // The first entry has all its texts filled, the second has two empty ones and the opposite
        // flag.
        holders.gddms = {GdmxInfo{1, 7, false, "张三", "A001", "1001", "X1", "备注"},
                         GdmxInfo{0, 0, true, "张三", "0001", "1001", "", ""}};
        banks.yhmxs = {Yhxxmx{2, 1, 3, 0, "01", "工行", "6222", "1001"}};
        JjdmInfo product;
        product.jjdm = "F1";
        product.jjmc = "甲";
        product.jjjz = 1.25f;
        product.njjjyzt = 1;
        funds.addProduct(product);
        funds.addAccount(JjZhInfo{"C1", "公司", "J1", "张三", "110"});
        funds.jjgsinfo = {JjgsInfo{0, "C1", "公司", "C1 公司"}};
        jy.nlockscreenspan = 5;
    }

    // Maps an archive number to the matching save call. An archive without its own case falls to
    // the default and is written as the JyParamInfo sample, so a new enumerator needs a case here.
    void Save(const localCache& c, CacheArchive a) {
        using namespace harness;
        switch (a) {
        case kLogin: c.SaveLoginInfo(&login); break;
        case kMultilogin: c.SaveMultiloginInfo(&logins); break;
        case kScInfo: c.SaveScInfo(&rules); break;
        case kJySite: c.SaveLocalJySite(&sites); break;
        case kXyJySite: c.SaveLocalXYJySite(&sites); break;
        case kHqSite: c.SaveLocalHqSite(&sites); break;
        case kHqParam: c.SaveHqParamInfo(&hq); break;
        case kLltj: c.SaveDataLltjInfo(&counters); break;
        case kZxLink: c.SaveZxLinkInfo(&links); break;
        case kGpdml: c.SaveGpdml(&lists); break;
        case kVersion: c.SaveVersionParam(&version); break;
        case kStyle: c.SaveStyleParam(&style); break;
        case kGridCell: c.SaveGridCellInfo(&columns); break;
        case kHttpProxy: c.SaveHttpProxyInfo(&proxy); break;
        case kGddm: c.SaveGddm(&holders); break;
        case kYhxx: c.SaveYhxx(&banks); break;
        case kJjxx: c.SaveJjxx(&funds); break;
        case kLcxx: c.SaveLcxx(&funds); break;
        default: c.SaveJyParamInfo(&jy); break;
        }
    }
};

// Every archive as the cache writes it, by archive.
std::vector<Seed> CacheArchives() {
    // The cache belongs to this object, which has to outlive the loop because both the saving and
    // the paths go through it.
    cacheloads::CacheHome home;
    Samples samples;
    std::vector<Seed> archives;
    for (int i = 0; i < harness::kCacheArchiveCount; ++i) {
        // The loop counter is used as the archive number, so the enumerators must run from 0
        // without gaps up to the count.
        const auto a = static_cast<CacheArchive>(i);
        samples.Save(*home.cache, a);
        // Reads back at most 1 MiB of the file the save has just written.
        auto bytes = platform::FileIO::readFile(cacheloads::PathOf(*home.cache, a), 1 << 20);
        // A file that cannot be read still takes a place, as an empty seed. Without it every later
        // archive would move down one index and be taken for its neighbour.
        archives.push_back(bytes ? *bytes : Seed{});
    }
    return archives;
}

// The head byte is the archive's own index. Skipping an empty one does not renumber the rest: if
// archive 3 is missing, archive 4 is still added under 4.
void AddCacheSeeds(Seeds& s) {
    const auto archives = CacheArchives();
    for (std::size_t i = 0; i < archives.size(); ++i)
        if (!archives[i].empty()) s.Add(static_cast<uint8_t>(i), archives[i]);
}

// The keyed archive the property-list target decodes (fuzz/plist_fuzz.cpp): a node class
// with a number, a float, a text, a date, a text list, a child and a list of children.
struct Node : platform::Archivable {
    // Counts the levels below the root and stops the recursion in encode; it is not written to the
    // archive itself.
    int depth = 0;
    std::string classTag() const override { return "Node"; }
    void encode(platform::KeyedArchiver& a) const override {
        a.encodeInt32("i", 42);
        a.encodeFloat("f", 1.5f);
        a.encodeText("t", "价格");
        a.encodeDate("d", 7.3e8);
        a.encodeTexts("l", {"a", "b"});
        // Depths 0 and 1 write children and depth 2 writes none. Each of those nodes encodes its
        // child three times, once alone and twice in the list, which gives 1 + 3 + 9 = 13 nodes. A
        // higher limit triples the last level each time.
        if (depth < 2) {
            Node child;
            child.depth = depth + 1;
            a.encodeObject("n", child);
            a.encodeObjects("k", std::vector<Node>{child, child});
        }
    }
    // Required by the base class but empty, because nodes are only written here.
    void decode(const platform::KeyedUnarchiver&) override {}
};

}  // namespace

void AddRecordSeeds(SeedRegistry& registry) {
    // Both targets get the same seeds, but each registration builds the archives anew when it
    // runs.
    registry.Add("archive_cache_fuzz", AddCacheSeeds);
    registry.Add("archive_cache_file_fuzz", AddCacheSeeds);
    registry.Add("session_archive_fuzz", [](Seeds& s) {
        // No head byte here, so the seeds are the archive bytes alone.
        for (const Seed& archive : CacheArchives())
            if (!archive.empty()) s.Add(archive);
    });
    registry.Add("records_archive_fuzz", [](Seeds& s) {
        const auto archives = CacheArchives();
        // Indexing by enumerator relies on the list keeping a place for each archive. There is no
        // check for emptiness here, so an unreadable file would give an empty seed.
        s.Add(archives[harness::kGpdml]);
        s.Add(archives[harness::kGridCell]);
    });
    registry.Add("plist_fuzz", [](Seeds& s) {
        for (auto format : {platform::PlistFormat::Binary, platform::PlistFormat::Xml}) {
            // The result is optional: a format that fails to archive is skipped, and the plain
            // dictionary below is still tried.
            if (auto archive = platform::KeyedArchiver::archive("root", Node{}, format)) s.Add(*archive);
            // One entry for each kind of value: whole number, fraction, text, flag, date, bytes
            // and a list. The list holds mixed kinds and an empty list inside it.
            platform::PlistValue::Dict dict{
                {"n", 1},
                {"r", 2.5},
                {"t", "文本"},
                {"b", true},
                {"d", platform::PlistValue::Date{7.3e8}},
                {"x", platform::Bytes{0, 1, 2}},
                {"a", platform::PlistValue::Array{1, "two", platform::PlistValue::Array{}}}};
            if (auto bytes = platform::PropertyList::serialize(platform::PlistValue(dict), format)) s.Add(*bytes);
        }
    });
    registry.Add("owed_requests_file_fuzz", [](Seeds& s) {
        etrade::OwedRequest order;
        order.account = "10000001";
        order.what = "买入 600000,价格9.50,数量200股";
        order.code = "600000";
        order.side = 0;
        order.price = "9.50";
        order.quantity = "200";
        // Both times are fixed, 20000 days and 5 hours after their clocks' starts, so the seed
        // does not change from run to run.
        order.stampSent(std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)),
                        std::chrono::steady_clock::time_point(std::chrono::hours(5)), "127.0.0.1:17670#1.1");
        // A transfer fills bank, direction and amount where the order fills code, side, price and
        // quantity, and it carries no sent stamp.
        etrade::OwedRequest transfer;
        transfer.kind = etrade::OwedRequest::Kind::Transfer;
        transfer.account = "10000001";
        transfer.what = "银行转证券 1000元";
        transfer.bank = "0102";
        transfer.direction = 0;
        transfer.amount = "1000";
        etrade::AnsweredNumbers answered;
        // The last text equals the one the order was stamped with, so this answered contract and
        // the order name the same origin.
        answered.addContract("10000001", "7", {20261215, 36000, 18000}, "127.0.0.1:17670#1.1");
        answered.addSerial("10000001", "SN9", {20261215, 36010});
        s.Add(etrade::OwedRequestsKept::encode({order, transfer}, answered,
                                               {{"10000001", etrade::PasswordInDoubt::Kind::Trade}}));
        // The shortest form: one order, with the other arguments left at their defaults.
        s.Add(etrade::OwedRequestsKept::encode({order}));
        // A late refusal's words with it.
        etrade::OwedRequest refused = order;
        // Only the refusal differs from the copied order, stamp included, so the two records in
        // the next seed are otherwise equal.
        refused.refusal = "委托数量必须是100股的整数倍";
        s.Add(etrade::OwedRequestsKept::encode({order, refused}, answered));
        // With a request written ahead as it went out.
        etrade::OwedRequest ahead = order;
        ahead.fromUnclosedRun = true;
        s.Add(etrade::OwedRequestsKept::encode({transfer, ahead}, answered));
        // Both: a refusal answered late, written ahead, its box unseen.
        ahead.refusal = refused.refusal;
        // Here ahead has both the unclosed-run mark set earlier and the refusal, on top of what it
        // copied from the order.
        s.Add(etrade::OwedRequestsKept::encode({refused, ahead}, answered));
        // A cash repayment, and a password change on the wire; words cut to what a file holds.
        etrade::OwedRequest repayment;
        repayment.kind = etrade::OwedRequest::Kind::Repayment;
        repayment.account = "10000001";
        repayment.what = "现金还款 5000.00元";
        repayment.amount = "5000.00";
        // Ten bytes longer than the limit, so the encoder meets words it cannot keep whole.
        repayment.refusal = std::string(etrade::OwedRequestsKept::kMaxWordsSize + 10, 'x');
        // The empty braces hold the place of the passwords in doubt, so that the change with its
        // day and time lands in the fourth argument.
        s.Add(etrade::OwedRequestsKept::encode({order, repayment}, answered, {},
                                               {{{"10000001", etrade::PasswordInDoubt::Kind::Fund}, 20261215, 36020}}));
    });
    registry.Add("qsconfig_fuzz", [](Seeds& s) { s.Add(ReadSource("resources/eTrade.xml")); });
    registry.Add("scinfo_fuzz", [](Seeds& s) {
        const std::string rules = ReadSource("resources/scinfo2.ini");
        s.Add(rules);
        // The first rules alone, a smaller start.
        std::size_t cut = 0;
        // Each pass moves cut to the next line end, so after six passes it marks the sixth and
        // substr keeps six lines without the last line end. In a text with fewer, cut becomes
        // npos, the loop stops and substr returns the whole text.
        for (int lines = 0; lines < 6 && cut != std::string::npos; ++lines) cut = rules.find('\n', cut + 1);
        s.Add(rules.substr(0, cut));
    });
}

}  // namespace seedgen
