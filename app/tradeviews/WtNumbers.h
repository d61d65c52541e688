#pragma once
// Numbers typed into the order form or read from answers, read the way the form means
// them: leading blanks and a sign, then digits (and a fraction); anything else counts 0.

#include <cstdint>
#include <string>
#include <string_view>

namespace etrade {

class WtNumbers {
public:
    static std::int64_t longValue(std::string_view text);
    static std::int32_t intValue(std::string_view text);
    static double doubleValue(std::string_view text);
    // A price with `decimals` digits after the point ("%.2f" for 2), independent of locale.
    static std::string price(double value, std::int32_t decimals);
    // Every carriage-return line-feed pair removed, also the escaped four-character form.
    static std::string withoutCrlf(std::string text);
};

}  // namespace etrade
