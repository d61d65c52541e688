#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One fund company.
struct JjgsInfo {
    std::int32_t njjbs = 0;  // company flag the company list colours rows by
    std::string jjgsdm;  // company code
    std::string jjgsmc;  // company name
    std::string jjgsdesc;  // code, a blank and name

    JjgsInfo deepcopy() const { return *this; }

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "JjgsInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static JjgsInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const JjgsInfo&) const = default;
};

}  // namespace etrade
