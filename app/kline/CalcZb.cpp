#include "kline/CalcZb.h"

#include "kline/SeriesKernels.h"
#include "kline/SixDecimals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace etrade {

namespace {

int sizeOf(const Series& s) { return static_cast<int>(s.size()); }

// The shared walk of AVEDEV and STD: the running mean moves by one entering and one
// leaving value per bar, and each bar sums term() over its whole window. finish() turns a
// sum into the stored value.
template <class Term, class Deviations, class Finish>
void windowSpread(Series& y, const Series& x, int len, int c, int dataNum, Term term, Deviations deviations,
                  Finish finish) {
    const float divisor = static_cast<float>(len);
    const int first = c + len - 1;
    if (sizeOf(x) <= first) return;
    float mean = 0;
    for (int k = c; k <= first; ++k) mean += x[k] / divisor;
    const int end = std::min({dataNum, sizeOf(x), sizeOf(y)});
    if (first >= sizeOf(y)) return;
    // The first window is summed from its oldest value.
    float acc = 0;
    for (int k = c; k <= first; ++k) acc += term(x[k] - mean);
    y[first] = finish(acc / divisor);
    if (end <= first + 1) return;
    Series means(end);
    for (int i = first + 1; i < end; ++i) {
        mean = mean + (x[i] - x[i - len]) / divisor;
        means[i] = mean;
    }
    Series sums(end);
    deviations(x.data(), means.data(), len, first + 1, end, sums.data());
    for (int i = first + 1; i < end; ++i) y[i] = finish(sums[i] / divisor);
}

}  // namespace

namespace {

// SMA's averages of v's first n values into out, v without missing marks.
void averagesInto(const float* v, int n, int m, float* out) {
    float prefix = 0;
    for (int i = 0; i < m - 1; ++i) {
        prefix += v[i];
        out[i] = storedValue(prefix / static_cast<float>(i + 1));
    }
    kernels::windowMeans(v, m, m - 1, n, out);
}

// Compared as bits, which for this one value is the same as comparing floats, so that the
// loops below run as vector code.
constexpr std::uint32_t kMissingBits = std::bit_cast<std::uint32_t>(kMissingValue);

bool isMissing(float v) { return std::bit_cast<std::uint32_t>(v) == kMissingBits; }

bool holdsMissing(const Series& s, int n) {
    // No early exit, and the flags gathered as whole numbers: so it runs as vector code.
    std::uint32_t found = 0;
    const float* v = s.data();
    for (int i = 0; i < n; ++i) found |= static_cast<std::uint32_t>(isMissing(v[i]));
    return found != 0;
}

// The first n values of s with the missing mark as 0.
Series withoutMissing(const Series& s, int n) {
    Series v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = isMissing(s[i]) ? 0.0f : s[i];
    return v;
}

}  // namespace

void CalcZb::SMA(Series& s, int n, int m) {
    n = std::min(n, sizeOf(s));
    if (m <= 0 || n <= 0 || m > n) return;
    // The missing mark adds nothing to a sum; it still counts in the divisor.
    const Series v = withoutMissing(s, n);
    averagesInto(v.data(), n, m, s.data());
}

void CalcZb::SMA(Series& y, const Series& x, int n, int m) {
    n = std::min({n, sizeOf(x), sizeOf(y)});
    if (m <= 0 || n <= 0 || m > n) return;
    if (!holdsMissing(x, n)) return averagesInto(x.data(), n, m, y.data());
    const Series v = withoutMissing(x, n);
    averagesInto(v.data(), n, m, y.data());
}

