#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One entry of a stock code table (Shenzhen or Shanghai), in answer order.
struct StockInfo {
    std::int32_t setcode = 0;  // market: 0 Shenzhen, 1 Shanghai
    std::string gpcode;  // six-character code
    std::string gpname;
    std::string gpspell;  // initials of the name, up to four letters

    // Archived as part of the cached code lists (see RecordArchive.h).
    static constexpr const char* kArchiveClass = "StockInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static StockInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const StockInfo&) const = default;
};

}  // namespace etrade
