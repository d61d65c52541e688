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
    const Series close = barSeries(ctx.bars, n, &Analyse_Unit::closep);
    const Series high = barSeries(ctx.bars, n, &Analyse_Unit::highp);
    const Series low = barSeries(ctx.bars, n, &Analyse_Unit::lowp);
    // The previous close, then the previous high and the previous low, all in one series
    // whose bar 0 keeps bar 0's close.
    Series previous = shifted(calc, close, 1);
    Series tr = makeSeries(n, [&](int j) {
        return std::max({std::fabs(high[j] - previous[j]), std::fabs(previous[j] - low[j]), high[j] - low[j]});
    });
    if (n > 14) CalcZb::EXPMEMA(tr, n, 14);
    calc.REF(previous, high, 1);
    const Series hd = makeSeries(n, [&](int j) { return high[j] - previous[j]; });
    calc.REF(previous, low, 1);
    const Series ld = makeSeries(n, [&](int j) { return previous[j] - low[j]; });
    Series dmp = makeSeries(n, [&](int j) { return hd[j] > ld[j] && hd[j] > 0 ? hd[j] : 0.0f; });
    Series dmm = makeSeries(n, [&](int j) { return ld[j] > hd[j] && ld[j] > 0 ? ld[j] : 0.0f; });
    if (n > 14) {
        CalcZb::EXPMEMA(dmp, n, 14);
        CalcZb::EXPMEMA(dmm, n, 14);
    }
    const int end = std::min(n, static_cast<int>(ctx.records.size()));
    Series spread(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const float pdi = finiteOrZero(dmp[j] * 100 / tr[j]);
        const float mdi = finiteOrZero(dmm[j] * 100 / tr[j]);
        if (j < end) {
            ctx.records[j].zb_1 = pdi;
            ctx.records[j].zb_2 = mdi;
        }
        spread[j] = storedValue(std::fabs(mdi - pdi) / (mdi + pdi) * 100);
    }
    CalcZb::EXPMEMA(spread, n, 6);
    const Series& adx = spread;
    Series adxr = adx;
    if (n > 6) CalcZb::EXPMEMA(adxr, n, 6);
    for (int j = 0; j < end; ++j) {
        ctx.records[j].zb_3 = adx[j];
        ctx.records[j].zb_4 = adxr[j];
    }
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4}, barCount(ctx.bars));
}

}  // namespace etrade
