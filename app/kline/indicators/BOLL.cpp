// BOLL: the 20-bar average of the close with bands two standard deviations above and
// below. Its pane draws the bars with the bands, and is scaled to those alone: the price
// area's range, with its margins and averages, would squeeze them into a part of the pane.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

// The range is the window's lines and bars; there is no seed left of the window, and a
// window without bars keeps the price area's range. The first 19 bars have no deviation
// yet, so on screen their bands are the bar's own range.
void scanBoll(IndicatorContext& ctx) {
    const auto count = static_cast<int>(ctx.records.size());
    const ZbWindow& w = ctx.window;
    if (count < w.m_LeftNum) return;
    float maxZb = w.m_MaxPrice;
    float minZb = w.m_MinPrice;
    bool seeded = false;
    // A broken bar's price is no part of the scale (the bands are finite already).
    const auto take = [&](std::initializer_list<float> values) {
        for (float v : values) {
            if (!std::isfinite(v)) continue;
            if (!seeded) maxZb = minZb = v;
            seeded = true;
            maxZb = std::max(maxZb, v);
            minZb = std::min(minZb, v);
        }
    };
    const int end = std::min(w.m_LeftNum + std::max(w.m_DrawNum, 0), count);
    for (int i = std::max(w.m_LeftNum, 0); i < end; ++i) {
        zb_Unit& r = ctx.records[i];
        if (i < barCount(ctx.bars)) {
            if (i <= 18) {
                r.zb_2 = ctx.bars[i].highp;
                r.zb_3 = ctx.bars[i].lowp;
            }
            take({ctx.bars[i].highp, ctx.bars[i].lowp});
        }
        take({r.zb_1, r.zb_2, r.zb_3});
    }
    ctx.m_MaxZb = maxZb;
    ctx.m_MinZb = minZb;
}

}  // namespace

void calcBOLL(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 20;  // the running mean drops the value 20 bars back
    BlockSeries close(kHistory, block), mid(kHistory, block), deviation(kHistory, block);
    WindowSpread<true> spread(ctx.calc, 20);
    forEachBlock(ctx, n, {&close, &mid, &deviation}, [&](int begin, int end) {
        fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
        averageBlock(mid, close, n, 20, begin, end);
        spread.block(deviation, close, begin, end);
        const int stop = std::min(end, static_cast<int>(ctx.records.size()));
        for (int j = begin; j < stop; ++j) {
            ctx.records[j].zb_1 = mid[j];
            ctx.records[j].zb_2 = finiteOrZero(mid[j] + 2 * deviation[j]);
            ctx.records[j].zb_3 = finiteOrZero(mid[j] - 2 * deviation[j]);
        }
    });
    rangeBOLL(ctx);
}

void rangeBOLL(IndicatorContext& ctx) { scanBoll(ctx); }

}  // namespace etrade
