#pragma once
// How the key handshake carries key material inside its texts: the bytes as Base64, that
// text URL-coded (A-Z, a-z, 0-9, "-" and "_" kept, every other byte "%XX"); each step
// works in a buffer of 1,024 bytes, so longer material does not fit and is refused. Also
// the fingerprint by which a site's setting can pin the server's public key. Shared by the
// client's handshake and the loopback server.

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace etrade {

class TradeKeyText {
public:
    static constexpr std::size_t kBufferSize = 1024;

    // Nothing when a step does not fit its buffer.
    static std::optional<std::string> encode(std::span<const std::uint8_t> bytes);
    // URL decoding ("+" is a blank), then Base64 (characters outside its alphabet are
    // skipped); nothing when a step does not fit its buffer.
    static std::optional<platform::Bytes> decode(std::string_view text);

    // SHA-256 of a public-key record as 64 lower-case hexadecimal digits.
    static std::string fingerprint(std::span<const std::uint8_t> record);
    // Whether a pinned fingerprint names the record: an empty pin pins nothing (every key
    // is taken); otherwise case, blanks and ":" separators do not matter.
    static bool matchesPin(std::string_view pin, std::span<const std::uint8_t> record);
};

}  // namespace etrade
