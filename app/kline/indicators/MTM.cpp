// MTM: the close less the close 12 bars earlier, and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcMTM(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 12;  // the shift; the average looks back 5
    BlockSeries close(kHistory, block), earlier(kHistory, block), maMtm(kHistory, block);
    BlockLine mtm{{kHistory, block}, {kHistory, block}};
    forEachBlock(ctx, n, {&close, &earlier, &maMtm, &mtm.computed, &mtm.stored}, [&](int begin, int end) {
        fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
        // The first 12 bars compare with themselves.
        shiftBlock(ctx.calc, earlier, close, 12, begin, end);
        lineBlock(mtm, begin, end, [&](int j) { return close[j] - earlier[j]; });
        averageBlock(maMtm, mtm.stored, n, 6, begin, end);
        writeLinesBlock(ctx, {{&zb_Unit::zb_1, &mtm.computed}, {&zb_Unit::zb_2, &maMtm}}, begin, end);
    });
    rangeMTM(ctx);
}

void rangeMTM(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
