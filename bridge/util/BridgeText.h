#pragma once
// Text helpers the utility classes share: replacing every occurrence (optionally ignoring
// the case of ASCII letters) in one left-to-right pass, and reading the integer a text
// begins with the way the platform's string classes did (leading blanks, a sign, digits;
// 0 when there are none; saturated at the type's limits). Stateless.

#include <cstdint>
#include <string>
#include <string_view>

namespace bridge {

class BridgeText {
public:
    static std::string replaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase);
    static std::int64_t leadingInteger(std::string_view text);
    static std::int32_t leadingInt32(std::string_view text);
};

}  // namespace bridge
