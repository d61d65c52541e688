// KDJ: where the close stands in the 9-bar range (RSV), smoothed twice into K and D, and
// J = 3K − 2D. Before the first full window RSV comes from the bar's own range.
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

float rsv(const Analyse_Unit& bar, float hh, float ll) {
    if (hh < kMissingValue && ll < kMissingValue) {
        if (std::fabs(static_cast<double>(hh - ll)) < 0.00001) return 50;
        return (bar.closep - ll) * 100 / (hh - ll);
    }
    if (static_cast<double>(bar.highp - bar.lowp) > 0.0001)
        return (bar.closep - bar.lowp) * 100 / (bar.highp - bar.lowp);
    return 0;
}

}  // namespace

void calcKDJ(IndicatorContext& ctx) {
    const int n = ctx.n;
    const auto fields = barSeries<2>(ctx.bars, n, {&Analyse_Unit::highp, &Analyse_Unit::lowp});
    const Series& high = fields[0];
    const Series& low = fields[1];
    Series hh(high.size(), kMissingValue);
    Series ll(low.size(), kMissingValue);
    ctx.calc.HHV(hh, high, 9);
    ctx.calc.LLV(ll, low, 9);
    auto& r = ctx.records;
    const int end = std::min(n, static_cast<int>(r.size()));
    // K and D carried in registers, not read back from the record just written.
    float k = 0;
    float d = 0;
    for (int j = 0; j < end; ++j) {
        const float value = finiteOrZero(rsv(ctx.bars[j], hh[j], ll[j]));
        if (j == 0) {
            k = value;
            d = k;
        } else {
            k = finiteOrZero((k * 2 + value) / 3);
            d = finiteOrZero((d * 2 + k) / 3);
        }
        zb_Unit& u = r[j];
        u.kdj_RSV = value;
        u.kdj_K = k;
        u.kdj_D = d;
        u.kdj_J = finiteOrZero(3 * k - 2 * d);
    }
    rangeKDJ(ctx);
}

void rangeKDJ(IndicatorContext& ctx) { scanKdjWindow(ctx, {&zb_Unit::kdj_K, &zb_Unit::kdj_D, &zb_Unit::kdj_J}); }

}  // namespace etrade
