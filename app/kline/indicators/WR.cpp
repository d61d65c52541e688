// WR: how far the close stands below the highest high of the last 10 (and 6) bars, as a
// share of that window's range, in percent.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcWR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const auto fields = barSeries<3>(ctx.bars, n, {&Analyse_Unit::closep, &Analyse_Unit::highp, &Analyse_Unit::lowp});
    const Series& close = fields[0];
    const Series& high = fields[1];
    const Series& low = fields[2];
    // Before a window is full the extremes are the bar's own high and low.
    auto extreme = [&](const Series& x, int len, bool highest) {
        Series y = x;
        if (highest)
            calc.HHV(y, x, len);
        else
            calc.LLV(y, x, len);
        return y;
    };
    const Series h10 = extreme(high, 10, true), l10 = extreme(low, 10, false);
    const Series h6 = extreme(high, 6, true), l6 = extreme(low, 6, false);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    for (int j = 0; j < end; ++j) {
        ctx.records[j].zb_1 = finiteOrZero((h10[j] - close[j]) * 100 / (h10[j] - l10[j]));
        ctx.records[j].zb_2 = finiteOrZero((h6[j] - close[j]) * 100 / (h6[j] - l6[j]));
    }
    rangeWR(ctx);
}

void rangeWR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
