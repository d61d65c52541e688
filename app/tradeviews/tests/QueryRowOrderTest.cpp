/*
 * Checks how query rows are ordered by one column: first the comparison of two cell texts through
 * their keys, then whole sorts of small row lists. Direction -1 sorts upwards and 1 downwards, and
 * the expected orders hold only for a stable sort. Two small helpers build rows from plain cell
 * lists and read one column back, so each expectation shows as a list of texts.
 */
#include "tradeviews/QueryRowOrder.h"

#include <gtest/gtest.h>

#include <set>

namespace tradeviewstest {
namespace {

using etrade::QueryRow;
using etrade::QueryRowOrder;

int orderOf(const std::string& a, const std::string& b) {
    return QueryRowOrder::compare(QueryRowOrder::keyOf(a), QueryRowOrder::keyOf(b));
}

// `ascending` is the exact result of comparing a with b: 1 when a is the greater, -1 when it is
// the smaller, 0 when they tie.
struct PairCase {
    const char* a;
    const char* b;
    int ascending;
};

TEST(QueryRowOrderTest, ComparesEachPairAsNumbersOrAsTexts) {
    const PairCase cases[] = {
        {"12.50", "9.8", 1},  // decimals as numbers
        {"9.5", "10.25", -1},  // a text order would put "9.5" last
        {"20240131", "20231201", 1},  // 8-digit dates as integers
        {"300000001", "40000000", -1},  // nine characters without a point: texts
        {"000123456", "99", -1},  // a long number with leading zeros stays a text
        {"-3", "2", -1},  // negatives
        {"1-2", "1-3", 0},  // read as the integers 1 and 1
        {"1.2.3", "1.3", -1},  // a second point makes both texts
        {"abc", "abd", -1},  // plain texts
        {"7", "10", -1},  // one character is not scanned, still read as a number
        {"5", "5", 0},
    };
    // Each pair is also asked the other way round, where the result must change sign and a tie
    // must stay 0.
    for (const PairCase& c : cases) {
        EXPECT_EQ(orderOf(c.a, c.b), c.ascending) << c.a << " vs " << c.b;
        EXPECT_EQ(orderOf(c.b, c.a), -c.ascending) << c.b << " vs " << c.a;
    }
}

std::vector<QueryRow> rowsOf(const std::vector<std::vector<std::string>>& cells) {
    std::vector<QueryRow> rows;
    for (const auto& c : cells) {
        QueryRow r;
        r.cells = c;
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> column(const std::vector<QueryRow>& rows, std::size_t c) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    // A row too short for the column reads as "-", so it stays distinct from an empty cell and is
    // never indexed past its end.
    for (const QueryRow& r : rows) out.push_back(c < r.cells.size() ? r.cells[c] : std::string("-"));
    return out;
}

// "12.50" and "12.5" tie as numbers, so b stays before d in both directions: the downward order is
// not the upward one reversed.
TEST(QueryRowOrderTest, SortsBothWaysAndKeepsTheReceivedOrderAmongEquals) {
    auto rows = rowsOf({{"a", "9.8"}, {"b", "12.50"}, {"c", "-3"}, {"d", "12.5"}, {"e", "0.5"}});
    QueryRowOrder::sort(rows, 1, -1);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"c", "e", "a", "b", "d"}));
    QueryRowOrder::sort(rows, 1, 1);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"b", "d", "a", "e", "c"}));
}

TEST(QueryRowOrderTest, ARowWithoutTheColumnComparesEqualAndNothingBreaks) {
    // Equal-to-everything rows make the pairs inconsistent; the stable sort still ends well.
    auto rows = rowsOf({{"x", "3"}, {"short"}, {"y", "1"}, {"z", "2"}, {}});
    QueryRowOrder::sort(rows, 1, -1);
    ASSERT_EQ(rows.size(), 5u);
    std::multiset<std::string> names;
    // Only the set of rows is checked, since the rows without column 1 leave no single right
    // order. The row with no cells counts as "".
    for (const QueryRow& r : rows) names.insert(r.cells.empty() ? "" : r.cells[0]);
    EXPECT_EQ(names, (std::multiset<std::string>{"", "short", "x", "y", "z"}));
}

TEST(QueryRowOrderTest, ManyInconsistentRowsSortWithoutFault) {
    std::vector<QueryRow> rows;
    const char* values[] = {"1-2", "1.5", "123456789", "abc", "-7", "20240101", "", "9", "1.2.3", "0.001"};
    for (int i = 0; i < 5000; ++i) {
        QueryRow r;
        r.cells = {values[i % 10], std::to_string(i)};
        // Every thirteenth row loses its cells, adding rows without the sorted column to the mix
        // of numbers and texts.
        if (i % 13 == 0) r.cells.resize(0);
        rows.push_back(r);
    }
    QueryRowOrder::sort(rows, 0, 1);
    QueryRowOrder::sort(rows, 0, -1);
    EXPECT_EQ(rows.size(), 5000u);
}

TEST(QueryRowOrderTest, TheEditedFirstColumnSortsByItsNewValue) {
    auto rows = rowsOf({{"", "a"}, {"", "b"}, {"", "c"}});
    rows[0].param["newvalue"] = "30";
    rows[1].param["newvalue"] = "4";
    rows[2].param["newvalue"] = "100";
    // The last argument makes column 0 sort by `newvalue` instead of its cell: 4, 30, 100 gives b,
    // a, c. The cells are all empty and would leave a, b, c.
    QueryRowOrder::sort(rows, 0, -1, true);
    EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(QueryRowOrderTest, DirectionZeroOrNoColumnLeavesTheOrder) {
    auto rows = rowsOf({{"2"}, {"1"}});
    QueryRowOrder::sort(rows, 0, 0);
    QueryRowOrder::sort(rows, -1, 1);
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"2", "1"}));
}

}  // namespace
}  // namespace tradeviewstest
