// CCI: how far the typical price stands from its 14-bar average, in units of 0.015 times
// the mean absolute deviation.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcCCI(IndicatorContext& ctx) {
    const int n = ctx.n;
    const auto& bars = ctx.bars;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 14;  // the running mean drops the value 14 bars back
    BlockSeries typical(kHistory, block), average(kHistory, block), deviation(kHistory, block);
    WindowSpread<false> spread(ctx.calc, 14);
    forEachBlock(ctx, n, {&typical, &average, &deviation}, [&](int begin, int end) {
        fillBlock(typical, begin, end, [&](int j) { return (bars[j].closep + bars[j].lowp + bars[j].highp) / 3; });
        averageBlock(average, typical, n, 14, begin, end);
        // Before bar 13 the deviation series still holds the typical price itself.
        spread.block(deviation, typical, begin, end);
        const int stop = std::min(end, static_cast<int>(ctx.records.size()));
        for (int j = begin; j < stop; ++j) {
            const double cci = (typical[j] - average[j]) / (deviation[j] * 0.015);
            ctx.records[j].zb_1 = finiteOrZero(static_cast<float>(cci));
        }
    });
    rangeCCI(ctx);
}

void rangeCCI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1}); }

}  // namespace etrade
