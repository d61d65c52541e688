// DPO: the close against its 20-bar average of 11 bars earlier, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcDPO(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    // The first 11 bars use their own average.
    const Series earlierAverage = shifted(ctx.calc, averaged(close, n, 20), 11);
    const Line dpo = makeLine(n, [&](int j) { return close[j] - earlierAverage[j]; });
    const Series maDpo = averaged(dpo.stored, n, 6);
    writeLines(ctx, {{&zb_Unit::zb_1, &dpo.computed}, {&zb_Unit::zb_2, &maDpo}});
    rangeDPO(ctx);
}

void rangeDPO(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
