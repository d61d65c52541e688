#pragma once
// Writing the field pairs of a trade request text. The protocol has no escaping: "&" ends a
// pair, "=" ends a key and a zero byte ends the whole text. A value is written with those
// three characters left out, so that nothing a customer types (a code, an amount, a bank
// account) can add a field or cut the request short. Stored fixed texts go in unchanged.
//
// Numbers are written without the locale: signed decimal, or amounts to the cent.
// The texts carry the trade password, so they live in platform::Secret only.

#include "foundation/Secret.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace etrade {

class TradeBodyText {
public:
    using Text = platform::Secret<std::string>;

    // "key=value&", the value cleaned.
    static void pair(Text& body, std::string_view key, std::string_view value);
    static void pair(Text& body, std::string_view key, std::int64_t value);
    // The value as GB18030 bytes inside the UTF-8 text (the value is cleaned first).
    static void pairGb(Text& body, std::string_view key, std::string_view utf8);
    // "key=1234.50&": the amount to the cent, '.' whatever the locale. Rounded half away
    // from zero as the amount is written in decimals (1.005 gives 1.01), so the figure sent is
    // the one a form shows to the cent.
    static void pairCents(Text& body, std::string_view key, double value);
    // A stored fixed text of the program, as it is.
    static void fixed(Text& body, std::string_view text) { body += text; }
    // True when the value holds none of the characters that end a pair, a key or the text:
    // builders refuse a typed secret that does not pass rather than send it changed.
    static bool isClean(std::string_view value) {
        return value.find_first_of(std::string_view("&=\0", 3)) == std::string_view::npos;
    }
    // The value without the characters that end a pair, a key or the text.
    static void appendValue(Text& body, std::string_view value);
    // Whether the value holds none of those characters, so it goes out as it was given.
    static bool sendable(std::string_view value);
    // The local date of `when` as the number yyyyMMdd.
    static std::int32_t localDate(std::chrono::system_clock::time_point when);
};

}  // namespace etrade
