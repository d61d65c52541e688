/*
 * Writes small XML files into a temporary folder, loads them through QsConfig and checks the
 * JyConfig that results, section by section. Tests of one section pass only its XML to the
 * fixture's load(), which wraps it in a complete document, while tests of the file as a whole
 * construct QsConfig themselves. What they pin down most is the difference between a missing
 * section, a present but empty one, and a missing attribute, since each gives its own result. The
 * rest covers XmlDocument on its own, the log file with a fixed clock and time zone, and the
 * default paths, where process-wide settings must be in place before QsConfig is constructed.
 */
#include "CacheTestSupport.h"

#include "records/ConfigValue.h"
#include "records/QsConfig.h"
#include "records/XmlDocument.h"

#include "foundation/ResourceLocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iterator>
#include <memory>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace etrade {
namespace {

namespace fs = std::filesystem;

class QsConfigTest : public ::testing::Test {
protected:
    // The file name is fixed, so each call within a test replaces what the previous call wrote.
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the path is returned. Binary mode keeps the bytes exactly as given.
    std::string write(const std::string& content) {
        const fs::path path = dir_ / "eTrade.xml";
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // A configuration file with one item holding `body`.
    std::optional<JyConfig> load(const std::string& body, const std::string& itemAttrs = "") {
        // The body is inserted unescaped, so it must be well-formed XML by itself. It may hold
        // several sibling sections.
        QsConfig config(write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><eTrade><Classification><ITEM " + itemAttrs +
                              ">" + body + "</ITEM></Classification></eTrade>"),
                        (dir_ / "log.txt").string());
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one. The failure is therefore recorded here, and the next line leaves before the empty
        // optional is dereferenced. Callers still have to assert on the result.
        EXPECT_TRUE(config.jyconfigs) << config.loadError();
        if (!config.jyconfigs) return std::nullopt;
        EXPECT_EQ(config.jyconfigs->size(), 1u);
        // The entry is copied into the returned optional, because config and its list are
        // destroyed when this function ends.
        return config.jyconfigs->front();
    }

