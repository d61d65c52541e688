// The amount in Chinese capital numerals shown beside the bank page's amount field.
#include "tradeviews/ETradeBankView.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

namespace {

constexpr std::array<const char*, 10> kHanDigits = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
// By the digits left in a group of four, counting the digit itself.
constexpr std::array<const char*, 5> kHanPlaces = {"", "", "拾", "佰", "仟"};
// By the groups left, counting the group itself.
constexpr std::array<const char*, 5> kHanGroups = {"", "", "万", "亿", "兆"};
constexpr std::size_t kHanMaxText = 29;
constexpr std::size_t kHanMaxFraction = 4;
constexpr std::size_t kMoneyDecimals = 2;

// The decimals of a "%.<n>f" format; none for any other format.
std::optional<int> hanDecimals(std::string_view format) {
    if (format.size() < 4 || format.substr(0, 2) != "%." || format.back() != 'f') return std::nullopt;
    int n = -1;
    const std::string_view digits = format.substr(2, format.size() - 3);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 0 || n > 20) return std::nullopt;
    return n;
}

std::string hanInteger(std::string_view digits) {
    std::string out;
    const std::size_t groups = (digits.size() + 3) / 4;
    const std::size_t first = digits.size() - (groups - 1) * 4;
    int previous = -1;
    std::size_t from = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::string_view group = digits.substr(from, g == 0 ? first : 4);
        from += group.size();
        bool any = false;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const int d = group[i] - '0';
            if (d != 0) {
                if (previous == 0) out += kHanDigits[0];
                out += kHanDigits[static_cast<std::size_t>(d)];
                out += kHanPlaces[group.size() - i];
                any = true;
            }
            previous = d;
        }
        if (any) out += kHanGroups[groups - g <= 4 ? groups - g : 0];
    }
    return out;
}

// The capitals of a written amount: its integer digits (at most kHanMaxIntegerDigits) and
// its fraction digits, in parentheses; the empty text when there is nothing to write.
std::string hanWritten(std::string_view integer, std::string_view fraction, bool bflag) {
    std::string out = hanInteger(integer);
    const auto digit = [&fraction](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
    if (bflag) {
        if (!out.empty()) out += "元";
        constexpr std::array<const char*, 3> units = {"角", "分", "厘"};
        for (std::size_t i = 0; i < units.size(); ++i) {
            const int d = digit(i);
            if (d == 0) continue;
            if (i > 0 && digit(i - 1) == 0) out += kHanDigits[0];
            out += kHanDigits[static_cast<std::size_t>(d)];
            out += units[i];
        }
    } else {
        if (fraction.find_first_not_of('0') != std::string_view::npos) {
            out += "又零点";
            for (const char c : fraction) out += kHanDigits[static_cast<std::size_t>(c - '0')];
        }
        out += "份";
    }
    return out.empty() ? std::string() : "(" + out + ")";
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> ETradeBankView::amountCapitals(std::string_view typed) {
    const std::size_t point = typed.find('.');
    std::string_view integer = typed.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : typed.substr(point + 1);
    if (!allDigits(integer) || !allDigits(fraction)) return std::string();
    // Money goes in cents: finer amounts are refused, and no figure is shown for them (the
    // cents alone would read as an amount that will not be sent).
    if (fraction.size() > kMoneyDecimals) return std::string();
    // Leading zeros are no digits of the amount.
    integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.size() > kHanMaxIntegerDigits) return std::nullopt;
    return hanWritten(integer.empty() ? std::string_view("0") : integer, fraction, true);
}

std::string ETradeBankView::GetHanMoney(double value, std::string_view format, bool bflag) {
    const std::optional<int> decimals = hanDecimals(format);
    if (!decimals || !std::isfinite(value) || value < 0) return {};
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, *decimals);
    if (ec != std::errc() || static_cast<std::size_t>(end - text) > kHanMaxText) return {};
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t point = written.find('.');
    const std::string_view integer = written.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : written.substr(point + 1, kHanMaxFraction);
    if (integer.size() > kHanMaxIntegerDigits) return {};
    return hanWritten(integer, fraction, bflag);
}

}  // namespace etrade
