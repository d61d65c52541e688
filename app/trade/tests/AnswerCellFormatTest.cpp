// Row colours, computed cells and the funds summary rows.
#include "trade/AnswerCellFormat.h"
#include "trade/ParseRecvParser.h"

#include "records/ClientInfo.h"
#include "records/ZjgfInfoClass.h"
#include "tradewire/TradePacketKey.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

namespace etrade {
namespace {

// A one-row answer table with the given field ids and cells.
ParseRecv rowOf(const std::map<std::int32_t, std::string>& cells) {
    // The map hands out its ids in ascending order, so columns follow the ids and not the order a
    // test writes them in. {130, "1"} and {100, "X"} give the headings "F100|c|0|F130|c|0|" and
    // the row "X|1|".
    std::string headings, row;
    for (const auto& [id, cell] : cells) {
        headings += "F" + std::to_string(id) + "|c|0|";
        row += cell + "|";
    }
    // The parser needs a key to be constructed although the text here is plain. A static one
    // serves all calls and outlives each temporary parser.
    static const TradePacketKey key;
    ParseRecv r;
    ParseRecvParser(key).parseText(r, "0|1|\r\n" + headings + "\r\n" + row);
    return r;
}

// Fields of tm count years from 1900 and months from 0, so 2024-03-15 is stored as 124, 2 and 15.
// With tm_isdst at -1 mktime works out summer time itself, and noon keeps an hour's shift from
// changing the date.
std::chrono::system_clock::time_point localNoon(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Fixes appearance, version and clock so that results do not depend on the machine or the day. The
// appearance is shared with the formatter, which lets a test switch it after construction.
class AnswerCellFormatTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedAppearance> appearance = std::make_shared<FixedAppearance>(false);
    std::shared_ptr<platform::FixedSystemClock> clock =
        std::make_shared<platform::FixedSystemClock>(localNoon(2024, 3, 15));
    // Declared last because members are initialised in declaration order and this one is built
    // from the two above.
    AnswerCellFormat format{appearance, 11.0, clock};
};

TEST_F(AnswerCellFormatTest, BuySellColours) {
    const std::pair<const char*, Color> cases[] = {
        {"A", Color::blue()},  {"V", Color::red()},   {"3", Color::blue()}, {"6", Color::red()},
        {"2", Color::black()}, {"9", Color::black()}, {"B", Color::red()},  {"-1", Color::black()},
    };
    // The flag is streamed so that a failure inside the loop names its case.
    for (const auto& [flag, colour] : cases) EXPECT_EQ(format.GetUIColorFromMmbz(flag), colour) << flag;
}

TEST_F(AnswerCellFormatTest, DefaultTextColourFollowsAppearanceAndVersion) {
    EXPECT_EQ(format.GetUIColorFromfdyk(0.0f), Color::black());
    appearance->setDark(true);
    EXPECT_EQ(format.GetUIColorFromfdyk(0.0f), Color::white());
    // The appearance is still dark at this point, so the black comes from the version 10.13 alone.
    EXPECT_EQ(AnswerCellFormat(appearance, 10.13).GetUIColorFromfdyk(0.0f), Color::black());
    EXPECT_EQ(format.GetUIColorFromfdyk(1.5f), Color::red());
    EXPECT_EQ(format.GetUIColorFromfdyk(-0.1f), Color::blue());
    EXPECT_EQ(format.GetUIColorFromJjbs(1), Color::red());
    EXPECT_EQ(format.GetUIColorFromJjbs(2), Color::white());
}

TEST_F(AnswerCellFormatTest, CurrencyNames) {
    EXPECT_EQ(AnswerCellFormat::GetBzStr(5), "人民币");
    EXPECT_EQ(AnswerCellFormat::GetBzStr(1), "美元");
    EXPECT_EQ(AnswerCellFormat::GetBzStr(2), "港币");
    EXPECT_EQ(format.GetUIColorFromBZ(5), Color::black());
    EXPECT_EQ(format.GetUIColorFromBZ(0), Color::red());
}

TEST_F(AnswerCellFormatTest, ItemDataByKind) {
    std::map<std::int32_t, std::string> many;
    // Each cell holds its own field id, so the front cell reveals which field the formatter puts
    // first. The 21 ids listed here account for the 21 cells expected below.
    for (std::int32_t id :
         {122, 950, 128, 129, 450, 454, 455, 456, 463, 457, 458, 459, 465, 467, 952, 953, 417, 146, 452, 429, 408})
        many[id] = std::to_string(id);
    AnswerRow row;
    format.getItemData(row, rowOf(many), 0, 28);
    EXPECT_EQ(row.cells.size(), 21u);
    EXPECT_EQ(row.cells.front(), "122");
    EXPECT_FALSE(row.color);

    row = {};
    // An unlisted kind adds no cells and turns the row white, even though field 130 holds "B", a
    // flag that GetUIColorFromMmbz colours red.
    format.getItemData(row, rowOf({{130, "B"}}), 0, 999);
    EXPECT_TRUE(row.cells.empty());
    EXPECT_EQ(row.color, Color::white());

    // Starts with a cell already in place to show that the formatter appends and does not replace.
    row = {{"kept"}, {}};
    format.getItemData(row, rowOf({{100, "X"}, {130, "1"}}), 0, 7);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"kept", "X", "1"}));
    EXPECT_EQ(row.color, Color::blue());

    row = {};
    // Kind 10 names code 5 as Hong Kong dollars, whereas GetBzStr names the same code as yuan, so
    // the two mappings cannot be swapped.
    format.getItemData(row, rowOf({{132, "5"}, {204, "-2"}}), 0, 10);
    EXPECT_EQ(row.cells.front(), "港币");
    EXPECT_EQ(row.color, Color::blue());
}

