/*
 * Scans bytes directly and needs no locale or library parser. Replacement tries a match at each
 * position through MatchesAt and jumps past what it matched, so inserted text is not searched
 * again. Integer reading builds the value on the negative side and clamps instead of overflowing;
 * the 32-bit form narrows that result with a second clamp.
 */
#include "bridge/util/BridgeText.h"

#include <limits>

namespace bridge {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `at` must not exceed text.size(): the subtraction is unsigned and would wrap, letting the loop
// read past the end.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view what, bool ignoreCase) {
    if (text.size() - at < what.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        const char a = text[at + i];
        const char b = what[i];
        if (ignoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
    }
    return true;
}

}  // namespace

std::string BridgeText::replaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
    // An empty pattern would match everywhere without advancing `at`, so the loop would not end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (MatchesAt(text, at, from, ignoreCase)) {
            out += to;
            at += from.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::int64_t BridgeText::leadingInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated as a negative number, whose range holds the minimum.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    bool saturated = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // The quotient truncates toward zero, which makes the test exact. With value
        // -922337203685477580, digit 8 passes and gives the minimum itself, while digit 9
        // saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    // The minimum has no positive counterpart, so an unsigned 9223372036854775808 becomes the
    // maximum.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t BridgeText::leadingInt32(std::string_view text) {
    const std::int64_t value = leadingInteger(text);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace bridge
