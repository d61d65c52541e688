#pragma once

#include "records/Bytes.h"

#include "foundation/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

// The query and hand-over state the trading pages share during a trade login: the history
// date range and currency, the row a query list hands to the order page, the ordinary
// account of a collateral transfer, the seat code of the next order, the IPO quotas and the
// notice received at login. One instance lives with the data hub; it is never archived.
struct DateSave {
    // Today in the local time zone, as yyyymmdd, starts and ends the date range.
    explicit DateSave(const platform::SystemClock& clock = *platform::RealSystemClock::instance());

    std::int32_t nStartDate = 0;  // yyyymmdd
    std::int32_t nEndDate = 0;  // yyyymmdd
    double dstartDate = 0.0;  // seconds since 2001-01-01 00:00:00 UTC
    double dendDate = 0.0;

    // Cells of the double-clicked row, in column order.
    std::optional<std::vector<std::string>> arrayData;  // IPO subscription list
    std::optional<std::vector<std::string>> arrayDataDBPHZ;  // positions, collateral transfer

    // The ordinary account of a collateral transfer. The password is held only in the
    // protected form the trade channel makes, like the trade password.
    std::string DBPHZ_xw;
    std::string DBPHZ_ptgddm;
    std::string DBPHZ_zhlb;  // account type code as decimal text
    std::string DBPHZ_dfkhh;
    std::optional<Bytes> DBPHZ_dfmm;

    std::int32_t nzjlsBZ = 0;  // money-flow currency: 0 RMB, 1 USD, 2 HKD, 3 all
    std::string xwdm;  // seat code for the next order
    std::string jysdxjc_login;  // notice received with the trade login
    bool b_isFirstUsed = false;  // that notice has not been shown yet
    std::string xgsg_ed_sz = "0";
    std::string xgsg_ed_sh = "0";
    std::string xgsg_ed_shkcb = "0";

    // Column positions in the rows above; -1 when the page has no such column.
    std::int32_t m_nkmslindex = -1;
    std::int32_t m_nxgsg_nameindex = -1;
    std::int32_t m_nxgsg_sgjgindex = -1;
    std::int32_t m_nxgsg_sgxxindex = -1;
    std::int32_t m_nxgsg_msgsindex = -1;
    std::int32_t m_nxgsg_sgsxindex = -1;
    std::int32_t m_nxgsg_zhlbindex = -1;
    std::int32_t m_nxgsg_sclbindex = -1;
    std::int32_t m_nxgsg_zdksindex = -1;
    std::int32_t m_nxgsg_kcbxgsgedindex = -1;
    std::string m_hybh;
    std::int32_t m_nhybhindex = -1;
    std::int32_t m_nzqdmindex = -1;

    // Replaces the protected password with `len` bytes; a negative length or a null pointer
    // counts as 0. The old bytes are wiped.
    void setDBPHZ_dfmm(const std::uint8_t* bytes, std::int32_t len);
    // Forgets the collateral-transfer login (ordinary account, seat, holder, password),
    // wiping the password bytes. The trade logout calls it so that the next customer
    // inherits none of it.
    void releaseDBPHZ();

    // The cell at `index` of a row, or nothing when the position lies outside it.
    static const std::string* cellAt(const std::optional<std::vector<std::string>>& row, std::int32_t index);
};

}  // namespace etrade