TEST_F(AnswerCellFormatTest, ProfitColourOfKinds60And142) {
    struct Case {
        std::map<std::int32_t, std::string> cells;
        Color colour;
    };
    // The cases fix which field decides: 265 at 10 outweighs 1165 at -3, 265 at 0 leaves the
    // colour to 1165, and 1231 at 7 outweighs two negative values.
    const Case cases[] = {
        {{{265, "10"}, {1165, "-3"}, {1231, ""}}, Color::red()},
        {{{265, "0"}, {1165, "-3"}, {1231, ""}}, Color::blue()},
        {{{265, "-5"}, {1165, "-3"}, {1231, "7"}}, Color::red()},
    };
    for (const auto& c : cases) {
        for (std::int32_t kind : {60, 142}) {
            AnswerRow row;
            format.getItemData(row, rowOf(c.cells), 0, kind);
            EXPECT_EQ(row.color, c.colour);
        }
    }
}

TEST_F(AnswerCellFormatTest, OrdersOfTodayOnly) {
    AnswerRow row;
    // Starts as true so that the false expected below can only come from the call.
    bool belongs = true;
    format.getItemData1(row, rowOf({{142, "20240314"}, {130, "1"}}), 0, 27, belongs);
    EXPECT_FALSE(belongs);
    EXPECT_TRUE(row.cells.empty());
    EXPECT_FALSE(row.color);

    format.getItemData1(row, rowOf({{142, "20240315"}, {130, "1"}}), 0, 27, belongs);
    EXPECT_TRUE(belongs);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"1"}));
    EXPECT_EQ(row.color, Color::blue());

    row = {};
    // Another kind accepts the row without a date in field 142, and the flag in field 130 does not
    // colour it.
    format.getItemData1(row, rowOf({{130, "1"}}), 0, 5, belongs);
    EXPECT_TRUE(belongs);
    EXPECT_EQ(row.color, Color::white());
}

TEST_F(AnswerCellFormatTest, FundsSummaryInDollarsWithThreeDecimals) {
    ZjgfInfoClass zjgf;
    st_zjgfinfo s{};
    s.zsz[1] = 100.5;
    s.fdyk[1] = -2.25;
    zjgf.setStzjgf(s);
    // Currency code 1 selects place 1 of the summary arrays filled above. The fifth cell is
    // 20.1234 + 100.5 + 1 + 2 = 123.6234, shown as "123.623", while the summary keeps the
    // unrounded sum. The 999 lands in gtzzc and takes no part in the total.
    ParseRecv answer =
        rowOf({{132, "1"}, {300, "10"}, {301, "20.1234"}, {302, "5"}, {161, "1"}, {280, "2"}, {310, "999"}});
    AnswerRow row;
    format.getItemData2(row, answer, 0, 10, nullptr, &zjgf);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"美元", "10.000", "20.123", "100.500", "123.623", "-2.250"}));
    EXPECT_EQ(row.color, Color::blue());
    EXPECT_DOUBLE_EQ(zjgf.stzjgf().zzc[1], 20.1234 + 100.5 + 1 + 2);
    EXPECT_DOUBLE_EQ(zjgf.stzjgf().kqzj[1], 5);
    EXPECT_DOUBLE_EQ(zjgf.stzjgf().gtzzc[1], 999);
}