    // Must stay above dir_: members are initialised in declaration order, and dir_ is bound to
    // temp_.path().
    platform::test::TempDir temp_{"qsconfig"};
    const fs::path& dir_ = temp_.path();
};

// A failed load does not throw. It shows as an empty jyconfigs together with a non-empty
// loadError().
TEST_F(QsConfigTest, MissingFileGivesNoConfiguration) {
    QsConfig config((dir_ / "absent.xml").string(), (dir_ / "log.txt").string());
    EXPECT_FALSE(config.jyconfigs);
    EXPECT_FALSE(config.loadError().empty());
}

TEST_F(QsConfigTest, UnreadableFilesSayWhy) {
    const struct {
        const char* name;
        std::string path;
        // A fragment to look for in the error, not the whole message.
        const char* reason;
    } cases[] = {
        {"missing", (dir_ / "absent.xml").string(), "absent.xml"},
        {"folder", dir_.string(), "cannot read"},
        {"too large", write(std::string(XmlDocument::kMaxBytes + 1, ' ')), "larger than"},
    };
    for (const auto& tc : cases) {
        std::string error;
        EXPECT_FALSE(XmlDocument::parseFile(tc.path, &error)) << tc.name;
        EXPECT_NE(error.find(tc.reason), std::string::npos) << tc.name << ": " << error;
    }
    std::string error;
    // Counterpart to the failures: the same path that held the oversized file now holds a tiny
    // document and parses.
    EXPECT_TRUE(XmlDocument::parseFile(write("<r/>"), &error)) << error;
}

// The second ITEM has valid attributes and is still ignored. The root element here is r rather
// than eTrade, so the lookup does not depend on the root's name.
TEST_F(QsConfigTest, OnlyTheFirstClassificationItemIsRead) {
    QsConfig config(write(R"(<r><Classification><ITEM QsId="7" QsJc="ONE" QsTag="First" ClassificationName="c"/>
                             <ITEM QsId="8" QsJc="TWO"/></Classification></r>)"),
                    (dir_ / "log.txt").string());
    ASSERT_TRUE(config.jyconfigs);
    ASSERT_EQ(config.jyconfigs->size(), 1u);
    const JyConfig& c = config.jyconfigs->front();
    EXPECT_EQ(c.qsid, 7);
    EXPECT_EQ(c.qsjc, "ONE");
    // The attribute and field names differ here: QsTag fills qsmc.
    EXPECT_EQ(c.qsmc, "First");
    EXPECT_EQ(c.classfication, "c");
}

TEST_F(QsConfigTest, NoClassificationItemGivesNoConfiguration) {
    QsConfig config(write("<r><Classification/></r>"), (dir_ / "log.txt").string());
    EXPECT_FALSE(config.jyconfigs);
}

TEST_F(QsConfigTest, MissingItemAttributesGiveEmptyTextAndZero) {
    auto c = load("");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->qsid, 0);
    EXPECT_EQ(c->qsjc, "");
    // With the whole site element absent the flag is true. An element that is present but lacks
    // bfindbest gives false, as OnlyCreditSitesLeaveAnEmptyTradeList shows.
    EXPECT_TRUE(c->bfindbestSite);
    EXPECT_TRUE(c->bfindbestVipSite);
    EXPECT_TRUE(c->bfindbesthqSite);
    // An absent section leaves its optional unset instead of giving an empty list or a zeroed
    // struct. The secure list is the exception, see SecurityModeFallback.
    EXPECT_FALSE(c->tradesite);
    EXPECT_FALSE(c->xytradesite);
    EXPECT_FALSE(c->hqsite);
    EXPECT_FALSE(c->loginmode);
    EXPECT_FALSE(c->yybs);
    EXPECT_FALSE(c->pmisc);
    EXPECT_FALSE(c->vyybs);
    EXPECT_FALSE(c->loginsets);
    EXPECT_FALSE(c->network);
    EXPECT_FALSE(c->hqParams);
    EXPECT_FALSE(c->zxLinks);
    EXPECT_FALSE(c->jyParams);
    EXPECT_FALSE(c->versionParams);
    EXPECT_FALSE(c->styleParams);
    EXPECT_FALSE(c->webOrigins);
    EXPECT_FALSE(c->gridCellInfoArray);
    EXPECT_EQ(c->fversion, "");
    EXPECT_EQ(c->fversion_mac, "");
}

// One Site element feeds two lists. The item with HostType 2 goes to xytradesite, and the item
// without HostType counts as 0 and goes to tradesite.
TEST_F(QsConfigTest, HostTypeRoutesTradeSites) {
    auto c = load(R"(<Site bfindbest="yes">
        <ITEM Name="credit" Address="10.0.0.2" Port="7708" HostType="2" TradVer="1" Weight="3" yybids="1,2"/>
        <ITEM Name="plain" Address="10.0.0.1" Port="7709"/></Site>)");
    ASSERT_TRUE(c && c->tradesite && c->xytradesite);
    ASSERT_EQ(c->tradesite->size(), 1u);
    ASSERT_EQ(c->xytradesite->size(), 1u);
    const TradeSite& credit = c->xytradesite->front();
    EXPECT_EQ(credit.sname, "credit");
    EXPECT_EQ(credit.ip, "10.0.0.2");
    EXPECT_EQ(credit.nport, 7708);
    EXPECT_EQ(credit.hosttype, 2);
    EXPECT_TRUE(credit.tradever);
    EXPECT_EQ(credit.weight, 3);
    EXPECT_EQ(credit.yybids, "1,2");
    // No attribute in the input supplies ntime; after loading it holds -1.0.
    EXPECT_EQ(credit.ntime, -1.0);
    const TradeSite& plain = c->tradesite->front();
    EXPECT_EQ(plain.hosttype, 0);
    EXPECT_EQ(plain.yybids, "");
    EXPECT_TRUE(c->bfindbestSite);
}

