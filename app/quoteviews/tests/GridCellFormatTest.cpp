// Texts and colours of the quote list's cells.
#include "quoteviews/GridCellFormat.h"

#include <gtest/gtest.h>

using namespace etrade;
using F = GridCellFormat;

namespace {

// These tests pin the text and colour of a quote list cell by passing hand-built rows to static
// functions and comparing the results with tables of expected values. Two builders supply the base
// rows: a share trading above its previous close, and the same share before its first trade. Most
// tables copy one of these and change only the fields a case is about, so a different result can
// be traced to that change. The cases share no mutable state and can run in any order.
SinHqInfo traded() {
    SinHqInfo r;
    r.setcode = 1;
    r.gpcode = "600000";
    r.gpname = "浦发银行";
    r.dataPre = 2;
    // The price fields agree by hand: 10.5 - 10 = 0.5 for zad, and 0.5 / 10 = 5% for zaf. Change
    // them together, since many expected texts and colours rest on them.
    r.closeP = 10;
    r.nowP = r.openP = r.maxP = r.minP = 10.5f;
    r.zad = 0.5f;
    r.zaf = 5;
    r.zef = 3;
    r.buyP = {"10.49"};
    r.sellP = {"10.51"};
    r.volume = 1000;
    r.amount = 50000;
    r.liangbi = 1.25f;
    r.exchange = 0.5f;
    r.ActiveCapital = 100;
    r.J_syl = 8.25f;
    return r;
}

SinHqInfo beforeFirstTrade() {
    SinHqInfo r = traded();
    // Open, high and low keep 10.5 on purpose. Their cells must still show a dash, which proves
    // that the no-trade state is not read from those fields being zero.
    r.nowP = r.zaf = r.zad = 0;
    r.buyP.clear();
    r.sellP.clear();
    return r;
}

}  // namespace

TEST(GridCellFormat, TextsOfTheCatalogueColumns) {
    struct Case {
        const char* what;
        SinHqInfo row;
        int column;
        std::string text;
    };
    // Each call starts from a fresh row, so a change made for one case cannot leak into the next.
    auto with = [](auto change) {
        SinHqInfo r = traded();
        change(r);
        return r;
    };
    // Only the flag differs from a normal share. Bid, ask, ratio, turnover and pe still hold
    // figures, so their dashes in the table come from the flag and not from missing data.
    SinHqInfo index = with([](SinHqInfo& r) { r.zsflag = true; });
    // Limits are tested on both sides. Volume 100000 stays plain while 100001 becomes 10.0万, yet
    // an amount is already shortened at 50000. Capital is counted in 万, so 123456 is 12.3456亿 and
    // prints as 12.35亿, while 5000 stays 5000万. Decimals are held between 0 and 4. Ratio 1.25 and
    // pe 8.25 are exact ties in binary and are expected to round to the even digit, 1.2 and 8.2.
    // The narrow "-" and the wide "－" are different characters, and each column expects a
    // particular one.
    const Case cases[] = {
        {"position", traded(), 0, "21"},
        {"change", traded(), 3, "5.00%"},
        {"price", traded(), 4, "10.50"},
        {"three decimals", with([](SinHqInfo& r) { r.dataPre = 3; }), 4, "10.500"},
        {"decimals clamped", with([](SinHqInfo& r) { r.dataPre = 99; }), 4, "10.5000"},
        {"negative decimals", with([](SinHqInfo& r) { r.dataPre = -5; }), 8, "10"},
        {"no trade: change", beforeFirstTrade(), 3, "－"},
        {"no trade: close as price", beforeFirstTrade(), 4, "10.00"},
        {"no trade: zad", beforeFirstTrade(), 5, "－"},
        {"no trade: open", beforeFirstTrade(), 12, "－"},
        {"no trade: high", beforeFirstTrade(), 13, "－"},
        {"no trade: low", beforeFirstTrade(), 14, "－"},
        {"no trade: range", beforeFirstTrade(), 16, "－"},
        {"no bids", beforeFirstTrade(), 6, "-"},
        {"bid not above zero", with([](SinHqInfo& r) { r.buyP = {"0"}; }), 6, "－"},
        {"bid without trade", with([](SinHqInfo& r) { r.nowP = r.zaf = 0; }), 3, "0.00%"},
        {"ask", traded(), 7, "10.51"},
        {"volume 100000", with([](SinHqInfo& r) { r.volume = 100000; }), 9, "100000"},
        {"volume 100001", with([](SinHqInfo& r) { r.volume = 100001; }), 9, "10.0万"},
        {"amount 50000", traded(), 15, "5.0万"},
        {"amount 2.5e8", with([](SinHqInfo& r) { r.amount = 250000000; }), 15, "2.50亿"},
        {"ratio", traded(), 10, "1.2"},
        {"ratio tiny", with([](SinHqInfo& r) { r.liangbi = 0.005f; }), 10, "－"},
        {"turnover", traded(), 11, "0.50%"},
        {"turnover no float", with([](SinHqInfo& r) { r.ActiveCapital = 0; }), 11, "－"},
        {"capital 123456", with([](SinHqInfo& r) { r.J_zgb = 123456; }), 17, "12.35亿"},
        {"capital 100000", with([](SinHqInfo& r) { r.J_zgb = 100000; }), 17, "10.00亿"},
        {"capital 1000000", with([](SinHqInfo& r) { r.J_zgb = 1000000; }), 17, "100.00亿"},
        {"capital 10000", with([](SinHqInfo& r) { r.J_zgb = 10000; }), 17, "1.00亿"},
        {"capital 5000", with([](SinHqInfo& r) { r.J_zgb = 5000; }), 17, "5000万"},
        {"capital 0", traded(), 17, "-"},
        {"float 5000", with([](SinHqInfo& r) {
             // Both capitals are filled with different figures, so the text 5000万 can only come
             // from ActiveCapital.
             r.J_zgb = 123456;
             r.ActiveCapital = 5000;
         }),
         18, "5000万"},
        {"value 0", traded(), 19, "0.00"},
        {"value 12345", with([](SinHqInfo& r) { r.J_zsz = 12345; }), 19, "1.23万"},
        {"value 3e8", with([](SinHqInfo& r) { r.J_zsz = 300000000; }), 19, "3.00亿"},
        {"pe", traded(), 20, "8.2"},
        {"pe none", with([](SinHqInfo& r) { r.J_syl = 0; }), 20, "-"},
        {"inside", with([](SinHqInfo& r) { r.inside = 200000; }), 21, "20.0万"},
        {"outside", with([](SinHqInfo& r) { r.outside = 500; }), 22, "500"},
        {"index bid", index, 6, "-"},
        {"index ask", index, 7, "-"},
        {"index inside", index, 21, "-"},
        {"index outside", index, 22, "-"},
        {"index ratio", index, 10, "－"},
        {"index turnover", index, 11, "－"},
        {"index pe", index, 20, "－"},
        {"last column", traded(), 23, ""},
    };
    // The third argument is the position that column 0 prints, hence the "21" of the first case.
    // The label is added to the message because the loop would otherwise hide which case failed.
    for (const Case& c : cases) EXPECT_EQ(F::cellText(c.row, c.column, 21, ""), c.text) << c.what;
}

