#pragma once
// What a deep-warning record means, by its warning type and variant: the description, the
// kind number ("WarnMoreType", absent for some), the colour name and the value text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge::quote {

struct DeepWarnRecord {
    std::int16_t market = 0;
    std::int16_t type = 0;
    std::uint8_t variant = 0;
    float a = 0, b = 0, c = 0;
    // Type 1: count, first volume and step; type 20: kind, X and Y.
    std::uint8_t count = 0;
    std::int32_t firstVolume = 0, volumeStep = 0;
    std::uint8_t kind = 0;
    float x = 0, y = 0;
};

struct DeepWarnMeaning {
    std::string description;
    std::optional<int> moreType;
    std::string_view color;
    std::string value;
};

class DeepWarnRules {
public:
    static DeepWarnMeaning Explain(const DeepWarnRecord& record, std::int64_t xsFlag);
    // The 41 kind names that "WarnMoreType" numbers.
    static std::string_view KindName(int number);
};

}  // namespace bridge::quote
