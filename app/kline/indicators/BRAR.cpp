// BRAR: BR weighs the highs above the previous close against the lows below it, AR the
// highs above the open against the lows below it, both as 26-bar sums in percent.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

// Each block goes from prices to single-bar moves, then to sums, then to the two ratios in the
// records. Later fills read series filled earlier in the same block, so their order matters.
void calcBRAR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 26;  // the sums' window
    BlockSeries close(kHistory, block), high(kHistory, block), low(kHistory, block), open(kHistory, block),
        lastClose(kHistory, block), brUp(kHistory, block), brDown(kHistory, block), arUp(kHistory, block),
        arDown(kHistory, block), brUpSum(kHistory, block), brDownSum(kHistory, block), arUpSum(kHistory, block),
        arDownSum(kHistory, block);
    // Declared outside the block lambda so that a 26-bar window reaching back over a block's start
    // carries on instead of starting again.
    RunningSum brUpTotal(calc, 26), brDownTotal(calc, 26), arUpTotal(calc, 26), arDownTotal(calc, 26);
    const auto& bars = ctx.bars;
    // With a previous close of 10 and a high of 9.5, the move of -0.5 counts as 0 and takes
    // nothing off the sum.
    auto notNegative = [](float v) { return keepIf(v >= 0, v); };
    forEachBlock(ctx, n,
                 {&close, &high, &low, &open, &lastClose, &brUp, &brDown, &arUp, &arDown, &brUpSum, &brDownSum,
                  &arUpSum, &arDownSum},
                 [&](int begin, int end) {
                     fillBlock(close, begin, end, [&](int j) { return bars[j].closep; });
                     // Needs this block's closes in place. Bar 0 has no predecessor and is
                     // measured from its own close.
                     shiftBlock(calc, lastClose, close, 1, begin, end);
                     fillBlock(high, begin, end, [&](int j) { return bars[j].highp; });
                     fillBlock(low, begin, end, [&](int j) { return bars[j].lowp; });
                     fillBlock(open, begin, end, [&](int j) { return bars[j].openp; });
                     fillBlock(brUp, begin, end, [&](int j) { return notNegative(high[j] - lastClose[j]); });
                     fillBlock(brDown, begin, end, [&](int j) { return notNegative(lastClose[j] - low[j]); });
                     // The AR moves go in unclamped: an open normally lies between its bar's low
                     // and high, while a gap can leave the previous close outside them.
                     fillBlock(arUp, begin, end, [&](int j) { return high[j] - open[j]; });
                     fillBlock(arDown, begin, end, [&](int j) { return open[j] - low[j]; });
                     // The three lists are matched by position, so they must keep the same order.
                     RunningSum::blocks<4>({&brUpTotal, &brDownTotal, &arUpTotal, &arDownTotal},
                                           {&brUpSum, &brDownSum, &arUpSum, &arDownSum},
                                           {&brUp, &brDown, &arUp, &arDown}, begin, end);
                     // There may be fewer records than bars; the sums still advance, but nothing
                     // is written past the last record.
                     const int stop = std::min(end, static_cast<int>(ctx.records.size()));
                     for (int j = begin; j < stop; ++j) {
                         // Sums of 30 up and 20 down give 150. A down sum of zero makes the
                         // quotient infinite or NaN, which is stored as 0.
                         ctx.records[j].zb_1 = finiteOrZero(brUpSum[j] / brDownSum[j] * 100);
                         ctx.records[j].zb_2 = finiteOrZero(arUpSum[j] / arDownSum[j] * 100);
                     }
                 });
    rangeBRAR(ctx);
}

void rangeBRAR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
