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
    const Series volume = makeSeries(held, [&](int i) { return static_cast<float>(ctx.bars[i].volumn); });
    // Bar 0 is its own reference, so its volume counts as unchanged.
    const Series lastClose = shifted(calc, close, 1);
    const Series up = makeSeries(n, [&](int j) { return close[j] > lastClose[j] ? volume[j] : 0.0f; });
    const Series down = makeSeries(n, [&](int j) { return close[j] < lastClose[j] ? volume[j] : 0.0f; });
    const Series even = makeSeries(n, [&](int j) { return close[j] == lastClose[j] ? volume[j] : 0.0f; });
    auto sum26 = [&](const Series& x) {
        Series y = x;
        calc.SUM(y, x, 26);
        return y;
    };
    const Series upSum = sum26(up), downSum = sum26(down), evenSum = sum26(even);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    Series vr(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float value = finiteOrZero((2 * upSum[j] + evenSum[j]) * 100 / (2 * downSum[j] + evenSum[j]));
        if (j < end) ctx.records[j].zb_1 = value;
        vr[j] = storedValue(value);
    }
    const Series maVr = averaged(vr, n, 6);
    for (int j = 0; j < end; ++j) ctx.records[j].zb_2 = maVr[j];
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2});
}

}  // namespace etrade
