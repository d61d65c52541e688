#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One security category rule: the codes of one market that begin with a prefix.
struct ScStrucInfo {
    std::int32_t setcode = 0;  // market: 0 Shenzhen, 1 Shanghai
    std::int32_t ntype = 0;
    std::int32_t nzhlb = 0;  // account class of the codes (shareholder account type)
    std::int32_t nxsflag = 0;  // price decimals
    std::int32_t nbz = 0;
    std::int32_t ngzbz = 0;  // 0 or more: a bond; 3: a repo
    std::int32_t nxsdw = 0;
    std::int32_t nzsdw = 0;
    std::int32_t nkcdw = 0;
    std::int32_t nsbdw = 0;
    std::int32_t nsbxx = 0;  // lower bound of the order quantity
    std::int32_t nsbsx = 0;  // upper bound of the order quantity
    float fyj = 0;
    float fqbj = 0;
    std::string jldw;
    std::string zqdm;  // code prefix the rule covers
    std::string lbname;

    ScStrucInfo deepcopy() const { return *this; }

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "ScStrucInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static ScStrucInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const ScStrucInfo&) const = default;
};

}  // namespace etrade
