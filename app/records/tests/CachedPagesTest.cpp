/*
 * Checks the pages of rows that ClientInfo builds from the holder, fund and wealth-product records
 * it keeps in memory. A call names a first record, counted from 1, and a number of lines; it
 * appends rows to the caller's list and reports the total and success through references. An
 * answer table may be passed as well, whose column widths grow to fit the cells. The tests fill
 * the record sets by hand and also cover the row colours, which depend on the appearance and the
 * product version.
 */
#include "records/ClientInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace etrade;

namespace {

GdmxInfo namedHolder(std::int32_t wttype, const std::string& gddm, const std::string& zjzh = "12") {
    GdmxInfo gd;
    gd.wttype = wttype;
    gd.gddm = gddm;
    // The name is built from the code, so the second cell of a row tells which record it came
    // from.
    gd.gdmc = "name" + gddm;
    gd.zjzh = zjzh;
    return gd;
}

void fillHolders(ClientInfo& client, int count) {
    client.gdinfos->gddms.clear();
    for (int i = 1; i <= count; ++i) client.gdinfos->gddms.push_back(namedHolder(0, std::to_string(i)));
    // The count is kept apart from the list and is what a page reports as its total, so both have
    // to be set together.
    client.gdinfos->m_gdcount = static_cast<std::int16_t>(count);
}

ParseRecv columns(int count) {
    ParseRecv parse;
    parse.sFieldColstr.resize(static_cast<std::size_t>(count));
    return parse;
}

struct Page {
    std::vector<CacheRow> rows;
    // Starts at values a successful call does not leave behind, so a test notices when the call
    // failed to set them.
    std::int32_t total = -1;
    bool success = false;
};

}  // namespace

TEST(CachedPages, HolderPageCoversItsRangeAndReportsTheTotal) {
    ClientInfo client;
    fillHolders(client, 450);
    Page p;
    client.GetGdCacheInfo(p.rows, nullptr, 301, 300, p.total, p.success);
    EXPECT_EQ(p.total, 450);
    EXPECT_TRUE(p.success);
    // Records 301 to 450 are left, 450 - 301 + 1 = 150 rows, although 300 were asked for.
    ASSERT_EQ(p.rows.size(), 150u);
    EXPECT_EQ(p.rows.front().cells[1], "name301");
    EXPECT_EQ(p.rows.back().cells[1], "name450");
}

TEST(CachedPages, StartBeyondTheTotalOrNoLinesGivesNoRows) {
    ClientInfo client;
    fillHolders(client, 450);
    // One past the last record, no lines, and a negative number of lines. None of them is an
    // error: the total is still reported.
    for (auto [start, lines] : {std::pair{451, 300}, std::pair{1, 0}, std::pair{1, -5}}) {
        Page p;
        EXPECT_EQ(client.GetGdCacheInfo(p.rows, nullptr, start, lines, p.total, p.success), "");
        EXPECT_TRUE(p.rows.empty());
        EXPECT_EQ(p.total, 450);
        EXPECT_TRUE(p.success);
    }
}

TEST(CachedPages, RowsAreAppendedToThePage) {
    ClientInfo client;
    fillHolders(client, 3);
    Page p;
    p.rows.push_back(CacheRow{{"earlier"}, Color::red()});
    client.GetGdCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    // The call does not clear the list: the one earlier row plus three holders make four.
    ASSERT_EQ(p.rows.size(), 4u);
    EXPECT_EQ(p.rows[0].cells[0], "earlier");
}

TEST(CachedPages, HolderOfAnUnnamedMarketIsSkippedAndTheNextOneTaken) {
    ClientInfo client;
    fillHolders(client, 5);
    // Element 1 is holder 2. Its type has no market name, so it is left out without using up one
    // of the three lines asked for, and holder 4 fills the page.
    client.gdinfos->gddms[1].wttype = 99;
    Page p;
    client.GetGdCacheInfo(p.rows, nullptr, 1, 3, p.total, p.success);
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].cells[1], "name1");
    EXPECT_EQ(p.rows[1].cells[1], "name3");
    EXPECT_EQ(p.rows[2].cells[1], "name4");
}

TEST(CachedPages, HolderCountBeyondTheListSkipsTheMissingRecords) {
    ClientInfo client;
    fillHolders(client, 2);
    // Claims five holders while the list has two. The page must stop at the records that exist,
    // yet it reports the claimed total.
    client.gdinfos->m_gdcount = 5;
    Page p;
    client.GetGdCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    EXPECT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.total, 5);
}

