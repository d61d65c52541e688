// DMA: the 10-bar less the 50-bar average of the close, and its 10-bar average.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcDMA(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 49;  // the longest average's look back
    BlockSeries close(kHistory, block), ma10(kHistory, block), ma50(kHistory, block), dif(kHistory, block),
        ama(kHistory, block);
    forEachBlock(ctx, n, {&close, &ma10, &ma50, &dif, &ama}, [&](int begin, int end) {
        fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
        averageBlock(ma10, close, n, 10, begin, end);
        averageBlock(ma50, close, n, 50, begin, end);
        fillBlock(dif, begin, end, [&](int j) { return ma10[j] - ma50[j]; });
        averageBlock(ama, dif, n, 10, begin, end);
        writeLinesBlock(ctx, {{&zb_Unit::zb_1, &dif}, {&zb_Unit::zb_2, &ama}}, begin, end);
    });
    rangeDMA(ctx);
}

void rangeDMA(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
