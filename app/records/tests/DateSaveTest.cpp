/*
 * Checks the query and login state that DateSave holds between screens. Dates start at the current
 * local day as yyyymmdd numbers, and column positions at -1 for not found. releaseDBPHZ clears the
 * collateral login and leaves the query settings, while cellAt guards reads of a row that may be
 * unset or too short.
 */
#include "records/DateSave.h"

#include "CacheTestSupport.h"

#include <gtest/gtest.h>

using namespace etrade;
using namespace cachetest;

TEST(DateSave, FreshStateHoldsTodayInLocalTimeAndEmptyPositions) {
    FixedTimeZone zone;
    // 00:30 on 6 March in UTC+8 is still 5 March in UTC: the local day counts.
    platform::FixedSystemClock clock(localTime(2024, 3, 6, 0, 30));
    DateSave save(clock);
    EXPECT_EQ(save.nStartDate, 20240306);
    EXPECT_EQ(save.nEndDate, 20240306);
    EXPECT_EQ(save.dstartDate, 0.0);
    EXPECT_EQ(save.dendDate, 0.0);
    EXPECT_EQ(save.nzjlsBZ, 0);
    EXPECT_FALSE(save.b_isFirstUsed);
    EXPECT_EQ(save.xwdm, "");
    EXPECT_EQ(save.jysdxjc_login, "");
    for (const std::string* quota : {&save.xgsg_ed_sz, &save.xgsg_ed_sh, &save.xgsg_ed_shkcb}) EXPECT_EQ(*quota, "0");
    for (std::int32_t position :
         {save.m_nkmslindex, save.m_nxgsg_nameindex, save.m_nxgsg_sgjgindex, save.m_nxgsg_sgxxindex,
          save.m_nxgsg_msgsindex, save.m_nxgsg_sgsxindex, save.m_nxgsg_zhlbindex, save.m_nxgsg_sclbindex,
          save.m_nxgsg_zdksindex, save.m_nxgsg_kcbxgsgedindex, save.m_nhybhindex, save.m_nzqdmindex})
        EXPECT_EQ(position, -1);
    EXPECT_FALSE(save.arrayData);
    EXPECT_FALSE(save.arrayDataDBPHZ);
    EXPECT_FALSE(save.DBPHZ_dfmm);
}

TEST(DateSave, CollateralLoginIsForgottenAtLogout) {
    DateSave save;
    save.DBPHZ_dfkhh = "300123";
    save.DBPHZ_xw = "12345";
    save.DBPHZ_ptgddm = "A000001";
    save.DBPHZ_zhlb = "1";
    // The zero byte inside shows that the given length counts and that the password is not cut at
    // a terminator.
    const std::uint8_t protectedBytes[] = {0x9a, 0x11, 0x00, 0x7f};
    save.setDBPHZ_dfmm(protectedBytes, 4);
    ASSERT_TRUE(save.DBPHZ_dfmm);
    EXPECT_EQ(*save.DBPHZ_dfmm, (Bytes{0x9a, 0x11, 0x00, 0x7f}));
    save.nzjlsBZ = 3;
    save.nStartDate = 20240101;

    save.releaseDBPHZ();
    EXPECT_EQ(save.DBPHZ_dfkhh, "");
    EXPECT_EQ(save.DBPHZ_xw, "");
    EXPECT_EQ(save.DBPHZ_ptgddm, "");
    EXPECT_EQ(save.DBPHZ_zhlb, "");
    // An absent buffer, not an empty one: absent means that no password is held.
    EXPECT_FALSE(save.DBPHZ_dfmm);
    // The query settings carry over into the next login.
    EXPECT_EQ(save.nzjlsBZ, 3);
    EXPECT_EQ(save.nStartDate, 20240101);
}

TEST(DateSave, PasswordBufferTakesOnlyAValidLength) {
    DateSave save;
    const std::uint8_t bytes[] = {1, 2, 3};
    // An unusable length still sets the buffer, but leaves it empty.
    save.setDBPHZ_dfmm(bytes, -1);
    ASSERT_TRUE(save.DBPHZ_dfmm);
    EXPECT_TRUE(save.DBPHZ_dfmm->empty());
    // Nothing may be read through the null pointer although the length says 3.
    save.setDBPHZ_dfmm(nullptr, 3);
    EXPECT_TRUE(save.DBPHZ_dfmm->empty());
    save.setDBPHZ_dfmm(bytes, 2);
    EXPECT_EQ(save.DBPHZ_dfmm->size(), 2u);
}

TEST(DateSave, CellsOutsideTheRowAreMissing) {
    DateSave save;
    // The row is not set yet, so even position 0 has no cell and the answer is a null pointer.
    EXPECT_EQ(DateSave::cellAt(save.arrayData, 0), nullptr);
    save.arrayData = std::vector<std::string>{"a", "b"};
    EXPECT_EQ(*DateSave::cellAt(save.arrayData, 1), "b");
    EXPECT_EQ(DateSave::cellAt(save.arrayData, 2), nullptr);
    EXPECT_EQ(DateSave::cellAt(save.arrayData, -1), nullptr);
}