TEST(CachedPages, HolderCells) {
    ClientInfo client;
    client.m_zjzh = "888";
    GdInfo& gd = *client.gdinfos;
    gd.gddms = {namedHolder(1, "A1", ""), namedHolder(0, "01", "0"), namedHolder(0, "02", "77")};
    gd.CalcGdInfo(8, "");
    Page p;
    client.GetGdCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    ASSERT_EQ(p.rows.size(), 3u);
    const GdmxInfo& first = gd.gddms[0];
    EXPECT_EQ(p.rows[0].cells,
              (std::vector<std::string>{"A1" + gd.GetMainGdStr("A1"), "nameA1", first.GetWtTypeStrGDLB(), "888"}));
    EXPECT_FALSE(gd.GetMainGdStr("A1").empty());  // the market's main holder is marked
    // Holder 01 has "0" as its account and shows the client's 888 instead, while holder 02 keeps
    // its own 77.
    EXPECT_EQ(p.rows[1].cells[3], "888");  // "0" is no account of its own
    EXPECT_EQ(p.rows[2].cells[3], "77");
    EXPECT_EQ(p.rows[2].cells[0], "02");  // not a main holder: no mark
}

TEST(CachedPages, ColumnsWidenToTheWidestCellWithoutTheFraction) {
    ClientInfo client;
    // Each ASCII character is 0.513 x 20 = 10.26 points wide.
    client.setTextMeasurer(std::make_shared<FixedAdvanceTextMeasurer>(0.513, 1.0));
    client.gdinfos->gddms = {namedHolder(0, "abc")};
    client.gdinfos->m_gdcount = 1;
    ParseRecv parse = columns(2);
    parse.sFieldColstr[0].maxwidth = 10;
    // Wider than the second cell needs: "nameabc" is 7 x 10.26 = 71.82 points, so the column stays
    // at 500.
    parse.sFieldColstr[1].maxwidth = 500;
    Page p;
    client.GetGdCacheInfo(p.rows, &parse, 1, 1, p.total, p.success);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].cells.size(), 4u);
    EXPECT_EQ(parse.sFieldColstr[0].maxwidth, 30);  // "abc": 30.78
    EXPECT_EQ(parse.sFieldColstr[1].maxwidth, 500);  // a narrower cell leaves it
    // The row has four cells but the table describes two columns. The other two cells are neither
    // measured nor given a column.
    EXPECT_EQ(parse.sFieldColstr.size(), 2u);  // only described columns are measured
}

TEST(CachedPages, NoAnswerTableOrNoMeasurerWidensNothing) {
    ClientInfo client;
    client.gdinfos->gddms = {namedHolder(0, "abc")};
    client.gdinfos->m_gdcount = 1;
    ParseRecv parse = columns(4);
    Page p;
    // A table but no measurer here, and a measurer but no table in the second call. Both still
    // produce their row, which makes two on the shared page.
    client.GetGdCacheInfo(p.rows, &parse, 1, 1, p.total, p.success);
    for (const RecvField& field : parse.sFieldColstr) EXPECT_EQ(field.maxwidth, 0);
    client.setTextMeasurer(std::make_shared<FixedAdvanceTextMeasurer>());
    client.GetGdCacheInfo(p.rows, nullptr, 1, 1, p.total, p.success);
    EXPECT_EQ(p.rows.size(), 2u);
}

TEST(CachedPages, HolderRowsTakeTheAppearancesTextColour) {
    ClientInfo client;
    fillHolders(client, 1);
    auto appearance = std::make_shared<FixedAppearance>(false);
    client.setAppearance(appearance);
    struct Case {
        bool dark;
        double version;
        Color expected;
    };
    // Dark appearance gives white text only from version 10.14 on. At 10.13 the text stays black
    // even when the appearance says dark, and a light appearance gives black for both versions
    // tried.
    const Case cases[] = {{false, 11.0, Color::black()},
                          {true, 11.0, Color::white()},
                          {true, 10.14, Color::white()},
                          {true, 10.13, Color::black()},
                          {false, 10.13, Color::black()}};
    for (const Case& c : cases) {
        appearance->setDark(c.dark);
        client.setProductVersion(c.version);
        Page p;
        client.GetGdCacheInfo(p.rows, nullptr, 1, 1, p.total, p.success);
        ASSERT_EQ(p.rows.size(), 1u);
        EXPECT_EQ(p.rows[0].color, c.expected) << c.dark << " " << c.version;
    }
}