// The summed profit of holdings worth their cost carries a trace of rounding either way: it
// reads as nothing, never "-0.00"; a loss of a cent or more keeps its sign.
TEST_F(AnswerCellFormatTest, AProfitOfNothingReadsZero) {
    // Code 0 shows two decimals and code 1 three, so the limit moves with the currency: -0.004
    // vanishes at two places, while at three -0.0004 vanishes and -0.001 remains.
    const struct {
        int currency;
        double profit;
        const char* shown;
    } cases[] = {{0, -1e-9, "0.00"},  {0, 1e-9, "0.00"},     {0, -0.004, "0.00"},
                 {0, -0.01, "-0.01"}, {1, -0.0004, "0.000"}, {1, -0.001, "-0.001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profit);
        ZjgfInfoClass zjgf;
        st_zjgfinfo s{};
        s.fdyk[static_cast<std::size_t>(c.currency)] = c.profit;
        zjgf.setStzjgf(s);
        AnswerRow row;
        format.getItemData2(row, rowOf({{132, std::to_string(c.currency)}, {300, "10"}, {301, "10"}}), 0, 10, nullptr,
                            &zjgf);
        // Ends the test on an empty row, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(row.cells.empty());
        EXPECT_EQ(row.cells.back(), c.shown);
    }
}

TEST_F(AnswerCellFormatTest, FundsInTransitStayOutOfTheTotalForBroker53) {
    ZjgfInfoClass zjgf;
    ParseRecv answer = rowOf({{132, "0"}, {301, "10"}, {161, "1"}, {280, "2"}});
    answer.m_nqsid = 53;
    AnswerRow row;
    format.getItemData2(row, answer, 0, 10, nullptr, &zjgf);
    // The total is 10 + 1; the 2 from field 280 is still recorded in ztzj but not added, unlike in
    // the dollar test above, where the same field counts.
    EXPECT_EQ(row.cells[4], "11.00");
    EXPECT_DOUBLE_EQ(zjgf.stzjgf().ztzj[0], 2);
}

TEST_F(AnswerCellFormatTest, FundTotalsTakeTheCounterTextUnlessItIsADash) {
    // The dash is the full-width character, not an ASCII minus. In both cases jjzzc becomes 10 + 3
    // = 13 and just the shown cell differs; the counter's "1234.5" appears as received, without a
    // second decimal.
    for (auto [counter, shown] : {std::pair<std::string, std::string>{"－", "13.00"}, {"1234.5", "1234.5"}}) {
        ZjgfInfoClass zjgf;
        st_zjgfinfo s{};
        s.jjzzc[0] = 3;
        zjgf.setStzjgf(s);
        AnswerRow row;
        format.getItemData2(row, rowOf({{132, "0"}, {301, "10"}, {310, counter}}), 0, 69, nullptr, &zjgf);
        EXPECT_EQ(row.cells[4], shown);
        EXPECT_DOUBLE_EQ(zjgf.stzjgf().jjzzc[0], 13);
    }
}

TEST_F(AnswerCellFormatTest, SummaryWithoutRecordAndWithAnUnknownCurrency) {
    AnswerRow row;
    // With neither a client nor a summary to add from, the total is the row's own 10.
    format.getItemData2(row, rowOf({{132, "0"}, {301, "10"}}), 0, 81, nullptr, nullptr);
    EXPECT_EQ(row.cells[4], "10.00");

    // A currency the summary does not hold: the row shows, the summary is left alone.
    ZjgfInfoClass zjgf;
    st_zjgfinfo before{};
    // Distinct values other than zero make a stray write to one of these places show up in the
    // comparison with before.
    before.zzc = {1, 2, 3};
    zjgf.setStzjgf(before);
    // 7 and -1 lie outside the places filled above, and 99999999999 does not fit in 32 bits, so
    // the conversion of the text is tried as well.
    for (const char* currency : {"7", "-1", "99999999999"}) {
        // Cleared on each pass because the formatter appends, which would break the count of six.
        row = {};
        format.getItemData2(row, rowOf({{132, currency}, {300, "4"}, {301, "10"}}), 0, 10, nullptr, &zjgf);
        ASSERT_EQ(row.cells.size(), 6u);
        EXPECT_EQ(row.cells[0], "港币");
        EXPECT_EQ(row.cells[1], "4.00");
        EXPECT_EQ(row.cells[4], "10.00");
        EXPECT_EQ(zjgf.stzjgf(), before);
    }
}

TEST_F(AnswerCellFormatTest, HolderAccountRow) {
    ClientInfo client;
    client.m_zjzh = "88001234";
    AnswerRow row;
    // The last cell comes from the client and not from the answer, while fields 125 and 121 get no
    // cells of their own: a single account name stands in their place.
    format.getItemData2(row, rowOf({{123, "A123"}, {124, "张三"}, {125, "1"}, {121, "0"}}), 0, 2, &client, nullptr);
    EXPECT_EQ(row.cells, (std::vector<std::string>{"A123", "张三", "沪A股东", "88001234"}));
    EXPECT_EQ(row.color, Color::white());
}

}  // namespace
}  // namespace etrade
