// TRIX: the bar-to-bar change of a triple 12-bar exponential average of the close, in
// percent, and its 9-bar average.
//
// A block of bars at a time: the three averages advance bar by bar with their last values in
// registers, carried from block to block, so that no series of the bar count is kept.
#include "kline/BlockPass.h"
#include "kline/WindowScan.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

namespace {

// The triple average's last values, each pass over the output of the one before.
struct TripleAverage {
    float once = 0;
    float twice = 0;
    float thrice = 0;
};

// One step of EMA over 12 bars, as a series stores it.
template <class Rounding>
[[gnu::always_inline]] inline float trixSmoothed(float previous, float value) {
    return storedValue<Rounding>((previous * 11.0f + 1.0f * value) / 12.0f);
}

// Smooths v[0 .. count - 1] in place, each entry the third pass's value. Always inlined, so
// that a copy built for another processor rounds as that one does. Meanwhile the memory
// fetches the bars and records of the next block (ahead).
template <class Rounding>
[[gnu::always_inline]] inline void smoothThrice(TripleAverage& avg, float* v, int count, BlockAhead ahead) {
    TripleAverage a = avg;
    for (int k = 0; k < count; ++k) {
        ahead.fetch(k);
        a.once = trixSmoothed<Rounding>(a.once, v[k]);
        a.twice = trixSmoothed<Rounding>(a.twice, a.once);
        a.thrice = trixSmoothed<Rounding>(a.thrice, a.twice);
        v[k] = a.thrice;
    }
    avg = a;
}

KLINE_ROUNDING_TARGET void smoothThriceByInstruction(TripleAverage& avg, float* v, int count, BlockAhead ahead) {
    smoothThrice<InstructionRounding>(avg, v, count, ahead);
}

}  // namespace

void calcTRIX(IndicatorContext& ctx) {
    const int n = ctx.n;
    const int block = blockLength(ctx, n);
    constexpr int kHistory = 8;  // the average looks back 8 bars, the change 1
    BlockSeries tr(kHistory, block), maTrix(kHistory, block);
    BlockLine trix{{kHistory, block}, {kHistory, block}};
    TripleAverage avg;
    const bool byInstruction = roundsByInstruction();
    forEachBlock(ctx, n, {&tr, &maTrix, &trix.computed, &trix.stored}, [&](int begin, int end) {
        fillBlock(tr, begin, end, [&](int j) { return ctx.bars[j].closep; });
        // Bar 0 is the seed of all three passes.
        if (begin == 0) avg = {tr[0], tr[0], tr[0]};
        const int from = std::max(begin, 1);
        const BlockAhead ahead(ctx, end, std::min(n, end + block), &zb_Unit::zb_1);
        if (byInstruction)
            smoothThriceByInstruction(avg, tr.at(from), end - from, ahead);
        else
            smoothThrice<ConstantRounding>(avg, tr.at(from), end - from, ahead);
        // Bar 0 compares with itself.
        lineBlock(trix, begin, end, [&](int j) {
            const float previous = tr[std::max(j - 1, 0)];
            return (tr[j] - previous) / previous * 100;
        });
        averageBlock(maTrix, trix.stored, n, 9, begin, end);
        writeLinesBlock(ctx, {{&zb_Unit::zb_1, &trix.computed}, {&zb_Unit::zb_2, &maTrix}}, begin, end);
    });
    rangeTRIX(ctx);
}

void rangeTRIX(IndicatorContext& ctx) { scanWindow(ctx, {&zb_Unit::zb_1, &zb_Unit::zb_2}); }

}  // namespace etrade
