#pragma once

#include "foundation/KeyedArchiver.h"

#include "records/TradeSite.h"

#include <cstdint>
#include <vector>

namespace etrade {

// One list of server sites with the position of the site to use next.
struct TradeSiteInfo {
    bool bfindbest = false;  // search the fastest site before connecting
    std::int32_t nlastindex = 0;  // position in tradesites of the site to connect to next
    std::vector<TradeSite> tradesites;

    void releaseSiteinfos() { tradesites.clear(); }

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "TradeSiteInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static TradeSiteInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const TradeSiteInfo&) const = default;
};

}  // namespace etrade
