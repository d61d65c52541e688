#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// Quote and display parameters the user changes in the settings window.
struct HqParamInfo {
    bool bautorefreshhq = true;
    bool bautocheckfast = true;  // search the fastest quote site at start-up
    std::int32_t nhqrefreshspan = 10;  // seconds
    std::int32_t nfontsize = 16;
    std::int32_t nsortrefreshspan = 10;  // seconds
    std::int32_t njylockspan = 10;  // idle minutes; a copy or a decode keeps it at least 1
    std::string strversion;

    HqParamInfo deepcopy() const;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "HqParamInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static HqParamInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const HqParamInfo&) const = default;
};

}  // namespace etrade
