/*
 * Sorts query rows by one column. sort turns each row's cell into a Key through keyOf, orders a
 * list of row indexes with compare, then moves the rows into that order. keyOf scans the
 * characters for flags and parses the cell both as a real and as an integer; compare picks from
 * the flags of both keys whether text, real or integer decides.
 */
#include "tradeviews/QueryRowOrder.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace etrade {
namespace {

constexpr std::size_t kLongText = 9;

// The leading number of a text as a text-to-number conversion reads it: blanks, a sign,
// digits (and for reals a fraction); 0 when there is none.
std::string_view numberPart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    return text.substr(i);
}

std::int64_t leadingInteger(std::string_view text) {
    std::int64_t value = 0;
    const std::string_view part = numberPart(text);
    // from_chars takes a minus but neither blanks nor a plus, hence numberPart first; with no
    // number, or one out of range, value stays 0.
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

float leadingReal(std::string_view text) {
    float value = 0;
    const std::string_view part = numberPart(text);
    std::from_chars(part.data(), part.data() + part.size(), value, std::chars_format::fixed);
    return value;
}

template <class T>
int order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

const std::string& sortCell(const QueryRow& row, std::size_t column, bool editedFirstCell) {
    if (editedFirstCell && column == 0) {
        static const std::string none;
        const auto it = row.param.find("newvalue");
        return it == row.param.end() ? none : it->second;
    }
    return row.cells[column];
}

}  // namespace

QueryRowOrder::Key QueryRowOrder::keyOf(const std::string& cell) {
    Key key;
    key.present = true;
    key.text = cell;
    key.length = cell.size();
    // The last character is never looked at; a text of one character is not scanned.
    if (cell.size() >= 2) {
        int dots = 0;
        int dashes = 0;
        // Stopping one short of the end means "12A" still counts as a number and "5." has no dot.
        // A second dot or dash sets scanFailed.
        for (std::size_t i = 0; i + 1 < cell.size(); ++i) {
            const char c = cell[i];
            if (c == '.' && ++dots == 1) {
                key.dot = true;
            } else if (c == '-' && ++dashes == 1) {
            } else if (c >= '0' && c <= '9') {
                key.digit = true;
            } else {
                key.scanFailed = true;
                break;
            }
        }
    }
    key.real = leadingReal(cell);
    key.integer = leadingInteger(cell);
    return key;
}

int QueryRowOrder::compare(const Key& a, const Key& b) {
    if (!a.present || !b.present) return 0;
    bool asText = a.scanFailed || (a.length >= kLongText && !a.dot);
    // A long b turns the pair to text only when a has no dot either: "123456789" against "1.5"
    // compares as text, "1.5" against "123456789" as reals.
    if (!asText) asText = b.scanFailed || (b.length >= kLongText && !a.dot && !b.dot);
    if (asText) return order(a.text, b.text);
    if ((a.digit || b.digit) && (a.dot || b.dot)) return order(a.real, b.real);
    return order(a.integer, b.integer);
}

void QueryRowOrder::sort(std::vector<QueryRow>& rows, std::int32_t column, std::int32_t direction,
                         bool editedFirstCell) {
    if (direction == 0 || column < 0 || rows.size() < 2) return;
    const auto c = static_cast<std::size_t>(column);
    std::vector<Key> keys(rows.size());
    // A row too short for the column keeps present false and ties with every other row.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (c < rows[i].cells.size()) keys[i] = keyOf(sortCell(rows[i], c, editedFirstCell));
    std::vector<std::size_t> at(rows.size());
    std::iota(at.begin(), at.end(), std::size_t{0});
    std::stable_sort(at.begin(), at.end(), [&](std::size_t x, std::size_t y) {
        const int r = compare(keys[x], keys[y]);
        return direction > 0 ? r > 0 : r < 0;
    });
    std::vector<QueryRow> sorted;
    sorted.reserve(rows.size());
    // at holds each index once, so no row is read after it was moved from.
    for (std::size_t i : at) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

}  // namespace etrade
