#pragma once

#include "foundation/KeyedArchiver.h"

#include "records/GdmxInfo.h"

#include "foundation/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// The shareholder accounts of a trade login, with a main and a credit account chosen per
// market. The chosen accounts are positions in gddms (-1: none chosen); only the list and
// the save date are archived, the rest is rebuilt by CalcGdInfo.
struct GdInfo {
    using Date = platform::SystemClock::time_point;

    std::vector<GdmxInfo> gddms;
    std::int16_t m_gdcount = 0;
    bool m_bsfcguser = false;  // every row is a B-share account
    std::optional<Date> savedate;

    std::int16_t m_SZA_MainFlag = 0, m_SZA_MainxyFlag = 0, m_SZAGDNUM = 0;
    std::int32_t m_SZA_MainGd = -1, m_SZA_MainxyGd = -1;
    std::int16_t m_SZB_MainFlag = 0, m_SZB_MainxyFlag = 0, m_SZBGDNUM = 0;
    std::int32_t m_SZB_MainGd = -1, m_SZB_MainxyGd = -1;
    std::int16_t m_SHA_MainFlag = 0, m_SHA_MainxyFlag = 0, m_SHAGDNUM = 0;
    std::int32_t m_SHA_MainGd = -1, m_SHA_MainxyGd = -1;
    std::int16_t m_SHB_MainFlag = 0, m_SHB_MainxyFlag = 0, m_SHBGDNUM = 0;
    std::int32_t m_SHB_MainGd = -1, m_SHB_MainxyGd = -1;
    std::int16_t m_SBA_MainFlag = 0, m_SBA_MainxyFlag = 0, m_SBAGDNUM = 0;
    std::int32_t m_SBA_MainGd = -1, m_SBA_MainxyGd = -1;
    std::int16_t m_SBB_MainFlag = 0, m_SBB_MainxyFlag = 0, m_SBBGDNUM = 0;
    std::int32_t m_SBB_MainGd = -1, m_SBB_MainxyGd = -1;
    std::int16_t m_SBG_MainFlag = 0, m_SBG_MainxyFlag = 0, m_SBGGDNUM = 0;
    std::int32_t m_SBG_MainGd = -1, m_SBG_MainxyGd = -1;

    void resetflag();
    void releasegdmxs();

    // Counts the rows and chooses each market's main and credit account. `loginType` is the
    // account type of the login and `rawzjzh` the account typed at login: in the login's
    // own market the main account is the first row whose code contains that account.
    void CalcGdInfo(std::int32_t loginType, std::string_view rawzjzh);

    // The main (credit) account of a market by account type code; null when none is chosen.
    const GdmxInfo* mainGd(std::int32_t wttype) const;
    const GdmxInfo* mainxyGd(std::int32_t wttype) const;

    std::int32_t GetZhlbFromGddm(std::string_view gddm) const;
    const GdmxInfo* GetGddm(std::string_view gddm) const;
    bool IsMainGd(std::string_view gddm) const;
    std::string GetMainGdStr(std::string_view gddm) const;

    // Side 1 holds the Shanghai rows (types 1 and 3), side 0 every other row.
    std::int32_t GetGdCountBySc(std::int32_t side) const;
    const GdmxInfo* GetGdMxByScIndex(std::int32_t side, std::int32_t index) const;
    // Position of that very row (by identity) among the rows of the side; -1 when absent.
    std::int32_t GetGdIndexBySc(std::int32_t side, const GdmxInfo* row) const;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "GdInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static GdInfo initWithCoder(const platform::KeyedUnarchiver& coder);

private:
    struct Market {
        std::int16_t* mainFlag;
        std::int32_t* mainGd;
        std::int16_t* xyFlag;
        std::int32_t* xyGd;
        std::int16_t* count;
    };
    // Null fields for account types that belong to no market.
    Market market(std::int32_t wttype);
    const GdmxInfo* row(std::int32_t index) const;
};

}  // namespace etrade
