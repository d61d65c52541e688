/*
 * Extracts whole numbers from HTTP head lines by plain text search. A lookup finds the name, takes
 * the text up to the line end and hands it to intValue; the 32-bit forms clamp that result.
 */
#include "tradewire/TradeHttpHead.h"

#include <algorithm>
#include <limits>

namespace etrade {

std::int64_t TradeHttpHead::intValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, so v itself cannot overflow. At 922337203685477580 a further
        // digit 7 still fits, while an 8 saturates.
        if (v > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

std::optional<std::int64_t> TradeHttpHead::value(std::string_view head, std::string_view name) {
    const std::size_t at = head.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t from = at + name.size();
    // The search starts behind the name, so a line whose CR LF has not arrived yields nothing
    // rather than a partial number.
    const std::size_t end = head.find("\r\n", from);
    if (end == std::string_view::npos) return std::nullopt;
    return intValue(head.substr(from, end - from));
}

std::int32_t TradeHttpHead::intValue32(std::string_view text) {
    // Clamping comes before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(intValue(text), std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int32_t> TradeHttpHead::value32(std::string_view head, std::string_view name) {
    auto v = value(head, name);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace etrade