TEST(CachedPages, ColourHelpers) {
    ClientInfo client;
    auto appearance = std::make_shared<FixedAppearance>(true);
    client.setAppearance(appearance);
    EXPECT_EQ(client.GetUIColorFromfdyk(0.01f), Color::red());
    EXPECT_EQ(client.GetUIColorFromfdyk(-0.01f), Color::blue());
    EXPECT_EQ(client.GetUIColorFromfdyk(0.0f), Color::white());
    // NaN is neither above nor below zero, so it takes the neutral text colour, as zero does.
    EXPECT_EQ(client.GetUIColorFromfdyk(std::nanf("")), Color::white());
    appearance->setDark(false);
    EXPECT_EQ(client.GetUIColorFromfdyk(0.0f), Color::black());
    EXPECT_EQ(ClientInfo::GetUIColorFromJjbs(1), Color::red());
    // The appearance was switched to light just above, yet this is white: the function is static
    // and does not follow the client's appearance.
    EXPECT_EQ(ClientInfo::GetUIColorFromJjbs(2), Color::white());
    EXPECT_EQ(ClientInfo::GetUIColorFromJjbs(0), Color::white());

    const TextAttributes attributes = ClientInfo::getAttributes("Arial", 20.0, Color::blue(), 2);
    EXPECT_EQ(attributes.fontFamily, "");  // the system font
    EXPECT_EQ(attributes.fontSize, 20.0);
    EXPECT_EQ(attributes.foreground, Color::blue());
    EXPECT_EQ(attributes.alignment, TextAttributes::kCenter);
    EXPECT_EQ(attributes.lineBreakMode, TextAttributes::kTruncateTail);
}

TEST(CachedPages, FundAndWealthPages) {
    ClientInfo client;
    JjdmInfo product;
    product.jjdm = "000001";
    product.jjmc = "F";
    product.jjgsdm = "G1";
    product.jjjz = 1.2344f;
    product.jjjyzt = "正常";
    product.grzdsgje = 1000;
    product.frzdsgje = 2000.5f;
    product.zdcyfe = 10;
    // The other figures come out with three decimals. This one shows two, "1000000000000.00",
    // which is 16 characters long where three decimals would make 17.
    product.zgshfe = 1e12;
    product.njjbs = 1;
    client.jjinfos->jjdminfo = {product};
    JjgsInfo company{2, "G1", "Company", "G1 Company"};
    client.jjinfos->jjgsinfo = {company};
    // The same company twice: duplicates are not merged, so the wealth page below counts two and,
    // starting at the second, returns one row.
    client.lcinfos->jjgsinfo = {company, company};
    client.lcinfos->jjzhinfo = {JjZhInfo{"G1", "Company", "Z1", "client", "ID"}};

    Page p;
    client.GetJjdmCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].cells,
              (std::vector<std::string>{"000001", "F", "G1", "1.234", "正常", "1000.000", "2000.500", "10.000",
                                        "1000000000000.00"}));
    EXPECT_EQ(p.rows[0].color, Color::red());

    Page companies;
    client.GetJjgsCacheInfo(companies.rows, nullptr, 1, 10, companies.total, companies.success);
    // Only the code and the name become cells; the leading number and the combined text of the
    // record do not.
    EXPECT_EQ(companies.rows, (std::vector<CacheRow>{{{"G1", "Company"}, Color::white()}}));

    Page wealth;
    client.GetLcgsCacheInfo(wealth.rows, nullptr, 2, 10, wealth.total, wealth.success);
    EXPECT_EQ(wealth.total, 2);
    EXPECT_EQ(wealth.rows.size(), 1u);

    Page accounts;
    client.GetLczhCacheInfo(accounts.rows, nullptr, 1, 10, accounts.total, accounts.success);
    EXPECT_EQ(accounts.rows, (std::vector<CacheRow>{{{"G1", "Company", "Z1", "client", "ID"}, Color::white()}}));

    Page none;
    client.GetJjzhCacheInfo(none.rows, nullptr, 1, 10, none.total, none.success);
    // Neither list was filled above. Rows accumulate over both calls, so the check below covers
    // both, while the total and success are those of this last call.
    client.GetLcdmCacheInfo(none.rows, nullptr, 1, 10, none.total, none.success);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.success);
}

TEST(CachedPages, AbsentRecordSetsGiveEmptyPages) {
    ClientInfo client;
    // With no record set at all, a page must come out like one for an empty set, with the total
    // set to 0 and nothing dereferenced.
    client.gdinfos.reset();
    client.jjinfos.reset();
    Page p;
    client.GetGdCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    client.GetJjdmCacheInfo(p.rows, nullptr, 1, 10, p.total, p.success);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(p.total, 0);
}
