/*
 * Builds a block of cells and hands it over to the maps that read it. Until take() the builder
 * alone owns the table and its count stays zero; afterwards the row maps own it, and the last
 * release deletes it.
 */
#include "bridge/ValueRows.h"

namespace bridge {

ValueRowTable::ValueRowTable(std::vector<std::string> keys, std::size_t rows) : keys_(std::move(keys)) {
    cells_.reserve(rows * keys_.size());
}

std::size_t ValueRowTable::column(std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return i;
    return keys_.size();
}

void ValueRowTable::release() const {
    // fetch_sub returns the count before the decrease, so 1 marks the last holder. The acquire and
    // release ordering makes the other holders' use of the table finish before the delete.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

ValueRows::ValueRows(std::vector<std::string> keys, std::size_t rows)
    : table_(new ValueRowTable(std::move(keys), rows)) {}

// After a take() that returned rows the pointer is null and this does nothing.
ValueRows::~ValueRows() { delete table_; }

Value::Array ValueRows::take() {
    if (!table_ || table_->width() == 0) return {};
    // Whole division drops an incomplete row: 7 cells of width 3 give 2 rows, and the resize below
    // cuts the block to 6.
    const std::size_t rows = table_->cells_.size() / table_->width();
    // With no rows there would be no map to release the table, so it stays with the builder.
    if (rows == 0) return {};
    table_->cells_.resize(rows * table_->width());
    Value::Array out;
    out.reserve(rows);
    // Ownership is given up only after the reserve, so if that throws the builder still deletes
    // the table.
    ValueRowTable* table = std::exchange(table_, nullptr);
    // Each row's map holds one reference; no map exists yet, so the count is set at once.
    table->refs_.store(rows, std::memory_order_relaxed);
    for (std::size_t row = 0; row < rows; ++row) out.emplace_back(ValueMap(table, row));
    return out;
}

}  // namespace bridge
