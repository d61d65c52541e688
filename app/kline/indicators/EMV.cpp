// EMV: the move of the middle price, weighted by how light the volume and how wide the
// range were against their 14-bar averages, averaged over 14 bars; and its 9-bar average.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcEMV(IndicatorContext& ctx) {
    const int n = ctx.n;
    const auto& bars = ctx.bars;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 13;  // the longest average's look back
    BlockSeries volume(kHistory, block), highLow(kHistory, block), range(kHistory, block), maVolume(kHistory, block),
        volumeRatio(kHistory, block), lastHighLow(kHistory, block), mid(kHistory, block), maRange(kHistory, block),
        ease(kHistory, block), emv(kHistory, block), maEmv(kHistory, block);
    forEachBlock(
        ctx, n, {&volume, &highLow, &range, &maVolume, &volumeRatio, &lastHighLow, &mid, &maRange, &ease, &emv, &maEmv},
        [&](int begin, int end) {
            fillBlock(volume, begin, end, [&](int j) { return static_cast<float>(bars[j].volumn); });
            fillBlock(highLow, begin, end, [&](int j) { return bars[j].highp + bars[j].lowp; });
            fillBlock(range, begin, end, [&](int j) { return bars[j].highp - bars[j].lowp; });
            // A bar without volume, without a price or without a range moves nothing: the
            // series store 0 for the quotients it would make.
            averageBlock(maVolume, volume, n, 14, begin, end);
            fillBlock(volumeRatio, begin, end, [&](int j) { return maVolume[j] / volume[j]; });
            shiftBlock(ctx.calc, lastHighLow, highLow, 1, begin, end);
            fillBlock(mid, begin, end, [&](int j) { return (highLow[j] - lastHighLow[j]) * 100 / highLow[j]; });
            averageBlock(maRange, range, n, 14, begin, end);
            fillBlock(ease, begin, end, [&](int j) { return mid[j] * volumeRatio[j] * range[j] / maRange[j]; });
            averageBlock(emv, ease, n, 14, begin, end);
            averageBlock(maEmv, emv, n, 9, begin, end);
            writeLinesBlock(ctx, {{&zb_Unit::zb_1, &emv}, {&zb_Unit::zb_2, &maEmv}}, begin, end);
        });
    rangeEMV(ctx);
}

void rangeEMV(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
