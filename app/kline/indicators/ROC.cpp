// ROC: the close's change over 12 bars in percent, and its 6-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcROC(IndicatorContext& ctx) {
    const int n = ctx.n;
    const Series close = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    // The first 12 bars compare with themselves.
    const Series earlier = shifted(ctx.calc, close, 12);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    Series roc(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float value = finiteOrZero((close[j] - earlier[j]) * 100 / earlier[j]);
        if (j < end) ctx.records[j].zb_1 = value;
        roc[j] = storedValue(value);
    }
    const Series maRoc = averaged(roc, n, 6);
    for (int j = 0; j < end; ++j) ctx.records[j].zb_2 = maRoc[j];
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2});
}

}  // namespace etrade
