#pragma once
// The bridge's answer value: what the bridge hands its callers as answer dictionaries,
// notices and parsed JSON. A value is null, a boolean, a signed 64-bit integer, a double, a
// UTF-8 text, raw bytes, an array or a map whose keys keep the order in which they were
// first set (a document's order when parsed). Values behave as plain copies: the one thing
// shared is a table of rows (ValueRows.h), which never changes, and a map that reads a row
// of it takes its own copy before it is changed.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

class Value;
class ValueRowTable;

// Keys in first-set order; setting a key again replaces its value in place.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;
    // What iteration yields: a key and its value, read where they are kept.
    using EntryRef = std::pair<const std::string&, const Value&>;
    class const_iterator;

    ValueMap();
    ValueMap(const ValueMap&);
    ValueMap(ValueMap&&) noexcept;
    ValueMap& operator=(const ValueMap&);
    ValueMap& operator=(ValueMap&&) noexcept;
    ~ValueMap();

    void set(std::string key, Value value);
    // Null when the key is absent.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    bool erase(std::string_view key);
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const ValueMap& other) const;

private:
    friend class ValueRows;

    // One row of a shared table, holding one reference to it.
    class SharedRow {
    public:
        SharedRow(const ValueRowTable* table, std::size_t row) : table_(table), row_(row) {}
        SharedRow(const SharedRow& other);
        SharedRow(SharedRow&& other) noexcept : table_(other.table_), row_(other.row_) { other.table_ = nullptr; }
        SharedRow& operator=(const SharedRow& other);
        SharedRow& operator=(SharedRow&& other) noexcept;
        ~SharedRow();
        // False once moved from: the map then reads as empty.
        bool holds() const { return table_ != nullptr; }
        const ValueRowTable& table() const { return *table_; }
        std::size_t row() const { return row_; }

    private:
        const ValueRowTable* table_;
        std::size_t row_;
    };

    // A map of a table's row; `row` takes over one reference to `table`.
    ValueMap(const ValueRowTable* table, std::size_t row);
    EntryRef entryAt(std::size_t i) const;
    // The row this map reads, or null when it keeps entries of its own (or none, moved from).
    const SharedRow* sharedRow() const;
    // The entries to change: a shared row is copied into entries of its own first.
    std::vector<Entry>& owned();

    std::variant<std::vector<Entry>, SharedRow> data_;
};

class ValueMap::const_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EntryRef;
    using difference_type = std::ptrdiff_t;
    using reference = EntryRef;
    struct pointer {
        EntryRef entry;
        const EntryRef* operator->() const { return &entry; }
    };

    const_iterator() = default;
    const_iterator(const ValueMap* map, std::size_t index) : map_(map), index_(index) {}
    EntryRef operator*() const { return map_->entryAt(index_); }
    pointer operator->() const { return {map_->entryAt(index_)}; }
    const_iterator& operator++() {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_ && map_ == other.map_; }

private:
    const ValueMap* map_ = nullptr;
    std::size_t index_ = 0;
};

class Value {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Array = std::vector<Value>;
    enum class Type { Null, Bool, Int, Double, Text, Bytes, Array, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int n) : data_(std::int64_t{n}) {}
    Value(unsigned n) : data_(std::int64_t{n}) {}
    Value(std::int64_t n) : data_(n) {}
    Value(double d) : data_(d) {}
    Value(const char* text) : data_(std::string(text ? text : "")) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(Bytes bytes) : data_(std::move(bytes)) {}
    Value(Array array) : data_(std::move(array)) {}
    Value(ValueMap map) : data_(std::move(map)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Bool || type() == Type::Int || type() == Type::Double; }

    // Null when the value is of another type.
    const bool* boolean() const { return std::get_if<bool>(&data_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&data_); }
    const double* real() const { return std::get_if<double>(&data_); }
    const std::string* text() const { return std::get_if<std::string>(&data_); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&data_); }
    const Array* array() const { return std::get_if<Array>(&data_); }
    Array* array() { return std::get_if<Array>(&data_); }
    const ValueMap* map() const { return std::get_if<ValueMap>(&data_); }
    ValueMap* map() { return std::get_if<ValueMap>(&data_); }

    // A map member, or null when this is no map or has no such key.
    const Value* find(std::string_view key) const;

    // The number as a 64-bit integer (doubles cut toward zero, saturated; booleans 1 and 0);
    // 0 for anything that is no number.
    std::int64_t toInt64() const;

    // The text a number or text stands for where the bridge formats it with "%@": a text as
    // it is, booleans "1" and "0", integers in decimal, doubles in their shortest exact form
    // (integral ones without a fraction). Null, bytes and containers give "".
    std::string description() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Array, ValueMap> data_;
};

inline ValueMap::const_iterator ValueMap::begin() const { return {this, 0}; }
inline ValueMap::const_iterator ValueMap::end() const { return {this, size()}; }

}  // namespace bridge
