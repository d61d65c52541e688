// MTM: the close less the close 12 bars earlier, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

namespace etrade {

void calcMTM(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    // The first 12 bars compare with themselves.
    const Series earlier = shifted(ctx.calc, close, 12);
    const Line mtm = makeLine(n, [&](int j) { return close[j] - earlier[j]; });
    const Series maMtm = averaged(mtm.stored, n, 6);
    writeLines(ctx, {{&zb_Unit::zb_1, &mtm.computed}, {&zb_Unit::zb_2, &maMtm}});
    rangeMTM(ctx);
}

void rangeMTM(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
