// CCI: how far the typical price stands from its 14-bar average, in units of 0.015 times
// the mean absolute deviation.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcCCI(IndicatorContext& ctx) {
    const int n = ctx.n;
    const auto& bars = ctx.bars;
    const Series typical = makeSeries(n, [&](int j) { return (bars[j].closep + bars[j].lowp + bars[j].highp) / 3; });
    const Series average = averaged(typical, n, 14);
    // Before bar 13 the deviation series still holds the typical price itself.
    Series deviation = typical;
    ctx.calc.AVEDEV(deviation, typical, 14);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    for (int j = 0; j < end; ++j) {
        const double cci = (typical[j] - average[j]) / (deviation[j] * 0.015);
        ctx.records[j].zb_1 = finiteOrZero(static_cast<float>(cci));
    }
    rangeCCI(ctx);
}

void rangeCCI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1}); }

}  // namespace etrade
