// The quote panel's notice texts, cage prices and number ladders as pure functions.
#include "quoteviews/HqNoticeTexts.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

using etrade::HqNoticeTexts;
using etrade::SinHqInfo;

// These tests pass numbers or a filled SinHqInfo to the static functions of HqNoticeTexts and
// compare the text or price that comes back. Most walk a table of cases and stream the case's key
// into the assertion, so a failure names its row. Where one SinHqInfo serves several assertions,
// fields set earlier stay in force, so the order of the statements matters. Texts are compared
// whole, doubled and trailing spaces included.
TEST(HqNoticeTextsTest, DepositaryReceiptDescriptions) {
    // The expected texts follow the decimal digits: 10204 splits into 1, 02 and 04, giving 普CDR,
    // 尚未盈利 and 投票权无差异 VIE架构. An empty middle part leaves its spaces behind, as in 70000 and 60002,
    // but a number with no known part (5, 30000) gives an empty text.
    const struct {
        std::uint32_t type;
        const char* text;
    } cases[] = {
        {80101, "创CDR 已盈利 投票权无差异"},
        {201, "尚未盈利 投票权无差异"},
        {70000, "科CDR  "},
        {5, ""},
        {100003, " 投票权有差异 VIE架构"},
        {10204, "普CDR 尚未盈利 投票权无差异 VIE架构"},
        {30000, ""},
        {60002, "20%涨跌停价基金  投票权有差异"},
    };
    for (const auto& c : cases) EXPECT_EQ(HqNoticeTexts::GetSpecCDRStr(c.type), QString::fromUtf8(c.text)) << c.type;
}

