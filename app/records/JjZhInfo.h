#pragma once

#include "foundation/KeyedArchiver.h"

#include <string>

namespace etrade {

// One fund account held at a fund company.
struct JjZhInfo {
    std::string jjgsdm;  // company code
    std::string jjgsmc;  // company name
    std::string jjzh;  // fund account at the company
    std::string khmc;  // client name
    std::string zjhm;  // identity document number

    JjZhInfo deepcopy() const { return *this; }

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "JjZhInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static JjZhInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const JjZhInfo&) const = default;
};

}  // namespace etrade
