#pragma once

#include <cstdint>
#include <string>

namespace etrade {

// One link of an information page.
struct InfoUnit {
    std::int32_t theIndex = 0;
    std::int32_t unitID = 0;
    std::string href;  // absolute address
    std::string title;

    bool operator==(const InfoUnit&) const = default;
};

}  // namespace etrade
