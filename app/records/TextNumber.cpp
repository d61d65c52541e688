#include "records/TextNumber.h"

#include <charconv>
#include <cmath>

namespace etrade {

namespace {

template <typename T>
T leadingNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
        ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    T value = 0;
    const char* first = text.data() + pos;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    if (ec != std::errc()) return 0;
    return value;
}

}  // namespace

float textFloatValue(std::string_view text) { return leadingNumber<float>(text); }

double textDoubleValue(std::string_view text) { return leadingNumber<double>(text); }

}  // namespace etrade
