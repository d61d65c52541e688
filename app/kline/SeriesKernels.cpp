#include "kline/SeriesKernels.h"

#include "kline/SixDecimals.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The helpers below pass 256-bit vectors by value; they are always inlined, so no call
// between differently built objects ever passes one. The note comes at the end of the
// compilation unit, so this file is compiled on its own (see CMakeLists.txt).
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// A copy of each kernel for processors with 512-bit and with 256-bit vectors, picked when the
// program loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KLINE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KLINE_VECTOR_CLONES
#endif

namespace etrade::kernels {

namespace {

using f8 = float __attribute__((vector_size(32)));
using i8 = std::int32_t __attribute__((vector_size(32)));
using d8 = double __attribute__((vector_size(64)));
using l8 = std::int64_t __attribute__((vector_size(64)));

inline __attribute__((always_inline)) f8 load(const float* p) {
    f8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void store(float* p, f8 v) { std::memcpy(p, &v, sizeof v); }

inline __attribute__((always_inline)) f8 absolute(f8 v) { return (f8)((i8)v & 0x7fffffff); }

// storedValue() on eight values: the same steps as sixDecimals(), the choices made by
// masks instead of branches.
inline __attribute__((always_inline)) f8 stored8(f8 v) {
    const d8 d = __builtin_convertvector(v, d8) * 1e6;
    const d8 r = (d8)((l8)((d + kWholeRounder) - kWholeRounder) | ((l8)d & INT64_MIN));
    const f8 rounded = __builtin_convertvector(r * 1e-6, f8);
    const f8 mag = absolute(v);
    const f8 kept = mag < kSixDecimalsExact ? rounded : v;
    return mag <= 3.40282347e38f ? kept : f8{};
}

}  // namespace

KLINE_VECTOR_CLONES void storeAll(float* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) store(v + i, stored8(load(v + i)));
    for (; i < n; ++i) v[i] = storedValue(v[i]);
}

namespace {

// sixDecimalsIntegerPart() on eight values. The whole part of the rounded micros is their
// quotient by 10^6 cut toward zero: below 2^23 a quotient that is not whole lies at least
// 10^-6 from the next whole number, far more than its rounding error, so cutting the double
// quotient gives the integer division's result.
inline __attribute__((always_inline)) f8 integerPart8(f8 v) {
    const f8 mag = absolute(v);
    const auto small = mag < 8388608.0f;
    const d8 d = __builtin_convertvector(small ? v : f8{}, d8) * 1e6;
    const d8 micros = (d + kWholeRounder) - kWholeRounder;
    const f8 whole = __builtin_convertvector(__builtin_convertvector(micros / 1e6, i8), f8);
    const f8 kept = small ? whole : v;
    return mag <= 3.40282347e38f ? kept : f8{};
}

}  // namespace

KLINE_VECTOR_CLONES void integerPartAll(float* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) store(v + i, integerPart8(load(v + i)));
    for (; i < n; ++i) v[i] = sixDecimalsIntegerPart(v[i]);
}

namespace {

// Each output's window is summed in its own order whatever the blocking: K blocks of eight
// outputs go side by side only so that their chains of additions overlap.
template <int K, class Window>
inline __attribute__((always_inline)) int windowBlocks(int first, int end, Window window) {
    int i = first;
    for (; i + 8 * K <= end; i += 8 * K) window.template run<K>(i);
    return i;
}

struct MeanWindow {
    const float* v;
    int m;
    float* out;
    template <int K>
    inline __attribute__((always_inline)) void run(int i) const {
        f8 acc[K] = {};
        const float* base = v + i - m + 1;
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < K; ++k) acc[k] += load(base + j + 8 * k);
        for (int k = 0; k < K; ++k) store(out + i + 8 * k, stored8(acc[k] / static_cast<float>(m)));
    }
};

template <bool kSquared>
struct DeviationWindow {
    const float* x;
    const float* mean;
    int len;
    float* sums;
    template <int K>
    inline __attribute__((always_inline)) void run(int i) const {
        f8 acc[K] = {};
        f8 m[K];
        for (int k = 0; k < K; ++k) m[k] = load(mean + i + 8 * k);
        for (int j = 0; j < len; ++j) {
            for (int k = 0; k < K; ++k) {
                const f8 dev = load(x + i + 8 * k - j) - m[k];
                if constexpr (kSquared)
                    acc[k] += dev * dev;
                else
                    acc[k] += absolute(dev);
            }
        }
        for (int k = 0; k < K; ++k) store(sums + i + 8 * k, acc[k]);
    }
};

}  // namespace

KLINE_VECTOR_CLONES void windowMeans(const float* v, int m, int first, int end, float* out) {
    const MeanWindow window{v, m, out};
    int i = windowBlocks<4>(first, end, window);
    i = windowBlocks<1>(i, end, window);
    const auto divisor = static_cast<float>(m);
    for (; i < end; ++i) {
        float acc = 0;
        for (int j = i - m + 1; j <= i; ++j) acc += v[j];
        out[i] = storedValue(acc / divisor);
    }
}

KLINE_VECTOR_CLONES void windowAbsoluteDeviations(const float* x, const float* mean, int len, int first, int end,
                                                  float* sums) {
    const DeviationWindow<false> window{x, mean, len, sums};
    int i = windowBlocks<4>(first, end, window);
    i = windowBlocks<1>(i, end, window);
    for (; i < end; ++i) {
        float acc = 0;
        for (int k = 0; k < len; ++k) acc += std::fabs(x[i - k] - mean[i]);
        sums[i] = acc;
    }
}

KLINE_VECTOR_CLONES void windowSquaredDeviations(const float* x, const float* mean, int len, int first, int end,
                                                 float* sums) {
    const DeviationWindow<true> window{x, mean, len, sums};
    int i = windowBlocks<4>(first, end, window);
    i = windowBlocks<1>(i, end, window);
    for (; i < end; ++i) {
        float acc = 0;
        for (int k = 0; k < len; ++k) {
            const float dev = x[i - k] - mean[i];
            acc += dev * dev;
        }
        sums[i] = acc;
    }
}

namespace {

// Scans each window from its oldest value, so that of equal values the newest stays.
template <bool kHighest>
inline __attribute__((always_inline)) void windowExtremes(const float* x, int len, int first, int end, float* out) {
    int i = first;
    for (; i + 8 <= end; i += 8) {
        const float* base = x + i - len + 1;
        f8 best = load(base);
        for (int j = 1; j < len; ++j) {
            const f8 v = load(base + j);
            best = (kHighest ? v >= best : v <= best) ? v : best;
        }
        store(out + i, best);
    }
    for (; i < end; ++i) {
        float best = x[i - len + 1];
        for (int j = i - len + 2; j <= i; ++j)
            if (kHighest ? x[j] >= best : x[j] <= best) best = x[j];
        out[i] = best;
    }
}

}  // namespace

KLINE_VECTOR_CLONES void windowHighest(const float* x, int len, int first, int end, float* out) {
    windowExtremes<true>(x, len, first, end, out);
}

KLINE_VECTOR_CLONES void windowLowest(const float* x, int len, int first, int end, float* out) {
    windowExtremes<false>(x, len, first, end, out);
}

}  // namespace etrade::kernels

#undef KLINE_VECTOR_CLONES
