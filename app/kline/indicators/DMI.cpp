// DMI: the smoothed up and down moves as shares of the smoothed true range (PDI, MDI), and
// ADX and ADXR, the smoothed spread between the two.
//
// One pass over the bars, a block at a time: each block's true ranges and moves are worked
// out side by side, then every smoothing advances bar by bar with its last value in a
// register, and each record is written once. No series of the bar count is kept, so the cost
// per bar does not grow with the bars held.
#include "kline/BlockPass.h"
#include "kline/SeriesBuild.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace etrade {

namespace {

// Bars before the exponential smoothing of the true range and the moves takes over from
// running means; that of the spread takes over after kSpreadStart.
constexpr int kMoveStart = 14;
constexpr int kSpreadStart = 6;

// One step of EXPMEMA over len bars, as a series stores it.
template <class Rounding>
[[gnu::always_inline]] inline float dmiSmoothed(float previous, float value, int len) {
    return storedValue<Rounding>((previous * static_cast<float>(len - 1) + 2.0f * value) / static_cast<float>(len + 1));
}

// The true range and the up and down moves of bars begin .. end - 1, as series store them.
// Bar 0 compares with its own close for all three. The scratch holds end - begin + 1 entries.
struct Moves {
    Series close, high, low;  // scratch: entry k is bar begin + k - 1
    Series range, up, down;

    explicit Moves(int block)
        : close(static_cast<std::size_t>(block) + 1), high(close.size()), low(close.size()), range(block), up(block),
          down(block) {}

