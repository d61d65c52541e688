#pragma once

#include "records/Gsdm_Selgd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// Fixed trading rules for the client state: wealth-product and excluded company codes,
// pledge/repo code prefixes, bond units and switches for order entry and the cancel page.
// A value: lists are its own, so dropping one never empties another holder's list.
struct Tradeccf {
    bool bweaktip = false;  // cancel page shows a server error by its text alone
    std::int32_t nszgzdw = 0;  // Shenzhen bond unit: 0 pieces ("张"), else hands ("手")
    std::int32_t nshgzdw = 0;  // the same for Shanghai
    bool m_bjjzndtex = true;  // new form of the periodic-investment cancel confirmation
    std::int32_t nLSWTJGTS = 31;  // a day count
    std::int32_t m_bAllowBjnull = 0;  // STAR orders may go on without a protection price
    std::vector<std::string> lcgsdm;  // wealth-management company codes
    std::vector<std::string> exceptlcgsdm;  // codes kept off the fund-company list
    std::vector<std::string> zyckgpdms;  // further pledge/repo code prefixes
    std::vector<Gsdm_Selgd> gsdm_selgds;

    // The built-in values set after every trade login. Unit counts, the day count and the
    // extra prefixes keep their values.
    void loadTradeccf();

    bool Islcgsdm(std::string_view code) const;
    bool IsExceptLcgsdm(std::string_view code) const;

    // Whether a security code is a pledge or repo code: a built-in prefix ("09", "104" to
    // "107") or one of zyckgpdms that is strictly shorter than the code begins it.
    bool IsZyckgpdm(std::string_view code) const;

    // Type of the first entry with this company code, or -1.
    std::int32_t GetGsType(std::string_view code) const;

    bool operator==(const Tradeccf&) const = default;
};

}  // namespace etrade
