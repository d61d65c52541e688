/*
 * Exercises the client state that trading screens share: which exchange, holder type and price
 * decimals a code gets, which holder account an order goes to, and when trading locks itself. Code
 * lookups go through the market rules in scinfos first, and fall back to a built-in table when no
 * rule fits. AutoChangeGddm builds on those lookups: the holder type they give picks an entry of
 * gdinfos. The lock tests drive a fixed clock by hand, so the limits are met to the second. Each
 * test builds its own ClientInfo, so no state passes between them.
 */
#include "records/ClientInfo.h"

#include "CacheTestSupport.h"

#include <gtest/gtest.h>

using namespace etrade;
using namespace cachetest;

namespace {

// nzhlb is the value GetScNoZS_FromCode hands back as the holder type. ntype serves here as a mark
// that tells two rules with the same prefix apart.
ScStrucInfo rule(std::int32_t setcode, const std::string& prefix, std::int32_t nzhlb, std::int32_t ntype = 0) {
    ScStrucInfo r;
    r.setcode = setcode;
    r.zqdm = prefix;
    r.nzhlb = nzhlb;
    r.ntype = ntype;
    return r;
}

// The lookups obey m_bHasSCStruc and not the size of the list, so both have to be set together;
// rules without the flag count as not loaded.
void setRules(ClientInfo& client, std::vector<ScStrucInfo> rules) {
    client.scinfos->m_scinfos = std::move(rules);
    client.scinfos->m_bHasSCStruc = true;
}

// wttype has to equal the holder type of a code for the holder to fit it, and bxyjygd has to equal
// the credit flag asked for.
GdmxInfo holder(std::int32_t wttype, const std::string& gddm, bool credit = false) {
    GdmxInfo gd;
    gd.wttype = wttype;
    gd.gddm = gddm;
    gd.bxyjygd = credit;
    return gd;
}

}  // namespace

TEST(ClientInfo, StartsWithTheDocumentedDefaults) {
    ClientInfo client;
    EXPECT_FALSE(client.m_blocking);
    EXPECT_TRUE(client.m_DBPHZblocking);
    EXPECT_TRUE(client.m_bgpflag);
    EXPECT_TRUE(client.m_bKfsjjflag);
    EXPECT_TRUE(client.m_blcflag);
    EXPECT_TRUE(client.m_bqhflag);
    EXPECT_TRUE(client.m_bggflag);
    EXPECT_FALSE(client.m_bxyjyflag);
    // These records exist from construction on and can be used without a null check. The ones
    // tested after them start empty and are filled in by their users.
    ASSERT_TRUE(client.gdinfos && client.scinfos && client.jjinfos && client.lcinfos && client.yhxxs);
    ASSERT_TRUE(client.localjysites && client.localhqsites && client.localxyjysites && client.tradeccf);
    EXPECT_FALSE(client.caches || client.qsconfigs || client.hqParams || client.jyParams || client.logininfos ||
                 client.httpProxyInfo || client.dataLltjs || client.styleParams);
    EXPECT_FALSE(client.m_realzjzh);
    EXPECT_FALSE(client.dldzxy);
    EXPECT_EQ(client.stzjgf, st_zjgfinfo{});
}

// Exchange and holder account type of codes when no market rules are loaded and the
// caller does not know the code's market.
TEST(ClientInfo, CodeTableWithoutRules) {
    struct Case {
        const char* code;
        std::int32_t exchange;
        std::int16_t holderType;
    };
    // Each row is code, exchange, holder type. One digit is not enough to decide: 000001 is of
    // exchange 0 but 000696 of 1, and 110001 is of 1 but 111016 of 0. Exchange 2 with holder type
    // -1 is the answer for a code the table cannot place, such as 150001. An empty code gives 1
    // and 1, and a single digit is still looked up.
    const Case cases[] = {
        {"600000", 1, 1}, {"000001", 0, 0},  {"200001", 0, 2},  {"900901", 1, 3},  {"009704", 1, 1},  {"300750", 0, 0},
        {"510050", 1, 1}, {"430047", 0, 12}, {"420001", 0, 13}, {"410001", 0, 14}, {"150001", 2, -1}, {"", 1, 1},
        {"100115", 0, 0}, {"000696", 1, 1},  {"111016", 0, 0},  {"110001", 1, 1},  {"737001", 1, 1},  {"125001", 0, 0},
        {"010107", 1, 1}, {"160105", 0, 0},  {"A00001", 1, 1},  {"9", 1, 3},       {"4", 0, 12},
    };
    ClientInfo client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Market -1 means the caller does not know it, which leaves the decision to the prefix.
        EXPECT_EQ(client.GetDomainFromCode(c.code, -1), c.exchange);
        EXPECT_EQ(client.GetScNoZS_FromCode(c.code, -1), c.holderType);
    }
}

