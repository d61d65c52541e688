#include "records/Tradeccf.h"
#include "records/ZjgfInfoClass.h"

#include <gtest/gtest.h>

using namespace etrade;

TEST(Tradeccf, FreshValuesBeforeAnyLogin) {
    const Tradeccf ccf;
    EXPECT_FALSE(ccf.bweaktip);
    EXPECT_EQ(ccf.nszgzdw, 0);
    EXPECT_EQ(ccf.nshgzdw, 0);
    EXPECT_TRUE(ccf.m_bjjzndtex);
    EXPECT_EQ(ccf.nLSWTJGTS, 31);
    EXPECT_EQ(ccf.m_bAllowBjnull, 0);
    EXPECT_TRUE(ccf.lcgsdm.empty() && ccf.exceptlcgsdm.empty() && ccf.zyckgpdms.empty() && ccf.gsdm_selgds.empty());
    EXPECT_EQ(ccf.GetGsType("99"), -1);
    EXPECT_FALSE(ccf.Islcgsdm("98"));
}

TEST(Tradeccf, LoadSetsTheBuiltInValuesAndKeepsTheRest) {
    Tradeccf ccf;
    ccf.nszgzdw = 1;
    ccf.nLSWTJGTS = 7;
    ccf.zyckgpdms = {"20"};
    ccf.bweaktip = true;
    ccf.m_bjjzndtex = false;
    ccf.m_bAllowBjnull = 5;
    ccf.lcgsdm = {"11"};
    ccf.loadTradeccf();
    EXPECT_EQ(ccf.lcgsdm, (std::vector<std::string>{"88", "98"}));
    EXPECT_EQ(ccf.exceptlcgsdm, (std::vector<std::string>{"88"}));
    EXPECT_EQ(ccf.gsdm_selgds, (std::vector<Gsdm_Selgd>{{0, "98"}, {1, "99"}}));
    EXPECT_FALSE(ccf.bweaktip);
    EXPECT_TRUE(ccf.m_bjjzndtex);
    EXPECT_EQ(ccf.m_bAllowBjnull, 0);
    EXPECT_EQ(ccf.nszgzdw, 1);
    EXPECT_EQ(ccf.nLSWTJGTS, 7);
    EXPECT_EQ(ccf.zyckgpdms, (std::vector<std::string>{"20"}));
}

TEST(Tradeccf, CompanyCodeLookupsAreExact) {
    Tradeccf ccf;
    ccf.loadTradeccf();
    struct Case {
        const char* code;
        bool lc, except;
        int type;
    };
    for (const Case& c : {Case{"98", true, false, 0}, Case{"88", true, true, -1}, Case{"098", false, false, -1},
                          Case{"99", false, false, 1}, Case{"9", false, false, -1}, Case{"", false, false, -1}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ccf.Islcgsdm(c.code), c.lc);
        EXPECT_EQ(ccf.IsExceptLcgsdm(c.code), c.except);
        EXPECT_EQ(ccf.GetGsType(c.code), c.type);
    }
}

TEST(Tradeccf, PledgeCodesByStrictPrefix) {
    Tradeccf ccf;
    struct Case {
        const char* code;
        bool builtIn, withExtra;
    };
    const Case cases[] = {
        {"104001", true, true},   {"090001", true, true},  {"107999", true, true},   {"1050", true, true},
        {"09", false, false},     {"104", false, false},   {"108001", false, false}, {"", false, false},
        {"600000", false, false}, {"200001", false, true}, {"20", false, false},     {"0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ccf.zyckgpdms.clear();
        EXPECT_EQ(ccf.IsZyckgpdm(c.code), c.builtIn);
        ccf.zyckgpdms = {"", "20"};  // an empty entry matches nothing
        EXPECT_EQ(ccf.IsZyckgpdm(c.code), c.withExtra);
    }
}

TEST(ZjgfInfoClass, HoldsACopyOfTheSummary) {
    ZjgfInfoClass holder;
    const st_zjgfinfo zero;
    EXPECT_EQ(holder.stzjgf(), zero);
    for (double v : holder.stzjgf().lastzsz) EXPECT_EQ(v, 0.0);

    st_zjgfinfo summary;
    summary.ye[kCurrencyRmb] = 1000.5;
    summary.zsz[kCurrencyUsd] = 20.125;
    summary.lastzsz[kCurrencyHkd] = 3;
    holder.setStzjgf(summary);
    summary.ye[kCurrencyRmb] = 0;  // the holder keeps its own copy
    st_zjgfinfo out = holder.stzjgf();
    EXPECT_EQ(out.ye[kCurrencyRmb], 1000.5);
    EXPECT_EQ(out.zsz[kCurrencyUsd], 20.125);
    out.zzc[kCurrencyRmb] = 9;
    EXPECT_EQ(holder.stzjgf().zzc[kCurrencyRmb], 0.0);
}
