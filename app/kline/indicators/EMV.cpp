// EMV: the move of the middle price, weighted by how light the volume and how wide the
// range were against their 14-bar averages, averaged over 14 bars; and its 9-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcEMV(IndicatorContext& ctx) {
    const int n = ctx.n;
    const auto& bars = ctx.bars;
    const Series volume = volumeSeries(bars, n);
    const Series highLow = makeSeries(n, [&](int j) { return bars[j].highp + bars[j].lowp; });
    const Series range = makeSeries(n, [&](int j) { return bars[j].highp - bars[j].lowp; });
    // A bar without volume, without a price or without a range moves nothing: the series
    // store 0 for the quotients it would make.
    const Series maVolume = averaged(volume, n, 14);
    const Series volumeRatio = makeSeries(n, [&](int j) { return maVolume[j] / volume[j]; });
    const Series lastHighLow = shifted(ctx.calc, highLow, 1);
    const Series mid = makeSeries(n, [&](int j) { return (highLow[j] - lastHighLow[j]) * 100 / highLow[j]; });
    const Series maRange = averaged(range, n, 14);
    const Series ease = makeSeries(n, [&](int j) { return mid[j] * volumeRatio[j] * range[j] / maRange[j]; });
    const Series emv = averaged(ease, n, 14);
    const Series maEmv = averaged(emv, n, 9);
    writeLines(ctx, {{&zb_Unit::zb_1, &emv}, {&zb_Unit::zb_2, &maEmv}});
    rangeEMV(ctx);
}

void rangeEMV(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
