// ROC: the close's change over 12 bars in percent, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcROC(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    // The first 12 bars compare with themselves.
    const Series earlier = shifted(ctx.calc, close, 12);
    const Line roc = makeLine(n, [&](int j) { return (close[j] - earlier[j]) * 100 / earlier[j]; });
    const Series maRoc = averaged(roc.stored, n, 6);
    writeLines(ctx, {{&zb_Unit::zb_1, &roc.computed}, {&zb_Unit::zb_2, &maRoc}});
    rangeROC(ctx);
}

void rangeROC(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
