#pragma once
// Reading the header lines of the trade protocol's HTTP heads. Names are matched exactly
// as the peers spell them ("Content-Length:"), at any position in the head.

#include <cstdint>
#include <optional>
#include <string_view>

namespace etrade {

class TradeHttpHead {
public:
    // Leading blanks, an optional sign and the digits after them, saturating at the
    // 64-bit range; 0 when there are no digits.
    static std::int64_t intValue(std::string_view text);
    // The same, saturated to 32 bits.
    static std::int32_t intValue32(std::string_view text);
    // The value behind the first `name` in `head`, up to the next CR LF; nothing when the
    // name or the CR LF behind it is missing.
    static std::optional<std::int64_t> value(std::string_view head, std::string_view name);
    // The same, saturated to 32 bits.
    static std::optional<std::int32_t> value32(std::string_view head, std::string_view name);
};

}  // namespace etrade
