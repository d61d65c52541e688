// CR: the 26-bar sum of the highs above the previous bar's middle price against the sum of
// the lows below it, in percent; MA1 is its 10-bar average shown 5 bars later, MA2 the
// 20-bar average of that average shown 9 bars later.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcCR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 26;  // the sums' window; the averages look back 9 and 19
    BlockSeries high(kHistory, block), low(kHistory, block), highLow(kHistory, block), lastHighLow(kHistory, block),
        up(kHistory, block), down(kHistory, block), upSum(kHistory, block), downSum(kHistory, block),
        average(kHistory, block), ma1(kHistory, block), longAverage(kHistory, block), ma2(kHistory, block);
    BlockLine cr{{kHistory, block}, {kHistory, block}};
    RunningSum upTotal(calc, 26), downTotal(calc, 26);
    auto positive = [](float v) { return keepIf(v > 0, v); };
    forEachBlock(ctx, n,
                 {&high, &low, &highLow, &lastHighLow, &up, &down, &upSum, &downSum, &average, &ma1, &longAverage, &ma2,
                  &cr.computed, &cr.stored},
                 [&](int begin, int end) {
                     fillBlock(high, begin, end, [&](int j) { return ctx.bars[j].highp; });
                     fillBlock(low, begin, end, [&](int j) { return ctx.bars[j].lowp; });
                     fillBlock(highLow, begin, end, [&](int j) { return ctx.bars[j].highp + ctx.bars[j].lowp; });
                     shiftBlock(calc, lastHighLow, highLow, 1, begin, end);
                     // Measured from the previous bar's middle price (bar 0 from its own).
                     fillBlock(up, begin, end, [&](int j) { return positive(high[j] - lastHighLow[j] * 0.5f); });
                     fillBlock(down, begin, end, [&](int j) { return positive(lastHighLow[j] * 0.5f - low[j]); });
                     RunningSum::blocks<2>({&upTotal, &downTotal}, {&upSum, &downSum}, {&up, &down}, begin, end);
                     lineBlock(cr, begin, end, [&](int j) { return upSum[j] / downSum[j] * 100; });
                     // The averages are shifted into copies of themselves, so bars without a shifted
                     // value show the unshifted average rather than stale prices.
                     averageBlock(average, cr.stored, n, 10, begin, end);
                     shiftBlock(calc, ma1, average, 5, begin, end);
                     averageBlock(longAverage, average, n, 20, begin, end);
                     shiftBlock(calc, ma2, longAverage, 9, begin, end);
                     writeLinesBlock(ctx,
                                     {{&zb_Unit::zb_1, &cr.computed}, {&zb_Unit::zb_2, &ma1}, {&zb_Unit::zb_3, &ma2}},
                                     begin, end);
                 });
    rangeCR(ctx);
}

void rangeCR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3}); }

}  // namespace etrade