// HostType 1 is routed to xytradesite just like 2. As the Site element exists, tradesite is set
// but empty, so code that uses it must check for an empty list as well as for an unset one.
TEST_F(QsConfigTest, OnlyCreditSitesLeaveAnEmptyTradeList) {
    auto c = load(R"(<Site><ITEM HostType="1"/></Site>)");
    ASSERT_TRUE(c && c->tradesite && c->xytradesite);
    EXPECT_TRUE(c->tradesite->empty());
    EXPECT_EQ(c->xytradesite->size(), 1u);
    EXPECT_FALSE(c->bfindbestSite);  // present element without the attribute
}

TEST_F(QsConfigTest, QuoteAndVipSites) {
    // TradVer is given on the quote site on purpose, to show that it is not read there.
    auto c = load(R"(<HQSite bfindbest="0"><ITEM Name="hq" Address="127.0.0.1" Port="7709" TradVer="1"/></HQSite>
                     <VipSite bfindbest="YES"><ITEM HostType="3"/><ITEM/></VipSite>)");
    ASSERT_TRUE(c && c->hqsite && c->viptradesite);
    EXPECT_FALSE(c->bfindbesthqSite);
    EXPECT_TRUE(c->bfindbestVipSite);
    ASSERT_EQ(c->hqsite->size(), 1u);
    EXPECT_FALSE(c->hqsite->front().tradever);  // quote sites have no version flag
    // VIP sites are not split by HostType: the item with 3 and the item without one land in the
    // same list.
    EXPECT_EQ(c->viptradesite->size(), 2u);
    EXPECT_FALSE(c->tradesite);
}

// Only "1" and "yes" in any letter case count as true. The text is neither trimmed nor read as a
// number, so " yes", "01" and "2" are false, and so is "true".
TEST_F(QsConfigTest, BooleanForms) {
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"yes", true}, {"Yes", true}, {"YES", true},   {"yEs", true}, {"1", true}, {"true", false},
                 {"0", false},  {"", false},   {" yes", false}, {"01", false}, {"2", false}};
    for (const auto& tc : cases) {
        // A Site without items is enough, because the flag is read from the element itself.
        auto c = load(std::string("<Site bfindbest=\"") + tc.value + "\"/>");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->bfindbestSite, tc.expected) << '"' << tc.value << '"';
    }
}

// Leading blanks and one sign are accepted, then digits are read up to the first other character,
// so "  -7x" gives -7 and "12.9" gives 12. Text without leading digits gives 0, and values outside
// the 32-bit range stop at its nearest end.
TEST_F(QsConfigTest, IntegerForms) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"42", 42},
                 {"  -7x", -7},
                 {"+9", 9},
                 {"abc", 0},
                 {"", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1},
                 {"12.9", 12}};
    for (const auto& tc : cases) EXPECT_EQ(LeadingInt32(tc.text), tc.expected) << tc.text;
}

// Without a SecurityMode element the list gets one built-in entry of type 0, so it is not left
// unset like other sections. With the element present only its own items count, and a missing
// Prompt stays empty instead of taking the built-in text.
TEST_F(QsConfigTest, SecurityModeFallback) {
    auto none = load("");
    ASSERT_TRUE(none && none->secure);
    ASSERT_EQ(none->secure->size(), 1u);
    EXPECT_EQ(none->secure->front().ntype, 0);
    EXPECT_EQ(none->secure->front().sname, "远图星加密");

    auto two = load(R"(<SecurityMode><ITEM SecurityType="1" Prompt="口令"/><ITEM SecurityType="3"/></SecurityMode>)");
    ASSERT_TRUE(two && two->secure);
    ASSERT_EQ(two->secure->size(), 2u);
    EXPECT_EQ(two->secure->at(0).ntype, 1);
    EXPECT_EQ(two->secure->at(0).sname, "口令");
    EXPECT_EQ(two->secure->at(1).sname, "");
}

