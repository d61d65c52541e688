// ROC: the close's change over 12 bars in percent, and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcROC(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 12;  // the shift; the average looks back 5
    BlockSeries close(kHistory, block), earlier(kHistory, block), maRoc(kHistory, block);
    BlockLine roc{{kHistory, block}, {kHistory, block}};
    forEachBlock(ctx, n, {&close, &earlier, &maRoc, &roc.computed, &roc.stored}, [&](int begin, int end) {
        fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
        // The first 12 bars compare with themselves.
        shiftBlock(ctx.calc, earlier, close, 12, begin, end);
        lineBlock(roc, begin, end, [&](int j) { return (close[j] - earlier[j]) * 100 / earlier[j]; });
        averageBlock(maRoc, roc.stored, n, 6, begin, end);
        writeLinesBlock(ctx, {{&zb_Unit::zb_1, &roc.computed}, {&zb_Unit::zb_2, &maRoc}}, begin, end);
    });
    rangeROC(ctx);
}

void rangeROC(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
