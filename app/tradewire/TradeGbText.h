#pragma once
// GB18030 answer texts: decoding to UTF-8, and cleaning the half characters left where a
// text was cut inside a character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace etrade {

class TradeGbText {
public:
    // Zeroes every byte of 0x80 or more that does not start a GBK pair (lead 0x81..0xFE,
    // trail 0x40..0x7E or 0x80..0xFE) within the first `length` bytes. Always true.
    static bool cleanHalfCharacter(std::uint8_t* buffer, std::size_t length);

    // All the bytes as GB18030; nothing when they do not decode.
    static std::optional<std::string> decode(std::span<const std::uint8_t> bytes);
    // The bytes up to the first zero byte (or the end), as GB18030.
    static std::optional<std::string> decodeZ(std::span<const std::uint8_t> bytes);
    // decodeZ; when that fails, cleans the first `cleanLength` bytes (at most the buffer)
    // and decodes once more.
    static std::optional<std::string> decodeCleaning(std::span<std::uint8_t> buffer, std::size_t cleanLength);
};

}  // namespace etrade
