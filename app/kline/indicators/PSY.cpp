// PSY: the share of rising bars among the last 12, in percent, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcPSY(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    const Series lastClose = shifted(ctx.calc, close, 1);
    const Series rising = makeSeries(n, [&](int j) {
        const double change = static_cast<double>(close[j]) - static_cast<double>(lastClose[j]);
        return keepIf(change > 0.0001, 1.0f);
    });
    Series count = rising;
    ctx.calc.COUNT(count, rising, 12);
    const Line psy = makeLine(n, [&](int j) { return count[j] / 12 * 100; });
    const Series maPsy = averaged(psy.stored, n, 6);
    writeLines(ctx, {{&zb_Unit::zb_1, &psy.computed}, {&zb_Unit::zb_2, &maPsy}});
    rangePSY(ctx);
}

void rangePSY(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
