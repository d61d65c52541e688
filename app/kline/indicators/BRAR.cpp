// BRAR: BR weighs the highs above the previous close against the lows below it, AR the
// highs above the open against the lows below it, both as 26-bar sums in percent.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcBRAR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const auto fields = barSeries<4>(
        ctx.bars, n, {&Analyse_Unit::closep, &Analyse_Unit::highp, &Analyse_Unit::lowp, &Analyse_Unit::openp});
    const Series& close = fields[0];
    const Series& high = fields[1];
    const Series& low = fields[2];
    const Series& open = fields[3];
    const Series lastClose = shifted(calc, close, 1);
    auto notNegative = [](float v) { return keepIf(v >= 0, v); };
    const Series brUp = makeSeries(n, [&](int j) { return notNegative(high[j] - lastClose[j]); });
    const Series brDown = makeSeries(n, [&](int j) { return notNegative(lastClose[j] - low[j]); });
    const Series arUp = makeSeries(n, [&](int j) { return high[j] - open[j]; });
    const Series arDown = makeSeries(n, [&](int j) { return open[j] - low[j]; });
    Series brUpSum = brUp, brDownSum = brDown, arUpSum = arUp, arDownSum = arDown;
    calc.SUM({{&brUpSum, &brUp}, {&brDownSum, &brDown}, {&arUpSum, &arUp}, {&arDownSum, &arDown}}, 26);
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    for (int j = 0; j < end; ++j) {
        ctx.records[j].zb_1 = finiteOrZero(brUpSum[j] / brDownSum[j] * 100);
        ctx.records[j].zb_2 = finiteOrZero(arUpSum[j] / arDownSum[j] * 100);
    }
    rangeBRAR(ctx);
}

void rangeBRAR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
