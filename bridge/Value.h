#pragma once
// The bridge's answer value: what the bridge hands its callers as answer dictionaries,
// notices and parsed JSON. A value is null, a boolean, a signed 64-bit integer, a double, a
// UTF-8 text, raw bytes, an array or a map whose keys keep the order in which they were
// first set (a document's order when parsed). Values are plain copies; no sharing.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

class Value;

// Keys in first-set order; setting a key again replaces its value in place.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;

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
    // Defined below Value, which they need complete.
    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const ValueMap& other) const;

private:
    std::vector<Entry> entries_;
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

inline std::size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

}  // namespace bridge