TEST(GridCellFormat, NameMarks) {
    struct Case {
        const char* name;
        std::int32_t setcode;
        const char* code;
        const char* breed;
        std::int32_t zqflag;
        std::uint32_t dspectype;
        const char* text;
    };
    // Marks follow the name in a fixed order, separated by spaces: flags 0x802 give N and then R,
    // after the K. A name that already starts with N gets no second N. The z mark needs more than
    // dspectype: 55000 earns it for 300001 but not for 000001, and 60000 does not earn it even for
    // 300001.
    const Case cases[] = {
        {"甲", 1, "600000", "ABGG", 0, 0, "甲"},           {"甲", 1, "688001", "KCB", 0x802, 0, "甲 K N R"},
        {"N甲", 1, "688001", "KCB", 0x800, 0, "N甲 K"},    {"甲", 0, "300001", "ABGG", 0x800, 55000, "甲 N z"},
        {"甲", 0, "301001", "ABGG", 0x2, 80000, "甲 R z"}, {"甲", 0, "300001", "ABGG", 0, 60000, "甲"},
        {"甲", 0, "000001", "ABGG", 0, 55000, "甲"},       {"甲", 9, "X", "CYB", 0, 89999, "甲 z"},
        {"甲B", 1, "900906", "ABGG", 0, 0, "甲B 美元"},    {"甲B", 0, "200017", "ABGG", 0x800, 0, "甲B N 港元"},
    };
    for (const Case& c : cases) {
        SinHqInfo r;
        r.gpname = c.name;
        r.setcode = c.setcode;
        r.gpcode = c.code;
        r.zqflag = c.zqflag;
        r.dspectype = c.dspectype;
        EXPECT_EQ(F::nameText(r, c.breed), c.text) << c.code << " " << c.dspectype;
    }
}

TEST(GridCellFormat, RowsWithoutQuotes) {
    // A leading zero or a length of five digits does not disqualify a code; being all zeros, empty
    // or non-numeric does.
    for (const char* code : {"", "(null)", "000000", "abc"}) EXPECT_FALSE(F::carriesQuote(code)) << code;
    for (const char* code : {"000001", "600000", "00700"}) EXPECT_TRUE(F::carriesQuote(code)) << code;
    // Without a quote only the position and the code are printed. Column 23 gives a dash here,
    // whereas cellText returns an empty text for it.
    EXPECT_EQ(F::noQuoteText(0, 7, "00700"), "7");
    EXPECT_EQ(F::noQuoteText(1, 7, "00700"), "00700");
    EXPECT_EQ(F::noQuoteText(9, 7, "00700"), "－");
    EXPECT_EQ(F::noQuoteText(23, 7, "00700"), "－");
}

