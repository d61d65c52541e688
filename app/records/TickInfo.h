#pragma once

#include <cstdint>

namespace etrade {

// One trade of the tick list. Plain value: tick lists are kept in a std::vector.
struct TickInfo {
    std::int32_t minute = 0;  // minutes since midnight
    float nowPrice = 0;
    std::int32_t nowVol = 0;  // hands for a stock
    std::int32_t inOutFlag = 0;  // 0 buy, 1 sell, other neither; 5 after-hours fixed price
    std::int32_t nphflag = 0;  // 1 for an after-hours fixed-price trade

    bool operator==(const TickInfo&) const = default;
};

}  // namespace etrade
