#pragma once
// Property lists: a value tree (PlistValue) and its XML and binary forms (libplist).
//
// Reading never trusts the input: a truncated, garbage or hostile file (too deep, cyclic,
// oversized) gives nothing. Nesting deeper than kMaxDepth is refused.

#include "foundation/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace platform {

class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue>;
    // A date as seconds since 2001-01-01 00:00:00 UTC (see LocalDate for conversions).
    struct Date {
        double sinceReference = 0;
        bool operator==(const Date&) const = default;
    };
    enum class Type { Null, Bool, Integer, Real, Text, Data, Date, Array, Dict };

    PlistValue() = default;
    PlistValue(bool v) : v_(v) {}
    PlistValue(int v) : v_(int64_t(v)) {}
    PlistValue(int64_t v) : v_(v) {}
    PlistValue(double v) : v_(v) {}
    PlistValue(const char* v) : v_(std::string(v)) {}
    PlistValue(std::string v) : v_(std::move(v)) {}
    PlistValue(Bytes v) : v_(std::move(v)) {}
    PlistValue(Date v) : v_(v) {}
    PlistValue(Array v) : v_(std::move(v)) {}
    PlistValue(Dict v) : v_(std::move(v)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The value when it has type T, else null. T is one of bool, int64_t, double,
    // std::string, Bytes, Date, Array, Dict.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&v_);
    }

    // Lenient accessors: the value, or the fallback when the type differs.
    bool toBool(bool fallback = false) const;
    int64_t toInt(int64_t fallback = 0) const;  // from Integer, or a Real truncated
    double toReal(double fallback = 0) const;  // from Real or Integer
    std::string toText(const std::string& fallback = {}) const;

    // Dictionary member, or null when absent or when this is not a dictionary.
    const PlistValue* find(const std::string& key) const;
    // Array element, or null when out of range or when this is not an array.
    const PlistValue* at(size_t index) const;

    bool operator==(const PlistValue& o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, Date, Array, Dict> v_;
};

enum class PlistFormat { Xml, Binary };

class PropertyList {
public:
    static constexpr int kMaxDepth = 128;

    // Parses XML or binary (detected from the content).
    static std::optional<PlistValue> parse(std::span<const uint8_t> data);
    // Nothing when the tree cannot be stored faithfully: a text or key that is not valid
    // UTF-8 or holds a NUL, nesting deeper than kMaxDepth. Null values are left out.
    static std::optional<Bytes> serialize(const PlistValue& value, PlistFormat format);

    static std::optional<PlistValue> readFile(const std::filesystem::path& path);
    // Serializes and writes atomically (see FileIO::writeAtomically).
    static bool writeFile(const std::filesystem::path& path, const PlistValue& value, PlistFormat format,
                          std::error_code& error);
};

}  // namespace platform
