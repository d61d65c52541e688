#pragma once

#include <cstdint>

namespace etrade {

// The server clock offsets: each a server date or time component minus the local one,
// not normalised.
struct ClockOffsets {
    std::int32_t yearDiff = 0;
    std::int32_t monthDiff = 0;
    std::int32_t dayDiff = 0;
    std::int32_t hourDiff = 0;
    std::int32_t minuteDiff = 0;
    std::int32_t secondDiff = 0;
};

}  // namespace etrade
