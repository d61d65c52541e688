#pragma once

#include "records/GridCellInfo.h"

#include "foundation/KeyedArchiver.h"

#include <optional>
#include <vector>

namespace etrade {

// The quote list's column layout as the archive cache keeps it. A new holder has no list.
struct gridCellInfoForCache {
    std::optional<std::vector<GridCellInfo>> gridCellInfoArray;

    void releaseSiteinfos() {
        if (gridCellInfoArray) gridCellInfoArray->clear();
    }

    static constexpr const char* kArchiveClass = "gridCellInfoForCache";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static gridCellInfoForCache initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const gridCellInfoForCache&) const = default;
};

}  // namespace etrade
