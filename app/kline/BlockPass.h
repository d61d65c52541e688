#pragma once
// Computing an indicator a block of bars at a time: every pass of a block runs before the
// next block, each reading what it needs from before the block out of the history its series
// keep (windows look back into the part already computed; recurrences carry their last
// value). Each block pass gives exactly the entries that its whole-series operation gives.

#include "kline/CalcZb.h"
#include "kline/IndicatorContext.h"
#include "kline/SeriesKernels.h"
#include "kline/SixDecimals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace etrade {

// One series of a blocked computation: the current block's entries and the history bars
// before it, indexed by bar. Only these are kept, so the working series stay in the nearest
// caches however many bars are held.
class BlockSeries {
public:
    BlockSeries(int history, int block)
        : history_(history), values_(static_cast<std::size_t>(history) + static_cast<std::size_t>(block)) {}

    // Moves on to the block that starts at bar begin, keeping the history bars before it.
    void startBlock(int begin) {
        const int origin = std::max(begin - history_, 0);
        if (origin > origin_)
            std::copy(values_.begin() + (origin - origin_), values_.begin() + (begin - origin_), values_.begin());
        origin_ = origin;
    }
    float& operator[](int bar) { return values_[static_cast<std::size_t>(bar - origin_)]; }
    float operator[](int bar) const { return values_[static_cast<std::size_t>(bar - origin_)]; }
    // The entry of a bar of the block or its history, for the kernels.
    float* at(int bar) { return values_.data() + (bar - origin_); }
    const float* at(int bar) const { return values_.data() + (bar - origin_); }

private:
    int history_;
    int origin_ = 0;  // the bar of values_[0]
    Series values_;
};

// Walks the bars [0, count) in blocks of ctx.block bars: each block starts every series of
// the walk, then runs pass(begin, end).
template <class F>
void forEachBlock(const IndicatorContext& ctx, int count, std::initializer_list<BlockSeries*> series, F pass) {
    const int block = std::max(ctx.block, 1);
    for (int begin = 0; begin < count; begin += block) {
        for (BlockSeries* s : series) s->startBlock(begin);
        pass(begin, std::min(count, begin + block));
    }
}

// Bars per block of a walk over count bars: no more than there are bars.
inline int blockLength(const IndicatorContext& ctx, int count) { return std::max(std::min(ctx.block, count), 1); }

// The bars of the next block and the records it writes, asked for ahead of use from a loop
// whose pace is set by its chains of dependent steps rather than by memory: meanwhile the
// memory is idle, and the next block's passes then find the bars and records in the nearer
// caches instead of waiting on them.
class BlockAhead {
public:
    // Bars from .. to - 1 (none when to <= from) and, of their records, the cache line that
    // holds field.
    BlockAhead(const IndicatorContext& ctx, int from, int to, ZbField field)
        : bars_(ctx.bars.data() + std::min(from, to)), records_(ctx.records.data() + std::min(from, to)), field_(field),
          bars_count_(std::max(std::min(to, static_cast<int>(ctx.bars.size())) - from, 0)),
          records_count_(std::max(std::min(to, static_cast<int>(ctx.records.size())) - from, 0)) {}
    // Those of as many bars as the block begin .. end - 1 has, from end on.
    static BlockAhead after(const IndicatorContext& ctx, int begin, int end, ZbField field) {
        return {ctx, end, std::min(ctx.n, end + (end - begin)), field};
    }
    // Those of the k-th bar, if there is one; one call per bar asks for every cache line the
    // bars take.
    void fetch(int k) const {
        if (k < bars_count_) __builtin_prefetch(&bars_[k].openp, 0, 2);
        if (k < records_count_) __builtin_prefetch(&(records_[k].*field_), 1, 2);
    }

private:
    const Analyse_Unit* bars_;
    zb_Unit* records_;
    ZbField field_;
    int bars_count_;
    int records_count_;
};

// s[i] = f(i) as a series stores it, for begin <= i < end.
template <class F>
void fillBlock(BlockSeries& s, int begin, int end, F f) {
    float* __restrict out = s.at(begin);  // lets the loop run as vector code
    for (int i = begin; i < end; ++i) out[i - begin] = f(i);
    kernels::storeAll(out, static_cast<std::size_t>(end - begin));
}

// A line of a blocked computation, as Line (SeriesBuild.h) is of a whole one.
struct BlockLine {
    BlockSeries computed;
    BlockSeries stored;
};

// The entries begin .. end - 1 of makeLine(count, f).
template <class F>
void lineBlock(BlockLine& line, int begin, int end, F f) {
    float* __restrict out = line.computed.at(begin);
    for (int i = begin; i < end; ++i) out[i - begin] = finiteOrZero(f(i));
    float* stored = line.stored.at(begin);
    std::copy(out, out + (end - begin), stored);
    kernels::storeAll(stored, static_cast<std::size_t>(end - begin));
}

