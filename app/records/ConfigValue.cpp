#include "records/ConfigValue.h"

#include <cctype>
#include <limits>

namespace etrade {

std::int32_t LeadingInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= kMax + 1) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

bool ConfigBool(std::string_view text) {
    if (text == "1") return true;
    if (text.size() != 3) return false;
    return std::toupper(static_cast<unsigned char>(text[0])) == 'Y' &&
        std::toupper(static_cast<unsigned char>(text[1])) == 'E' &&
        std::toupper(static_cast<unsigned char>(text[2])) == 'S';
}

}  // namespace etrade
