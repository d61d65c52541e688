/*
 * These tests hold the session and configuration records to their stored form. The first two cases
 * compare the exact key set each record encodes, and the next sends filled records through
 * archiveRecord and unarchiveRecord. The later cases decode handwritten archives with missing or
 * placeholder entries, and bytes that should yield nothing. Together they separate what is
 * persisted from what is session state or derived data, which is dropped or rebuilt on restore.
 * Two shared helpers do the round trip and the handwritten decoding, both under the name "root".
 */
#include "records/DataLitj.h"
#include "records/GdInfo.h"
#include "records/GpdmlInfo.h"
#include "records/HqParamInfo.h"
#include "records/HttpProxyInfo.h"
#include "records/JjInfo.h"
#include "records/JyParamInfo.h"
#include "records/LoginInfo.h"
#include "records/RecordArchive.h"
#include "records/ScInfo.h"
#include "records/StyleParams.h"
#include "records/TradeSiteInfo.h"
#include "records/VersionParam.h"
#include "records/YhxxInfo.h"
#include "records/ZxLinkInfo.h"

#include "foundation/LocalDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace etrade {
namespace {

using Keys = std::set<std::string>;

// Encodes straight into an archiver without producing bytes, so it shows what the record itself
// writes, under the exact names a stored file would contain.
template <class T>
Keys encodedKeysOf(const T& record) {
    platform::KeyedArchiver coder;
    record.encodeWithCoder(coder);
    Keys keys;
    for (const auto& [key, value] : coder.fields()) keys.insert(key);
    return keys;
}

// Reports failures with EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. On failure it returns a default T, so the caller carries on and its own
// comparison usually fails as well.
template <class T>
T roundTrip(const T& record) {
    auto bytes = archiveRecord("root", record);
    EXPECT_TRUE(bytes);
    if (!bytes) return T{};
    auto back = unarchiveRecord<T>(*bytes, "root");
    EXPECT_TRUE(back);
    return back ? std::move(*back) : T{};
}

// An archive written by hand under a class tag, to stand for files missing some keys.
struct Handmade : platform::Archivable {
    Handmade(std::string tag, std::function<void(platform::KeyedArchiver&)> write)
        : tag_(std::move(tag)), write_(std::move(write)) {}
    std::string classTag() const override { return tag_; }
    // The callback decides which keys exist, so each test can leave out exactly the entries it
    // wants to see missing.
    void encode(platform::KeyedArchiver& coder) const override { write_(coder); }
    void decode(const platform::KeyedUnarchiver&) override {}
    std::string tag_;
    std::function<void(platform::KeyedArchiver&)> write_;
};

// Writes the callback's keys under the given tag and reads them back as a real T. The tag must
// therefore be the class tag of T, or the read gives nothing and the test is marked as failed.
template <class T>
T decodeHandmade(const std::string& tag, std::function<void(platform::KeyedArchiver&)> write) {
    auto bytes = platform::KeyedArchiver::archive("root", Handmade(tag, std::move(write)));
    EXPECT_TRUE(bytes);
    auto back = bytes ? unarchiveRecord<T>(*bytes, "root") : std::nullopt;
    EXPECT_TRUE(back);
    return back ? std::move(*back) : T{};
}

// A whole number of seconds, so exact comparison after a round trip does not depend on how finely
// an archive stores fractions of a second.
const auto kDay = std::chrono::system_clock::time_point(std::chrono::seconds(1704187805));

TEST(SessionRecordArchiveTest, ConfigurationRecordsUseTheirExactKeys) {
    // The search mark and the two times have no keys here, so they never reach a file.
    // DecodingStartsFromAnEmptyRecord checks what they become on restore.
    EXPECT_EQ(encodedKeysOf(TradeSite{}),
              (Keys{"TradeSitenport", "TradeSiteweight", "TradeSitehosttype", "TradeSitetradever", "TradeSitesname",
                    "TradeSiteip", "TradeSiteyybids"}));
    EXPECT_EQ(encodedKeysOf(HqParamInfo{}),
              (Keys{"HqParamInfobautocheckfast", "HqParamInfobautorefreshhq", "HqParamInfonhqrefreshspan",
                    "HqParamInfonsortrefreshspan", "HqParamInfonfontsize", "HqParamInfonjylockspan",
                    "HqParamInfostrversion"}));
    EXPECT_EQ(encodedKeysOf(ZxLinks{}), (Keys{"ZxLinksname", "ZxLinksurl"}));
    EXPECT_EQ(encodedKeysOf(ZxLinkInfo{ZxLinks{}, std::vector<ZxLinks>{}}),
              (Keys{"ZxLinkInfomainlink", "ZxLinkInfolinkItems"}));
    // The only key mentions the refresh span, yet the lock-screen span survives a round trip in
    // the next tests, so that is the name it is stored under. Renaming the key would lose the
    // saved setting.
    EXPECT_EQ(encodedKeysOf(JyParamInfo{}), (Keys{"JyParamInfonhqrefreshspan"}));
    EXPECT_EQ(
        encodedKeysOf(VersionParam{}),
        (Keys{"VersionParamversionID", "VersionParamhostUpdate", "VersionParamriskUpdate", "VersionParamserviceUpdate",
              "VersionParamzxUpdate", "VersionParamblzdone", "VersionParamblzdtwo"}));
    // The keys start with "StyleParam", without the final s of the type name, so they can't be
    // derived from it.
    EXPECT_EQ(encodedKeysOf(StyleParams{}),
              (Keys{"StyleParamcolorStyle", "StyleParampaomaStyle", "StyleParamlanStyle", "StyleParambackStyle",
                    "StyleParamblzdone", "StyleParamblzdtwo"}));
}

TEST(SessionRecordArchiveTest, SessionRecordsUseTheirExactKeys) {
    EXPECT_EQ(encodedKeysOf(LoginInfo{}),
              (Keys{"LoginInfobsavezh", "LoginInfonaqfs", "LoginInfom_loginWtType", "LoginInfom_rawzjzh",
                    "LoginInfom_rawbranchid", "LoginInfom_strzhlx"}));
    EXPECT_EQ(encodedKeysOf(MultizhLogininfo{}), (Keys{"MultizhLogininfozhinfos"}));
    EXPECT_EQ(encodedKeysOf(TradeSiteInfo{}),
              (Keys{"TradeSiteInfobfindbest", "TradeSiteInfonlastindex", "TradeSiteInfotradesites"}));
    // Both dates are optional and are set before encoding, because the expected set includes their
    // keys. The other dated records below are prepared in the same way.
    DataLitj counters;
    counters.savedate = counters.cleandate = kDay;
    EXPECT_EQ(encodedKeysOf(counters),
              (Keys{"DataLitjWifisndlen", "DataLitjWifircvlen", "DataLitjg3sndlen", "DataLitjg3rcvlen",
                    "DataLitjsavedate", "DataLitjcleandate"}));
    EXPECT_EQ(
        encodedKeysOf(HttpProxyInfo{}),
        (Keys{"HttpProxyUseFlag", "HttpProxyAddress", "HttpProxyPort", "HttpProxyUsername", "HttpProxyPassword"}));
    EXPECT_EQ(encodedKeysOf(GdmxInfo{}),
              (Keys{"GdmxInfowttype", "GdmxInfospecTrade", "GdmxInfobxyjygd", "GdmxInfogdmc", "GdmxInfogddm",
                    "GdmxInfozjzh", "GdmxInfoxwdm", "GdmxInfomemo"}));
    GdInfo set;
    set.savedate = kDay;
    EXPECT_EQ(encodedKeysOf(set), (Keys{"GdInfogddms", "GdInfosavedate"}));
    // The date is stored under a key that starts with GdInfo, and the list keys don't follow the
    // member names either. These spellings are part of the file format and have to stay as they
    // are.
    GpdmlInfo lists;
    lists.savedate = kDay;
    EXPECT_EQ(encodedKeysOf(lists), (Keys{"szGpdlm", "shGpdlm", "GdInfosavedate"}));
    EXPECT_EQ(encodedKeysOf(Yhxxmx{}),
              (Keys{"Yhxxmxbz", "Yhxxmxzcmm", "Yhxxmxzrmm", "Yhxxmxyhyemm", "Yhxxmxyhdm", "Yhxxmxyhmc", "Yhxxmxyhzh",
                    "Yhxxmxzjzh"}));
    YhxxInfo banks;
    banks.savedate = kDay;
    EXPECT_EQ(encodedKeysOf(banks), (Keys{"YhxxInfosavedate", "YhxxInfoyhmxs"}));
    // For this wide record the number of keys is checked together with one exact name. A new
    // persisted field therefore means updating the count.
    EXPECT_EQ(encodedKeysOf(ScStrucInfo{}).size(), 17u);
    EXPECT_TRUE(encodedKeysOf(ScStrucInfo{}).count("ScStrucInfofqbj"));
    ScInfo rules;
    rules.savedate = kDay;
    EXPECT_EQ(encodedKeysOf(rules), (Keys{"ScInfom_scinfos", "ScInfosavedate"}));
    EXPECT_EQ(encodedKeysOf(JjgsInfo{}),
              (Keys{"JjgsInfonjjbs", "JjgsInfojjgsdm", "JjgsInfojjgsmc", "JjgsInfojjgsdesc"}));
    EXPECT_EQ(encodedKeysOf(JjZhInfo{}),
              (Keys{"JjZhInfojjgsdm", "JjZhInfojjgsmc", "JjZhInfojjzh", "JjZhInfokhmc", "JjZhInfozjhm"}));
    EXPECT_EQ(encodedKeysOf(JjdmInfo{}).size(), 11u);
    EXPECT_TRUE(encodedKeysOf(JjdmInfo{}).count("JjdmInfozgshfe"));
    JjInfo funds;
    funds.savedate = kDay;
    EXPECT_EQ(encodedKeysOf(funds), (Keys{"JjInfojjzhinfo", "JjInfojjdminfo", "JjInfojjgsinfo", "JjInfosavedate"}));
}

// Records whose whole content is persisted are compared as a whole. Where some state is meant to
// be lost, the test compares the persisted fields and then checks the reset ones separately.
TEST(SessionRecordArchiveTest, RoundTrips) {
    HqParamInfo hq;
    hq.bautorefreshhq = false;
    hq.nhqrefreshspan = 3;
    hq.nfontsize = 12;
    hq.strversion = "1.0";
    EXPECT_EQ(roundTrip(hq), hq);

    ZxLinkInfo links;
    links.mainlink = ZxLinks{"main", "http://127.0.0.1/"};
    links.linkItems = std::vector<ZxLinks>{{"a", "u1"}, {"b", "u2"}};
    EXPECT_EQ(roundTrip(links), links);
    // A record with nothing filled in must come back equal to a fresh one, so absent links are not
    // turned into present but blank ones.
    EXPECT_EQ(roundTrip(ZxLinkInfo{}), ZxLinkInfo{});

    JyParamInfo jy;
    jy.nlockscreenspan = 5;
    EXPECT_EQ(roundTrip(jy).nlockscreenspan, 5);
    VersionParam version{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(roundTrip(version), version);
    StyleParams style{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(roundTrip(style), style);

    LoginInfo login;
    login.bsavezh = false;
    login.naqfs = 1;
    login.m_loginWtType = 9;
    login.m_rawzjzh = "1001";
    login.m_rawbranchid = "12总部";
    login.m_strzhlx = "客户号";
    EXPECT_EQ(roundTrip(login), login);
    MultizhLogininfo remembered;
    // A filled entry followed by a default one shows that a blank record inside a list keeps its
    // place and is not skipped.
    remembered.zhinfos = {login, LoginInfo{}};
    EXPECT_EQ(roundTrip(remembered), remembered);

    TradeSite site;
    site.nport = 7708;
    site.ip = "127.0.0.1";
    site.sname = "本地";
    site.hosttype = 1;
    site.tradever = true;
    TradeSiteInfo sites;
    sites.bfindbest = true;
    sites.nlastindex = 1;
    sites.tradesites = {site, site};
    const TradeSiteInfo sitesBack = roundTrip(sites);
    EXPECT_TRUE(sitesBack.bfindbest);
    EXPECT_EQ(sitesBack.nlastindex, 1);
    ASSERT_EQ(sitesBack.tradesites.size(), 2u);
    EXPECT_EQ(sitesBack.tradesites[1].ip, "127.0.0.1");

    // The two dates lie a day apart, so mixing up their keys while encoding or decoding would
    // break the equality.
    DataLitj counters{1.5f, 2.5f, 3.5f, 4.5f, kDay, kDay - std::chrono::hours(24)};
    EXPECT_EQ(roundTrip(counters), counters);

    GdmxInfo gd{1, 7, false, "张三", "A001", "1001", "X1", "备注"};
    GdInfo set;
    set.gddms = {gd, gd};
    set.savedate = kDay;
    // Runs before archiving, so the zero flag and count checked below belong to a set that had
    // already been through this step. Code that restores a set has to run the calculation again.
    set.CalcGdInfo(8, "");
    const GdInfo setBack = roundTrip(set);
    EXPECT_EQ(setBack.gddms, set.gddms);
    EXPECT_EQ(setBack.savedate, kDay);
    EXPECT_EQ(setBack.m_SHA_MainFlag, 0);  // choices are made again after a restore
    EXPECT_EQ(setBack.m_gdcount, 0);

    GpdmlInfo lists;
    lists.szGPArray = {StockInfo{0, "000001", "平安银行", "PAYH"}};
    lists.shGPArray = {StockInfo{1, "600000", "浦发银行", "PFYH"}};
    lists.savedate = kDay;
    EXPECT_EQ(roundTrip(lists), lists);

    YhxxInfo banks;
    // The flag has no key in the archive, so it is set here only to show that it comes back false.
    banks.bqueryyhflag = true;
    banks.savedate = kDay;
    banks.yhmxs = {Yhxxmx{2, 1, 3, 0, "01", "工行", "6222", "1001"}};
    const YhxxInfo banksBack = roundTrip(banks);
    EXPECT_EQ(banksBack.yhmxs, banks.yhmxs);
    EXPECT_EQ(banksBack.savedate, kDay);
    EXPECT_FALSE(banksBack.bqueryyhflag);

    ScInfo rules;
    // The rules are loaded from text: a count line, then a numbered line with comma-separated
    // values for the single entry.
    rules.loadScInfosText("SC_NUM=1\nSC_0001=0,00,1,0,SZA,2,0,-1,GU,1,2,3,4,5,6,0.5,0.25,");
    rules.savedate = kDay;
    const ScInfo rulesBack = roundTrip(rules);
    EXPECT_EQ(rulesBack.m_scinfos, rules.m_scinfos);
    EXPECT_FALSE(rulesBack.m_bHasSCStruc);  // the archive cache sets it on restore

    JjInfo funds;
    JjdmInfo product;
    product.jjdm = "F1";
    product.jjmc = "甲";
    // Needs double precision: near this size neighbouring floats are 1 apart, so a float would
    // round it to 12345678. The fraction 0.125 is exact in binary, so equality can be tested
    // directly.
    product.zgshfe = 12345678.125;
    product.jjjz = 1.25f;
    product.njjjyzt = 1;
    // Products and accounts go in through the add methods, so what those derive is already in
    // place before archiving. The final equality then holds only if decoding derives the same
    // again.
    funds.addProduct(product);
    JjZhInfo account{"C1", "公司", "J1", "张三", "110"};
    funds.addAccount(account);
    funds.jjgsinfo = {JjgsInfo{0, "C1", "公司", "C1 公司"}};
    funds.savedate = kDay;
    EXPECT_EQ(roundTrip(funds), funds);  // derived lists and counts are rebuilt
}

// A key missing from an archive gives a blank value of zero, false or empty text, even where a
// newly created record starts with something else. Lock spans are the exception, as they are
// raised to at least 1.
TEST(SessionRecordArchiveTest, DecodingStartsFromAnEmptyRecord) {
    const HqParamInfo hq = decodeHandmade<HqParamInfo>(
        "HqParamInfo", [](platform::KeyedArchiver& c) { c.encodeInt32("HqParamInfonjylockspan", 0); });
    EXPECT_EQ(hq.njylockspan, 1);
    EXPECT_EQ(hq.strversion, "");
    EXPECT_FALSE(hq.bautocheckfast);  // from the archive, not the new-record default
    EXPECT_FALSE(hq.bautorefreshhq);
    EXPECT_EQ(hq.nhqrefreshspan, 0);
    EXPECT_EQ(hq.nfontsize, 0);
    HqParamInfo negative;
    // The lower bound also covers negative values and applies to deepcopy as well as to the
    // archive: -4 becomes 1 on both paths.
    negative.njylockspan = -4;
    EXPECT_EQ(roundTrip(negative).njylockspan, 1);
    EXPECT_EQ(negative.deepcopy().njylockspan, 1);

    TradeSite measured;
    measured.bfindbest = true;
    measured.ntime = 0.3;
    measured.stime = 0.5;
    const TradeSite restored = roundTrip(measured);
    EXPECT_FALSE(restored.bfindbest);
    // Restored times are 0.0, while a fresh or deep-copied TradeSite has -1.0. Code that looks for
    // unmeasured sites has to expect both values.
    EXPECT_EQ(restored.ntime, 0.0);
    EXPECT_EQ(restored.stime, 0.0);

    const LoginInfo login = decodeHandmade<LoginInfo>("LoginInfo", [](platform::KeyedArchiver& c) {
        c.encodeText("LoginInfom_rawzjzh", "(null)");
        c.encodeText("LoginInfom_strzhlx", "客户号");
    });
    EXPECT_EQ(login.m_loginWtType, 0);
    EXPECT_FALSE(login.bsavezh);
    EXPECT_EQ(login.m_rawzjzh, "");  // placeholder of older copies reads as blank
    EXPECT_EQ(login.m_strzhlx, "客户号");

    const DataLitj counters =
        decodeHandmade<DataLitj>("DataLitj", [](platform::KeyedArchiver& c) { c.encodeFloat("DataLitjg3sndlen", 9); });
    EXPECT_EQ(counters.g3sndlen, 9);
    // A missing date stays without a value instead of turning into the zero point of the date
    // scale, so callers can still tell that nothing was saved.
    EXPECT_FALSE(counters.savedate);
    EXPECT_FALSE(counters.cleandate);

    const GdmxInfo gd =
        decodeHandmade<GdmxInfo>("GdmxInfo", [](platform::KeyedArchiver& c) { c.encodeText("GdmxInfogddm", "A1"); });
    EXPECT_EQ(gd.gddm, "A1");
    EXPECT_EQ(gd.memo, "");

    const GpdmlInfo lists = decodeHandmade<GpdmlInfo>("GpdmlInfo", [](platform::KeyedArchiver& c) {
        // Dates are written in the form toReference produces, and decoding has to return the
        // original time point. The key is the GdInfo one that this record shares.
        c.encodeDate("GdInfosavedate", platform::LocalDate::toReference(kDay));
    });
    EXPECT_EQ(lists.savedate, kDay);
    EXPECT_TRUE(lists.szGPArray.empty());
}

// The password is handled differently in each direction: one found in an older archive is still
// read, but encoding writes a blank in its place. After a save and a restore the user name and
// port can be there while the password is empty.
TEST(SessionRecordArchiveTest, ProxyTextsAndPassword) {
    const HttpProxyInfo old = decodeHandmade<HttpProxyInfo>("HttpProxyInfo", [](platform::KeyedArchiver& c) {
        c.encodeBool("HttpProxyUseFlag", true);
        c.encodeText("HttpProxyPort", "(null)");
        c.encodeText("HttpProxyAddress", "10.0.0.1");
        c.encodeText("HttpProxyPassword", "old-secret");
    });
    EXPECT_TRUE(old.beUsedFlag);
    EXPECT_EQ(old.httpProxyPort, "");
    EXPECT_EQ(old.httpProxyUsername, "");  // missing key
    EXPECT_EQ(old.httpProxyAddress, "10.0.0.1");
    EXPECT_EQ(old.httpProxyPassword, "old-secret");

    HttpProxyInfo proxy;
    proxy.beUsedFlag = true;
    proxy.httpProxyAddress = "127.0.0.1";
    proxy.httpProxyPort = "3128";
    // The placeholder text is encoded unchanged and only becomes blank when it is decoded, as the
    // checks on the stored field and on the restored record show.
    proxy.httpProxyUsername = "(null)";
    proxy.httpProxyPassword = "s3cret";
    platform::KeyedArchiver coder;
    proxy.encodeWithCoder(coder);
    ASSERT_TRUE(coder.fields().count("HttpProxyPassword"));
    // The key stays present with an empty text. As the argument "x" differs from the expected
    // result, a blank can't be mistaken for that argument being handed back.
    EXPECT_EQ(coder.fields().at("HttpProxyPassword").toText("x"), "");  // never on disk
    EXPECT_EQ(coder.fields().at("HttpProxyUsername").toText(), "(null)");
    auto bytes = archiveRecord("root", proxy);
    ASSERT_TRUE(bytes);
    // Searches the finished bytes as one string, so the password would also be found if it had
    // been written under some other key.
    const std::string raw(bytes->begin(), bytes->end());
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);
    const HttpProxyInfo back = *unarchiveRecord<HttpProxyInfo>(*bytes, "root");
    EXPECT_EQ(back.httpProxyUsername, "");
    EXPECT_EQ(back.httpProxyPassword, "");
    EXPECT_EQ(back.httpProxyPort, "3128");
}

TEST(SessionRecordArchiveTest, GarbageAndForeignArchivesGiveNothing) {
    const platform::Bytes garbage{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xff, 0x01};
    EXPECT_FALSE(unarchiveRecord<GdInfo>(garbage, "root"));
    EXPECT_FALSE(unarchiveRecord<JjInfo>(platform::Bytes{}, "root"));
    auto loginBytes = archiveRecord("root", LoginInfo{});
    ASSERT_TRUE(loginBytes);
    EXPECT_FALSE(unarchiveRecord<HttpProxyInfo>(*loginBytes, "root"));  // another class
    EXPECT_FALSE(unarchiveRecord<LoginInfo>(*loginBytes, "other"));
    // Samples every seventh length from 0 up to just below the full size. The result is ignored,
    // because the point is only that each shortened archive can be read to an end.
    for (std::size_t cut = 0; cut < loginBytes->size(); cut += 7) {
        platform::Bytes truncated(loginBytes->begin(), loginBytes->begin() + static_cast<std::ptrdiff_t>(cut));
        (void)unarchiveRecord<LoginInfo>(truncated, "root");  // must not crash
    }
}

}  // namespace
}  // namespace etrade