TEST_F(QsConfigTest, LoginModesAndBranches) {
    auto c = load(R"(<LoginMode><ITEM AccountType="9" HostType="1" Prompt="客户号"/><ITEM/></LoginMode>
                     <Branch><ITEM ID="12" Name="总部" Prefix="01" AutoFill="1" NoPrefix="2" HostType="3"/></Branch>)");
    ASSERT_TRUE(c && c->loginmode && c->yybs);
    // An ITEM without attributes still makes an entry.
    ASSERT_EQ(c->loginmode->size(), 2u);
    EXPECT_EQ(c->loginmode->at(0).zhlx, 9);
    EXPECT_EQ(c->loginmode->at(0).zhdesc, "客户号");
    EXPECT_EQ(c->loginmode->at(1).zhlx, 0);  // missing attribute, not the default 8
    const Yybs& b = c->yybs->front();
    // The branch ID is kept as text here, whereas YybRange holds its id as an integer.
    EXPECT_EQ(b.yybid, "12");
    EXPECT_EQ(b.yybname, "总部");
    EXPECT_EQ(b.yybprefix, "01");
    EXPECT_EQ(b.autofill, 1);
    EXPECT_EQ(b.noprefix, 2);
    EXPECT_EQ(b.hosttype, 3);
}

// A range counts only once its semicolon is reached, so "100-199;300-399" gives one range and
// "100-199" gives none. Blanks around the numbers are ignored.
TEST_F(QsConfigTest, BranchPrefixRanges) {
    // Builds "100-199;200-299;" and so on up to "1200-1299;", two ranges more than the ten that a
    // YybRange keeps.
    std::string twelve;
    for (int i = 1; i <= 12; ++i) twelve += std::to_string(i * 100) + "-" + std::to_string(i * 100 + 99) + ";";
    const struct {
        std::string prefix;
        int count;
        // Expected ranges by index, except for the twelve-range case, which lists just the first
        // and the last range kept.
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"100-199;300-399;", 2, {{100, 199}, {300, 399}}},
        {"100-199", 0, {}},
        {"100-199;300-399", 1, {{100, 199}}},
        {"", 0, {}},
        {"500;100-199;", 1, {{100, 199}}},  // a piece without a hyphen names no range
        {" 7 - 9 ;", 1, {{7, 9}}},
        {twelve, 10, {{100, 199}, {1000, 1099}}},
    };
    for (const auto& tc : cases) {
        // The raw string ends at the first parenthesis followed by a quote, so this piece stops
        // right after the opening quote of Prefix. The raw string after tc.prefix begins with the
        // closing quote.
        auto c = load(R"(<BranchMap HEADLEN="3" MAXACCOUNTLEN="12" MUSTACCOUNTLEN="10"><yybs><ITEM ID="5" Prefix=")" +
                      tc.prefix + R"("/></yybs></BranchMap>)");
        // The item gets its entry even when Prefix is empty; it then simply holds no ranges.
        ASSERT_TRUE(c && c->vyybs && c->vyybs->yybrange) << tc.prefix;
        EXPECT_EQ(c->vyybs->headlen, 3);
        EXPECT_EQ(c->vyybs->maxaccountlen, 12);
        EXPECT_EQ(c->vyybs->mustaccountlen, 10);
        const YybRange& r = c->vyybs->yybrange->front();
        EXPECT_EQ(r.id, 5);
        EXPECT_EQ(r.nRealNum, tc.count) << tc.prefix;
        // The expected list skips the middle ranges here, so it cannot be compared by index. Index
        // 9 is the tenth range, 1000-1099; the eleventh and twelfth were dropped.
        if (tc.count == 10) {
            EXPECT_EQ(r.GetStartRange(0), 100);
            EXPECT_EQ(r.GetEndRange(9), 1099);
        } else {
            for (std::size_t i = 0; i < tc.ranges.size(); ++i) {
                EXPECT_EQ(r.GetStartRange(static_cast<int>(i)), tc.ranges[i].first) << tc.prefix;
                EXPECT_EQ(r.GetEndRange(static_cast<int>(i)), tc.ranges[i].second) << tc.prefix;
            }
        }
    }
}

