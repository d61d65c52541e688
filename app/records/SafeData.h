#pragma once

#include "foundation/Bytes.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace etrade {

// A byte range within received data: location and length in bytes from its start.
struct ByteRange {
    std::uint64_t location = 0;
    std::uint64_t length = 0;
};

// The "not found" location, the largest signed 64-bit value.
inline constexpr std::uint64_t kNotFoundLocation = 0x7FFFFFFFFFFFFFFFull;

// Copies the range into dest when it lies within data (location + length <= size, the sum
// taken without overflow). A range that does not fit copies nothing and leaves dest as it
// was; a caller that wants a missing field to read as zero zeroes dest first. Bytes are
// copied as they stand. Returns whether the range fitted.
inline bool getBytes_safe(std::span<const std::uint8_t> data, void* dest, ByteRange range) {
    const std::uint64_t size = data.size();
    if (range.location > size || range.length > size - range.location) return false;
    if (range.length > 0) std::memcpy(dest, data.data() + range.location, static_cast<std::size_t>(range.length));
    return true;
}

// As getBytes_safe, and the not-found location copies nothing.
inline bool getQorBytes(std::span<const std::uint8_t> data, void* dest, ByteRange range) {
    if (range.location == kNotFoundLocation) return false;
    return getBytes_safe(data, dest, range);
}

// Reads a little-endian integer or float of the wire formats at the offset with
// platform::ByteReader. value is untouched when it does not fit (or at the not-found
// location).
template <typename T>
bool getQorValue(std::span<const std::uint8_t> data, std::uint64_t offset, T& value) {
    static_assert(std::is_arithmetic_v<T>, "wire fields are integers or floats");
    const platform::ByteReader in(data);
    if (offset == kNotFoundLocation || !in.fits(offset, sizeof(T))) return false;
    value = in.at<T>(offset);
    return true;
}

}  // namespace etrade
