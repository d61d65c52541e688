// WR: how far the close stands below the highest high of the last 10 (and 6) bars, as a
// share of that window's range, in percent.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcWR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 9;  // the longer window's look back
    BlockSeries close(kHistory, block), high(kHistory, block), low(kHistory, block), h10(kHistory, block),
        l10(kHistory, block), h6(kHistory, block), l6(kHistory, block);
    // Before a window is full the extremes are the bar's own high and low.
    WindowExtreme<true> high10(calc, 10), high6(calc, 6);
    WindowExtreme<false> low10(calc, 10), low6(calc, 6);
    forEachBlock(ctx, n, {&close, &high, &low, &h10, &l10, &h6, &l6}, [&](int begin, int end) {
        fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
        fillBlock(high, begin, end, [&](int j) { return ctx.bars[j].highp; });
        fillBlock(low, begin, end, [&](int j) { return ctx.bars[j].lowp; });
        high10.block(h10, high, begin, end);
        low10.block(l10, low, begin, end);
        high6.block(h6, high, begin, end);
        low6.block(l6, low, begin, end);
        const int stop = std::min(end, static_cast<int>(ctx.records.size()));
        for (int j = begin; j < stop; ++j) {
            ctx.records[j].zb_1 = finiteOrZero((h10[j] - close[j]) * 100 / (h10[j] - l10[j]));
            ctx.records[j].zb_2 = finiteOrZero((h6[j] - close[j]) * 100 / (h6[j] - l6[j]));
        }
    });
    rangeWR(ctx);
}

void rangeWR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