TEST_F(QsConfigTest, BranchMapWithoutItemsHasNoRangeList) {
    auto c = load(R"(<BranchMap HEADLEN="4"/>)");
    ASSERT_TRUE(c && c->vyybs);
    // Without items the range list is unset, not empty, while the attributes of BranchMap itself
    // are still read.
    EXPECT_FALSE(c->vyybs->yybrange);
    EXPECT_EQ(c->vyybs->headlen, 4);
}

// Valid indexes run from 0 to 9. Setters ignore any other index and getters answer 0 for it, so 10
// and -1 are harmless on both sides.
TEST_F(QsConfigTest, RangeOperationsIgnoreOutsideIndexes) {
    YybRange r;
    r.SetStartRange(10, 5);
    r.SetEndRange(10, 5);
    r.SetStartRange(-1, 5);
    r.SetEndRange(9, 77);
    EXPECT_EQ(r.GetStartRange(10), 0);
    EXPECT_EQ(r.GetStartRange(-1), 0);
    EXPECT_EQ(r.GetEndRange(10), 0);
    EXPECT_EQ(r.GetEndRange(9), 77);
    // Storing a bound does not change the count, even for the valid index 9. Code that fills
    // ranges has to maintain nRealNum itself.
    EXPECT_EQ(r.nRealNum, 0);
}

TEST_F(QsConfigTest, HqParamsWithOnlySomeAttributes) {
    auto c = load(R"(<HqParams fontsize="14"/>)");
    ASSERT_TRUE(c && c->hqParams);
    EXPECT_FALSE(c->hqParams->bautocheckfast);
    EXPECT_FALSE(c->hqParams->bautorefreshhq);
    EXPECT_EQ(c->hqParams->nhqrefreshspan, 0);
    EXPECT_EQ(c->hqParams->nfontsize, 14);
    // When their attributes are missing, these two spans come out as 10, unlike nhqrefreshspan,
    // which comes out as 0.
    EXPECT_EQ(c->hqParams->nsortrefreshspan, 10);
    EXPECT_EQ(c->hqParams->njylockspan, 10);
    EXPECT_EQ(c->hqParams->strversion, "");
}

TEST_F(QsConfigTest, GridColumns) {
    auto c =
        load(R"(<GridParams><ITEM id="1" name="代码" width="80" sortid="3" showFlag="YES" fixFlag="1" marketFlag="2"/>
                     <ITEM id="2" sortid=""/><ITEM id="3"/><ITEM id="4" sortid="abc"/></GridParams>)");
    ASSERT_TRUE(c && c->gridCellInfoArray);
    const auto& cells = *c->gridCellInfoArray;
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].cellID, 1);
    EXPECT_EQ(cells[0].cellName, "代码");
    EXPECT_EQ(cells[0].cellWidth, 80);
    EXPECT_EQ(cells[0].cellSortID, 3);
    EXPECT_TRUE(cells[0].cellShowFlag);
    EXPECT_TRUE(cells[0].cellFixFlag);
    EXPECT_EQ(cells[0].cellMarktet, 2);
    // A sortid that is empty or missing gives -1, while text without digits, such as "abc" in the
    // fourth item, is parsed and gives 0.
    EXPECT_EQ(cells[1].cellSortID, -1);
    EXPECT_EQ(cells[2].cellSortID, -1);
    EXPECT_EQ(cells[3].cellSortID, 0);
}