namespace {

// One smoothing step: (previous × keep + weight × value) ÷ divisor, as a series stores it.
struct Smoothing {
    float keep;
    float weight;
    float divisor;
    template <class Rounding>
    float apply(float previous, float value) const {
        return storedValue<Rounding>((previous * keep + weight * value) / divisor);
    }
};

// Chains that do not depend on each other, advanced together so that their steps overlap.
// Always inlined, so that a copy built for another processor rounds as that one does.
template <std::size_t K, class Rounding>
[[gnu::always_inline]] inline void sideBySide(const std::array<float*, K>& s, int begin, int end, Smoothing step) {
    if (end <= begin) return;
    std::array<float, K> last;
    for (std::size_t k = 0; k < K; ++k) last[k] = s[k][begin - 1];
    for (int i = begin; i < end; ++i) {
        for (std::size_t k = 0; k < K; ++k) {
            last[k] = step.apply<Rounding>(last[k], s[k][i]);
            s[k][i] = last[k];
        }
    }
}

// Passes of one smoothing, each over the output of the pass before. Pass k at bar i needs
// only pass k - 1 at bar i, so all passes advance in one sweep. The input is read from
// out[0] before the first pass overwrites it.
template <std::size_t K, class Rounding>
[[gnu::always_inline]] inline void cascade(const std::array<float*, K>& out, int begin, int end, Smoothing step) {
    if (end <= begin) return;
    std::array<float, K> last;
    for (std::size_t k = 0; k < K; ++k) last[k] = out[k][begin - 1];
    for (int i = begin; i < end; ++i) {
        float v = out[0][i];
        for (std::size_t k = 0; k < K; ++k) {
            v = step.apply<Rounding>(last[k], v);
            last[k] = v;
            out[k][i] = v;
        }
    }
}

// The chains' copies for processors that round in one instruction, and the choice between
// them and the plain ones. Each rounded step is a link of its chain, so a shorter rounding
// shortens every step.
template <std::size_t K>
KLINE_ROUNDING_TARGET void sideBySideByInstruction(const std::array<float*, K>& s, int begin, int end, Smoothing step) {
    sideBySide<K, InstructionRounding>(s, begin, end, step);
}

template <std::size_t K>
KLINE_ROUNDING_TARGET void cascadeByInstruction(const std::array<float*, K>& out, int begin, int end, Smoothing step) {
    cascade<K, InstructionRounding>(out, begin, end, step);
}

template <std::size_t K>
void runSideBySide(const std::array<float*, K>& s, int begin, int end, Smoothing step) {
    if (roundsByInstruction())
        sideBySideByInstruction<K>(s, begin, end, step);
    else
        sideBySide<K, ConstantRounding>(s, begin, end, step);
}

template <std::size_t K>
void runCascade(const std::array<float*, K>& out, int begin, int end, Smoothing step) {
    if (roundsByInstruction())
        cascadeByInstruction<K>(out, begin, end, step);
    else
        cascade<K, ConstantRounding>(out, begin, end, step);
}

Smoothing emaStep(int len) { return {static_cast<float>(len - 1), 1.0f, static_cast<float>(len)}; }

Smoothing expmemaStep(int len) { return {static_cast<float>(len - 1), 2.0f, static_cast<float>(len + 1)}; }

// Running totals of several inputs with the same leading missing run, side by side. The
// outputs take the raw totals and are rounded afterwards, off the chain of additions.
template <std::size_t K>
void runningSums(const std::array<float*, K>& y, const std::array<const float*, K>& x, int c, int window, int end) {
    std::array<float, K> total{};
    int i = c;
    for (; i < end && i < c + window; ++i) {
        for (std::size_t k = 0; k < K; ++k) {
            total[k] += x[k][i];
            y[k][i] = total[k];
        }
    }
    for (; i < end; ++i) {
        for (std::size_t k = 0; k < K; ++k) {
            total[k] = total[k] + x[k][i] - x[k][i - window];
            y[k][i] = total[k];
        }
    }
    for (std::size_t k = 0; k < K; ++k)
        if (end > c) kernels::storeAll(y[k] + c, static_cast<std::size_t>(end - c));
}

}  // namespace

void CalcZb::EMA(Series& s, int n, int len, int passes) {
    if (len <= 0 || n < 2) return;
    const int end = std::min(n, sizeOf(s));
    const Smoothing step = emaStep(len);
    float* p = s.data();
    for (; passes >= 3; passes -= 3) runCascade<3>({p, p, p}, 1, end, step);
    if (passes == 2) runCascade<2>({p, p}, 1, end, step);
    if (passes == 1) runCascade<1>({p}, 1, end, step);
}

void CalcZb::EXPMEMA(Series& s, int n, int len) { EXPMEMA({&s}, n, len); }

void CalcZb::EXPMEMA(std::initializer_list<Series*> group, int n, int len) {
    if (len <= 0) return;
    for (Series* s : group) SMA(*s, std::min(n, len), len);
    if (len >= n) return;
    const Smoothing step = expmemaStep(len);
    auto endOf = [n](const Series* s) { return std::min(n, sizeOf(*s)); };
    Series* const* g = group.begin();
    if (group.size() == 3 && endOf(g[0]) == endOf(g[1]) && endOf(g[0]) == endOf(g[2])) {
        runSideBySide<3>({g[0]->data(), g[1]->data(), g[2]->data()}, len, endOf(g[0]), step);
        return;
    }
    for (Series* s : group) runSideBySide<1>({s->data()}, len, endOf(s), step);
}

