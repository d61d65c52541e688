#pragma once
// The flat text form of an IX answer that the TC trade drains hand their callers: a head line
// "code|rows|message", a line of field captions ("F<id>|<caption>|<hidden>|" per field) and
// one line per row of "|"-ended values, every line ending in CR LF. Values lose their "|"
// and carry line breaks as the four characters "\r\n", so a row stays one line.

#include <string>

class CIXCommon;

namespace bridge {

class IXResultText {
public:
    // Rows stop being added once the text reaches this length.
    static constexpr std::size_t kMaxTextLength = 920000;

    // "" without a data set.
    static std::string Render(CIXCommon* ix);
};

}  // namespace bridge
