#include "bridge/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace bridge {

ValueMap::ValueMap() = default;
ValueMap::ValueMap(const ValueMap&) = default;
ValueMap::ValueMap(ValueMap&&) noexcept = default;
ValueMap& ValueMap::operator=(const ValueMap&) = default;
ValueMap& ValueMap::operator=(ValueMap&&) noexcept = default;
ValueMap::~ValueMap() = default;

void ValueMap::set(std::string key, Value value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const Value* ValueMap::find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

bool ValueMap::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

const Value* Value::find(std::string_view key) const {
    const ValueMap* members = map();
    return members ? members->find(key) : nullptr;
}

std::int64_t Value::toInt64() const {
    if (const bool* b = boolean()) return *b ? 1 : 0;
    if (const std::int64_t* n = integer()) return *n;
    if (const double* d = real()) {
        if (std::isnan(*d)) return 0;
        // 2^63 is exact as a double; anything at or beyond it saturates.
        if (*d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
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
            return std::to_string(static_cast<std::int64_t>(*d));
        }
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return std::string(buffer, result.ptr);
    }
    return {};
}

}  // namespace bridge
