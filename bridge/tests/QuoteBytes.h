#pragma once
// Little-endian bytes for the quote pairs' tests: answers built field by field, and request
// bodies written out the same way to compare with what the bridge builds.

#include "bridge/Value.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bridge::test {

class QuoteBytes {
public:
    QuoteBytes& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    QuoteBytes& u16(std::uint16_t v) { return le(v, 2); }
    QuoteBytes& u32(std::uint32_t v) { return le(v, 4); }
    QuoteBytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    QuoteBytes& u64(std::uint64_t v) { return le(v, 8); }
    QuoteBytes& f32(float v) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &v, 4);
        return le(raw, 4);
    }
    QuoteBytes& f64(double v) {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &v, 8);
        return le(raw, 8);
    }
    // The text's bytes in a zero-padded field of `width` bytes.
    QuoteBytes& text(std::string_view t, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) bytes_.push_back(i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
        return *this;
    }
    QuoteBytes& zeros(std::size_t n) { return text("", n); }

    const Value::Bytes& bytes() const { return bytes_; }
    // The first n bytes (a truncated answer).
    Value::Bytes cut(std::size_t n) const {
        return Value::Bytes(bytes_.begin(), bytes_.begin() + static_cast<long>(std::min(n, bytes_.size())));
    }

private:
    QuoteBytes& le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Value::Bytes bytes_;
};

inline Value Dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    ValueMap map;
    for (const auto& [key, value] : entries) map.set(key, value);
    return Value(std::move(map));
}

inline Value Texts(std::initializer_list<const char*> texts) {
    Value::Array array;
    for (const char* t : texts) array.emplace_back(t);
    return Value(std::move(array));
}

}  // namespace bridge::test
