// SAR, the parabolic stop and reverse: a stop that follows the trend's extreme with a
// growing acceleration factor and flips side when the price crosses it. A price-level
// indicator: its range always takes in the window's prices. positionArray receives the
// trend of every bar (0 rising, 1 falling).
#include "kline/SeriesBuild.h"
#include "kline/SixDecimals.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

namespace {

constexpr float kStep = 0.02f;
constexpr float kMaxFactor = 0.2f;
constexpr double kTolerance = 0.00001;

struct SarState {
    int trend = 0;  // 0 rising, 1 falling
    float factor = kStep;
    float extreme = 0;
};

// The stop of bar cur from the last one, and the state after it. Whether the bar sets a new
// extreme flips at random from bar to bar, so that choice is made without a branch; it lies
// off the chain from stop to stop. Whether the trend turns is rarer, and it is tested on that
// chain: it stays a branch.
[[gnu::always_inline]] inline float nextSar(SarState& st, const Analyse_Unit& cur, const Analyse_Unit& pre,
                                            float last) {
    const float highs = std::max(cur.highp, pre.highp);
    const float lows = std::min(cur.lowp, pre.lowp);
    if (st.trend == 0) {
        if (cur.lowp - last < -kTolerance) {  // the low breaks the stop: turn to falling
            const float sar = std::max(highs, st.extreme + kStep * (cur.lowp - st.extreme));
            st = {1, kStep, cur.lowp};
            return sar;
        }
        const bool extends = cur.highp - st.extreme > kTolerance;
        st.factor = choose(extends, std::min(st.factor + kStep, kMaxFactor), st.factor);
        st.extreme = choose(extends, cur.highp, st.extreme);
        return std::min(last + st.factor * (st.extreme - last), lows);
    }
    if (cur.highp - last > kTolerance) {  // the high breaks the stop: turn to rising
        const float sar = std::min(last + kStep * (cur.highp - st.extreme), lows);
        st = {0, kStep, cur.highp};
        return sar;
    }
    const bool extends = cur.lowp - st.extreme < -kTolerance;
    st.extreme = choose(extends, cur.lowp, st.extreme);
    st.factor = choose(extends, std::min(st.factor + kStep, kMaxFactor), st.factor);
    return std::max(last + st.factor * (st.extreme - last), highs);
}

// The stops of bars 4 to end: each bar's stop starts from the previous one as its series
// stores it. Always inlined, so that a copy built for another processor rounds as that one
// does; the rounding is a link of the chain from stop to stop.
template <class Rounding>
[[gnu::always_inline]] inline void stops(IndicatorContext& ctx, SarState& st, float last, int end) {
    for (int i = 4; i < end; ++i) {
        const float sar = finiteOrZero(nextSar(st, ctx.bars[i], ctx.bars[i - 1], last));
        last = storedValue<Rounding>(sar);
        ctx.positionArray.push_back(st.trend);
        ctx.records[i].zb_1 = sar;
    }
}

KLINE_ROUNDING_TARGET void stopsByInstruction(IndicatorContext& ctx, SarState& st, float last, int end) {
    stops<InstructionRounding>(ctx, st, last, end);
}

// The range of the window's stops, never narrower than the window's prices.
void scanSar(IndicatorContext& ctx) {
    const auto count = static_cast<int>(ctx.records.size());
    const ZbWindow& w = ctx.window;
    if (count == 0 || count < w.m_LeftNum) return;
    float maxZb = ctx.records[w.m_LeftNum <= 1 ? 0 : w.m_LeftNum - 1].zb_1;
    float minZb = maxZb;
    const int end = std::min(w.m_LeftNum + std::max(w.m_DrawNum, 0), count);
    for (int i = std::max(w.m_LeftNum, 0); i < end; ++i) {
        maxZb = std::max({maxZb, ctx.records[i].zb_1, w.m_MaxPrice});
        minZb = std::min({minZb, ctx.records[i].zb_1, w.m_MinPrice});
    }
    ctx.m_MaxZb = maxZb;
    ctx.m_MinZb = minZb;
}

}  // namespace

void calcSAR(IndicatorContext& ctx) {
    ctx.positionArray.clear();
    ctx.positionArray.reserve(static_cast<std::size_t>(std::max(ctx.n, 0)));
    const int n = ctx.n;
    if (n < 4) return;
    float low4 = 0;
    float high4 = 0;
    CalcZb::LOW_HIGH(ctx.bars, 3, 4, low4, high4);
    // Bar 3's stop is the 4-bar low.
    const float last = storedValue(low4);
    SarState st;
    st.extreme = ctx.bars[0].highp;
    auto& r = ctx.records;
    const int end = std::min(n, static_cast<int>(r.size()));
    // The first four bars have no stop of their own yet.
    for (int i = 0; i < 4 && i < end; ++i) {
        r[i].zb_1 = finiteOrZero(high4);
        ctx.positionArray.push_back(0);
    }
    if (roundsByInstruction())
        stopsByInstruction(ctx, st, last, end);
    else
        stops<ConstantRounding>(ctx, st, last, end);
    rangeSAR(ctx);
}

void rangeSAR(IndicatorContext& ctx) { scanSar(ctx); }

}  // namespace etrade
