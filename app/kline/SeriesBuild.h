#pragma once
// Building the series an indicator works on.

#include "kline/CalcZb.h"
#include "kline/IndicatorContext.h"
#include "kline/SeriesKernels.h"
#include "kline/SixDecimals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

namespace etrade {

// v when keep holds, otherwise 0; without a branch, so that loops of random choices stay
// fast and run as vector code.
inline float keepIf(bool keep, float v) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & (0u - static_cast<std::uint32_t>(keep)));
}

// a when pick holds, otherwise b; without a branch, as keepIf.
inline float choose(bool pick, float a, float b) {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(pick);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// Values a block of series work holds: a few series of it fit the nearest cache.
inline constexpr int kStoreBlock = 1024;

// count values f(0) .. f(count - 1), each stored as a series stores it.
template <class F>
Series makeSeries(int count, F f) {
    Series s(count > 0 ? static_cast<std::size_t>(count) : 0);
    float* __restrict out = s.data();  // lets the loop run as vector code
    // Rounded a block at a time while the block is still in the nearest cache.
    for (int begin = 0; begin < count; begin += kStoreBlock) {
        const int end = std::min(count, begin + kStoreBlock);
        for (int i = begin; i < end; ++i) out[i] = f(i);
        kernels::storeAll(out + begin, static_cast<std::size_t>(end - begin));
    }
    return s;
}

// One bar field for the first count bars.
inline Series barSeries(std::span<const Analyse_Unit> bars, int count, float Analyse_Unit::*field) {
    return makeSeries(count, [&](int i) { return bars[i].*field; });
}

// Several bar fields for the first count bars, in one pass over the bars: each block of bars
// is read from the nearest cache for all but the first field.
template <std::size_t K>
std::array<Series, K> barSeries(std::span<const Analyse_Unit> bars, int count,
                                const std::array<float Analyse_Unit::*, K>& fields) {
    std::array<Series, K> out;
    for (Series& s : out) s.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int begin = 0; begin < count; begin += kStoreBlock) {
        const int end = std::min(count, begin + kStoreBlock);
        for (std::size_t k = 0; k < K; ++k) {
            float* __restrict values = out[k].data();
            const auto field = fields[k];
            for (int i = begin; i < end; ++i) values[i] = bars[i].*field;
            kernels::storeAll(values + begin, static_cast<std::size_t>(end - begin));
        }
    }
    return out;
}

inline int barCount(std::span<const Analyse_Unit> bars) { return static_cast<int>(bars.size()); }

// REF(x, shift) as the indicators use it: into a copy of x, so the first shift bars keep
// their own value.
inline Series shifted(const CalcZb& calc, const Series& x, int shift) {
    Series y = x;
    calc.REF(y, x, shift);
    return y;
}

// SMA(x, m) over the first n bars of a copy of x.
inline Series averaged(const Series& x, int n, int m) {
    Series y = x;
    CalcZb::SMA(y, x, n, m);
    return y;
}

// A line that goes to the records as computed (a value that cannot be drawn as 0) and is
// kept as a series for the averages built on it.
struct Line {
    Series computed;
    Series stored;
};

template <class F>
Line makeLine(int count, F f) {
    Line line;
    line.computed.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    float* __restrict out = line.computed.data();
    for (int i = 0; i < count; ++i) out[i] = finiteOrZero(f(i));
    line.stored = line.computed;
    kernels::storeAll(line.stored.data(), line.stored.size());
    return line;
}

// Writes each series into its field of the records, for every bar computed, in one pass
// over the records.
inline void writeLines(IndicatorContext& ctx, std::initializer_list<std::pair<ZbField, const Series*>> lines) {
    int end = std::min(ctx.n, static_cast<int>(ctx.records.size()));
    for (const auto& line : lines) end = std::min(end, static_cast<int>(line.second->size()));
    for (int j = 0; j < end; ++j)
        for (const auto& [field, series] : lines) ctx.records[j].*field = (*series)[j];
}

}  // namespace etrade
