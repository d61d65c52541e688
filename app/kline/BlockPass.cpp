#include "kline/BlockPass.h"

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

}  // namespace etrade