void CalcZb::EXPMEMA(Series& once, Series& twice, int n, int len) {
    if (len <= 0) {
        twice = once;
        return;
    }
    SMA(once, std::min(n, len), len);
    twice = once;
    SMA(twice, std::min(n, len), len);
    if (len >= n) return;
    runCascade<2>({once.data(), twice.data()}, len, std::min(n, sizeOf(once)), expmemaStep(len));
}

void CalcZb::REF(Series& y, const Series& x, int shift) const {
    if (shift < 0 || shift >= m_nDataNum) return;
    const int count = std::min({sizeOf(x), sizeOf(y) - shift, m_nDataNum - shift});
    std::copy(x.begin(), x.begin() + std::max(count, 0), y.begin() + shift);
}

void CalcZb::SUM(Series& y, const Series& x, int len) const { SUM({{&y, &x}}, len); }

void CalcZb::SUM(std::initializer_list<std::pair<Series*, const Series*>> pairs, int len) const {
    const int d = m_nDataNum;
    const int window = (len > 0 && len < d) ? len : d;
    if (window <= 0 || pairs.size() == 0) return;
    auto cOf = [d](const auto& pair) { return GetMeanlessNum1(*pair.second, d); };
    auto endOf = [d](const auto& pair) { return std::min({d, sizeOf(*pair.second), sizeOf(*pair.first)}); };
    const auto* p = pairs.begin();
    const int c = cOf(p[0]);
    const bool alike =
        c < d && std::all_of(p, pairs.end(), [&](const auto& q) { return cOf(q) == c && endOf(q) == endOf(p[0]); });
    if (alike && pairs.size() == 4) {
        runningSums<4>({p[0].first->data(), p[1].first->data(), p[2].first->data(), p[3].first->data()},
                       {p[0].second->data(), p[1].second->data(), p[2].second->data(), p[3].second->data()}, c, window,
                       endOf(p[0]));
    } else if (alike && pairs.size() == 3) {
        runningSums<3>({p[0].first->data(), p[1].first->data(), p[2].first->data()},
                       {p[0].second->data(), p[1].second->data(), p[2].second->data()}, c, window, endOf(p[0]));
    } else if (alike && pairs.size() == 2) {
        runningSums<2>({p[0].first->data(), p[1].first->data()}, {p[0].second->data(), p[1].second->data()}, c, window,
                       endOf(p[0]));
    } else {
        for (const auto& q : pairs)
            if (cOf(q) < d) runningSums<1>({q.first->data()}, {q.second->data()}, cOf(q), window, endOf(q));
    }
}

template <bool kHighest>
void CalcZb::extreme(Series& y, const Series& x, int len) const {
    const int d = m_nDataNum;
    const int window = len > 0 ? len : d;
    const int c = GetMeanlessNum1(x, d);
    const int end = std::min({d, sizeOf(x), sizeOf(y)});
    // Until the first window is full only a window as long as all bars writes anything: the
    // extreme so far, of equal values the newer.
    if (window >= 3 && window == d) {
        float best = c < end ? x[c] : 0;
        for (int i = c + 1; i <= c + window - 2 && i < end; ++i) {
            if (kHighest ? x[i] >= best : x[i] <= best) best = x[i];
            y[i] = best;
        }
    }
    // From then on each bar holds the extreme of its full window; Y[c] is never written.
    const int first = window < 3 ? c + 1 : c + window - 1;
    if (first >= end) return;
    if (kHighest)
        kernels::windowHighest(x.data(), window, first, end, y.data());
    else
        kernels::windowLowest(x.data(), window, first, end, y.data());
}

void CalcZb::HHV(Series& y, const Series& x, int len) const { extreme<true>(y, x, len); }

void CalcZb::LLV(Series& y, const Series& x, int len) const { extreme<false>(y, x, len); }

void CalcZb::AVEDEV(Series& y, const Series& x, int len) const {
    const int c = GetMeanlessNum1(x, m_nDataNum);
    if (len <= 0 || c + len > m_nDataNum) return;
    windowSpread(
        y, x, len, c, m_nDataNum, [](float dev) { return std::fabs(dev); }, kernels::windowAbsoluteDeviations,
        [](float v) { return storedValue(v); });
}