// The entries begin .. end - 1 of averaged(x, n, m) (SeriesBuild.h) into y, where x's whole
// series has at least n entries. Both series keep at least m - 1 bars of history.
void averageBlock(BlockSeries& y, const BlockSeries& x, int n, int m, int begin, int end);

// The entries begin .. end - 1 of shifted(calc, x, shift) (SeriesBuild.h); x keeps at least
// shift bars of history.
inline void shiftBlock(const CalcZb& calc, BlockSeries& y, const BlockSeries& x, int shift, int begin, int end) {
    // Bars from shift up to m_nDataNum take the value shift bars earlier; the others their own.
    const bool moves = shift >= 0 && shift < calc.m_nDataNum;
    const int from = moves ? std::clamp(shift, begin, end) : end;
    const int to = moves ? std::clamp(calc.m_nDataNum, from, end) : end;
    std::copy(x.at(begin), x.at(from), y.at(begin));
    if (to > from) std::copy(x.at(from - shift), x.at(to - shift), y.at(from));
    std::copy(x.at(to), x.at(end), y.at(to));
}

// Copies x's leading missing values into y from bar i on; the first bar after them, or -1
// when the block ends first.
int skipLeadingMissing(BlockSeries& y, const BlockSeries& x, int i, int end);

// CalcZb::SUM of one series, a block at a time: the total is carried from block to block.
class RunningSum {
public:
    RunningSum(const CalcZb& calc, int len) : window_(len > 0 && len < calc.m_nDataNum ? len : calc.m_nDataNum) {}
    // y's entries begin .. end - 1 (end at most m_nDataNum) from x's; x keeps at least len
    // bars of history.
    void block(BlockSeries& y, const BlockSeries& x, int begin, int end);

    // The same for several sums over one block. Once every window is full, they advance side
    // by side, so that their chains of additions overlap.
    template <std::size_t K>
    static void blocks(const std::array<RunningSum*, K>& sums, const std::array<BlockSeries*, K>& y,
                       const std::array<const BlockSeries*, K>& x, int begin, int end);

private:
    int window_;
    int start_ = -1;  // the first bar after x's leading missing values, -1 until one is seen
    float total_ = 0;
};

template <std::size_t K>
void RunningSum::blocks(const std::array<RunningSum*, K>& sums, const std::array<BlockSeries*, K>& y,
                        const std::array<const BlockSeries*, K>& x, int begin, int end) {
    auto alone = [&](int from, int to) {
        for (std::size_t k = 0; k < K; ++k) sums[k]->block(*y[k], *x[k], from, to);
    };
    const int window = sums[0]->window_;
    if (begin >= end || window <= 0 ||
        !std::all_of(sums.begin(), sums.end(), [&](const RunningSum* s) { return s->window_ == window; }))
        return alone(begin, end);
    // Each sum on its own until every window is full, then all of them side by side.
    int split = begin;
    for (std::size_t k = 0; k < K; ++k) {
        RunningSum& s = *sums[k];
        if (s.start_ < 0) s.start_ = skipLeadingMissing(*y[k], *x[k], begin, end);
        if (s.start_ < 0) return alone(begin, end);
        split = std::max(split, std::min(s.start_ + window, end));
    }
    if (split > begin) alone(begin, split);
    if (split >= end) return;
    std::array<float, K> total;
    std::array<const float*, K> in;
    std::array<float*, K> out;
    for (std::size_t k = 0; k < K; ++k) {
        total[k] = sums[k]->total_;
        in[k] = x[k]->at(split);
        out[k] = y[k]->at(split);
    }
    for (int i = 0; i < end - split; ++i) {
        for (std::size_t k = 0; k < K; ++k) {
            total[k] = total[k] + in[k][i] - in[k][i - window];
            out[k][i] = total[k];
        }
    }
    for (std::size_t k = 0; k < K; ++k) {
        sums[k]->total_ = total[k];
        kernels::storeAll(out[k], static_cast<std::size_t>(end - split));
    }
}

// CalcZb::COUNT of one series, a block at a time: the count is carried from block to block.
class RunningCount {
public:
    RunningCount(const CalcZb& calc, int len) : window_(len > 0 ? len : calc.m_nDataNum) {}
    // As RunningSum::block.
    void block(BlockSeries& y, const BlockSeries& x, int begin, int end);

private:
    int window_;
    int start_ = -1;
    int count_ = 0;
};

// The first bar of [begin, end) that is not missing, -1 when there is none.
inline int firstPresent(const BlockSeries& x, int begin, int end) {
    for (int i = begin; i < end; ++i)
        if (x[i] != kMissingValue) return i;
    return -1;
}

