/*
 * Tests that feed rule text and fund records to the loaders and check the public fields they fill.
 * The rule tests pass entries built from two shared strings, then a shipped file, through ScInfo
 * and compare both the stored rules and the success flag. The fund tests add products and accounts
 * to JjInfo, or fill its lists directly and rebuild, then check that lists, lookup tables and
 * counters agree. Each test builds its own objects; the resource root is the one setting changed
 * outside them.
 */
#include "records/JjInfo.h"
#include "records/ScInfo.h"

#include "foundation/ResourceLocator.h"

#include <gtest/gtest.h>

#include <string>

namespace etrade {
namespace {

// Seventeen values, each closed by a comma, including the last. The closing comma matters: the
// same layout without it is dropped in FileVariants.
const std::string kEntryA = "0,00,1,0,SZA,2,0,-1,GU,100,100,100,100,100,1000000,0.5,1.25,";
// The run 1 to 8 gives each trailing number its own value, so two swapped columns would show up,
// which the repeated 100s in the other entry cannot reveal.
const std::string kEntryB = "1, 60, 1, 1, SHA, 3, 0, 3, GU, 1, 2, 3, 4, 5, 6, 7, 8,\r\n";

TEST(ScInfoTest, LoadsRulesInFileOrder) {
    ScInfo rules;
    rules.loadScInfosText("[SCINFO]\r\nSC_NUM=2\r\nSC_0001=" + kEntryA + "\r\nSC_0002=" + kEntryB);
    EXPECT_TRUE(rules.m_bHasSCStruc);
    // Must stop the test on a mismatch, because the lines below index both elements.
    ASSERT_EQ(rules.m_scinfos.size(), 2u);
    const ScStrucInfo& a = rules.m_scinfos[0];
    EXPECT_EQ(a.setcode, 0);
    EXPECT_EQ(a.zqdm, "00");
    EXPECT_EQ(a.ntype, 1);
    EXPECT_EQ(a.nzhlb, 0);
    EXPECT_EQ(a.lbname, "SZA");
    EXPECT_EQ(a.nxsflag, 2);
    EXPECT_EQ(a.ngzbz, -1);
    EXPECT_EQ(a.jldw, "GU");
    EXPECT_EQ(a.nsbsx, 1000000);
    EXPECT_FLOAT_EQ(a.fyj, 0.5f);
    EXPECT_FLOAT_EQ(a.fqbj, 1.25f);
    const ScStrucInfo& b = rules.m_scinfos[1];  // blanks after the commas change nothing
    EXPECT_EQ(b.setcode, 1);
    EXPECT_EQ(b.zqdm, "60");
    EXPECT_EQ(b.ngzbz, 3);
    EXPECT_EQ(b.nxsdw, 1);
    EXPECT_EQ(b.nzsdw, 2);
    EXPECT_EQ(b.nkcdw, 3);
    EXPECT_EQ(b.nsbdw, 4);
    EXPECT_EQ(b.nsbxx, 5);
    EXPECT_EQ(b.nsbsx, 6);
    EXPECT_FLOAT_EQ(b.fqbj, 8.0f);
    EXPECT_EQ(b.deepcopy(), b);
}

TEST(ScInfoTest, FileVariants) {
    // Seventeen values but only sixteen commas, so a loader that needs the closing comma rejects
    // it.
    const std::string shortEntry = "0,30,1,0,GEM,2,0,-1,GU,100,100,100,100,100,1000000,0.5,1.25";
    const struct {
        const char* name;
        std::string text;
        // Not the same as having rules: with SC_NUM=3 and markers 1 and 3 only, the flag is true
        // while the list stays empty.
        bool flag;
        // Expected zqdm of each stored rule, in order. When the next counted marker is not found
        // further on, even a complete rule 1 is not stored; a rejected short entry, by contrast,
        // costs only itself.
        std::vector<std::string> prefixes;
    } cases[] = {
        {"missing marker 2 stops at rule 1", "SC_NUM=3\nSC_0001=" + kEntryA + "\nSC_0003=" + kEntryA, true, {}},
        {"count 0", "SC_NUM=0\nSC_0001=" + kEntryA, false, {}},
        {"negative count", "SC_NUM=-2\nSC_0001=" + kEntryA, false, {}},
        {"no first marker", "SC_NUM=1\nSC_0002=" + kEntryA, false, {}},
        {"no count marker", "SC_0001=" + kEntryA, false, {}},
        {"empty", "", false, {}},
        {"short entry dropped, neighbours kept",
         "SC_NUM=3\nSC_0001=" + kEntryA + "\nSC_0002=" + shortEntry + "\nSC_0003=" + kEntryB,
         true,
         {"00", "60"}},
        {"last entry without trailing comma", "SC_NUM=2\nSC_0001=" + kEntryA + "\nSC_0002=" + shortEntry, true, {"00"}},
        {"tab kept in a text field", "SC_NUM=1\nSC_0001=0,\t00,1,0,SZA,2,0,-1,GU,1,1,1,1,1,1,0,0,", true, {"\t00"}},
        {"count larger than the markers", "SC_NUM=2000000000\nSC_0001=" + kEntryA, true, {}},
        {"markers out of order", "SC_NUM=2\nSC_0002=" + kEntryB + "\nSC_0001=" + kEntryA, true, {}},
        {"not ascii", "SC_NUM=1\nSC_0001=0,00,1,0,深A,2,0,-1,GU,1,1,1,1,1,1,0,0,", false, {}},
    };
    for (const auto& tc : cases) {
        ScInfo rules;
        // The leftover element makes the size check fail if a load returns early, as with count 0
        // or empty text, without clearing the list.
        rules.m_scinfos.resize(1);  // a load starts from an emptied set
        rules.loadScInfosText(tc.text);
        EXPECT_EQ(rules.m_bHasSCStruc, tc.flag) << tc.name;
        ASSERT_EQ(rules.m_scinfos.size(), tc.prefixes.size()) << tc.name;
        for (std::size_t i = 0; i < tc.prefixes.size(); ++i)
            EXPECT_EQ(rules.m_scinfos[i].zqdm, tc.prefixes[i]) << tc.name;
    }
}

TEST(ScInfoTest, ShippedRuleFileLoads) {
    // The root is shared state, so it has to be set before the load and cleared before the first
    // ASSERT, which could leave the test early.
    platform::ResourceLocator::setRoot(std::string(ETRADE_SOURCE_DIR) + "/resources");
    ScInfo rules;
    rules.loadScInfos();
    platform::ResourceLocator::setRoot({});
    EXPECT_TRUE(rules.m_bHasSCStruc);
    ASSERT_EQ(rules.m_scinfos.size(), 10u);
    EXPECT_EQ(rules.m_scinfos[7].zqdm, "204");
    EXPECT_EQ(rules.m_scinfos[7].ngzbz, 3);
    // The demo market's funds quoted in whole yuan and in tenths.
    EXPECT_EQ(rules.m_scinfos[8].zqdm, "15999");
    EXPECT_EQ(rules.m_scinfos[8].nxsflag, 0);
    EXPECT_EQ(rules.m_scinfos[9].zqdm, "51099");
    EXPECT_EQ(rules.m_scinfos[9].nxsflag, 1);

    // A file that cannot be opened gives the same result as empty text: flag false and no rules.
    ScInfo missing;
    missing.loadScInfosFile("/nonexistent/scinfo2.ini");
    EXPECT_FALSE(missing.m_bHasSCStruc);
    EXPECT_TRUE(missing.m_scinfos.empty());
}

// State 2 gets the same label as state 1, so the F3 checks also show that products are sorted by
// the number, not by the text.
JjdmInfo product(const char* code, const char* name, int state) {
    JjdmInfo p;
    p.jjdm = code;
    p.jjmc = name;
    p.njjjyzt = state;
    p.jjjyzt = state == 0 ? "正常" : "认购";
    return p;
}

TEST(JjInfoTest, ProductsAccountsAndDescriptions) {
    JjInfo funds;
    funds.addProduct(product("F1", "甲", 0));
    funds.addProduct(product("F2", "乙", 1));
    funds.addProduct(product("F3", "丙", 2));
    EXPECT_EQ(funds.njjnum, 3);
    EXPECT_EQ(funds.nksgjjnum, 1);
    EXPECT_EQ(funds.nkrgjjnum, 1);
    ASSERT_EQ(funds.jjsgdminfo.size(), 1u);
    EXPECT_EQ(funds.jjsgdminfo[0].jjdm, "F1");
    EXPECT_EQ(funds.jjrgdminfo[0].jjdm, "F2");
    ASSERT_TRUE(funds.GetJjdmInfo("F3"));  // state 2: listed but in neither subscription list
    EXPECT_FALSE(funds.GetJjdmInfo("F9"));
    EXPECT_EQ(funds.GetJJDescribe("F1"), "F1 甲");
    EXPECT_EQ(funds.GetJJDescribe("F9"), "F9");
    EXPECT_EQ(funds.GetJjdmInfo("F1")->GetJjDescribe(), "F1 甲(正常)");

    JjZhInfo first;
    first.jjgsdm = "C1";
    first.jjzh = "A";
    // Both accounts share company code C1: the list keeps the two of them, while the table keyed
    // by that code holds only the later one.
    JjZhInfo second = first;
    second.jjzh = "B";
    funds.addAccount(first);
    funds.addAccount(second);
    EXPECT_EQ(funds.jjzhinfo.size(), 2u);
    ASSERT_EQ(funds.jjzhdict.size(), 1u);
    EXPECT_EQ(funds.jjzhdict.at("C1").jjzh, "B");

    funds.addProduct(product("F1", "甲二", 0));  // a later product with the same code wins
    EXPECT_EQ(funds.GetJJDescribe("F1"), "F1 甲二");

    // Releasing empties the records and zeroes the counters but must leave this query flag as it
    // was.
    funds.bqueryjjzhflag = true;
    funds.releasejjinfos();
    EXPECT_TRUE(funds.jjdminfo.empty());
    EXPECT_TRUE(funds.jjzhdict.empty());
    EXPECT_TRUE(funds.jjsgdminfo.empty());
    EXPECT_EQ(funds.njjnum, 0);
    EXPECT_EQ(funds.nksgjjnum, 0);
    EXPECT_TRUE(funds.bqueryjjzhflag);
}

TEST(JjInfoTest, RebuildIndexesRestoresTheInvariants) {
    JjInfo funds;
    // Filling the list directly bypasses addProduct, so counters and tables are stale until the
    // rebuild. F1 appears twice with different states: the list keeps 3 entries, the table 2
    // codes, and state 1 counts 2 (F2 and the second F1).
    funds.jjdminfo = {product("F1", "甲", 0), product("F2", "乙", 1), product("F1", "丁", 1)};
    JjZhInfo account;
    account.jjgsdm = "C1";
    funds.jjzhinfo = {account};
    funds.rebuildIndexes();
    EXPECT_EQ(funds.njjnum, 3);
    EXPECT_EQ(funds.nksgjjnum, 1);
    EXPECT_EQ(funds.nkrgjjnum, 2);
    EXPECT_EQ(funds.jjdminfo.size(), 3u);
    EXPECT_EQ(funds.jjdmdict.size(), 2u);
    // The rebuild follows list order, so the last duplicate wins, as it does with addProduct.
    EXPECT_EQ(funds.GetJJDescribe("F1"), "F1 丁");
    EXPECT_EQ(funds.jjzhdict.count("C1"), 1u);
}

TEST(JjgsInfoTest, Copies) {
    JjgsInfo company;
    company.jjgsdm = "C1";
    company.jjgsmc = "基金公司";
    company.jjgsdesc = "C1 基金公司";
    EXPECT_EQ(company.deepcopy(), company);
}

}  // namespace
}  // namespace etrade
