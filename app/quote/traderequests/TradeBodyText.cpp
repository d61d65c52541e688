#include "quote/traderequests/TradeBodyText.h"

#include "foundation/TextCodec.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace etrade {

void TradeBodyText::appendValue(Text& body, std::string_view value) {
    std::size_t from = 0;
    while (from < value.size()) {
        const std::size_t stop = value.find_first_of(std::string_view("&=\0", 3), from);
        const std::size_t end = stop == std::string_view::npos ? value.size() : stop;
        body += value.substr(from, end - from);
        from = end + 1;
    }
}

bool TradeBodyText::sendable(std::string_view value) {
    return value.find_first_of(std::string_view("&=\0", 3)) == std::string_view::npos;
}

void TradeBodyText::pair(Text& body, std::string_view key, std::string_view value) {
    body += key;
    body += "=";
    appendValue(body, value);
    body += "&";
}

void TradeBodyText::pair(Text& body, std::string_view key, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    pair(body, key, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TradeBodyText::pairGb(Text& body, std::string_view key, std::string_view utf8) {
    Text clean;
    appendValue(clean, utf8);
    // GB18030 holds every character; a text that is not valid UTF-8 keeps what converted.
    platform::TextResult gb = platform::TextCodec::fromUtf8(clean.view(), platform::Charset::Gb18030);
    body += key;
    body += "=";
    body += gb.text;
    platform::secureWipe(gb.text.data(), gb.text.size());
    body += "&";
}

void TradeBodyText::pairCents(Text& body, std::string_view key, double value) {
    if (!std::isfinite(value)) value = 0;
    // The shortest decimals that read back as the value are the amount as written; rounded from
    // its binary value instead, 1.005 (a little less in binary) would go out as 1.00.
    char written[512];
    const auto result = std::to_chars(written, written + sizeof written, value, std::chars_format::fixed);
    std::string_view text =
        result.ec == std::errc() ? std::string_view(written, static_cast<std::size_t>(result.ptr - written)) : "0";
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Whole yuan and cents as one run of digits, then the cent rounded up where the mill says so.
    std::string digits(whole);
    for (std::size_t i = 0; i < 2; ++i) digits += i < fraction.size() ? fraction[i] : '0';
    if (fraction.size() > 2 && fraction[2] >= '5') {
        std::size_t at = digits.size();
        while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
        if (at == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[at - 1];
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string amount = negative && !zero ? "-" : "";
    amount.append(digits, 0, digits.size() - 2);
    amount += '.';
    amount.append(digits, digits.size() - 2, 2);
    pair(body, key, amount);
}

std::int32_t TradeBodyText::localDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace etrade