TEST_F(QsConfigTest, OptionsNetworkVersionsAndParameters) {
    auto c = load(R"(<Misc><Option SwapCombo="1" ColorYzm="257" ZJZHMaxLen="12" MustDigitPwd="1" MustAccountLen="8"
                        MaxAccountLen="20" AqfsCombo="2" HasCxMode="1" YybWeight="4" VipXMB="5" SUPPORTLIMITMOD="Yes"
                        UrlApplyAuthPass="http://127.0.0.1/apply" UrlModifyAuthPass="http://127.0.0.1/modify"/>
                      <Option SwapCombo="9"/></Misc>
                     <LOGINSET buse="1" PwdMaxLength="6" pwdType="2" AuthMaxLength="8" AuthType="1" MAXZHLEN="18"/>
                     <Network><Timeout JobTimeout="25" ConnectTimeout="8"/></Network>
                     <UpdateInfo MainVer="1.2" AssVer="3" UpdateTag="t"/>
                     <MachInfo MainVer="2.0"/>
                     <ZxLinks mainName="m" mainUrl="http://127.0.0.1/"><ITEM name="a" url="u1"/><ITEM name="b"/></ZxLinks>
                     <JyParams lockscreenspan="15"/>
                     <VersionParams hostupdate="1" riskupdate="2" serviceupdate="3" zxupdate="4"/>
                     <StyleParams colorStyle="1" paomaStyle="2" lanStyle="3" backStyle="4" fqStyle="5"/>)");
    // Every optional dereferenced below is checked first, since reading an unset one would be
    // undefined behaviour.
    ASSERT_TRUE(c && c->pmisc && c->loginsets && c->network && c->zxLinks && c->jyParams && c->versionParams &&
                c->styleParams);
    // The first Option wins; the second one, with SwapCombo 9, is ignored.
    EXPECT_EQ(c->pmisc->swapcombo, 1);
    EXPECT_EQ(c->pmisc->coloryzm, 257);
    EXPECT_EQ(c->pmisc->zjzhmaxlen, 12);
    EXPECT_EQ(c->pmisc->vipxmb, 5);
    EXPECT_TRUE(c->pmisc->bsupportlimitmode);
    EXPECT_EQ(c->pmisc->urlmodifyAuthpass, "http://127.0.0.1/modify");
    EXPECT_EQ(c->loginsets->pwdtype, 2);
    EXPECT_EQ(c->loginsets->maxzhlen, 18);
    EXPECT_EQ(c->network->njobtimeout, 25);
    EXPECT_EQ(c->network->nconnecttimeout, 8);
    EXPECT_EQ(c->fversion, "1.2");
    EXPECT_EQ(c->assversion, "3");
    EXPECT_EQ(c->updatetag, "t");
    // MachInfo fills its own set of fields beside those of UpdateInfo. Its missing AssVer gives
    // empty text and does not borrow the "3" from UpdateInfo.
    EXPECT_EQ(c->fversion_mac, "2.0");
    EXPECT_EQ(c->assversion_mac, "");
    ASSERT_TRUE(c->zxLinks->mainlink && c->zxLinks->linkItems);
    EXPECT_EQ(c->zxLinks->mainlink->url, "http://127.0.0.1/");
    ASSERT_EQ(c->zxLinks->linkItems->size(), 2u);
    // A link without a url is kept with empty text, so the list still matches the items one for
    // one.
    EXPECT_EQ(c->zxLinks->linkItems->at(1).url, "");
    EXPECT_EQ(c->jyParams->nlockscreenspan, 15);
    EXPECT_EQ(c->versionParams->zxUpdate, 4);
    // No attribute in the input supplies versionID, so it stays 0.
    EXPECT_EQ(c->versionParams->versionID, 0);
    // The 5 comes from the fqStyle attribute; blzdtwo has no value in this input and stays 0.
    EXPECT_EQ(c->styleParams->blzdone, 5);
    EXPECT_EQ(c->styleParams->blzdtwo, 0);
}

TEST_F(QsConfigTest, WebOriginsAreReadInOrder) {
    auto c = load(R"(<WebOrigins><ITEM Origin="https://a.example"/><ITEM/><ITEM Origin="https://b.example:8443"/>
                     </WebOrigins>)");
    ASSERT_TRUE(c && c->webOrigins);
    // The item without Origin keeps its place as an empty string. The extra parentheses are needed
    // because the preprocessor would otherwise split the braced list at its commas into several
    // macro arguments.
    EXPECT_EQ(*c->webOrigins, (std::vector<std::string>{"https://a.example", "", "https://b.example:8443"}));
}

