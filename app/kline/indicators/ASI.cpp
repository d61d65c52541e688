// ASI: the running sum of each bar's swing index, built from the close's move against the
// previous bar and limited by the larger of its gaps; and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

float swingIndex(const Analyse_Unit& bar, const Analyse_Unit& last) {
    const float aa = std::fabs(bar.highp - last.closep);
    const float bb = std::fabs(bar.lowp - last.closep);
    const float cc = std::fabs(bar.highp - last.lowp);
    const float dd = std::fabs(last.closep - last.openp);
    const float k = std::max(aa, bb);
    const float t = std::max({aa, bb, cc});
    // Ties go to AA first, then to BB. Every choice is made without a branch: which gap is
    // the largest flips at random from bar to bar.
    const float r = choose(std::fabs(t - aa) < 0.000001, aa + bb / 2 + dd / 4,
                           choose(std::fabs(t - bb) < 0.000001, bb + aa / 2 + dd / 4, cc + dd / 4));
    const float x = (bar.closep - last.closep) + (bar.closep - bar.openp) / 2 + (last.closep - last.openp);
    return keepIf(!(std::fabs(r) < 0.000001), finiteOrZero(x * 50 / r * k / 6));
}

}  // namespace

void calcASI(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 5;  // the average's look back
    BlockSeries asi(kHistory, block), asiAverage(kHistory, block);
    float sum = 0;
    forEachBlock(ctx, n, {&asi, &asiAverage}, [&](int begin, int end) {
        if (begin == 0) asi[0] = 0;  // bar 0 has no swing
        // The swings of the block side by side first, then the running sum over them.
        const int first = std::max(begin, 1);
        float* __restrict out = asi.at(first);
        const Analyse_Unit* bars = ctx.bars.data();
        for (int i = first; i < end; ++i) out[i - first] = swingIndex(bars[i], bars[i - 1]);
        for (int i = first; i < end; ++i) {
            sum = finiteOrZero(sum + out[i - first]);
            out[i - first] = storedValue(sum);
        }
        averageBlock(asiAverage, asi, n, 6, begin, end);
        writeLinesBlock(ctx, {{&zb_Unit::zb_1, &asi}, {&zb_Unit::zb_2, &asiAverage}}, begin, end);
    });
    rangeASI(ctx);
}

void rangeASI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
