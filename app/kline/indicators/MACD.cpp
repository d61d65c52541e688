// MACD: a 12- and a 26-bar exponential average of the close, their difference DIF, its
// 9-bar average DEA and the histogram 2 × (DIF − DEA); the range is symmetric about zero.
#include "kline/WindowScan.h"
#include "kline/SixDecimals.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcMACD(IndicatorContext& ctx) {
    auto& r = ctx.records;
    const int end = std::min({ctx.n, static_cast<int>(r.size()), static_cast<int>(ctx.bars.size())});
    constexpr float kStart = 0.00001f;  // DIF and DEA on the first bar
    for (int j = 0; j < end; ++j) {
        const float close = ctx.bars[j].closep;
        if (j == 0) {
            r[j].macd_Short = r[j].macd_Long = finiteOrZero(close);
            r[j].macd_DIF = kStart;
            r[j].macd_DEF = kStart;
        } else {
            r[j].macd_Short = finiteOrZero((r[j - 1].macd_Short * 11 + close * 2) / 13);
            r[j].macd_Long = finiteOrZero((r[j - 1].macd_Long * 25 + close * 2) / 27);
            r[j].macd_DIF = finiteOrZero(r[j].macd_Short - r[j].macd_Long);
            r[j].macd_DEF = finiteOrZero((r[j - 1].macd_DEF * 8 + r[j].macd_DIF * 2) / 10);
        }
        r[j].macd_MACD = finiteOrZero((r[j].macd_DIF - r[j].macd_DEF) * 2);
    }
    rangeMACD(ctx);
}

void rangeMACD(IndicatorContext& ctx) {
    if (scanWindow(ctx, {&zb_Unit::macd_DIF, &zb_Unit::macd_DEF, &zb_Unit::macd_MACD},
                   static_cast<int>(ctx.bars.size())))
        symmetricMacdRange(ctx.m_MaxZb, ctx.m_MinZb);
}

}  // namespace etrade
