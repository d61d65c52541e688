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

void TradeBodyText::pairFixed3(Text& body, std::string_view key, double value) {
    if (!std::isfinite(value)) value = 0;
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    const std::string_view text =
        result.ec == std::errc() ? std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)) : "0.000";
    pair(body, key, text);
}

std::int32_t TradeBodyText::localDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace etrade
