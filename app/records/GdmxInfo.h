#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One shareholder account.
struct GdmxInfo {
    std::int32_t wttype = 0;  // account type code
    std::int32_t specTrade = 0;  // carried and archived only
    bool bxyjygd = false;  // credit (margin) account
    std::string gdmc;  // holder name
    std::string gddm;  // shareholder code
    std::string zjzh;  // fund account the code belongs to
    std::string xwdm;  // exchange seat code
    std::string memo;

    GdmxInfo deepcopy() const { return *this; }

    // Names of an account type: short market name, shareholder-list name, and the name
    // of the account-type column. Unknown codes give the empty text.
    std::string GetWtTypeStr() const;
    std::string GetWtTypeStrGDLB() const;
    static std::string GetWtTypeStr2(std::int32_t wttype);
    // Market name, a blank and the shareholder code.
    std::string GetGdDescribe() const;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "GdmxInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static GdmxInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const GdmxInfo&) const = default;
};

}  // namespace etrade
