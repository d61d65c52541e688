#pragma once

#include <cstdint>

namespace etrade {

// The paging and sorting request of the quote list, sent with every ranked list request.
struct GridInfo {
    std::int32_t grid_domain = 0;  // market class (100 is the watch list)
    std::int32_t coltype = 0;  // ranking column
    std::int32_t sorttype = 0;  // 0, or 1 and 2 for the two directions
    std::int32_t startxh = 0;  // first row asked for, from 0
    std::int32_t wantnum = 0;  // rows asked for
    std::int32_t extype = 0;

    GridInfo deepcopy() const { return *this; }

    bool operator==(const GridInfo&) const = default;
};

}  // namespace etrade
