#pragma once
// Numbers typed into the order form or read from answers, read the way the form means
// them: leading blanks and a sign, then digits (and a fraction); anything else counts 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

class WtNumbers {
public:
    static std::int64_t longValue(std::string_view text);
    static std::int32_t intValue(std::string_view text);
    static double doubleValue(std::string_view text);
    // Whether a number the trader typed reads as written: digits, then perhaps one point and
    // at most `decimals` digits after it (below 0 for any number of them) but for zeros,
    // which change no value. A sign, an exponent, a group separator or a blank is no part
    // of it: such text is refused, never read as the number its digits would make.
    static bool typedNumber(std::string_view text, std::int32_t decimals);
    // The refusal in words of a typed number the field `what` holds; none when it reads.
    static std::optional<std::string> typedRefusal(const std::string& what, std::string_view text,
                                                   std::int32_t decimals);
    // A price with `decimals` digits after the point ("%.2f" for 2), independent of locale.
    static std::string price(double value, std::int32_t decimals);
    // Every carriage-return line-feed pair removed, also the escaped four-character form.
    static std::string withoutCrlf(std::string text);
};

}  // namespace etrade
