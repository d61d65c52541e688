#include "tradeviews/WtNumbers.h"

#include "quote/TradeRequests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace etrade {

std::int64_t WtNumbers::longValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int32_t WtNumbers::intValue(std::string_view text) { return TradeRequests::answerNumber(text); }

double WtNumbers::doubleValue(std::string_view text) { return TradeRequests::answerDouble(text); }

std::string WtNumbers::price(double value, std::int32_t decimals) {
    decimals = std::clamp(decimals, 0, 9);
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return {buffer, result.ptr};
}

std::string WtNumbers::withoutCrlf(std::string text) {
    for (const std::string_view pair : {std::string_view("\r\n"), std::string_view("\\r\\n")}) {
        for (std::size_t at = text.find(pair); at != std::string::npos; at = text.find(pair, at))
            text.erase(at, pair.size());
    }
    return text;
}

}  // namespace etrade
