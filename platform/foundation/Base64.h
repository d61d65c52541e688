#pragma once
// Base64 (the standard alphabet with "=" padding), the one codec every layer and format
// uses. Stateless; any thread.
//
// Decoding takes one of two rule sets, as the formats demand:
// - Lenient: every byte outside the alphabet (line breaks, blanks, pads) is skipped and
//   bits that do not make a whole byte at the end are dropped; it never fails.
// - Groups: four characters at a time; a cut last group reads as padded; one or two "="
//   end a group, and decoding goes on with the next one, so texts written in padded chunks
//   one after another decode whole; a pad inside a group, a group of fewer than two
//   characters or a byte outside the alphabet fails the whole text.

#include "foundation/Bytes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class Base64 {
public:
    enum class Rules { Lenient, Groups };

    static constexpr std::size_t encodedLength(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
    // At most this many bytes come out of a text of `chars` characters.
    static constexpr std::size_t decodedLimit(std::size_t chars) { return (chars + 3) / 4 * 3; }

    // Writes exactly encodedLength(data.size()) characters to `out`, no terminator, so a
    // caller holding a secret text can encode into storage of its own.
    static void encodeTo(std::span<const std::uint8_t> data, char* out);
    static std::string encode(std::span<const std::uint8_t> data);
    static std::string encode(std::string_view data);

    // Writes the bytes to `out` (room for decodedLimit(text.size()) bytes) and returns how
    // many; nothing under the group rules when the text is not Base64.
    static std::optional<std::size_t> decodeTo(std::string_view text, Rules rules, std::uint8_t* out);
    static std::optional<Bytes> decode(std::string_view text, Rules rules);
};

}  // namespace platform
