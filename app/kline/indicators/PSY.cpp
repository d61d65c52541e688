// PSY: the share of rising bars among the last 12, in percent, and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcPSY(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    // The count reaches furthest back: the average needs 5 earlier bars and the shift 1, so 12
    // covers every series here.
    constexpr int kHistory = 12;  // the count's window
    BlockSeries close(kHistory, block), lastClose(kHistory, block), rising(kHistory, block), count(kHistory, block),
        maPsy(kHistory, block);
    BlockLine psy{{kHistory, block}, {kHistory, block}};
    // Lives outside the block function because the count runs on from one block into the next.
    RunningCount risingCount(ctx.calc, 12);
    forEachBlock(ctx, n, {&close, &lastClose, &rising, &count, &maPsy, &psy.computed, &psy.stored},
                 [&](int begin, int end) {
                     fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
                     // Bar 0 is its own reference, so its change is 0 and it never counts as
                     // rising.
                     shiftBlock(ctx.calc, lastClose, close, 1, begin, end);
                     fillBlock(rising, begin, end, [&](int j) {
                         // A rise of one 0.001 tick counts; a change of 0.0001 or less does not.
                         const double change = static_cast<double>(close[j]) - static_cast<double>(lastClose[j]);
                         return keepIf(change > 0.0001, 1.0f);
                     });
                     risingCount.block(count, rising, begin, end);
                     // Nine rising bars among the 12 give 9 / 12 × 100 = 75.
                     lineBlock(psy, begin, end, [&](int j) { return count[j] / 12 * 100; });
                     averageBlock(maPsy, psy.stored, n, 6, begin, end);
                     writeLinesBlock(ctx, {{&zb_Unit::zb_1, &psy.computed}, {&zb_Unit::zb_2, &maPsy}}, begin, end);
                 });
    rangePSY(ctx);
}

void rangePSY(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
