#pragma once
// The formula calculator of the K-line chart: the series operations that every indicator is
// built from. A series has one value per bar, oldest first; every value it holds has been
// rounded as its "%f" text would be (see SixDecimals.h). kMissingValue marks a value that
// does not exist; a series may open with a run of them, which the operations skip.
//
// In-place operations (SMA, EMA, EXPMEMA) take a series and a count. Output/input
// operations take the output first and never append to it: they replace entries of a
// series the caller has already filled (a copy of the input, or the missing mark), bounded
// by m_nDataNum and by both arrays' lengths.

#include "kline/SeriesAllocator.h"
#include "records/Analyse_Unit.h"

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace etrade {

// Working series keep their storage for the next computation (SeriesAllocator.h). A series
// made with a count alone holds no values yet: give one (Series(n, 0.0f)) where it is read
// before it is written.
using Series = std::vector<float, SeriesAllocator<float>>;

inline constexpr float kMissingValue = 7654321.0f;

class CalcZb {
public:
    // Number of bars the output/input operations process.
    int m_nDataNum = 0;
    void setM_nDataNum(int count) { m_nDataNum = count; }

    // Moving average of length m over the first n values; the first m - 1 average the
    // values so far. A missing value adds nothing but still counts in the divisor.
    static void SMA(Series& s, int n, int m);
    // The same average of x's values written into y, a different series; y's other entries
    // are kept.
    static void SMA(Series& y, const Series& x, int n, int m);
    // y[i] = (y[i-1] * (len - 1) + x[i]) / len from bar 1 on; bar 0 is the seed. With
    // passes, the same run that many times over its own output, in one sweep.
    static void EMA(Series& s, int n, int len, int passes = 1);
    // Running means over the first len bars, then weight 2 / (len + 1).
    static void EXPMEMA(Series& s, int n, int len);
    // The same on each series of the group, in one sweep.
    static void EXPMEMA(std::initializer_list<Series*> group, int n, int len);
    // once smoothed in place, and twice = once's result smoothed again, in one sweep.
    static void EXPMEMA(Series& once, Series& twice, int n, int len);

    // y[i + shift] = x[i]; the first shift outputs keep their entries.
    void REF(Series& y, const Series& x, int shift) const;
    // Rolling sum of len bars (partial sums first), or the running total when len is 0.
    // The output is a different series from the input.
    void SUM(Series& y, const Series& x, int len) const;
    // The same for each (output, input) pair, in one sweep.
    void SUM(std::initializer_list<std::pair<Series*, const Series*>> pairs, int len) const;
    // Highest and lowest of the last len bars; ties go to the newer bar.
    void HHV(Series& y, const Series& x, int len) const;
    void LLV(Series& y, const Series& x, int len) const;
    // Mean absolute deviation of the last len bars.
    void AVEDEV(Series& y, const Series& x, int len) const;
    // How many of the last len values are true: a value counts in above 0.000001 and is
    // taken out again only above 0.0001.
    void COUNT(Series& y, const Series& x, int len) const;
    // Population standard deviation of the last len bars.
    void STD(Series& y, const Series& x, int len) const;

    // Lowest low and highest high of the n bars ending at bar current; false (nothing
    // written) when the first of them does not exist.
    static bool LOW_HIGH(std::span<const Analyse_Unit> bars, int current, int n, float& theLow, float& theHigh);

    // Length of the leading run of missing values among the first count entries.
    static int GetMeanlessNum1(const Series& s, int count);

    // Kept for formulas that work on plain float buffers; no indicator of the chart uses them.
    void SET_NULL(std::span<float> buf, int from, int num) const;
    static void SUB(std::span<const float> a, std::span<const float> b, int count, std::span<float> result);
    static int GetMeanlessNum(std::span<const float> buf, int count);
    void EXPMA(Series& y, const Series& x, int len) const;
    void Dma(Series& y, const Series& x, const Series& a) const;
    static void QLMEMA(Series&, const Series&, int) {}

private:
    template <bool kHighest>
    void extreme(Series& y, const Series& x, int len) const;
};

}  // namespace etrade
