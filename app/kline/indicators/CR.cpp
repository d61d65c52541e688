// CR: the 26-bar sum of the highs above the previous bar's middle price against the sum of
// the lows below it, in percent; MA1 is its 10-bar average shown 5 bars later, MA2 the
// 20-bar average of that average shown 9 bars later.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcCR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int held = barCount(ctx.bars);
    const auto fields = barSeries<2>(ctx.bars, held, {&Analyse_Unit::highp, &Analyse_Unit::lowp});
    const Series& high = fields[0];
    const Series& low = fields[1];
    const Series highLow = makeSeries(held, [&](int i) { return ctx.bars[i].highp + ctx.bars[i].lowp; });
    const Series lastHighLow = shifted(calc, highLow, 1);
    auto positive = [](float v) { return keepIf(v > 0, v); };
    // Measured from the previous bar's middle price (bar 0 from its own).
    const Series up = makeSeries(n, [&](int j) { return positive(high[j] - lastHighLow[j] * 0.5f); });
    const Series down = makeSeries(n, [&](int j) { return positive(lastHighLow[j] * 0.5f - low[j]); });
    Series upSum = up, downSum = down;
    calc.SUM({{&upSum, &up}, {&downSum, &down}}, 26);

    const Line cr = makeLine(n, [&](int j) { return upSum[j] / downSum[j] * 100; });
    // The averages are shifted into copies of themselves, so bars without a shifted value
    // show the unshifted average rather than stale prices.
    Series average = averaged(cr.stored, n, 10);
    const Series ma1 = shifted(calc, average, 5);
    CalcZb::SMA(average, n, 20);
    const Series ma2 = shifted(calc, average, 9);
    writeLines(ctx, {{&zb_Unit::zb_1, &cr.computed}, {&zb_Unit::zb_2, &ma1}, {&zb_Unit::zb_3, &ma2}});
    rangeCR(ctx);
}

void rangeCR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3}); }

}  // namespace etrade
