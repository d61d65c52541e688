// OBV: the running total of volume signed by the close's move, and its 30-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcOBV(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const Series close = barSeries(ctx.bars, n, &Analyse_Unit::closep);
    const Series lastClose = shifted(calc, close, 1);
    const Series volume = volumeSeries(ctx.bars, n);
    // A move of at most 0.01 counts as unchanged. Chosen without branches: the moves are
    // random. Both closes are finite (stored values), so the move is never NaN. 0.01f is the
    // largest float below 0.01, so a float move exceeds one exactly when it exceeds the other.
    const Series signedVolume = makeSeries(n, [&](int j) {
        const float d = close[j] - lastClose[j];
        return keepIf(d > 0.01f, volume[j]) + keepIf(d < -0.01f, -volume[j]);
    });
    Series obv = signedVolume;
    calc.SUM(obv, signedVolume, 0);
    Series maObv = averaged(obv, n, 30);
    // The lines show whole numbers.
    kernels::integerPartAll(obv.data(), obv.size());
    kernels::integerPartAll(maObv.data(), maObv.size());
    writeLines(ctx, {{&zb_Unit::zb_1, &obv}, {&zb_Unit::zb_2, &maObv}});
    rangeOBV(ctx);
}

void rangeOBV(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
