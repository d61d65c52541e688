/*
 * Implements the ordered map and the conversions of a value to an integer or a text. A map either
 * owns a vector of entries or reads one row of a shared, reference-counted table. Reads go through
 * sharedRow() to whichever form is present, and changes go through owned(), which first turns a
 * shared row into entries of its own. Each SharedRow with a table accounts for one reference,
 * which its copies, moves and destructor keep balanced.
 */
#include "bridge/Value.h"

#include "bridge/ValueRows.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace bridge {

ValueMap::SharedRow::SharedRow(const SharedRow& other) : table_(other.table_), row_(other.row_) {
    if (table_) table_->retain();
}

ValueMap::SharedRow& ValueMap::SharedRow::operator=(const SharedRow& other) {
    if (this == &other) return *this;
    if (other.table_) other.table_->retain();
    if (table_) table_->release();
    table_ = other.table_;
    row_ = other.row_;
    return *this;
}

// The reference moves along with the pointer, so the new table's count is untouched and only the
// old one is released. The self check keeps a row from releasing the table it is about to keep.
ValueMap::SharedRow& ValueMap::SharedRow::operator=(SharedRow&& other) noexcept {
    if (this != &other) {
        if (table_) table_->release();
        table_ = std::exchange(other.table_, nullptr);
        row_ = other.row_;
    }
    return *this;
}

ValueMap::SharedRow::~SharedRow() {
    if (table_) table_->release();
}

ValueMap::ValueMap() = default;
ValueMap::ValueMap(const ValueMap&) = default;
// A map moved from reads as empty, whatever it held: its vector or row was moved out.
ValueMap::ValueMap(ValueMap&&) noexcept = default;
ValueMap& ValueMap::operator=(const ValueMap&) = default;
ValueMap& ValueMap::operator=(ValueMap&&) noexcept = default;
ValueMap::~ValueMap() = default;

// Does not call retain: the caller must already have counted this reference, as ValueRows::take
// does.
ValueMap::ValueMap(const ValueRowTable* table, std::size_t row) : data_(SharedRow(table, row)) {}

// A moved-from SharedRow is still the variant's active member but has no table, so testing the
// variant alone is not enough before reading the row.
const ValueMap::SharedRow* ValueMap::sharedRow() const {
    const SharedRow* shared = std::get_if<SharedRow>(&data_);
    return shared && shared->holds() ? shared : nullptr;
}

// A moved-from shared row ends up as an empty vector here, which makes the map usable again.
std::vector<ValueMap::Entry>& ValueMap::owned() {
    if (std::holds_alternative<SharedRow>(data_)) {
        std::vector<Entry> entries;
        if (const SharedRow* shared = sharedRow()) {
            const ValueRowTable& table = shared->table();
            entries.reserve(table.width());
            for (std::size_t i = 0; i < table.width(); ++i)
                entries.emplace_back(table.key(i), table.cell(shared->row(), i));
        }
        // Replacing the row releases its table, possibly deleting it, so the cells must be copied
        // before this. Pointers and references read from the map earlier must not be relied on
        // after a change.
        data_ = std::move(entries);
    }
    return *std::get_if<std::vector<Entry>>(&data_);
}

// The index must be below size(); neither form checks it. The references returned last only as
// long as the map's present storage.
ValueMap::EntryRef ValueMap::entryAt(std::size_t i) const {
    if (const SharedRow* shared = sharedRow()) return {shared->table().key(i), shared->table().cell(shared->row(), i)};
    const Entry& entry = (*std::get_if<std::vector<Entry>>(&data_))[i];
    return {entry.first, entry.second};
}

std::size_t ValueMap::size() const {
    if (const SharedRow* shared = sharedRow()) return shared->table().width();
    const std::vector<Entry>* entries = std::get_if<std::vector<Entry>>(&data_);
    return entries ? entries->size() : 0;
}

// Key and value arrive by value, so they stay good even if they were copied from this map and
// owned() drops the table they came from.
void ValueMap::set(std::string key, Value value) {
    std::vector<Entry>& entries = owned();
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

const Value* ValueMap::find(std::string_view key) const {
    if (const SharedRow* shared = sharedRow()) {
        const ValueRowTable& table = shared->table();
        const std::size_t column = table.column(key);
        return column < table.width() ? &table.cell(shared->row(), column) : nullptr;
    }
    if (const std::vector<Entry>* entries = std::get_if<std::vector<Entry>>(&data_)) {
        for (const auto& entry : *entries) {
            if (entry.first == key) return &entry.second;
        }
    }
    return nullptr;
}

bool ValueMap::erase(std::string_view key) {
    // Looking first means that a missing key does not make a shared row copy itself for nothing.
    if (!find(key)) return false;
    std::vector<Entry>& entries = owned();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == key) {
            entries.erase(it);
            return true;
        }
    }
    return false;
}

// Order counts: a map with a then b differs from one with b then a. Two maps on the same row of
// one table are equal without their cells being compared; otherwise a shared row and owned entries
// compare by content.
bool ValueMap::operator==(const ValueMap& other) const {
    const SharedRow* mine = sharedRow();
    const SharedRow* theirs = other.sharedRow();
    if (mine && theirs && &mine->table() == &theirs->table() && mine->row() == theirs->row()) return true;
    const std::size_t n = size();
    if (n != other.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const EntryRef a = entryAt(i);
        const EntryRef b = other.entryAt(i);
        if (a.first != b.first || !(a.second == b.second)) return false;
    }
    return true;
}

const Value* Value::find(std::string_view key) const {
    const ValueMap* members = map();
    return members ? members->find(key) : nullptr;
}

std::int64_t Value::toInt64() const {
    if (const bool* b = boolean()) return *b ? 1 : 0;
    if (const std::int64_t* n = integer()) return *n;
    if (const double* d = real()) {
        // NaN would pass both range checks below, and casting it to an integer is undefined.
        if (std::isnan(*d)) return 0;
        // 2^63 is exact as a double; anything at or beyond it saturates.
        if (*d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        // The value is now strictly inside the range, so the cast is defined and drops the
        // fraction: -2.7 gives -2.
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

std::string Value::description() const {
    if (const std::string* t = text()) return *t;
    if (const bool* b = boolean()) return *b ? "1" : "0";
    if (const std::int64_t* n = integer()) return std::to_string(*n);
    if (const double* d = real()) {
        if (std::isnan(*d)) return "nan";
        if (std::isinf(*d)) return *d > 0 ? "inf" : "-inf";
        char buffer[64];
        // Integral doubles that an int64 holds are shown as integers, as a number object
        // would show them; others in their shortest form that reads back exactly.
        if (std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) {
            // The 9.2e18 bound lies just under 2^63, about 9.223e18, so this cast cannot overflow.
            // 3.0 becomes "3" and negative zero becomes "0", while 1e19 goes on to to_chars and
            // becomes "1e+19".
            return std::to_string(static_cast<std::int64_t>(*d));
        }
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return std::string(buffer, result.ptr);
    }
    return {};
}

}  // namespace bridge
