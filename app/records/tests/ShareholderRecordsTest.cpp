/*
 * Exercises the account, bank and stock-list records by filling their public lists directly and
 * reading back what their methods derive. In the account tests CalcGdInfo runs after gddms is set,
 * because it works out the per-market main rows, flags and counts that the checks read from the
 * same object. Those counts carry over from one run to the next unless the list is empty or
 * released. The lookup tests need no such run and search the rows as they stand. Market types are
 * plain numbers throughout, so 0 to 3 in a row match the type passed to mainGd.
 */
#include "records/GdInfo.h"
#include "records/GpdmlInfo.h"
#include "records/YhxxInfo.h"

#include <gtest/gtest.h>

namespace etrade {
namespace {

// Sets just the three fields these tests depend on, so a row is an ordinary, non-credit account
// unless the third argument says otherwise.
GdmxInfo row(int type, const char* gddm, bool credit = false) {
    GdmxInfo gd;
    gd.wttype = type;
    gd.gddm = gddm;
    gd.bxyjygd = credit;
    return gd;
}

// The three names are separate tables with separate gaps: type 15 has a list name alone, while 21
// has a short and a column name but no list name. Unknown codes, including 4 between known ones
// and -1, give an empty text in each.
TEST(GdmxInfoTest, AccountTypeNames) {
    const struct {
        int code;
        const char* shortName;
        const char* listName;
        const char* columnName;
    } cases[] = {
        {0, "深A", "深Ａ股东", "深A股东"},  // full-width letter in the shareholder list only
        {1, "沪A", "沪A股东", "沪A股东"},
        {2, "深B", "深B股东", "深B股东"},
        {3, "沪B", "沪B股东", "沪B股东"},
        {12, "三板A", "股转人民币", "三板人民币"},
        {13, "三板B", "股转美元", "三板美元"},
        {14, "三板港", "股转港币", "三板港币"},
        {15, "", "开放式基金", ""},
        {16, "", "深圳回购账号", ""},
        {17, "", "上海回购账号", ""},
        {21, "郑交所", "", "郑交所"},
        {26, "中金所", "", "中金所"},
        {38, "新三板A股", "", "新三板A股"},
        {41, "深港通", "深港通", "深港通"},
        {255, "", "", ""},
        {-1, "", "", ""},
        {4, "", "", ""},
    };
    for (const auto& tc : cases) {
        GdmxInfo gd;
        gd.wttype = tc.code;
        EXPECT_EQ(gd.GetWtTypeStr(), tc.shortName) << tc.code;
        EXPECT_EQ(gd.GetWtTypeStrGDLB(), tc.listName) << tc.code;
        EXPECT_EQ(GdmxInfo::GetWtTypeStr2(tc.code), tc.columnName) << tc.code;
    }
    EXPECT_EQ(row(1, "A123").GetGdDescribe(), "沪A A123");
}

// The login text is matched as a part of the account. "888" occurs in A888 but not in A111, so the
// second row wins; "999" occurs in neither and "1" in both, and then the first row of the market
// is taken.
TEST(GdInfoTest, LoginAccountPicksTheMainAccountOfItsMarket) {
    const struct {
        const char* name;
        const char* raw;
        const char* first;
        const char* second;
        const char* expectedMain;
    } cases[] = {
        {"only second contains it", "888", "A111", "A888", "A888"},
        {"neither contains it", "999", "A111", "A888", "A111"},
        {"both contain it", "1", "A111", "A121", "A111"},
        {"no login account", "", "A111", "A888", "A111"},
    };
    for (const auto& tc : cases) {
        GdInfo set;
        set.gddms = {row(1, tc.first), row(1, tc.second)};
        set.CalcGdInfo(1, tc.raw);
        ASSERT_TRUE(set.mainGd(1)) << tc.name;
        EXPECT_EQ(set.mainGd(1)->gddm, tc.expectedMain) << tc.name;
        EXPECT_EQ(set.m_SHA_MainFlag, 1);
        EXPECT_EQ(set.m_SHAGDNUM, 2);
        EXPECT_EQ(set.m_gdcount, 2);
    }
}

TEST(GdInfoTest, LoginTypeConcernsOnlyItsOwnMarket) {
    GdInfo set;
    set.gddms = {row(0, "0001"), row(0, "0002")};
    // The account 0002 exists, but the login type is 1 and the row is of type 0, so the match is
    // not applied and row 0 stays main.
    set.CalcGdInfo(1, "0002");
    ASSERT_TRUE(set.mainGd(0));
    EXPECT_EQ(set.mainGd(0)->gddm, "0001");
    EXPECT_EQ(set.m_SZA_MainGd, 0);
    EXPECT_EQ(set.m_SZAGDNUM, 2);
    EXPECT_FALSE(set.mainGd(1));
    EXPECT_EQ(set.m_SHA_MainFlag, 0);
}

TEST(GdInfoTest, CreditAccountsAndBShareMark) {
    GdInfo set;
    set.gddms = {row(2, "B1"), row(3, "B2", true), row(3, "B3", true)};
    set.CalcGdInfo(8, "");
    EXPECT_TRUE(set.m_bsfcguser);
    ASSERT_TRUE(set.mainxyGd(3));
    EXPECT_EQ(set.mainxyGd(3)->gddm, "B2");  // the first credit row of the market
    EXPECT_EQ(set.mainGd(3)->gddm, "B2");  // a credit row also takes part in the main choice
    EXPECT_EQ(set.m_SHB_MainxyFlag, 1);
    // The flag is kept per market: type 2 does have the row B1, but it is not a credit row.
    EXPECT_EQ(set.m_SZB_MainxyFlag, 0);

    GdInfo mixed;
    mixed.gddms = {row(2, "B1"), row(3, "B2"), row(15, "F1")};
    mixed.CalcGdInfo(8, "");
    EXPECT_FALSE(mixed.m_bsfcguser);
    EXPECT_EQ(mixed.m_gdcount, 3);
    EXPECT_EQ(mixed.m_SZBGDNUM + mixed.m_SHBGDNUM, 2);  // the fund row is in no market
}

TEST(GdInfoTest, CreditOnlyAccountIsNotMain) {
    GdInfo set;
    set.gddms = {row(0, "Z1"), row(0, "Z2", true)};
    set.CalcGdInfo(0, "Z1");
    EXPECT_TRUE(set.IsMainGd("Z1"));
    EXPECT_EQ(set.GetMainGdStr("Z1"), "(主)");
    EXPECT_FALSE(set.IsMainGd("Z2"));
    EXPECT_EQ(set.GetMainGdStr("Z2"), "");
    EXPECT_FALSE(set.IsMainGd(""));
}

TEST(GdInfoTest, EmptyListResetsAndSecondRunDoublesCounts) {
    GdInfo set;
    set.gddms = {row(0, "Z1")};
    set.CalcGdInfo(0, "");
    // The epoch is still a present value, so the check after the empty run shows that savedate was
    // cleared on the way, not that it was never set.
    set.savedate = platform::SystemClock::time_point{};
    set.CalcGdInfo(0, "");  // without a reset the counts add up
    EXPECT_EQ(set.m_SZAGDNUM, 2);
    set.gddms.clear();
    set.CalcGdInfo(0, "");
    EXPECT_EQ(set.m_SZAGDNUM, 0);
    EXPECT_EQ(set.m_SZA_MainFlag, 0);
    EXPECT_FALSE(set.mainGd(0));
    EXPECT_FALSE(set.savedate);

    set.gddms = {row(0, "Z1")};
    set.CalcGdInfo(0, "");
    set.releasegdmxs();
    EXPECT_TRUE(set.gddms.empty());
    EXPECT_EQ(set.m_gdcount, 0);
    // The main index goes back to -1, since 0 would mean the first row.
    EXPECT_EQ(set.m_SZA_MainGd, -1);
}

TEST(GdInfoTest, LookupsAndSides) {
    GdInfo set;
    set.gddms = {row(0, "Z1"), row(1, "H1"), row(15, "F1"), row(3, "H2"), row(41, "G1")};
    EXPECT_EQ(set.GetZhlbFromGddm("H2"), 3);
    // An unknown account gives 0, the same number as the type of Z1; GetGddm gives an empty result
    // instead.
    EXPECT_EQ(set.GetZhlbFromGddm("nothing"), 0);
    ASSERT_TRUE(set.GetGddm("F1"));
    EXPECT_EQ(set.GetGddm("F1")->wttype, 15);
    EXPECT_FALSE(set.GetGddm("f1"));

    // Side 1 holds H1 and H2, of types 1 and 3. The rows of types 0, 15 and 41 count for side 0,
    // so G1 is at index 2 there.
    EXPECT_EQ(set.GetGdCountBySc(1), 2);
    EXPECT_EQ(set.GetGdCountBySc(0), 3);
    EXPECT_EQ(set.GetGdCountBySc(2), 0);
    ASSERT_TRUE(set.GetGdMxByScIndex(0, 2));
    EXPECT_EQ(set.GetGdMxByScIndex(0, 2)->gddm, "G1");
    EXPECT_FALSE(set.GetGdMxByScIndex(1, 2));
    EXPECT_FALSE(set.GetGdMxByScIndex(1, -1));
    // The result is the position within the side, not in gddms: H2 is element 3 of the list but
    // the second row of side 1.
    EXPECT_EQ(set.GetGdIndexBySc(1, &set.gddms[3]), 1);
    EXPECT_EQ(set.GetGdIndexBySc(0, &set.gddms[3]), -1);
    const GdmxInfo equalButOther = set.gddms[3];
    EXPECT_EQ(set.GetGdIndexBySc(1, &equalButOther), -1);  // by identity, not contents
    EXPECT_EQ(set.GetGdIndexBySc(1, nullptr), -1);
}

TEST(YhxxInfoTest, CurrencyAndLookups) {
    Yhxxmx link;
    // Codes outside 0 to 2 read as the currency of code 0.
    for (auto [nbz, text] : {std::pair{0, "人民币"}, {1, "美元"}, {2, "港币"}, {-1, "人民币"}, {5, "人民币"}}) {
        link.nbz = nbz;
        EXPECT_EQ(link.GetBzStr(), text) << nbz;
    }
    YhxxInfo banks;
    EXPECT_FALSE(banks.bqueryyhflag);
    Yhxxmx a;
    a.yhdm = "01";
    a.yhmc = "工行";
    a.zjzh = "1001";
    Yhxxmx b = a;
    b.yhdm = "02";
    b.zjzh = "1002";
    banks.yhmxs = {a, b};
    // The search text is the bank code, two spaces and the bank name. Both rows share the name, so
    // the code has to decide, and a single space finds nothing.
    ASSERT_TRUE(banks.GetYhmxFromYhmc("02  工行"));
    EXPECT_EQ(banks.GetYhmxFromYhmc("02  工行")->zjzh, "1002");
    EXPECT_FALSE(banks.GetYhmxFromYhmc("02 工行"));
    ASSERT_TRUE(banks.GetYhmxFromzjzh("1001"));
    EXPECT_EQ(banks.GetYhmxFromzjzh("1001")->yhdm, "01");
    EXPECT_FALSE(banks.GetYhmxFromzjzh("9"));
    banks.releaseyhmxs();
    EXPECT_TRUE(banks.yhmxs.empty());
}

TEST(GpdmlInfoTest, Release) {
    GpdmlInfo lists;
    lists.szGPArray.resize(3);
    lists.shGPArray.resize(2);
    lists.releasegpdml();
    EXPECT_TRUE(lists.szGPArray.empty());
    EXPECT_TRUE(lists.shGPArray.empty());
}

}  // namespace
}  // namespace etrade
