#pragma once

#include <cstdint>

namespace etrade {

// Company and finance figures of one security from the combined single-stock answer. The
// amounts the answer gives in thousands are stored in currency units.
struct FinanceData {
    float ActiveCapital = 0;  // 10 000 shares
    float cdp = 0;
    float nh = 0;
    float nl = 0;
    float ah = 0;
    float al = 0;
    std::int16_t dkflag = 0;
    float tbp = 0;
    float stoplost = 0;
    float leave = 0;
    std::int16_t J_addr = 0;
    std::int16_t J_hy = 0;
    std::int64_t J_gxrq = 0;
    std::int64_t J_start = 0;
    float J_zgb = 0;  // 10 000 shares
    float J_zjhhy = 0;
    float J_oldjly = 0;
    float J_oldzysy = 0;
    float J_bg = 0;
    float J_hg = 0;
    float J_mgsy2 = 0;
    float J_zzc = 0;
    float J_ldzc = 0;
    float J_gdzc = 0;
    float J_wxzc = 0;
    float J_cqtz = 0;
    float J_ldfz = 0;
    float J_cqfz = 0;
    float J_zbgjj = 0;
    float J_jzc = 0;
    float J_zysy = 0;
    float J_zyly = 0;
    float J_qtly = 0;
    float J_yyly = 0;
    float J_tzsy = 0;
    float J_btsy = 0;
    float J_yywsz = 0;
    float J_snsytz = 0;
    float J_lyze = 0;
    float J_shly = 0;
    float J_jly = 0;
    float J_wfply = 0;
    float J_tzmgjz = 0;
    float J_HalfYearFlag = 0;

    bool operator==(const FinanceData&) const = default;
};

}  // namespace etrade