TEST(HqNoticeTextsTest, TradingPhasesByMarket) {
    // The market chooses the wording: phase 3 is 连续竞价 in market 1 but a pre-market text in market
    // 2. A phase without a wording gives an empty text.
    const struct {
        std::int64_t market;
        std::int32_t phase;
        const char* text;
    } cases[] = {
        {1, 3, "连续竞价"}, {0, 13, "盘中休市"}, {0, 14, ""}, {1, 0, ""}, {2, 3, "盘前竞价/美股盘前交易"},
        {-1, 7, "停牌"},    {33, 8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HqNoticeTexts::getOpenStatus(c.market, c.phase), QString::fromUtf8(c.text))
            << c.market << "/" << c.phase;
}

TEST(HqNoticeTextsTest, NoteRowsFollowTheBreed) {
    SinHqInfo q;
    q.setcode = 1;
    q.ksszt = 3;
    EXPECT_EQ(HqNoticeTexts::GetJyZtInfo(q, "KCB"), QStringLiteral("交易状态: 连续竞价"));
    EXPECT_EQ(HqNoticeTexts::GetJyZtInfo(q, "ABGG"), QString());
    // A phase without a text drops the whole row, its 交易状态 label included.
    q.ksszt = 0;
    EXPECT_EQ(HqNoticeTexts::GetJyZtInfo(q, "CYB"), QString());

    EXPECT_EQ(HqNoticeTexts::GetCDRInfo(q, "KCB"), QString());  // no special type, no GDR flag
    // The GDR part is joined to the front of the CDR text without a space.
    q.zqflag = 0x4000;
    q.dspectype = 70101;
    EXPECT_EQ(HqNoticeTexts::GetCDRInfo(q, "KCB"), QStringLiteral("含GDR科CDR 已盈利 投票权无差异"));
    EXPECT_EQ(HqNoticeTexts::GetCDRInfo(q, "SBGG"), QString());
    q.setcode = 2;  // not a Shanghai or Shenzhen market: no GDR part
    EXPECT_EQ(HqNoticeTexts::GetCDRInfo(q, "ABGG"), QStringLiteral("科CDR 已盈利 投票权无差异"));

    // Only the fund type gives a text here, and without the trailing spaces that GetSpecCDRStr
    // leaves after a lone first part.
    EXPECT_EQ(HqNoticeTexts::GetJysjjInfo(60000, "JYSJJ"), QStringLiteral("20%涨跌停价基金"));
    EXPECT_EQ(HqNoticeTexts::GetJysjjInfo(70000, "JYSJJ"), QString());
    EXPECT_EQ(HqNoticeTexts::GetJysjjInfo(60000, "ABGG"), QString());
}

TEST(HqNoticeTextsTest, AfterHoursTradeTexts) {
    // Volume is shown in hundreds of shares and the amount is shares times price: 5000 shares at
    // 10 give 50 and 50000, which is 5.0万. The last two rows show the amount losing its decimal
    // between 150.0亿 and 1500亿.
    const struct {
        float fphvol, nowP;
        const char* text;
    } cases[] = {
        {0, 10, "盘后交易量:0  额:0.0万"},
        {5000, 10, "盘后交易量:50  额:5.0万"},
        {20000000, 10, "盘后交易量:20.0万  额:2.0亿"},
        {300000000, 50, "盘后交易量:300.0万  额:150.0亿"},
        {300000000, 500, "盘后交易量:300.0万  额:1500亿"},
    };
    SinHqInfo q;
    for (const auto& c : cases) {
        q.fphvol = c.fphvol;
        q.nowP = c.nowP;
        EXPECT_EQ(HqNoticeTexts::GetPhInfo(q, "KCB"), QString::fromUtf8(c.text)) << c.fphvol;
    }
    // q still holds the last row's volume and price, so the empty text comes from the breed alone.
    EXPECT_EQ(HqNoticeTexts::GetPhInfo(q, "JYSJJ"), QString());
}

// The cage's bounds lie on the price grid and never beyond 2 % of their base: the buy cap
// rounds down, the sell floor up (102 % of 16.22 is 16.5444: the cap is 16.54, not 16.55).
TEST(HqNoticeTextsTest, PriceCage) {
    // The cap starts from the first sell price and the floor from the first buy price: 16.23 gives
    // 16.5546, cut to 16.55, and 16.21 gives 15.8858, raised to 15.89. Where 2 % is less than a
    // tick, one tick is used: 0.008 on 0.40 becomes 0.01. A limit of 0 does not clamp.
    const struct {
        const char* name;
        std::vector<std::string> sell, buy;
        float now, close, top, low;
        const char* ceiling;
        const char* floor;
        // Stays last with its default, so that rows priced in hundredths can leave it out.
        std::int32_t dataPre = 2;
    } cases[] = {
        {"ten", {"10.00"}, {"10.00"}, 10, 10, 11, 9, "10.20", "9.80"},
        {"inside, not to the nearest", {"16.22"}, {"16.22"}, 16.22f, 16.2f, 17.84f, 14.58f, "16.54", "15.90"},
        {"the nearest would pass", {"16.30"}, {"16.30"}, 16.3f, 16.2f, 17.84f, 14.58f, "16.62", "15.98"},
        {"the other bases", {"16.23"}, {"16.21"}, 16.22f, 16.2f, 17.84f, 14.58f, "16.55", "15.89"},
        {"below the tick: one tick", {"0.40"}, {"0.40"}, 0.4f, 0.4f, 0, 0, "0.41", "0.39"},
        {"thousandths", {"0.525"}, {"0.525"}, 0.525f, 0.52f, 0, 0, "0.535", "0.515", 3},
        {"large", {"1234.80"}, {"1234.80"}, 1234.8f, 1234.8f, 0, 0, "1259.49", "1210.11"},
        {"capped by the limits", {"10.00"}, {"10.00"}, 10, 10, 10.1f, 9.95f, "10.10", "9.95"},
        {"close only", {}, {}, 0, 10, 0, 0, "10.20", "9.80"},
        {"nothing but the limit-down", {}, {}, 0, 0, 11, 9, "0.00", "9.00"},
    };
    for (const auto& c : cases) {
        SinHqInfo q;
        q.dataPre = c.dataPre;
        q.sellP = c.sell;
        q.buyP = c.buy;
        q.nowP = c.now;
        q.closeP = c.close;
        q.topP = c.top;
        q.lowP = c.low;
        const float ceiling = HqNoticeTexts::buyCeiling(q);
        const float floor = HqNoticeTexts::sellFloor(q);
        // Comparing at the row's own decimals keeps float noise out, yet still catches a cap left
        // unrounded: 16.626 would print as 16.63, not 16.62.
        EXPECT_EQ(QString::number(ceiling, 'f', c.dataPre), c.ceiling) << c.name;
        EXPECT_EQ(QString::number(floor, 'f', c.dataPre), c.floor) << c.name;
        // Whatever the base, a bound shown never passes its 2 % by more than the float's error.
        const float base = HqNoticeTexts::GetKcbBasePrice(q);
        // Rows without a base, or whose 2 % is under a tick, are skipped: the one-tick cap of 0.41
        // on 0.40 rightly exceeds 0.408.
        if (base > 0.00001f && std::fabs(base * 0.02f) >= std::pow(10.0f, -c.dataPre)) {
            EXPECT_LE(QString::number(ceiling, 'f', c.dataPre).toDouble(), base * 1.02 + 1e-6) << c.name;
        }
        const float base2 = HqNoticeTexts::GetKcbBasePrice2(q);
        // A floor equal to lowP comes from the limit-down, not from this base, so it is not
        // measured against it.
        if (base2 > 0.00001f && floor != q.lowP && std::fabs(base2 * 0.02f) >= std::pow(10.0f, -c.dataPre)) {
            EXPECT_GE(QString::number(floor, 'f', c.dataPre).toDouble(), base2 * 0.98 - 1e-6) << c.name;
        }
    }
    SinHqInfo q;
    q.closeP = 10;
    EXPECT_FLOAT_EQ(HqNoticeTexts::GetKcbBasePrice(q), 10);
    q.sellP = {"10.10"};
    q.buyP = {"10.05"};
    EXPECT_FLOAT_EQ(HqNoticeTexts::GetKcbBasePrice(q), 10.10f);
    EXPECT_FLOAT_EQ(HqNoticeTexts::GetKcbBasePrice2(q), 10.05f);
}

TEST(HqNoticeTextsTest, ShareLadders) {
    // Values count ten-thousands, so 500 is five million. At exactly 10000, 100000 and 1000000 the
    // two ladders part: the capital text moves on to the coarser form, while the floating text
    // keeps the finer one (1.00亿 against 10000万).
    const struct {
        double value;
        const char* capital;
        const char* floating;
    } cases[] = {
        {500, "5.0百万", "500万"},     {5000, "5.0千万", "5000万"},   {50000, "5.00亿", "5.00亿"},
        {1000000, "100亿", "100.0亿"}, {100000, "10.0亿", "10.00亿"}, {10000, "1.00亿", "10000万"},
        {2000000, "200亿", "200亿"},   {50, "50万", "50万"},          {0, "－", "－"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HqNoticeTexts::shareCapitalText(c.value), QString::fromUtf8(c.capital)) << c.value;
        EXPECT_EQ(HqNoticeTexts::floatSharesText(c.value), QString::fromUtf8(c.floating)) << c.value;
    }
}

TEST(HqNoticeTextsTest, TransferSegments) {
    SinHqInfo q;
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(3, 0, q), QStringLiteral("基础-协议转让"));
    // An unknown first argument gives an empty text even when the second carries a status.
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(12, 1, q), QString());
    q.closeP = 5;
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(2, 1, q), QStringLiteral("创新-做市转让 挂牌  可协议转让"));
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(5, 7, q), QStringLiteral("创新-竞价转让 挂牌 停牌不可申报 "));
    // 首日交易 is expected with no previous close, but a zero close alone does not bring it: the 1/4
    // text below lacks it.
    q.closeP = 0;
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(6, 2, q), QStringLiteral("基础-竞价转让 挂牌 首日交易 不可协议转让"));
    EXPECT_EQ(HqNoticeTexts::GetSpecStr(1, 4, q), QStringLiteral("创新-协议转让 除权"));
}

