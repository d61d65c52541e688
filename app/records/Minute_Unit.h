#pragma once

#include <cstdint>

namespace etrade {

// One minute of the intraday chart. Plain value: charts keep them in a std::vector.
struct Minute_Unit {
    std::int16_t minute = 0;  // minutes since midnight (570 is 09:30)
    float now = 0;  // last price of the minute
    float average = 0;  // average price of the day so far (index: second line)
    std::int32_t nowvol = 0;  // volume in hands (index: amount / 100)
    float zaf = 0;  // change rate in percent; carried, not filled

    bool operator==(const Minute_Unit&) const = default;
};

}  // namespace etrade
