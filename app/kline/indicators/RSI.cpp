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
    // The averages carried from bar to bar stay in registers, not read back from the record
    // just written.
    float max6 = 0, abs6 = 0, max12 = 0, abs12 = 0, max24 = 0, abs24 = 0;
    for (int j = 1; j < end; ++j) {
        zb_Unit& u = r[j];
        const float change = finiteOrZero(ctx.bars[j].closep - ctx.bars[j - 1].closep);
        const float rise = change > 0 ? change : 0;
        const float move = std::fabs(change);
        u.rsi_max = rise;
        u.rsi_abs = move;
        if (j == 1) {
            max6 = max12 = max24 = rise;
            abs6 = abs12 = abs24 = move;
        } else {
            max6 = finiteOrZero((max6 * 5 + rise) / 6);
            abs6 = finiteOrZero((abs6 * 5 + move) / 6);
            max12 = finiteOrZero((max12 * 11 + rise) / 12);
            abs12 = finiteOrZero((abs12 * 11 + move) / 12);
            max24 = finiteOrZero((max24 * 23 + rise) / 24);
            abs24 = finiteOrZero((abs24 * 23 + move) / 24);
        }
        u.rsi_max6 = max6;
        u.rsi_abs6 = abs6;
        u.rsi_max12 = max12;
        u.rsi_abs12 = abs12;
        u.rsi_max24 = max24;
        u.rsi_abs24 = abs24;
        u.rsi_RSI1 = rsiLine(max6, abs6);
        u.rsi_RSI2 = rsiLine(max12, abs12);
        u.rsi_RSI3 = rsiLine(max24, abs24);
    }
    rangeRSI(ctx);
}

void rangeRSI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2, &zb_Unit::rsi_RSI3}); }

}  // namespace etrade
