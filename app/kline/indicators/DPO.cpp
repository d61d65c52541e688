// DPO: the close against its 20-bar average of 11 bars earlier, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcDPO(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    // The first 11 bars use their own average.
    const Series earlierAverage = shifted(ctx.calc, averaged(close, n, 20), 11);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    Series dpo(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float value = finiteOrZero(close[j] - earlierAverage[j]);
        if (j < end) ctx.records[j].zb_1 = value;
        dpo[j] = storedValue(value);
    }
    const Series maDpo = averaged(dpo, n, 6);
    for (int j = 0; j < end; ++j) ctx.records[j].zb_2 = maDpo[j];
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2});
}

}  // namespace etrade