TEST(HqNoticeTextsTest, SecurityDescription) {
    SinHqInfo q;
    q.setcode = 1;
    q.ksszt = 3;
    q.dspectype = 70101;
    EXPECT_EQ(HqNoticeTexts::GetGgDesc(q, "KCB"), QStringLiteral("交易状态: 连续竞价 科CDR 已盈利 投票权无差异"));
    EXPECT_EQ(HqNoticeTexts::GetGgDesc(q, "ABGG"), QStringLiteral("科CDR 已盈利 投票权无差异"));
    // With no special type the phase stands alone, without a trailing space.
    q.dspectype = 0;
    EXPECT_EQ(HqNoticeTexts::GetGgDesc(q, "CYB"), QStringLiteral("交易状态: 连续竞价"));
    // The breed decides how dspectype is read: for SBGG, 3 is a transfer segment, as in
    // GetSpecStr, while for JYSJJ it gives nothing.
    q.dspectype = 3;
    EXPECT_EQ(HqNoticeTexts::GetGgDesc(q, "SBGG"), QStringLiteral("基础-协议转让"));
    EXPECT_EQ(HqNoticeTexts::GetGgDesc(q, "JYSJJ"), QString());
}

// Market and code prefix are both needed: 300750 counts only in market 0. The negative cases leave
// open which breed is returned instead.
TEST(HqNoticeTextsTest, ChiNextHasItsOwnBreed) {
    EXPECT_EQ(HqNoticeTexts::breedOf(0, "300750"), "CYB");
    EXPECT_EQ(HqNoticeTexts::breedOf(0, "301001"), "CYB");
    EXPECT_NE(HqNoticeTexts::breedOf(1, "300750"), "CYB");
    EXPECT_NE(HqNoticeTexts::breedOf(0, "000001"), "CYB");
}

}  // namespace