// A code of a known market is of that exchange, whatever its prefix would guess: each kind
// of both exchanges takes the holder type of its own market.
TEST(ClientInfo, TheCodesMarketDecidesItsExchangeAndHolderType) {
    struct Case {
        const char* kind;
        const char* code;
        std::int32_t market;
        std::int16_t holderType;
    };
    // 000001 appears under both markets, as a share in 0 and an index in 1, so the code alone
    // could not give both answers.
    const Case cases[] = {
        {"Shanghai share", "600000", 1, 1},   {"Shenzhen share", "000001", 0, 0},
        {"Shanghai fund", "510050", 1, 1},    {"Shenzhen fund", "159901", 0, 0},
        {"Shenzhen LOF", "161005", 0, 0},     {"Shanghai bond", "113001", 1, 1},
        {"Shenzhen bond", "112001", 0, 0},    {"Shenzhen convertible", "128001", 0, 0},
        {"Shanghai B share", "900901", 1, 3}, {"Shenzhen B share", "200011", 0, 2},
        {"Shanghai repo", "204001", 1, 1},    {"Shenzhen repo", "131810", 0, 0},
        {"Shanghai index", "000001", 1, 1},   {"Shenzhen index", "399001", 0, 0},
    };
    ClientInfo client;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        EXPECT_EQ(client.GetDomainFromCode(c.code, c.market), c.market);
        EXPECT_EQ(client.GetScNoZS_FromCode(c.code, c.market), c.holderType);
    }
    // Another market number than the two exchanges' leaves the guess to the prefix.
    EXPECT_EQ(client.GetDomainFromCode("600000", 2), 1);
    // The 2 is the table's own answer for this code, not the market handed back: 600000 asked with
    // the same market gives 1.
    EXPECT_EQ(client.GetDomainFromCode("159901", 2), 2);
}

TEST(ClientInfo, LongestRulePrefixWinsAndTheFirstOfEqualOnes) {
    ClientInfo client;
    // The order matters, since GetNowSC answers with the position in this list. For 600000 the
    // prefixes "60", "600" and "600" fit; the longest are at 1 and 2, and the first of them wins,
    // so the answer is 1. 601000 fits only "60", at position 0.
    setRules(
        client,
        {rule(1, "60", 1, 10), rule(1, "600", 1, 11), rule(1, "600", 1, 12), rule(0, "", 0, 13), rule(0, "00", 0, 14)});
    EXPECT_EQ(client.GetNowSC("600000", 1), 1);
    EXPECT_EQ(client.GetNowSC("601000", 1), 0);
    EXPECT_EQ(client.GetNowSC("600000", -1), 1);
    EXPECT_EQ(client.GetNowSC("600000", 0), -1);  // a Shanghai rule is not a Shenzhen rule
    EXPECT_EQ(client.GetNowSC("000001", 0), 4);  // the empty prefix never applies
    EXPECT_EQ(client.GetNowSC("300001", 0), -1);
    // 11 is the mark of the first "600" rule; 12 would mean that the later one had replaced it.
    EXPECT_EQ(client.GetScStructInfo("600000", 1)->ntype, 11);
    EXPECT_FALSE(client.GetScStructInfo("300001", -1));
    // The list is still filled here, so the lookups after this show that a clear flag alone turns
    // the rules off.
    client.scinfos->m_bHasSCStruc = false;
    EXPECT_EQ(client.GetNowSC("600000", 1), -1);
    EXPECT_FALSE(client.GetScStructInfo("600000", 1));
}

