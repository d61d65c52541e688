// OBV: the running total of volume signed by the close's move, and its 30-bar average.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cstddef>

namespace etrade {

void calcOBV(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 29;  // the average's look back
    BlockSeries close(kHistory, block), lastClose(kHistory, block), volume(kHistory, block),
        signedVolume(kHistory, block), obv(kHistory, block), obvShown(kHistory, block), maObv(kHistory, block);
    RunningSum total(calc, 0);
    forEachBlock(ctx, n, {&close, &lastClose, &volume, &signedVolume, &obv, &obvShown, &maObv},
                 [&](int begin, int end) {
                     fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
                     shiftBlock(calc, lastClose, close, 1, begin, end);
                     fillBlock(volume, begin, end, [&](int j) { return static_cast<float>(ctx.bars[j].volumn); });
                     // Every move of a tick counts, and funds tick in 0.001: only a move of at most
                     // 0.0001, which no quote makes, counts as unchanged (as PSY's rise). Chosen
                     // without branches: the moves are random. Both closes are finite (stored
                     // values), so the move is never NaN. 0.0001f is the largest float below 0.0001,
                     // so a float move exceeds one exactly when it exceeds the other.
                     fillBlock(signedVolume, begin, end, [&](int j) {
                         const float d = close[j] - lastClose[j];
                         return keepIf(d > 0.0001f, volume[j]) + keepIf(d < -0.0001f, -volume[j]);
                     });
                     total.block(obv, signedVolume, begin, end);
                     averageBlock(maObv, obv, n, 30, begin, end);
                     // The lines show whole numbers; the average reads the total as it is.
                     std::copy(obv.at(begin), obv.at(end), obvShown.at(begin));
                     kernels::integerPartAll(obvShown.at(begin), static_cast<std::size_t>(end - begin));
                     kernels::integerPartAll(maObv.at(begin), static_cast<std::size_t>(end - begin));
                     writeLinesBlock(ctx, {{&zb_Unit::zb_1, &obvShown}, {&zb_Unit::zb_2, &maObv}}, begin, end);
                 });
    rangeOBV(ctx);
}

void rangeOBV(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