    void fill(std::span<const Analyse_Unit> bars, int begin, int end) {
        const int count = end - begin;
        const Analyse_Unit& before = bars[std::max(begin - 1, 0)];
        close[0] = before.closep;
        high[0] = begin > 0 ? before.highp : before.closep;
        low[0] = begin > 0 ? before.lowp : before.closep;
        for (int k = 1; k <= count; ++k) {
            const Analyse_Unit& bar = bars[begin + k - 1];
            close[k] = bar.closep;
            high[k] = bar.highp;
            low[k] = bar.lowp;
        }
        for (Series* s : {&close, &high, &low}) kernels::storeAll(s->data(), static_cast<std::size_t>(count) + 1);
        const float* __restrict c = close.data();
        const float* __restrict h = high.data();
        const float* __restrict l = low.data();
        float* __restrict tr = range.data();
        float* __restrict hd = up.data();
        float* __restrict ld = down.data();
        for (int k = 0; k < count; ++k) {
            tr[k] = std::max({std::fabs(h[k + 1] - c[k]), std::fabs(c[k] - l[k + 1]), h[k + 1] - l[k + 1]});
            hd[k] = h[k + 1] - h[k];
            ld[k] = l[k] - l[k + 1];
        }
        for (Series* s : {&range, &up, &down}) kernels::storeAll(s->data(), static_cast<std::size_t>(count));
        // Both tests taken without a branch: which move counts flips at random from bar to bar.
        for (int k = 0; k < count; ++k) {
            const float plus = hd[k];
            const float minus = ld[k];
            hd[k] = keepIf((plus > minus) & (plus > 0), plus);
            ld[k] = keepIf((minus > plus) & (minus > 0), minus);
        }
        kernels::storeAll(hd, static_cast<std::size_t>(count));
        kernels::storeAll(ld, static_cast<std::size_t>(count));
    }
};

// The lines of one bar from its smoothed true range and moves.
struct Shares {
    float up;
    float down;
    float spread;
};

template <class Rounding = ConstantRounding>
[[gnu::always_inline]] inline Shares sharesOf(float range, float up, float down) {
    Shares s{finiteOrZero(up * 100 / range), finiteOrZero(down * 100 / range), 0};
    s.spread = storedValueUnbranched<Rounding>(std::fabs(s.down - s.up) / (s.down + s.up) * 100);
    return s;
}

// The smoothings' values at the last bar done.
struct DmiState {
    float range = 0;
    float up = 0;
    float down = 0;
    float adx = 0;
    float adxr = 0;
};

void writeBar(zb_Unit& record, const Shares& s, float adx, float adxr) {
    record.zb_1 = s.up;
    record.zb_2 = s.down;
    record.zb_3 = adx;
    record.zb_4 = adxr;
}

// Bars 0 .. head - 1, where the smoothings start from running means (or, with too few bars,
// do not start at all): the whole-series operations on series of head bars. Returns the
// smoothings' values at the last of them.
DmiState headBars(IndicatorContext& ctx, int head, int stop) {
    Moves moves(head);
    moves.fill(ctx.bars, 0, head);
    if (ctx.n > kMoveStart)
        for (Series* s : {&moves.range, &moves.up, &moves.down}) CalcZb::SMA(*s, kMoveStart, kMoveStart);
    Series spread(static_cast<std::size_t>(head));
    for (int j = 0; j < head; ++j) spread[j] = sharesOf(moves.range[j], moves.up[j], moves.down[j]).spread;
    // Six bars or fewer: ADX is the running means when there are six, and ADXR is ADX.
    Series adx = spread;
    CalcZb::SMA(adx, std::min(ctx.n, kSpreadStart), kSpreadStart);
    Series adxr = adx;
    if (ctx.n > kSpreadStart) {
        CalcZb::SMA(adxr, kSpreadStart, kSpreadStart);
        for (int j = kSpreadStart; j < head; ++j) {
            adx[j] = dmiSmoothed<ConstantRounding>(adx[j - 1], spread[j], kSpreadStart);
            adxr[j] = dmiSmoothed<ConstantRounding>(adxr[j - 1], adx[j], kSpreadStart);
        }
    }
    for (int j = 0; j < std::min(head, stop); ++j)
        writeBar(ctx.records[j], sharesOf(moves.range[j], moves.up[j], moves.down[j]), adx[j], adxr[j]);
    const int last = head - 1;
    return {moves.range[last], moves.up[last], moves.down[last], adx[last], adxr[last]};
}

// Bars begin .. end - 1 once every smoothing has taken over, from the moves of the block. Each
// smoothing waits only on its own last step, so the steps of one bar and the next overlap.
// Always inlined, so that a copy built for another processor rounds as that one does.
// Meanwhile the memory, otherwise idle, fetches the bars and records of the next block (ahead).
template <class Rounding>
[[gnu::always_inline]] inline void smoothBlock(DmiState& st, const Moves& moves, zb_Unit* records, int count,
                                               BlockAhead ahead) {
    DmiState s = st;
    const float* range = moves.range.data();
    const float* up = moves.up.data();
    const float* down = moves.down.data();
    for (int k = 0; k < count; ++k) {
        ahead.fetch(k);
        s.range = dmiSmoothed<Rounding>(s.range, range[k], kMoveStart);
        s.up = dmiSmoothed<Rounding>(s.up, up[k], kMoveStart);
        s.down = dmiSmoothed<Rounding>(s.down, down[k], kMoveStart);
        const Shares shares = sharesOf<Rounding>(s.range, s.up, s.down);
        s.adx = dmiSmoothed<Rounding>(s.adx, shares.spread, kSpreadStart);
        s.adxr = dmiSmoothed<Rounding>(s.adxr, s.adx, kSpreadStart);
        writeBar(records[k], shares, s.adx, s.adxr);
    }
    st = s;
}

KLINE_ROUNDING_TARGET void smoothBlockByInstruction(DmiState& st, const Moves& moves, zb_Unit* records, int count,
                                                    BlockAhead ahead) {
    smoothBlock<InstructionRounding>(st, moves, records, count, ahead);
}

}  // namespace

void calcDMI(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int stop = std::min(n, static_cast<int>(ctx.records.size()));
    if (stop > 0) {
        DmiState st = headBars(ctx, std::min(n, kMoveStart), stop);
        if (stop <= kMoveStart) return rangeDMI(ctx);
        const int block = blockLength(ctx, stop - kMoveStart);
        Moves moves(block);
        const bool byInstruction = roundsByInstruction();
        for (int begin = kMoveStart; begin < stop; begin += block) {
            const int end = std::min(stop, begin + block);
            moves.fill(ctx.bars, begin, end);
            const BlockAhead ahead(ctx, end, std::min(stop, end + block), &zb_Unit::zb_1);
            if (byInstruction)
                smoothBlockByInstruction(st, moves, &ctx.records[begin], end - begin, ahead);
            else
                smoothBlock<ConstantRounding>(st, moves, &ctx.records[begin], end - begin, ahead);
        }
    }
    rangeDMI(ctx);
}

void rangeDMI(IndicatorContext& ctx) {
    scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4}, barCount(ctx.bars));
}

}  // namespace etrade
