#pragma once
// Rows of one shape (the same keys in the same order), as the quote answers' lists carry
// them by the thousand. The keys are kept once and the values of every row in one block,
// built in place; each row's map reads its values there. The table never changes once
// built, and a row's map takes its own entries before it is changed, so each map still
// behaves as a plain copy. One block per answer, not one per row: an answer's memory comes
// from the allocator in a few large pieces that it keeps at hand for the next answer.
//
// A row's map keeps the whole table alive; a caller that keeps a few rows of a large answer
// for long copies them into maps of their own (setting any key does).

#include "bridge/Value.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

class ValueRowTable {
public:
    ValueRowTable(std::vector<std::string> keys, std::size_t rows);
    ValueRowTable(const ValueRowTable&) = delete;
    ValueRowTable& operator=(const ValueRowTable&) = delete;

    std::size_t width() const { return keys_.size(); }
    const std::string& key(std::size_t column) const { return keys_[column]; }
    const Value& cell(std::size_t row, std::size_t column) const { return cells_[row * keys_.size() + column]; }
    // The column of `key`, or width() when there is none.
    std::size_t column(std::string_view key) const;

    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the table.
    void release() const;

private:
    friend class ValueRows;

    std::vector<std::string> keys_;
    std::vector<Value> cells_;
    mutable std::atomic<std::size_t> refs_{0};
};

// Builds a table row by row, cell by cell, and hands out one map per row.
class ValueRows {
public:
    // `keys` are distinct; `rows` is how many rows will be added (room is made for them).
    ValueRows(std::vector<std::string> keys, std::size_t rows);
    ValueRows(const ValueRows&) = delete;
    ValueRows& operator=(const ValueRows&) = delete;
    ~ValueRows();

    // The next cell in row order: the value of key 0 of the first row, then key 1, and so on.
    template <class... Args>
    void add(Args&&... args) {
        table_->cells_.emplace_back(std::forward<Args>(args)...);
    }
    // One map per complete row (a last row left incomplete is dropped). Nothing is added
    // afterwards.
    Value::Array take();

private:
    ValueRowTable* table_;
};

}  // namespace bridge
