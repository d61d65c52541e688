// RSI over 6, 12 and 24 bars: the averaged rises as a share of the averaged moves.
#include "kline/SeriesBuild.h"
#include "kline/SixDecimals.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace etrade {

namespace {

// A line outside 0.01 .. 100 is drawn as 0. The averaged rises never exceed the averaged
// moves, and equal them exactly when nothing fell, so that is 100 whatever the
// single-precision quotient says (it can land a hair above or below). No move in the whole
// history (0 ÷ 0) is 0.
// quotient is rises × 100 ÷ moves, worked out beforehand.
float rsiLine(float rises, float moves, float quotient) {
    if (!(moves > 0)) return 0;
    if (rises == moves) return 100;
    if (!std::isfinite(quotient) || static_cast<double>(quotient) < 0.01) return 0;
    return std::min(quotient, 100.0f);
}

// The three averages of a kind (6, 12 and 24 bars) side by side in one vector, so that one
// instruction takes each step of all three; every lane does what the plain float
// arithmetic does. The fourth lane is unused.
using Averages = float __attribute__((vector_size(16)));
using AverageBits = std::int32_t __attribute__((vector_size(16)));

Averages finiteOrZeroLanes(Averages v) {
    const AverageBits exponent = reinterpret_cast<AverageBits>(v) & 0x7f800000;
    return exponent != 0x7f800000 ? v : Averages{};
}

}  // namespace

void calcRSI(IndicatorContext& ctx) {
    auto& r = ctx.records;
    if (!r.empty()) r[0].rsi_RSI1 = r[0].rsi_RSI2 = r[0].rsi_RSI3 = 0;
    const int end = std::min(ctx.n, static_cast<int>(r.size()));
    // The averages carried from bar to bar stay in registers, not read back from the record
    // just written.
    const Averages keep = {5, 11, 23, 0};
    const Averages divisor = {6, 12, 24, 1};
    Averages rises{};
    Averages moves{};
    for (int j = 1; j < end; ++j) {
        zb_Unit& u = r[j];
        const float change = finiteOrZero(ctx.bars[j].closep - ctx.bars[j - 1].closep);
        // Without a branch: whether the close rose flips at random from bar to bar.
        const float rise = keepIf(change > 0, change);
        const float move = std::fabs(change);
        u.rsi_max = rise;
        u.rsi_abs = move;
        if (j == 1) {
            rises = Averages{rise, rise, rise, 0};
            moves = Averages{move, move, move, 0};
        } else {
            rises = finiteOrZeroLanes((rises * keep + rise) / divisor);
            moves = finiteOrZeroLanes((moves * keep + move) / divisor);
        }
        const Averages quotients = rises * 100 / moves;
        u.rsi_max6 = rises[0];
        u.rsi_abs6 = moves[0];
        u.rsi_max12 = rises[1];
        u.rsi_abs12 = moves[1];
        u.rsi_max24 = rises[2];
        u.rsi_abs24 = moves[2];
        u.rsi_RSI1 = rsiLine(rises[0], moves[0], quotients[0]);
        u.rsi_RSI2 = rsiLine(rises[1], moves[1], quotients[1]);
        u.rsi_RSI3 = rsiLine(rises[2], moves[2], quotients[2]);
    }
    rangeRSI(ctx);
}

void rangeRSI(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::rsi_RSI1, &zb_Unit::rsi_RSI2, &zb_Unit::rsi_RSI3}); }

}  // namespace etrade
