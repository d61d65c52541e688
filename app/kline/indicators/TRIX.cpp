// TRIX: the bar-to-bar change of a triple 12-bar exponential average of the close, in
// percent, and its 9-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcTRIX(IndicatorContext& ctx) {
    const int n = ctx.n;
    Series tr = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    CalcZb::EMA(tr, n, 12, 3);
    const Series previous = shifted(ctx.calc, tr, 1);
    const Line trix = makeLine(n, [&](int j) { return (tr[j] - previous[j]) / previous[j] * 100; });
    const Series maTrix = averaged(trix.stored, n, 9);
    writeLines(ctx, {{&zb_Unit::zb_1, &trix.computed}, {&zb_Unit::zb_2, &maTrix}});
    rangeTRIX(ctx);
}

void rangeTRIX(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