// A present Network element sets its optional even without a Timeout child, and the timeouts are
// then 0. ZxLinks is likewise set, but its linkItems stays unset when there are no items.
TEST_F(QsConfigTest, NetworkWithoutTimeoutKeepsZeros) {
    auto c = load("<Network/><ZxLinks/>");
    ASSERT_TRUE(c && c->network && c->zxLinks);
    EXPECT_EQ(c->network->njobtimeout, 0);
    EXPECT_FALSE(c->zxLinks->linkItems);
}

TEST_F(QsConfigTest, HostileOrBrokenFilesGiveNoConfiguration) {
    // Well-formed by itself. The truncated case drops its last ten characters, which cuts the
    // document off inside the closing Classification tag.
    const std::string item = "<r><Classification><ITEM QsId=\"1\"/></Classification></r>";
    // Entity a is 10 characters, b is eight times a, or 80, and c is eight times b, or 640. The
    // full expansion is small, so the file must be refused without any large size being reached.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><r><Classification><ITEM QsId=\"1\" "
        "QsJc=\"&c;\"/></Classification></r>";
    // The entity names a local file. The load must fail as a whole, not deliver an item with that
    // file's text or with an empty QsJc.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<r><Classification><ITEM QsJc=\"&x;\"/></Classification></r>";
    // A single attribute value of 3 MiB, 3145728 characters, in an otherwise well-formed document.
    const std::string huge =
        "<r><Classification><ITEM QsJc=\"" + std::string(3 * 1024 * 1024, 'x') + "\"/></Classification></r>";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"truncated", item.substr(0, item.size() - 10)},
        {"not xml", "QsId=1"},
        {"entity expansion", laughs},
        {"external entity", external},
        {"huge attribute", huge},
        {"bad utf8", "<r><Classification><ITEM QsJc=\"\xff\xfe\"/></Classification></r>"},
    };
    for (const auto& tc : cases) {
        // All cases share one path, so each file must be loaded before the next iteration
        // overwrites it.
        QsConfig config(write(tc.content), (dir_ / "log.txt").string());
        EXPECT_FALSE(config.jyconfigs) << tc.name;
        EXPECT_FALSE(config.loadError().empty()) << tc.name;
    }
}

// An xpath() result has to be tested in two steps: unset means that the expression was malformed
// or did not yield nodes, and a set but empty list means that nothing matched.
TEST(XmlDocumentTest, XpathFailureAndNoMatchDiffer) {
    auto doc = XmlDocument::parse("<r><a x=\"1\"/><a x=\"2\"/></r>");
    ASSERT_TRUE(doc);
    XmlNode root = doc->root();
    EXPECT_EQ(root.name(), "r");
    auto none = root.xpath("./b");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(root.xpath("./["));
    // The expression is valid, but it evaluates to a number.
    EXPECT_FALSE(root.xpath("count(./a)"));  // not a node set
    auto as = root.xpath("./a");
    ASSERT_TRUE(as);
    ASSERT_EQ(as->size(), 2u);
    EXPECT_EQ((*as)[1].GetAttrbuteIntValue("x"), 2);
    auto attrs = root.xpath("./a/@x");
    ASSERT_TRUE(attrs && attrs->size() == 2);
    // Attributes can be selected as nodes too, and text() then gives the attribute's value.
    EXPECT_EQ((*attrs)[0].text(), "1");
    // A missing attribute reads as empty text, so this call cannot tell it from an empty one.
    EXPECT_EQ(root.GetAttributeStringValue("missing"), "");
    EXPECT_TRUE(root.first("./zz").isNull());
}

