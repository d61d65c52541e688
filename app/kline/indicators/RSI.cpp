// RSI over 6, 12 and 24 bars: the averaged rises as a share of the averaged moves.
#include "kline/SixDecimals.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

// A line outside 0.01 .. 100 is drawn as 0. The averaged rises never exceed the averaged
// moves, and equal them exactly when nothing fell, so that is 100 whatever the
// single-precision quotient says (it can land a hair above or below). No move in the whole
// history (0 ÷ 0) is 0.
float rsiLine(float rises, float moves) {
    if (!(moves > 0)) return 0;
    if (rises == moves) return 100;
    const float v = rises * 100 / moves;
    if (!std::isfinite(v) || static_cast<double>(v) < 0.01) return 0;
    return std::min(v, 100.0f);
}

}  // namespace

void calcRSI(IndicatorContext& ctx) {
    auto& r = ctx.records;
    if (!r.empty()) r[0].rsi_RSI1 = r[0].rsi_RSI2 = r[0].rsi_RSI3 = 0;
    const int end = std::min(ctx.n, static_cast<int>(r.size()));
    for (int j = 1; j < end; ++j) {
        zb_Unit& u = r[j];
        const float change = finiteOrZero(ctx.bars[j].closep - ctx.bars[j - 1].closep);
        u.rsi_max = change > 0 ? change : 0;
        u.rsi_abs = std::fabs(change);
        if (j == 1) {
            u.rsi_max6 = u.rsi_max12 = u.rsi_max24 = u.rsi_max;
            u.rsi_abs6 = u.rsi_abs12 = u.rsi_abs24 = u.rsi_abs;
            u.rsi_RSI1 = u.rsi_RSI2 = u.rsi_RSI3 = rsiLine(u.rsi_max, u.rsi_abs);
            continue;
        }
        const zb_Unit& p = r[j - 1];
        u.rsi_max6 = finiteOrZero((p.rsi_max6 * 5 + u.rsi_max) / 6);
        u.rsi_abs6 = finiteOrZero((p.rsi_abs6 * 5 + u.rsi_abs) / 6);
        u.rsi_RSI1 = rsiLine(u.rsi_max6, u.rsi_abs6);
        u.rsi_max12 = finiteOrZero((p.rsi_max12 * 11 + u.rsi_max) / 12);
        u.rsi_abs12 = finiteOrZero((p.rsi_abs12 * 11 + u.rsi_abs) / 12);
        u.rsi_RSI2 = rsiLine(u.rsi_max12, u.rsi_abs12);
        u.rsi_max24 = finiteOrZero((p.rsi_max24 * 23 + u.rsi_max) / 24);
        u.rsi_abs24 = finiteOrZero((p.rsi_abs24 * 23 + u.rsi_abs) / 24);
        u.rsi_RSI3 = rsiLine(u.rsi_max24, u.rsi_abs24);
    }
    rangeRSI(ctx);
}

void rangeRSI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2, &zb_Unit::rsi_RSI3}); }

}  // namespace etrade
