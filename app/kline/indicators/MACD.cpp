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
    // The averages carried from bar to bar stay in registers: reading them back from the
    // record just written would add a store-to-load delay to every step of the chain.
    float fast = 0;
    float slow = 0;
    float dea = kStart;
    for (int j = 0; j < end; ++j) {
        const float close = ctx.bars[j].closep;
        zb_Unit& u = r[j];
        float dif = kStart;
        if (j == 0) {
            fast = slow = finiteOrZero(close);
        } else {
            fast = finiteOrZero((fast * 11 + close * 2) / 13);
            slow = finiteOrZero((slow * 25 + close * 2) / 27);
            dif = finiteOrZero(fast - slow);
            dea = finiteOrZero((dea * 8 + dif * 2) / 10);
        }
        u.macd_Short = fast;
        u.macd_Long = slow;
        u.macd_DIF = dif;
        u.macd_DEF = dea;
        u.macd_MACD = finiteOrZero((dif - dea) * 2);
    }
    rangeMACD(ctx);
}

void rangeMACD(IndicatorContext& ctx) {
    if (scanWindow(ctx, {&zb_Unit::macd_DIF, &zb_Unit::macd_DEF, &zb_Unit::macd_MACD},
                   static_cast<int>(ctx.bars.size())))
        symmetricMacdRange(ctx.m_MaxZb, ctx.m_MinZb);
}

}  // namespace etrade
