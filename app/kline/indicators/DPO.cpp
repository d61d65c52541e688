// DPO: the close against its 20-bar average of 11 bars earlier, and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcDPO(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 19;  // the longer average's look back; the shift is 11
    BlockSeries close(kHistory, block), average(kHistory, block), earlierAverage(kHistory, block),
        maDpo(kHistory, block);
    BlockLine dpo{{kHistory, block}, {kHistory, block}};
    forEachBlock(ctx, n, {&close, &average, &earlierAverage, &maDpo, &dpo.computed, &dpo.stored},
                 [&](int begin, int end) {
                     fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
                     averageBlock(average, close, n, 20, begin, end);
                     // The first 11 bars use their own average.
                     shiftBlock(ctx.calc, earlierAverage, average, 11, begin, end);
                     lineBlock(dpo, begin, end, [&](int j) { return close[j] - earlierAverage[j]; });
                     averageBlock(maDpo, dpo.stored, n, 6, begin, end);
                     writeLinesBlock(ctx, {{&zb_Unit::zb_1, &dpo.computed}, {&zb_Unit::zb_2, &maDpo}}, begin, end);
                 });
    rangeDPO(ctx);
}

void rangeDPO(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
