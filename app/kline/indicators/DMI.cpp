// DMI: the smoothed up and down moves as shares of the smoothed true range (PDI, MDI), and
// ADX and ADXR, the smoothed spread between the two.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>

namespace etrade {

void calcDMI(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const auto fields = barSeries<3>(ctx.bars, n, {&Analyse_Unit::closep, &Analyse_Unit::highp, &Analyse_Unit::lowp});
    const Series& close = fields[0];
    const Series& high = fields[1];
    const Series& low = fields[2];
    // The previous close, then the previous high and the previous low, all in one series
    // whose bar 0 keeps bar 0's close.
    Series previous = shifted(calc, close, 1);
    Series tr = makeSeries(n, [&](int j) {
        return std::max({std::fabs(high[j] - previous[j]), std::fabs(previous[j] - low[j]), high[j] - low[j]});
    });
    calc.REF(previous, high, 1);
    const Series hd = makeSeries(n, [&](int j) { return high[j] - previous[j]; });
    calc.REF(previous, low, 1);
    const Series ld = makeSeries(n, [&](int j) { return previous[j] - low[j]; });
    Series dmp = makeSeries(n, [&](int j) { return keepIf(hd[j] > ld[j] && hd[j] > 0, hd[j]); });
    Series dmm = makeSeries(n, [&](int j) { return keepIf(ld[j] > hd[j] && ld[j] > 0, ld[j]); });
    if (n > 14) CalcZb::EXPMEMA({&tr, &dmp, &dmm}, n, 14);
    const Line pdi = makeLine(n, [&](int j) { return dmp[j] * 100 / tr[j]; });
    const Line mdi = makeLine(n, [&](int j) { return dmm[j] * 100 / tr[j]; });
    const auto& up = pdi.computed;
    const auto& down = mdi.computed;
    Series spread = makeSeries(n, [&](int j) { return std::fabs(down[j] - up[j]) / (down[j] + up[j]) * 100; });
    const Series& adx = spread;
    Series adxr;
    if (n > 6) {
        CalcZb::EXPMEMA(spread, adxr, n, 6);
    } else {
        CalcZb::EXPMEMA(spread, n, 6);
        adxr = adx;
    }
    writeLines(ctx, {{&zb_Unit::zb_1, &up}, {&zb_Unit::zb_2, &down}, {&zb_Unit::zb_3, &adx}, {&zb_Unit::zb_4, &adxr}});
    rangeDMI(ctx);
}

void rangeDMI(IndicatorContext& ctx) {
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4}, barCount(ctx.bars));
}

}  // namespace etrade