void CalcZb::STD(Series& y, const Series& x, int len) const {
    const int c = GetMeanlessNum1(x, m_nDataNum);
    if (len <= 0 || c + len > m_nDataNum) return;
    windowSpread(
        y, x, len, c, m_nDataNum, [](float dev) { return dev * dev; }, kernels::windowSquaredDeviations,
        [](float v) { return storedValue(std::sqrt(v)); });
}

void CalcZb::COUNT(Series& y, const Series& x, int len) const {
    const int d = m_nDataNum;
    const int window = len > 0 ? len : d;
    const int c = GetMeanlessNum1(x, d);
    if (c >= d) return;
    const int end = std::min({d, sizeOf(x), sizeOf(y)});
    // A value enters the count above 0.000001 but leaves it only above 0.0001.
    int count = 0;
    int i = c;
    // Counted without branches: whether a bar counts is as random as the bars.
    for (; i < end && i < c + window; ++i) {
        count += static_cast<int>(x[i] > 0.000001);
        y[i] = static_cast<float>(count);
    }
    for (; i < end; ++i) {
        count -= static_cast<int>(count > 0) & static_cast<int>(x[i - window] > 0.0001);
        count += static_cast<int>(x[i] > 0.000001);
        y[i] = static_cast<float>(count);
    }
}

bool CalcZb::LOW_HIGH(std::span<const Analyse_Unit> bars, int current, int n, float& theLow, float& theHigh) {
    const int first = current - n >= 0 ? current - n + 1 : 0;
    const auto count = static_cast<int>(bars.size());
    if (first >= count) return false;
    float high = bars[first].highp;
    float low = bars[first].lowp;
    // High and low are tested independently: an outside bar sets both.
    for (int i = first + 1; i <= current && i < count; ++i) {
        high = std::max(high, bars[i].highp);
        low = std::min(low, bars[i].lowp);
    }
    theLow = low;
    theHigh = high;
    return true;
}

int CalcZb::GetMeanlessNum1(const Series& s, int count) { return GetMeanlessNum(std::span<const float>(s), count); }

void CalcZb::SET_NULL(std::span<float> buf, int from, int num) const {
    if (from < 0) return;
    const int count = std::min({num, m_nDataNum, static_cast<int>(buf.size()) - from});
    for (int i = 0; i < count; ++i) buf[from + i] = kMissingValue;
}

void CalcZb::SUB(std::span<const float> a, std::span<const float> b, int count, std::span<float> result) {
    const auto end = std::min({static_cast<std::size_t>(std::max(count, 0)), a.size(), b.size(), result.size()});
    for (std::size_t i = 0; i < end; ++i) result[i] = a[i] - b[i];
}

int CalcZb::GetMeanlessNum(std::span<const float> buf, int count) {
    if (count <= 0) return 0;
    const int end = std::min(count, static_cast<int>(buf.size()));
    int i = 0;
    while (i < end && buf[i] == kMissingValue) ++i;
    return i;
}

void CalcZb::EXPMA(Series& y, const Series& x, int len) const {
    const int d = m_nDataNum;
    const int b = GetMeanlessNum1(y, d);
    if (len < 0 || b + len > d) return;
    const int end = std::min({d, sizeOf(x), sizeOf(y)});
    if (b >= end) return;
    y[b] = x[b];
    const auto keep = static_cast<float>(len - 1);
    const auto divisor = static_cast<float>(len + 1);
    for (int i = b + 1; i < end; ++i) y[i] = storedValue((y[i - 1] * keep + 2.0f * x[i]) / divisor);
}

void CalcZb::Dma(Series& y, const Series& x, const Series& a) const {
    const int end = std::min({m_nDataNum, sizeOf(x), sizeOf(a), sizeOf(y)});
    auto missing = [](float v) { return std::fabs(v - kMissingValue) < 0.00001; };
    int i = 0;
    while (i < end && missing(x[i]) && missing(a[i])) ++i;
    if (i == 0) return;
    for (int j = i; j < end; ++j) y[j] = a[j] < 1.00001 ? storedValue(a[j] * x[j] + (1 - a[j]) * y[j - 1]) : x[j];
}

}  // namespace etrade
