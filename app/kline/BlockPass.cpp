#include "kline/BlockPass.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace etrade {

namespace {

// The missing mark adds nothing to an average: it is read as 0, as CalcZb::SMA reads it.
float averagedValue(float v) {
    return std::bit_cast<std::uint32_t>(v) == std::bit_cast<std::uint32_t>(kMissingValue) ? 0.0f : v;
}

bool blockHoldsMissing(const float* v, int count) {
    // No early exit, so that it runs as vector code.
    std::uint32_t found = 0;
    for (int i = 0; i < count; ++i) found |= static_cast<std::uint32_t>(averagedValue(v[i]) != v[i]);
    return found != 0;
}

void copyBlock(BlockSeries& y, const BlockSeries& x, int begin, int end) {
    std::copy(x.at(begin), x.at(end), y.at(begin));
}

}  // namespace

void averageBlock(BlockSeries& y, const BlockSeries& x, int n, int m, int begin, int end) {
    // Where the whole-series average writes nothing, y keeps its copy of x.
    const int stop = (m <= 0 || n <= 0 || m > n) ? begin : std::min(end, n);
    // The first m - 1 bars average the values so far, summed from bar 0 in order.
    if (begin < m - 1 && begin < stop) {
        float prefix = 0;
        for (int i = 0; i < std::min(m - 1, stop); ++i) {
            prefix += averagedValue(x[i]);
            if (i >= begin) y[i] = storedValue(prefix / static_cast<float>(i + 1));
        }
    }
    const int first = std::max(begin, m - 1);
    if (first < stop) {
        const int from = first - m + 1;
        const int count = stop - from;
        if (!blockHoldsMissing(x.at(from), count)) {
            kernels::windowMeans(x.at(from), m, m - 1, count, y.at(from));
        } else {
            Series values(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) values[k] = averagedValue(x[from + k]);
            kernels::windowMeans(values.data(), m, m - 1, count, y.at(from));
        }
    }
    for (int i = std::max(begin, stop); i < end; ++i) y[i] = x[i];
}

int skipLeadingMissing(BlockSeries& y, const BlockSeries& x, int i, int end) {
    for (; i < end && x[i] == kMissingValue; ++i) y[i] = x[i];
    return i < end ? i : -1;
}

void RunningSum::block(BlockSeries& y, const BlockSeries& x, int begin, int end) {
    if (window_ <= 0 || begin >= end) return copyBlock(y, x, begin, end);
    if (start_ < 0 && (start_ = skipLeadingMissing(y, x, begin, end)) < 0) return;
    const int first = std::max(begin, start_);
    const float* in = x.at(first);
    float* out = y.at(first);
    const int filled = std::min(end, start_ + window_);
    // Kept in a register: out may alias no member, but the compiler cannot know that.
    float total = total_;
    int i = first;
    for (; i < filled; ++i) {
        total += in[i - first];
        out[i - first] = total;
    }
    // The window's oldest value leaves it; it lies in this block or x's history.
    for (; i < end; ++i) {
        total = total + in[i - first] - in[i - first - window_];
        out[i - first] = total;
    }
    total_ = total;
    kernels::storeAll(out, static_cast<std::size_t>(end - first));
}

void RunningCount::block(BlockSeries& y, const BlockSeries& x, int begin, int end) {
    if (begin >= end) return;
    if (start_ < 0 && (start_ = skipLeadingMissing(y, x, begin, end)) < 0) return;
    const int first = std::max(begin, start_);
    const float* in = x.at(first);
    float* out = y.at(first);
    const int filled = std::min(end, start_ + window_);
    int count = count_;
    int i = first;
    // A value enters the count above 0.000001 but leaves it only above 0.0001; counted
    // without branches, as CalcZb::COUNT counts.
    for (; i < filled; ++i) {
        count += static_cast<int>(in[i - first] > 0.000001);
        out[i - first] = static_cast<float>(count);
    }
    for (; i < end; ++i) {
        count -= static_cast<int>(count > 0) & static_cast<int>(in[i - first - window_] > 0.0001);
        count += static_cast<int>(in[i - first] > 0.000001);
        out[i - first] = static_cast<float>(count);
    }
    count_ = count;
}

}  // namespace etrade
