// DMA: the 10-bar less the 50-bar average of the close, and its 10-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcDMA(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, n, &Analyse_Unit::closep);
    const Series ma10 = averaged(close, n, 10);
    const Series ma50 = averaged(close, n, 50);
    const Series dif = makeSeries(n, [&](int j) { return ma10[j] - ma50[j]; });
    const Series ama = averaged(dif, n, 10);
    writeLines(ctx, {{&zb_Unit::zb_1, &dif}, {&zb_Unit::zb_2, &ama}});
    rangeDMA(ctx);
}

void rangeDMA(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