TEST(GridCellFormat, Colours) {
    struct Case {
        const char* what;
        SinHqInfo row;
        int column;
        bool listed;
        // An empty optional means that the column has no colour of its own, as the last case
        // expects.
        std::optional<QColor> colour;
    };
    auto with = [](auto change) {
        SinHqInfo r = traded();
        change(r);
        return r;
    };
    // Every price lies below the previous close of 10, which stays as it was, so the same columns
    // that are red for the base row must turn green.
    SinHqInfo falling = with([](SinHqInfo& r) {
        r.nowP = r.openP = r.maxP = r.minP = 9.5f;
        r.zad = -0.5f;
        r.zaf = -5;
        r.buyP = {"9.49"};
        r.liangbi = 0.5f;
    });
    SinHqInfo index = with([](SinHqInfo& r) { r.zsflag = true; });
    // Red marks a rise and green a fall. A zaf of 0.0005 counts as unchanged in column 3 and is
    // white, while column 5 of that row, with zad still 0.5, is red. Before the first trade the
    // price cell is gray although its text shows the previous close.
    const Case cases[] = {
        {"code", traded(), 1, false, F::white()},
        {"name", traded(), 2, false, F::white()},
        {"listed name", traded(), 2, true, F::watchList()},
        {"rising change", traded(), 3, false, F::red()},
        {"falling change", falling, 3, false, F::green()},
        {"tiny rise", with([](SinHqInfo& r) { r.zaf = 0.0005f; }), 3, false, F::white()},
        {"tiny rise zad", with([](SinHqInfo& r) { r.zaf = 0.0005f; }), 5, false, F::red()},
        {"no trade change", beforeFirstTrade(), 3, false, F::gray()},
        {"no trade zad", beforeFirstTrade(), 5, false, F::gray()},
        {"no trade price", beforeFirstTrade(), 4, false, F::gray()},
        {"no trade open", beforeFirstTrade(), 12, false, F::gray()},
        {"no trade range", beforeFirstTrade(), 16, false, F::gray()},
        {"price up", traded(), 4, false, F::red()},
        {"price down", falling, 4, false, F::green()},
        {"price even", with([](SinHqInfo& r) { r.nowP = 10; }), 4, false, F::white()},
        {"bid up", traded(), 6, false, F::red()},
        {"bid down", falling, 6, false, F::green()},
        {"no bid", beforeFirstTrade(), 6, false, F::gray()},
        {"index bid", index, 6, false, F::gray()},
        {"volume", traded(), 9, false, F::volume()},
        {"amount", traded(), 15, false, F::volume()},
        {"ratio up", traded(), 10, false, F::red()},
        {"ratio down", falling, 10, false, F::green()},
        {"turnover", traded(), 11, false, F::white()},
        {"index turnover", index, 11, false, F::gray()},
        {"low down", falling, 14, false, F::green()},
        {"index pe", index, 20, false, F::gray()},
        {"inside", traded(), 21, false, F::green()},
        {"outside", traded(), 22, false, F::red()},
        {"last", traded(), 23, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(F::cellColour(c.row, c.column, c.listed), c.colour) << c.what;
}

// The ranked column's text names the currency of a money figure that is not in yuan, and
// leaves every other text as it was.
TEST(GridCellFormat, TheRankedColumnNamesTheCurrencyOfAMoneyFigure) {
    // Market and code vary together because both matter: 600000 and 900906 share market 1, but
    // only the latter takes a currency.
    auto share = [](std::int16_t setcode, const char* code) {
        SinHqInfo r = traded();
        r.setcode = setcode;
        r.gpcode = code;
        return r;
    };
    struct Case {
        SinHqInfo row;
        int column;
        std::string text, ranked;
    };
    // The text is passed in ready-made and need not match the row's own figures; 5.52 stands
    // beside a nowP of 10.5. Volume and percentage texts come back unchanged even for a
    // foreign-currency share, and so do the placeholders, which must not end up as a dash followed
    // by a currency.
    const Case cases[] = {
        {share(1, "900906"), 19, "2797.52亿", "2797.52亿美元"},
        {share(0, "200011"), 4, "5.52", "5.52港元"},
        {share(0, "200011"), 15, "1692.1万", "1692.1万港元"},
        {share(1, "900906"), 12, "44.52", "44.52美元"},
        {share(1, "600000"), 19, "10108.94亿", "10108.94亿"},
        {share(1, "900906"), 9, "1000", "1000"},
        {share(1, "900906"), 3, "1.52%", "1.52%"},
        {share(1, "900906"), 6, std::string(F::kNoData), std::string(F::kNoData)},
        {share(1, "900906"), 20, std::string(F::kDash), std::string(F::kDash)},
    };
    for (const Case& c : cases) EXPECT_EQ(F::rankedText(c.row, c.column, c.text), c.ranked) << c.text;
}
