#pragma once
// Building the series an indicator works on.

#include "kline/CalcZb.h"
#include "kline/SixDecimals.h"

#include <span>

namespace etrade {

// count values f(0) .. f(count - 1), each stored as a series stores it.
template <class F>
Series makeSeries(int count, F f) {
    Series s(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) s[i] = storedValue(f(i));
    return s;
}

// One bar field for the first count bars.
inline Series barSeries(std::span<const Analyse_Unit> bars, int count, float Analyse_Unit::*field) {
    return makeSeries(count, [&](int i) { return bars[i].*field; });
}

inline int barCount(std::span<const Analyse_Unit> bars) {
    return static_cast<int>(bars.size());
}

// REF(x, shift) as the indicators use it: into a copy of x, so the first shift bars keep
// their own value.
inline Series shifted(const CalcZb& calc, const Series& x, int shift) {
    Series y = x;
    calc.REF(y, x, shift);
    return y;
}

// SMA(x, m) over the first n bars of a copy of x.
inline Series averaged(Series x, int n, int m) {
    CalcZb::SMA(x, n, m);
    return x;
}

}  // namespace etrade
