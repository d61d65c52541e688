#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One configured column of the quote list.
struct GridCellInfo {
    std::int32_t cellID = 0;
    std::string cellName;
    std::int32_t cellWidth = 0;
    std::int32_t cellSortID = 0;  // the configuration reader sets -1 when "sortid" is missing
    bool cellShowFlag = false;
    bool cellFixFlag = false;
    std::int32_t cellMarktet = 0;  // market flag; archived as "GridCellInfoCellMarket"

    GridCellInfo deepcopy() const { return *this; }

    // Archived with the cached quote-list columns (see RecordArchive.h).
    static constexpr const char* kArchiveClass = "GridCellInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static GridCellInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const GridCellInfo&) const = default;
};

}  // namespace etrade
