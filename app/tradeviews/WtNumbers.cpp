/*
 * Reads numbers out of text and writes prices back as text. The lenient readers take what they can
 * and count the rest as 0, so typed text should pass typedNumber or typedRefusal first; otherwise
 * "1,000" would count as 1. longValue parses here, while the 32-bit and floating readers hand over
 * to TradeRequests.
 */
#include "tradeviews/WtNumbers.h"

#include "quote/TradeRequests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace etrade {

// Stops at the first character that is no digit, so "12ab" gives 12 and blank text gives 0.
std::int64_t WtNumbers::longValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives the maximum; an 8 saturates to the maximum, or to
        // the minimum after a minus sign.
        if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int32_t WtNumbers::intValue(std::string_view text) { return TradeRequests::answerNumber(text); }

double WtNumbers::doubleValue(std::string_view text) { return TradeRequests::answerDouble(text); }

bool WtNumbers::typedNumber(std::string_view text, std::int32_t decimals) {
    const std::size_t point = text.find('.');
    const std::string_view integer = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The size test refuses "" and ".", while ".5" and "5." pass. A second point ends up in the
    // fraction and fails there as no digit.
    if (!digits(integer) || !digits(fraction) || integer.size() + fraction.size() == 0) return false;
    if (decimals < 0 || fraction.size() <= static_cast<std::size_t>(decimals)) return true;
    // Zeros past the field's decimals change no value ("1.000" for a price in cents).
    const std::string_view beyond = fraction.substr(static_cast<std::size_t>(decimals));
    return beyond.find_first_not_of('0') == std::string_view::npos;
}

std::optional<std::string> WtNumbers::typedRefusal(const std::string& what, std::string_view text,
                                                   std::int32_t decimals) {
    if (typedNumber(text, decimals)) return std::nullopt;
    if (text.empty()) return "请输入" + what + "!";
    // Digits with too many decimals are a number the field cannot take, not text.
    if (decimals > 0 && typedNumber(text, -1)) return what + "最多" + std::to_string(decimals) + "位小数,请重新输入!";
    if (decimals == 0) return what + "只能输入数字,请重新输入!";
    return what + "只能输入数字和小数点,请重新输入!";
}

std::string WtNumbers::price(double value, std::int32_t decimals) {
    decimals = std::clamp(decimals, 0, 9);
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A fixed form longer than the buffer comes back as "0", without decimals.
    if (result.ec != std::errc()) return "0";
    return {buffer, result.ptr};
}

std::string WtNumbers::withoutCrlf(std::string text) {
    for (const std::string_view pair : {std::string_view("\r\n"), std::string_view("\\r\\n")}) {
        // The search resumes where the pair was cut out, so pairs in a row all go. A lone \r or \n
        // stays.
        for (std::size_t at = text.find(pair); at != std::string::npos; at = text.find(pair, at))
            text.erase(at, pair.size());
    }
    return text;
}

}  // namespace etrade
