#pragma once
// The order the query and cancel grids sort their rows in. A pair of cells compares as
// numbers or as texts depending on both cells (a decimal point in either, a long text
// without one), so the rule is not a strict weak ordering: each row's sort key is worked
// out once and the rows are put in order with a stable sort, which stays well defined
// (and keeps the received order among equal rows) whatever the pairs say.

#include "trade/TradeQueryLists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace etrade {

class QueryRowOrder {
public:
    // What a cell tells the comparison, read once per row.
    struct Key {
        bool present = false;  // the row has a cell in the sort column
        std::string text;
        bool scanFailed = false;  // a character other than digits, one "." and one "-"
        bool dot = false;
        bool digit = false;
        std::size_t length = 0;
        float real = 0;
        std::int64_t integer = 0;
    };

    static Key keyOf(const std::string& cell);
    // -1, 0 or 1: how `a` orders against `b` ascending.
    static int compare(const Key& a, const Key& b);

    // Sorts `rows` on cell `column`: direction 1 descending, -1 ascending, 0 leaves them.
    // With `editedFirstCell` the first column sorts by the row's edited value ("newvalue").
    static void sort(std::vector<QueryRow>& rows, std::int32_t column, std::int32_t direction,
                     bool editedFirstCell = false);
};

}  // namespace etrade
