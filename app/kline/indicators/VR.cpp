// VR: the 26-bar volume on rising bars against the volume on falling bars, the volume of
// unchanged bars counted half on each side, in percent; and its 6-bar average.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

void calcVR(IndicatorContext& ctx) {
    const int n = ctx.n;
    const CalcZb& calc = ctx.calc;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 26;  // the sums' window
    BlockSeries close(kHistory, block), volume(kHistory, block), lastClose(kHistory, block), up(kHistory, block),
        down(kHistory, block), even(kHistory, block), upSum(kHistory, block), downSum(kHistory, block),
        evenSum(kHistory, block), maVr(kHistory, block);
    BlockLine vr{{kHistory, block}, {kHistory, block}};
    RunningSum upTotal(calc, 26), downTotal(calc, 26), evenTotal(calc, 26);
    forEachBlock(
        ctx, n,
        {&close, &volume, &lastClose, &up, &down, &even, &upSum, &downSum, &evenSum, &maVr, &vr.computed, &vr.stored},
        [&](int begin, int end) {
            fillBlock(close, begin, end, [&](int j) { return ctx.bars[j].closep; });
            fillBlock(volume, begin, end, [&](int j) { return static_cast<float>(ctx.bars[j].volumn); });
            // Bar 0 is its own reference, so its volume counts as unchanged.
            shiftBlock(calc, lastClose, close, 1, begin, end);
            fillBlock(up, begin, end, [&](int j) { return keepIf(close[j] > lastClose[j], volume[j]); });
            fillBlock(down, begin, end, [&](int j) { return keepIf(close[j] < lastClose[j], volume[j]); });
            fillBlock(even, begin, end, [&](int j) { return keepIf(close[j] == lastClose[j], volume[j]); });
            RunningSum::blocks<3>({&upTotal, &downTotal, &evenTotal}, {&upSum, &downSum, &evenSum}, {&up, &down, &even},
                                  begin, end);
            lineBlock(vr, begin, end,
                      [&](int j) { return (2 * upSum[j] + evenSum[j]) * 100 / (2 * downSum[j] + evenSum[j]); });
            averageBlock(maVr, vr.stored, n, 6, begin, end);
            writeLinesBlock(ctx, {{&zb_Unit::zb_1, &vr.computed}, {&zb_Unit::zb_2, &maVr}}, begin, end);
        });
    rangeVR(ctx);
}

void rangeVR(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