// The refusal of declared entities must not reach the built-in ones: &amp; and numeric character
// references such as &#x4E2D; are still resolved, the latter to UTF-8.
TEST(XmlDocumentTest, PredefinedEntitiesStillWork) {
    auto doc = XmlDocument::parse("<r v=\"a&amp;b&#x4E2D;\"/>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root().GetAttributeStringValue("v"), "a&b中");
}

TEST_F(QsConfigTest, LogEntriesAppendWithCarriageReturns) {
    const std::string log = (dir_ / "log.txt").string();
    // Logging does not need a loaded configuration. The exact comparison at the end also shows
    // that the failed load writes nothing to the log itself.
    QsConfig config((dir_ / "absent.xml").string(), log);
    using namespace std::chrono;
    // Entries carry a formatted time of day, so the zone is pinned for the rest of the test;
    // otherwise the expected text would depend on the machine.
    cachetest::FixedTimeZone zone("UTC");
    // 2024-01-02 09:30:05 UTC.
    auto clock = std::make_shared<platform::FixedSystemClock>(system_clock::time_point(seconds(1704187805)));
    config.setClock(clock);
    config.SetLog("first");
    // The test and config share the clock object, so moving it one second on here changes the
    // stamp of the next entry.
    clock->set(system_clock::time_point(seconds(1704187806)));
    config.writeLog("第二");
    std::ifstream in(log, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each entry is date, colon, time, "---/", the text and a lone carriage return without a line
    // feed. SetLog and writeLog give the same form, and the second call appends to the file.
    EXPECT_EQ(content, "20240102:093005---/first\r20240102:093006---/第二\r");
}

// Missing parent folders are not created for the log; the entry is lost without an exception.
TEST_F(QsConfigTest, LogWithoutFolderIsDroppedSilently) {
    QsConfig config((dir_ / "absent.xml").string(), (dir_ / "no" / "such" / "log.txt").string());
    config.SetLog("lost");
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(QsConfigTest, DefaultsComeFromResourcesAndApplicationSupport) {
    TempHome home;  // puts XDG_DATA_HOME back afterwards
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): before any thread
    platform::ResourceLocator::setRoot(std::string(ETRADE_SOURCE_DIR) + "/resources");
    QsConfig config;
    // The root is shared by the whole process. It is put back right after construction, which has
    // already read the file, and before any ASSERT below can leave the test early.
    platform::ResourceLocator::setRoot({});
    EXPECT_EQ(config.logcachefile, dir_.string() + "/vemo_macosx/Library/Caches/duvidid/PLAR/udata/wtdata/log.txt");
    ASSERT_TRUE(config.jyconfigs) << config.loadError();
    const JyConfig& c = config.jyconfigs->front();
    // The shipped sample has every section, and every site is on the loopback interface.
    EXPECT_FALSE(c.qsjc.empty());
    ASSERT_TRUE(c.tradesite && c.xytradesite && c.viptradesite && c.hqsite);
    // The addresses of the four lists are taken through their optionals, so the loop visits them
    // without copying.
    for (const auto* list : {&*c.tradesite, &*c.xytradesite, &*c.viptradesite, &*c.hqsite}) {
        // Without this check an empty list would pass the loop below without testing anything.
        ASSERT_FALSE(list->empty());
        for (const TradeSite& site : *list) {
            EXPECT_TRUE(site.ip == "127.0.0.1" || site.ip == "::1") << site.ip;
            // A missing or non-numeric port would load as 0, so this also catches a site whose
            // port is not filled in.
            EXPECT_GT(site.nport, 0);
        }
    }
    EXPECT_TRUE(c.loginmode && c.yybs && c.secure && c.gridCellInfoArray);
    EXPECT_TRUE(c.pmisc && c.vyybs && c.vyybs->yybrange && c.loginsets && c.network);
    EXPECT_TRUE(c.hqParams && c.zxLinks && c.zxLinks->linkItems && c.jyParams && c.versionParams && c.styleParams);
    EXPECT_FALSE(c.fversion.empty());
    EXPECT_FALSE(c.fversion_mac.empty());
}

TEST_F(QsConfigTest, NoResourceGivesNoConfiguration) {
    // The temporary folder is still empty here, so the default configuration cannot be found. The
    // constructor must cope with that without throwing.
    platform::ResourceLocator::setRoot(dir_);
    QsConfig config;
    platform::ResourceLocator::setRoot({});
    EXPECT_FALSE(config.jyconfigs);
}

}  // namespace
}  // namespace etrade
