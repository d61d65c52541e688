/*
 * Checks the login, site, password, traffic-counter and proxy records, mostly for what their
 * copies keep, reset or tidy up. Several records distinguish an absent value from an empty one,
 * and the tests pin down which of the two each call leaves. Login records also go through an
 * archive and back, where stored account texts are cleaned and repeated entries dropped. Times
 * come from a fixed clock, so stamps can be compared exactly.
 */
#include "records/DataLitj.h"
#include "records/HttpProxyInfo.h"
#include "records/InputSave.h"
#include "records/LoginInfo.h"
#include "records/RecordArchive.h"
#include "records/TradeSiteInfo.h"

#include <gtest/gtest.h>

#include <chrono>

namespace etrade {
namespace {

TEST(LoginInfoTest, Defaults) {
    LoginInfo info;
    EXPECT_TRUE(info.bsavezh);
    EXPECT_EQ(info.naqfs, 0);
    // Type 8 is the one that the descriptions below label 资金账号.
    EXPECT_EQ(info.m_loginWtType, 8);
    EXPECT_EQ(info.m_rawzjzh, "");
    // A copy of absent texts stays blank; it never shows a placeholder.
    EXPECT_EQ(info.deepcopy().m_rawzjzh, "");
    EXPECT_EQ(info.deepcopy(), info);
}

// The argument matters here for type 9, where 16 gives 牛卡号 while 0 and 15 give 客户号. A type without
// a label, such as 5 or -1, gives the account alone, with no leading space.
TEST(LoginInfoTest, AccountDescriptions) {
    const struct {
        int type;
        int n;
        const char* expected;
    } cases[] = {
        {0, 0, "深A 123"},      {1, 0, "沪A 123"},     {2, 0, "深B 123"},    {3, 0, "沪B 123"},
        {8, 0, "资金账号 123"}, {9, 16, "牛卡号 123"}, {9, 0, "客户号 123"}, {9, 15, "客户号 123"},
        {12, 0, "三板A 123"},   {13, 0, "三板B 123"},  {14, 0, "三板G 123"}, {5, 0, "123"},
        {10, 0, "123"},         {-1, 0, "123"},        {15, 0, "123"},
    };
    for (const auto& tc : cases) {
        LoginInfo info;
        info.m_loginWtType = tc.type;
        info.m_rawzjzh = "123";
        EXPECT_EQ(info.GetZhDescribe(tc.n), tc.expected) << tc.type << "/" << tc.n;
    }
}

// The search returns 0 both for the first entry and for no match, so a caller that must know the
// difference has to compare the entry at 0 itself. Null arguments and an empty list also give 0.
TEST(MultizhLogininfoTest, IndexSearches) {
    MultizhLogininfo list;
    EXPECT_EQ(list.getIndex(nullptr), 0);
    const std::string account = "1001";
    EXPECT_EQ(list.getIndex(&account, nullptr), 0);

    auto entry = [](int type, const char* rawAccount) {
        LoginInfo info;
        info.m_loginWtType = type;
        info.m_rawzjzh = rawAccount;
        return info;
    };
    // Two entries share the account 2002 under different types, so a search by account alone and
    // one by account and type give different results.
    list.zhinfos = {entry(8, "1001"), entry(9, "2002"), entry(0, "2002"), entry(8, "3003")};
    EXPECT_EQ(list.getIndex(&list.zhinfos[2]), 2);
    const LoginInfo wrongType = entry(1, "2002");
    EXPECT_EQ(list.getIndex(&wrongType), 0);  // account alone does not match
    const LoginInfo first = entry(8, "1001");
    EXPECT_EQ(list.getIndex(&first), 0);  // a match at the front reads like none
    const LoginInfo blank = entry(8, "");
    EXPECT_EQ(list.getIndex(&blank), 0);

    const std::string a2002 = "2002";
    EXPECT_EQ(list.getIndex(&a2002, nullptr), 1);  // first entry with the account, any type
    LoginMode mode;
    // With a mode, zhlx has to equal the entry's m_loginWtType as well: type 0 skips the entry at
    // 1 and finds the one at 2, and type 3 finds none.
    mode.zhlx = 0;
    EXPECT_EQ(list.getIndex(&a2002, &mode), 2);
    mode.zhlx = 3;
    EXPECT_EQ(list.getIndex(&a2002, &mode), 0);
    const std::string a3003 = "3003";
    EXPECT_EQ(list.getIndex(&a3003, nullptr), 3);

    list.releasezhinfos2();
    EXPECT_TRUE(list.zhinfos.empty());
}

// A label is a bracketed group at the very end, and groups are removed until none is left there.
// The closing bracket is paired with its own opening one, so nested groups such as (a(b)(c)) go as
// a whole. If the last bracket has no partner, the text stays unchanged, even when a complete pair
// stands earlier in it.
TEST(LoginInfoTest, TheLabelShownAfterAnAccountIsNotPartOfIt) {
    const struct {
        const char* shown;
        const char* account;
    } cases[] = {
        {"10000001", "10000001"},
        {"10000001(资金账号)", "10000001"},
        {"10000001(资金账号)(资金账号)", "10000001"},
        {"A123(客户号)", "A123"},
        {"(资金账号)", ""},
        {"", ""},
        {"10000001)", "10000001)"},  // no label: left as it is
        {"10000001(信用账号(融资融券))", "10000001"},
        {"10000001(信用账号(融资融券))(资金账号)", "10000001"},
        {"10000001(a(b)(c))", "10000001"},
        {"10000001(信用账号)融资融券)", "10000001(信用账号)融资融券)"},  // unmatched: left as it is
    };
    for (const auto& c : cases) EXPECT_EQ(LoginInfo::accountWithoutLabel(c.shown), c.account) << c.shown;
}

// Logins once stored the account with the label the window shows after it, as a second
// account the server does not know; such a list reads as the accounts meant, each once,
// every other field as stored.
TEST(MultizhLogininfoTest, AccountsStoredWithTheirLabelReadWithoutItEachOnce) {
    auto entry = [](int type, const char* account, const char* label, int security, const char* branch) {
        LoginInfo info;
        info.m_loginWtType = type;
        info.m_rawzjzh = account;
        info.m_strzhlx = label;
        info.naqfs = security;
        info.m_rawbranchid = branch;
        return info;
    };
    MultizhLogininfo stored;
    // Seven entries become five. The second turns into 10000001 of type 8, which the first already
    // is, so it is dropped along with its own security and branch values. The third loses both
    // labels and stays, which makes the fifth a repeat. The fourth has the same account as the
    // first but type 9, so it is kept. The two blank accounts are not treated as repeats of each
    // other.
    stored.zhinfos = {
        entry(8, "10000001", "资金账号", 0, "1本地营业部"),
        entry(8, "10000001(资金账号)", "资金账号", 1, "2演示营业部"),
        entry(8, "20000002(资金账号)(资金账号)", "资金账号", 1, "1本地营业部"),
        entry(9, "10000001(资金账号)", "客户号", 0, ""),
        entry(8, "20000002", "资金账号", 0, ""),
        entry(8, "", "资金账号", 0, ""),
        entry(8, "", "资金账号", 1, ""),
    };
    const auto bytes = archiveRecord("ClientMultizhLogininfo", stored);
    ASSERT_TRUE(bytes);
    // The root key has to be the one used for archiving.
    const auto read = unarchiveRecord<MultizhLogininfo>(*bytes, "ClientMultizhLogininfo");
    ASSERT_TRUE(read);
    const std::vector<LoginInfo> expected = {
        entry(8, "10000001", "资金账号", 0, "1本地营业部"),
        entry(8, "20000002", "资金账号", 1, "1本地营业部"),
        entry(9, "10000001", "客户号", 0, ""),
        entry(8, "", "资金账号", 0, ""),
        entry(8, "", "资金账号", 1, ""),
    };
    // The comparison covers the order too: the earliest of equal entries survives in its place.
    EXPECT_EQ(read->zhinfos, expected);

    // The remembered login alone reads the same way.
    const auto one = archiveRecord("ClientLoginInfo", stored.zhinfos[2]);
    ASSERT_TRUE(one);
    const auto login = unarchiveRecord<LoginInfo>(*one, "ClientLoginInfo");
    ASSERT_TRUE(login);
    // The source entry carries the label twice, so one pass of removal would not be enough.
    EXPECT_EQ(*login, entry(8, "20000002", "资金账号", 1, "1本地营业部"));
}

TEST(MultizhLogininfoTest, DroppingACopyLeavesTheOtherHoldersList) {
    MultizhLogininfo kept;
    kept.zhinfos.push_back(LoginInfo{});
    {
        MultizhLogininfo other = kept;
        // Emptying the copy must not reach the list in kept, which would happen if the two shared
        // storage.
        other.releasezhinfos();
    }
    EXPECT_EQ(kept.zhinfos.size(), 1u);
}

TEST(TradeSiteInfoTest, DefaultsAndRelease) {
    TradeSiteInfo sites;
    EXPECT_FALSE(sites.bfindbest);
    EXPECT_EQ(sites.nlastindex, 0);
    EXPECT_TRUE(sites.tradesites.empty());
    sites.tradesites.resize(2);
    sites.releaseSiteinfos();
    EXPECT_TRUE(sites.tradesites.empty());
}

TEST(TradeSiteTest, CopyRestartsSearchTimings) {
    TradeSite site;
    site.nport = 7708;
    site.ip = "127.0.0.1";
    site.bfindbest = true;
    site.ntime = 0.2;
    site.stime = 0.4;
    // The copy keeps the address and port but drops what was found out about the site: the best
    // mark is cleared and both times return to -1, since 0 could pass for a very fast answer.
    const TradeSite copy = site.deepcopy();
    EXPECT_EQ(copy.nport, 7708);
    EXPECT_EQ(copy.ip, "127.0.0.1");
    EXPECT_FALSE(copy.bfindbest);
    EXPECT_EQ(copy.ntime, -1.0);
    EXPECT_EQ(copy.stime, -1.0);
}

TEST(InputSaveTest, PasswordBuffers) {
    InputSave input;
    EXPECT_FALSE(input.password);
    const std::uint8_t bytes[] = {1, 2, 3};
    input.setjyPassword(bytes, 0);
    ASSERT_TRUE(input.password);  // empty, not absent
    EXPECT_TRUE(input.password->empty());
    input.setjyPassword(bytes, 3);
    EXPECT_EQ(*input.password, (Bytes{1, 2, 3}));
    // A negative length must be caught before it becomes an unsigned size, where -5 would turn
    // into a huge number.
    input.setjyPassword(bytes, -5);
    ASSERT_TRUE(input.password);
    EXPECT_TRUE(input.password->empty());
    // With no source bytes the length of 8 is disregarded, and the buffer is again present but
    // empty.
    input.setjyPassword(nullptr, 8);
    EXPECT_TRUE(input.password && input.password->empty());
    input.releasePassword();
    EXPECT_FALSE(input.password);

    // The second buffer takes the length from the argument as well: two of the three bytes are
    // stored.
    input.setauthPassword(bytes, 2);
    EXPECT_EQ(*input.authpassword, (Bytes{1, 2}));
    input.releaseauthPassword();
    EXPECT_FALSE(input.authpassword);
}

TEST(InputSaveTest, ReloginSession) {
    InputSave input;
    EXPECT_EQ(input.strreloginaccout, "");
    input.setReloginSession("abc");
    EXPECT_EQ(input.reloginsession, "abc");
    input.releasereloginsession();
    // Unlike the password buffers, the session has no absent state here and goes back to an empty
    // text.
    EXPECT_EQ(input.reloginsession, "");
}

// Copying and cleaning each stamp a different date. A copy gets the current time as savedate and
// keeps cleandate; clean zeroes the four counters, stamps cleandate and leaves savedate alone.
// Swapping the two would lose the time of the last reset.
TEST(DataLitjTest, CopyStampsSaveDateAndKeepsCleanDate) {
    using namespace std::chrono;
    const auto yesterday = system_clock::time_point(seconds(1700000000));
    const auto today = yesterday + hours(24);
    platform::FixedSystemClock clock(today);
    DataLitj counters;
    counters.Wifisndlen = 10;
    counters.Wifircvlen = 20;
    counters.g3sndlen = 30;
    counters.g3rcvlen = 40;
    counters.savedate = yesterday;
    counters.cleandate = yesterday - hours(5);
    const DataLitj copy = counters.deepcopy(clock);
    EXPECT_EQ(copy.savedate, today);
    EXPECT_EQ(copy.cleandate, counters.cleandate);
    EXPECT_EQ(copy.g3rcvlen, 40);

    counters.clean(clock);
    EXPECT_EQ(counters.Wifisndlen, 0);
    EXPECT_EQ(counters.Wifircvlen, 0);
    EXPECT_EQ(counters.g3sndlen, 0);
    EXPECT_EQ(counters.g3rcvlen, 0);
    EXPECT_EQ(counters.cleandate, today);
    EXPECT_EQ(counters.savedate, yesterday);
}

TEST(HttpProxyInfoTest, CopyTreatsPlaceholderAsBlank) {
    HttpProxyInfo proxy;
    EXPECT_FALSE(proxy.beUsedFlag);
    EXPECT_EQ(proxy.httpProxyAddress, "");
    proxy.beUsedFlag = true;
    proxy.httpProxyAddress = "127.0.0.1";
    // This is the text that common formatting functions print for a null pointer, so it can end up
    // stored as if it were a real value. The match is exact: with a trailing space it counts as
    // ordinary text.
    proxy.httpProxyPort = "(null)";
    proxy.httpProxyUsername = "user";
    const HttpProxyInfo copy = proxy.deepcopy();
    EXPECT_TRUE(copy.beUsedFlag);
    EXPECT_EQ(copy.httpProxyAddress, "127.0.0.1");
    EXPECT_EQ(copy.httpProxyPort, "");
    EXPECT_EQ(copy.httpProxyUsername, "user");
    EXPECT_TRUE(HttpProxyInfo::isBlank("(null)"));
    EXPECT_FALSE(HttpProxyInfo::isBlank("(null) "));
}

TEST(HttpProxyInfoTest, CopyCarriesThePasswordAsASecretOfItsOwn) {
    HttpProxyInfo proxy{true, "127.0.0.1", "3128", "user", "pa55"};
    HttpProxyInfo copy = proxy.deepcopy();
    EXPECT_EQ(copy, proxy);
    // Equal contents at different addresses show that the copy has a buffer of its own, so
    // changing the source password cannot alter it.
    EXPECT_NE(copy.httpProxyPassword.c_str(), proxy.httpProxyPassword.c_str());
    proxy.httpProxyPassword = "(null)";
    // Where deepcopy cleans the new record, normalise does the same to the record itself.
    proxy.normalise();
    EXPECT_TRUE(proxy.httpProxyPassword.empty());
    EXPECT_EQ(copy.httpProxyPassword, "pa55");
}

// After surrounding spaces and tabs are removed, the rest must be ASCII digits with a value from 1
// to 65535. Leading zeros are fine, so "065535" passes, while signs, inner spaces, hex and
// full-width digits do not. The long row of nines must be refused without overflowing on the way.
// A refused text gives no value instead of 0.
TEST(HttpProxyInfoTest, PortTextIsReadWithRangeChecks) {
    // Read with atoi, "70000" became port 4464 and "8080x" port 8080.
    const struct {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"8080", 8080}, {" 3128\t", 3128},   {"1", 1},      {"65535", 65535}, {"065535", 65535}, {"65536", {}},
        {"70000", {}},  {"99999999999", {}}, {"0", {}},     {"", {}},         {"  ", {}},        {"-1", {}},
        {"+80", {}},    {"8080x", {}},       {"80 80", {}}, {"(null)", {}},   {"0x50", {}},      {"１２３", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpProxyInfo::parsePort(c.text), c.port) << '"' << c.text << '"';
}

}  // namespace
}  // namespace etrade
