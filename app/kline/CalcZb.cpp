#include "kline/CalcZb.h"

#include "kline/SixDecimals.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

int sizeOf(const Series& s) {
    return static_cast<int>(s.size());
}

// out[i] = the mean of v[i - m + 1 .. i] for first <= i < end, each sum taken from the oldest
// value on, as a plain loop would. Eight windows advance together so that the sums, which
// are independent of each other, run side by side.
void windowMeans(const float* v, int m, int first, int end, float* out) {
    const float divisor = static_cast<float>(m);
    int i = first;
    for (; i + 8 <= end; i += 8) {
        float acc[8] = {};
        const float* base = v + i - m + 1;
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 8; ++k) acc[k] += base[j + k];
        for (int k = 0; k < 8; ++k) out[i + k] = storedValue(acc[k] / divisor);
    }
    for (; i < end; ++i) {
        float acc = 0;
        for (int j = i - m + 1; j <= i; ++j) acc += v[j];
        out[i] = storedValue(acc / divisor);
    }
}

// The deviation of the window ending at each bar from that bar's mean, for first <= i <
// end: the sum over k = 0 .. len - 1 of term(x[i - k] - mean[i]), newest value first.
template <class Term>
void windowDeviations(const float* x, const float* mean, int len, int first, int end, float* sums, Term term) {
    int i = first;
    for (; i + 8 <= end; i += 8) {
        float acc[8] = {};
        for (int k = 0; k < len; ++k)
            for (int b = 0; b < 8; ++b) acc[b] += term(x[i + b - k] - mean[i + b]);
        std::copy(acc, acc + 8, sums + i);
    }
    for (; i < end; ++i) {
        float acc = 0;
        for (int k = 0; k < len; ++k) acc += term(x[i - k] - mean[i]);
        sums[i] = acc;
    }
}

// The shared walk of AVEDEV and STD: the running mean moves by one entering and one
// leaving value per bar, and each bar sums term() over its whole window. finish() turns a
// sum into the stored value.
template <class Term, class Finish>
void windowSpread(Series& y, const Series& x, int len, int c, int dataNum, Term term, Finish finish) {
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
    windowDeviations(x.data(), means.data(), len, first + 1, end, sums.data(), term);
    for (int i = first + 1; i < end; ++i) y[i] = finish(sums[i] / divisor);
}

}  // namespace

void CalcZb::SMA(Series& s, int n, int m) {
    n = std::min(n, sizeOf(s));
    if (m <= 0 || n <= 0 || m > n) return;
    // The missing mark adds nothing to a sum; it still counts in the divisor.
    Series v(s.begin(), s.begin() + n);
    std::replace(v.begin(), v.end(), kMissingValue, 0.0f);
    float prefix = 0;
    for (int i = 0; i < m - 1; ++i) {
        prefix += v[i];
        s[i] = storedValue(prefix / static_cast<float>(i + 1));
    }
    windowMeans(v.data(), m, m - 1, n, s.data());
}

void CalcZb::EMA(Series& s, int n, int len) {
    if (len <= 0 || n < 2) return;
    const int end = std::min(n, sizeOf(s));
    const auto keep = static_cast<float>(len - 1);
    const auto divisor = static_cast<float>(len);
    for (int i = 1; i < end; ++i) s[i] = storedValue((s[i - 1] * keep + s[i]) / divisor);
}

void CalcZb::EXPMEMA(Series& s, int n, int len) {
    if (len <= 0) return;
    SMA(s, std::min(n, len), len);
    if (len >= n) return;
    const int end = std::min(n, sizeOf(s));
    const auto keep = static_cast<float>(len - 1);
    const auto divisor = static_cast<float>(len + 1);
    for (int i = len; i < end; ++i) s[i] = storedValue((s[i - 1] * keep + 2.0f * s[i]) / divisor);
}

void CalcZb::REF(Series& y, const Series& x, int shift) const {
    if (shift < 0 || shift >= m_nDataNum) return;
    const int count = std::min({sizeOf(x), sizeOf(y) - shift, m_nDataNum - shift});
    std::copy(x.begin(), x.begin() + std::max(count, 0), y.begin() + shift);
}

void CalcZb::SUM(Series& y, const Series& x, int len) const {
    const int d = m_nDataNum;
    const int window = (len > 0 && len < d) ? len : d;
    const int c = GetMeanlessNum1(x, d);
    if (window <= 0 || c >= d) return;
    const int end = std::min({d, sizeOf(x), sizeOf(y)});
    float total = 0;
    int i = c;
    for (; i < end && i < c + window; ++i) {
        total += x[i];
        y[i] = storedValue(total);
    }
    for (; i < end; ++i) {
        total = total + x[i] - x[i - window];
        y[i] = storedValue(total);
    }
}

template <bool kHighest>
void CalcZb::extreme(Series& y, const Series& x, int len) const {
    const int d = m_nDataNum;
    const int window = len > 0 ? len : d;
    const int c = GetMeanlessNum1(x, d);
    const int end = std::min({d, sizeOf(x), sizeOf(y)});
    // Ties go to the newer bar.
    auto atLeast = [](float a, float b) { return kHighest ? a >= b : a <= b; };
    int g = c;
    // Until the first window is full only a window as long as all bars writes anything.
    if (window >= 3 && c + 1 < d) {
        for (int i = c + 1; i <= c + window - 2 && i < end; ++i) {
            if (atLeast(x[i], x[g])) g = i;
            if (window == d) y[i] = x[g];
        }
    }
    for (int i = window < 3 ? c + 1 : c + window - 1; i < end; ++i) {
        if (i - g < window) {
            if (atLeast(x[i], x[g])) g = i;
        } else {
            g = i - window + 1;
            for (int j = g + 1; j <= i; ++j)
                if (atLeast(x[j], x[g])) g = j;
        }
        y[i] = x[g];
    }
}

void CalcZb::HHV(Series& y, const Series& x, int len) const {
    extreme<true>(y, x, len);
}

void CalcZb::LLV(Series& y, const Series& x, int len) const {
    extreme<false>(y, x, len);
}

void CalcZb::AVEDEV(Series& y, const Series& x, int len) const {
    const int c = GetMeanlessNum1(x, m_nDataNum);
    if (len <= 0 || c + len > m_nDataNum) return;
    windowSpread(
        y, x, len, c, m_nDataNum, [](float dev) { return std::fabs(dev); }, [](float v) { return storedValue(v); });
}

void CalcZb::STD(Series& y, const Series& x, int len) const {
    const int c = GetMeanlessNum1(x, m_nDataNum);
    if (len <= 0 || c + len > m_nDataNum) return;
    windowSpread(
        y, x, len, c, m_nDataNum, [](float dev) { return dev * dev; },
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
    for (; i < end && i < c + window; ++i) {
        if (x[i] > 0.000001) ++count;
        y[i] = static_cast<float>(count);
    }
    for (; i < end; ++i) {
        if (count > 0 && x[i - window] > 0.0001) --count;
        if (x[i] > 0.000001) ++count;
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

int CalcZb::GetMeanlessNum1(const Series& s, int count) {
    return GetMeanlessNum(std::span<const float>(s), count);
}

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