// CalcZb::HHV (kHighest) or LLV of one series, a block at a time; y is a copy of x before.
template <bool kHighest>
class WindowExtreme {
public:
    WindowExtreme(const CalcZb& calc, int len) : window_(len > 0 ? len : calc.m_nDataNum), dataNum_(calc.m_nDataNum) {}
    // As RunningSum::block; x and y keep at least len - 1 bars of history.
    void block(BlockSeries& y, const BlockSeries& x, int begin, int end) {
        std::copy(x.at(begin), x.at(end), y.at(begin));
        if (start_ < 0) {
            start_ = firstPresent(x, begin, end);
            if (start_ < 0) return;
            best_ = x[start_];
        }
        // Until the first window is full only a window as long as all bars writes anything:
        // the extreme so far, of equal values the newer.
        if (window_ >= 3 && window_ == dataNum_) {
            for (int i = std::max(begin, start_ + 1); i <= start_ + window_ - 2 && i < end; ++i) {
                if (kHighest ? x[i] >= best_ : x[i] <= best_) best_ = x[i];
                y[i] = best_;
            }
        }
        const int first = std::max(begin, window_ < 3 ? start_ + 1 : start_ + window_ - 1);
        if (first >= end) return;
        const int from = first - window_ + 1;
        if (kHighest)
            kernels::windowHighest(x.at(from), window_, window_ - 1, end - from, y.at(from));
        else
            kernels::windowLowest(x.at(from), window_, window_ - 1, end - from, y.at(from));
    }

private:
    int window_;
    int dataNum_;
    int start_ = -1;  // the first bar after x's leading missing values, -1 until one is seen
    float best_ = 0;
};

// CalcZb::STD (kSquared) or AVEDEV of one series, a block at a time: the running mean is
// carried from block to block. y is a copy of x before.
template <bool kSquared>
class WindowSpread {
public:
    WindowSpread(const CalcZb& calc, int len) : len_(len), dataNum_(calc.m_nDataNum) {}
    // As RunningSum::block; x keeps at least len bars of history.
    void block(BlockSeries& y, const BlockSeries& x, int begin, int end) {
        std::copy(x.at(begin), x.at(end), y.at(begin));
        if (start_ < 0) start_ = firstPresent(x, begin, end);
        if (start_ < 0) return;
        if (len_ <= 0 || start_ + len_ > dataNum_) return;
        const int first = start_ + len_ - 1;
        if (first >= end) return;
        const auto divisor = static_cast<float>(len_);
        if (first >= begin) {
            // The first window is summed from its oldest value.
            mean_ = 0;
            for (int k = start_; k <= first; ++k) mean_ += x[k] / divisor;
            float acc = 0;
            for (int k = start_; k <= first; ++k) acc += term(x[k] - mean_);
            y[first] = finish(acc / divisor);
        }
        const int from = std::max(begin, first + 1);
        if (from >= end) return;
        const int base = from - len_ + 1;
        Series means(static_cast<std::size_t>(end - base));
        Series sums(static_cast<std::size_t>(end - base));
        for (int i = from; i < end; ++i) {
            mean_ = mean_ + (x[i] - x[i - len_]) / divisor;
            means[i - base] = mean_;
        }
        if (kSquared)
            kernels::windowSquaredDeviations(x.at(base), means.data(), len_, len_ - 1, end - base, sums.data());
        else
            kernels::windowAbsoluteDeviations(x.at(base), means.data(), len_, len_ - 1, end - base, sums.data());
        for (int i = from; i < end; ++i) y[i] = finish(sums[i - base] / divisor);
    }

private:
    static float term(float deviation) { return kSquared ? deviation * deviation : std::fabs(deviation); }
    static float finish(float v) { return storedValue(kSquared ? std::sqrt(v) : v); }

    int len_;
    int dataNum_;
    int start_ = -1;  // the first bar after x's leading missing values, -1 until one is seen
    float mean_ = 0;
};

// writeLines (SeriesBuild.h) for the bars begin .. end - 1.
inline void writeLinesBlock(IndicatorContext& ctx, std::initializer_list<std::pair<ZbField, const BlockSeries*>> lines,
                            int begin, int end) {
    end = std::min({end, ctx.n, static_cast<int>(ctx.records.size())});
    // Meanwhile the next block's bars and records are fetched.
    const BlockAhead ahead = BlockAhead::after(ctx, begin, end, lines.begin()->first);
    for (int j = begin; j < end; ++j) {
        ahead.fetch(j - begin);
        for (const auto& [field, series] : lines) ctx.records[j].*field = (*series)[j];
    }
}

}  // namespace etrade
