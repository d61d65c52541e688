// TRIX: the bar-to-bar change of a triple 12-bar exponential average of the close, in
// percent, and its 9-bar average.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcTRIX(IndicatorContext& ctx) {
    const int n = ctx.n;
    Series tr = barSeries(ctx.bars, barCount(ctx.bars), &Analyse_Unit::closep);
    for (int pass = 0; pass < 3; ++pass) CalcZb::EMA(tr, n, 12);
    const Series previous = shifted(ctx.calc, tr, 1);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    Series trix(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float value = finiteOrZero((tr[j] - previous[j]) / previous[j] * 100);
        if (j < end) ctx.records[j].zb_1 = value;
        trix[j] = storedValue(value);
    }
    const Series maTrix = averaged(trix, n, 9);
    for (int j = 0; j < end; ++j) ctx.records[j].zb_2 = maTrix[j];
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2});
}

}  // namespace etrade
