// VR: the 26-bar volume on rising bars against the volume on falling bars, the volume of
// unchanged bars counted half on each side, in percent; and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcVR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int held = barCount(ctx.bars);
    const Series close = barSeries(ctx.bars, held, &Analyse_Unit::closep);
    const Series volume = volumeSeries(ctx.bars, held);
    // Bar 0 is its own reference, so its volume counts as unchanged.
    const Series lastClose = shifted(calc, close, 1);
    const Series up = makeSeries(n, [&](int j) { return keepIf(close[j] > lastClose[j], volume[j]); });
    const Series down = makeSeries(n, [&](int j) { return keepIf(close[j] < lastClose[j], volume[j]); });
    const Series even = makeSeries(n, [&](int j) { return keepIf(close[j] == lastClose[j], volume[j]); });
    Series upSum = up, downSum = down, evenSum = even;
    calc.SUM({{&upSum, &up}, {&downSum, &down}, {&evenSum, &even}}, 26);
    const Line vr =
        makeLine(n, [&](int j) { return (2 * upSum[j] + evenSum[j]) * 100 / (2 * downSum[j] + evenSum[j]); });
    const Series maVr = averaged(vr.stored, n, 6);
    writeLines(ctx, {{&zb_Unit::zb_1, &vr.computed}, {&zb_Unit::zb_2, &maVr}});
    rangeVR(ctx);
}

void rangeVR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