TEST(ClientInfo, RulesDecideExchangeAndHolderTypeBeforeTheTable) {
    ClientInfo client;
    // 0x10005 is 65536 + 5, and the holder type has 16 bits, so 5 is left. Since market 0 would
    // give exchange 0 even without a rule, it is this 5 that shows the rule was used.
    setRules(client, {rule(0, "60", 0x10005)});
    EXPECT_EQ(client.GetDomainFromCode("600000", 0), 0);
    EXPECT_EQ(client.GetScNoZS_FromCode("600000", 0), 5);  // cut to 16 bits
    EXPECT_EQ(client.GetDomainFromCode("600000", 1), 1);  // no rule for market 1: the table
}

// A rule's decimals stand, whatever they are; a code no rule covers takes its kind's, and
// never none: a fund under one yuan must not be shown or typed in whole yuan.
TEST(ClientInfo, PriceDecimalsFromTheRuleElseTheKind) {
    ClientInfo client;
    // The prefixes are five digits long so that they cover one code of the table below and leave
    // its neighbours out: "15999" takes 159990 but not 159901, and "51099" takes 510990 but not
    // 510050. A rule with 0 decimals has to count as a rule and not as a missing value.
    ScStrucInfo coarse = rule(0, "15999", 0);
    coarse.nxsflag = 0;
    ScStrucInfo tenths = rule(1, "51099", 1);
    tenths.nxsflag = 1;
    ScStrucInfo shares = rule(1, "60", 1);
    shares.nxsflag = 2;
    setRules(client, {coarse, tenths, shares});
    struct Case {
        const char* kind;
        const char* code;
        std::int32_t setcode;
        std::int32_t decimals;
    };
    // 510990 is asked twice. With market 1 its rule gives 1 decimal; with market 0 that rule does
    // not apply and the fund's usual 3 come back.
    const Case cases[] = {
        {"fund in whole yuan by its rule", "159990", 0, 0},
        {"fund in tenths by its rule", "510990", 1, 1},
        {"Shanghai share by its rule", "600000", 1, 2},
        {"Shenzhen share", "000001", 0, 2},
        {"ChiNext share", "300750", 0, 2},
        {"STAR share", "688001", 1, 2},
        {"Shanghai B share", "900901", 1, 3},
        {"Shenzhen B share", "200011", 0, 2},
        {"Shanghai fund", "510050", 1, 3},
        {"Shanghai fund, other market asked", "510990", 0, 3},
        {"Shenzhen fund", "159901", 0, 3},
        {"Shenzhen fund", "161005", 0, 3},
        {"Shanghai repo", "204001", 1, 3},
        {"Shenzhen repo", "131810", 0, 3},
        {"Shanghai index", "000001", 1, 2},
        {"Shanghai index", "999999", 1, 2},
        {"Shenzhen index", "399001", 0, 2},
        {"empty code", "", 0, 2},
        {"letters", "9ABCDE", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        EXPECT_EQ(client.GetPriceDecimals(c.code, c.setcode), c.decimals);
    }
    // Without rules every code takes its kind's.
    ClientInfo bare;
    EXPECT_EQ(bare.GetPriceDecimals("159990", 0), 3);
    EXPECT_EQ(bare.GetPriceDecimals("600000", 1), 2);
}

class AutoChangeGddmTest : public ::testing::Test {
protected:
    // The four main holder fields are positions in gddms, so the order of the list and the numbers
    // below belong together. A flag of 1 marks its position as usable.
    void SetUp() override {
        GdInfo& gd = *client.gdinfos;
        gd.gddms = {holder(0, "SZA-main"), holder(1, "SHA-main"), holder(0, "SZA-credit", true),
                    holder(1, "SHA-credit", true)};
        gd.m_SZA_MainFlag = 1;
        gd.m_SZA_MainGd = 0;
        gd.m_SHA_MainFlag = 1;
        gd.m_SHA_MainGd = 1;
        gd.m_SZA_MainxyFlag = 1;
        gd.m_SZA_MainxyGd = 2;
        gd.m_SHA_MainxyFlag = 1;
        gd.m_SHA_MainxyGd = 3;
    }
    // Turns a missing holder into "(none)" so that one string comparison covers both outcomes. The
    // default setcode of -1 leaves the market to be found from the code.
    std::string chosen(const GdmxInfo* current, const char* code, bool credit, std::int32_t setcode = -1) {
        auto gd = client.AutoChangeGddm(current, code, credit, setcode);
        return gd ? gd->gddm : "(none)";
    }
    ClientInfo client;
};

TEST_F(AutoChangeGddmTest, KeepsAFittingHolderAndOtherwiseTakesTheMarketsMainHolder) {
    // "mine" is not among the holders of the fixture, so getting it back proves that the current
    // holder was kept and not looked up again.
    const GdmxInfo current = holder(1, "mine");
    EXPECT_EQ(chosen(&current, "600000", false), "mine");
    EXPECT_EQ(chosen(&current, "000001", false), "SZA-main");
    EXPECT_EQ(chosen(&current, "000001", true), "SZA-credit");
    EXPECT_EQ(chosen(&current, "600000", true), "SHA-credit");  // credit flag differs
    EXPECT_EQ(chosen(nullptr, "600000", false), "SHA-main");
    EXPECT_EQ(chosen(nullptr, "200001", false), "(none)");  // no Shenzhen B holder
}

// The previous code's holder stays only where it is of the new code's market too.
TEST_F(AutoChangeGddmTest, ACodeOfAKnownMarketTakesThatMarketsHolder) {
    const GdmxInfo shanghai = holder(1, "mine");
    EXPECT_EQ(chosen(&shanghai, "159901", false, 0), "SZA-main");
    EXPECT_EQ(chosen(&shanghai, "112001", false, 0), "SZA-main");
    EXPECT_EQ(chosen(&shanghai, "510050", false, 1), "mine");
    EXPECT_EQ(chosen(&shanghai, "900901", false, 1), "(none)");  // no Shanghai B holder
}

TEST_F(AutoChangeGddmTest, MainFlagOtherThanOneGivesNone) {
    // Both values are tried because the flag is compared with 1: neither 0 nor a larger number
    // makes the position usable.
    for (std::int16_t flag : {0, 2}) {
        client.gdinfos->m_SZA_MainFlag = flag;
        EXPECT_EQ(chosen(nullptr, "000001", false), "(none)") << flag;
    }
}

TEST_F(AutoChangeGddmTest, UnknownCodeKeepsTheCurrentHolder) {
    const GdmxInfo current = holder(1, "mine");
    // 150001 has holder type -1, which no holder could match, so there is nothing to change to.
    EXPECT_EQ(chosen(&current, "150001", false), "mine");
    EXPECT_EQ(chosen(nullptr, "150001", false), "(none)");
}

TEST_F(AutoChangeGddmTest, BrokerFourNeverChoosesCreditHolders) {
    // Without this broker number the same call gives SZA-credit, as the first test of the fixture
    // shows for a credit order.
    client.m_nQsbs = 4;
    EXPECT_EQ(chosen(nullptr, "000001", true), "SZA-main");
}

TEST_F(AutoChangeGddmTest, HolderTypesFourAndFiveUseTheAHolders) {
    // No holder of the fixture has wttype 4 or 5. Type 4 has to lead to the Shenzhen main holder
    // and type 5 to the Shanghai one.
    setRules(client, {rule(0, "99", 4), rule(1, "88", 5)});
    EXPECT_EQ(chosen(nullptr, "990001", false, 0), "SZA-main");
    EXPECT_EQ(chosen(nullptr, "880001", false, 1), "SHA-main");
}

TEST(ClientInfo, CurrentFundAccount) {
    ClientInfo client;
    EXPECT_EQ(client.GetZjzh(), "");
    client.m_zjzh = "12";
    EXPECT_EQ(client.GetZjzh(), "12");
    // Once the list of real accounts is set it goes before m_zjzh, and m_nrealIndex picks the
    // entry.
    client.m_realzjzh = std::vector<std::string>{"A", "B"};
    client.m_nrealIndex = 1;
    EXPECT_EQ(client.GetZjzh(), "B");
    // With two accounts the valid positions are 0 and 1, so 2 and -1 lie just outside. The getter
    // then falls back to the first account and also writes 0 into m_nrealIndex, so a call can
    // change the state.
    for (std::int16_t index : {2, -1}) {
        client.m_nrealIndex = index;
        EXPECT_EQ(client.GetZjzh(), "A");
        EXPECT_EQ(client.m_nrealIndex, 0);
    }
}

TEST(ClientInfo, CacheTokenIsBrokerIdThenFundAccount) {
    TempHome home;
    ClientInfo client;
    client.caches = localCache::initLoginInfo("hyzq");
    client.m_nQsbs = 7;
    client.m_zjzh = "12";
    client.m_realzjzh = std::vector<std::string>{"99"};  // the field counts, not GetZjzh
    client.initcache();
    EXPECT_TRUE(client.caches->gddmcachefile().ends_with("/udata/wtdata/712gddm.arch"));
    // The paths of "712" are still set when the loop starts. An unusable account has to clear
    // them, or records of the next account would be saved under the previous one.
    for (const char* unusable : {"", "1/../../x"}) {
        client.m_zjzh = unusable;
        client.initcache();
        EXPECT_TRUE(client.caches->gddmcachefile().empty()) << unusable;
    }
}

TEST(ClientInfo, TradingLockBoundary) {
    auto clock = std::make_shared<platform::FixedSystemClock>(localTime(2024, 3, 5, 10, 0));
    ClientInfo client(clock);
    // The span of 5 counts minutes from the stamp taken at construction, 10:00:00. At 10:05:00
    // exactly the span is not yet exceeded; one second later it is, and IsJyAutoLock sets
    // m_blocking itself.
    client.jyParams = std::make_shared<JyParamInfo>(JyParamInfo{5});
    clock->set(localTime(2024, 3, 5, 10, 5, 0));
    EXPECT_FALSE(client.IsJyAutoLock());
    EXPECT_FALSE(client.m_blocking);
    clock->set(localTime(2024, 3, 5, 10, 5, 1));
    EXPECT_TRUE(client.IsJyAutoLock());
    EXPECT_TRUE(client.m_blocking);
    // While locked an operation does not move the stamp, and the lock holds.
    const std::int64_t stamp = client.m_nlastjyopertime;
    client.jyhasoper();
    EXPECT_EQ(client.m_nlastjyopertime, stamp);
    EXPECT_TRUE(client.IsJyAutoLock());
    // Stands for the user unlocking. It has to come before jyhasoper, which moves the stamp only
    // when nothing is locked; the stamp then becomes 10:05:01 and no time has passed.
    client.m_blocking = false;
    client.jyhasoper();
    EXPECT_FALSE(client.IsJyAutoLock());
    EXPECT_GT(client.m_nlastjyopertime, stamp);
}

TEST(ClientInfo, WithoutTradeParametersTheLockSpanIsZero) {
    auto clock = std::make_shared<platform::FixedSystemClock>(localTime(2024, 3, 5, 10, 0));
    ClientInfo client(clock);
    // No time has passed, and zero is not more than a span of zero. The first second after that
    // locks.
    EXPECT_FALSE(client.IsJyAutoLock());
    clock->set(localTime(2024, 3, 5, 10, 0, 1));
    EXPECT_TRUE(client.IsJyAutoLock());
}

TEST(ClientInfo, CurrencyOfAccountTypes) {
    // Pairs of account type and currency: 2 and 14 give 2, 3 and 13 give 1, and the other types
    // tried give 0, the unknown -1 among them.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{2, 2}, {14, 2}, {3, 1},  {13, 1},
                                                           {0, 0}, {1, 0},  {12, 0}, {-1, 0}};
    for (auto [zhlb, bz] : cases) EXPECT_EQ(ClientInfo::GetBzFromZhlb(zhlb), bz) << zhlb;
    EXPECT_EQ(ClientInfo::GetBzStr(2), "港币");
    EXPECT_EQ(ClientInfo::GetBzStr(1), "美元");
    EXPECT_EQ(ClientInfo::GetBzStr(0), "人民币");
    EXPECT_EQ(ClientInfo::GetBzStr(5), "人民币");
}

TEST(ClientInfo, DroppingTheClientStateLeavesSharedRecordsAlone) {
    auto client = std::make_unique<ClientInfo>();
    client->gdinfos->gddms = {holder(0, "x")};
    // A second owner of the record, as a screen would be that still shows the holders when the
    // client state goes.
    std::shared_ptr<GdInfo> kept = client->gdinfos;
    client.reset();
    EXPECT_EQ(kept->gddms.size(), 1u);
}
