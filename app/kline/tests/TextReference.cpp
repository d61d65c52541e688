/*
 * Computes reference indicator values with most intermediate series kept as printed text, so that
 * the rounding to six decimals at each step is part of the result. referenceIndicator clears the
 * output, gives Calc the bar count and picks one function by index. Most of these print the bars
 * into Text series, run them through the Calc primitives and read the floats back into the
 * records, while MACD and RSI recur directly on record fields. The primitives leave entries they
 * cannot compute as the caller filled them, so what a series is initialised with decides the
 * values of the earliest bars.
 */
#include "TextReference.h"

#include "TextRoundTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace etrade::test {

namespace {

using Text = std::vector<std::string>;
// Marks an entry that has no value yet. The number is whole and below 2^24, so a float holds it
// exactly and the == tests still match after a trip through text.
constexpr float kMissing = 7654321.0f;

// Non-finite results become 0 before printing, so a division by zero enters the next step as 0 and
// cannot spread through later sums.
std::string txt(float v) { return percentF(std::isfinite(v) ? v : 0.0f); }
// Keeps every digit of the integer. Precision can be lost only when val reads it back, since a
// float cannot hold every integer above 2^24.
std::string txtInt(long v) { return std::to_string(v); }
float val(const std::string& s) { return readFloat(s); }
// The same guard as in txt, for values that go into a record without being rounded through text.
float drawable(float v) { return std::isfinite(v) ? v : 0.0f; }

// ---- The primitives, as written ----

struct Calc {
    // The number of bars. It bounds the loops of the non-static primitives, so it must be set
    // before they are called.
    int D = 0;

    // Counts the missing entries at the front only, stopping at the first real value: missing,
    // missing, 5 gives 2. The primitives start their windows there.
    int meanless(const Text& s, int k) const {
        if (k <= 0) return 0;
        int c = 0;
        while (c < k && c < static_cast<int>(s.size()) && val(s[c]) == kMissing) ++c;
        return c;
    }

    // Replaces s by its m-entry average in place. It runs from the newest entry down because each
    // window needs the raw older entries; going upward would average averages. With m > n nothing
    // changes.
    static void SMA(Text& s, int n, int m) {
        if (m <= 0 || n <= 0 || m > n) return;
        for (int i = n - 1; i >= m - 1; --i) {
            float sum = 0;
            for (int j = i - m + 1; j <= i; ++j)
                if (val(s[j]) != kMissing) sum += val(s[j]);
            // The divisor stays m even when missing entries were skipped, so they weigh in as
            // zeros.
            s[i] = txt(sum / m);
        }
        // The first m - 1 entries have no full window and average what there is: with m = 3, entry
        // 1 becomes the mean of entries 0 and 1.
        for (int i = m - 2; i >= 0; --i) {
            float sum = 0;
            for (int j = 0; j <= i; ++j)
                if (val(s[j]) != kMissing) sum += val(s[j]);
            s[i] = txt(sum / (i + 1));
        }
    }

    // Runs upward, unlike SMA, because each step needs the smoothed and already rounded entry
    // before it. Entry 0 is the seed and stays as it is.
    static void EMA(Text& s, int n, int len) {
        if (len <= 0 || n < 2) return;
        for (int i = 1; i < n; ++i) s[i] = txt((val(s[i - 1]) * (len - 1) + val(s[i])) / len);
    }

    static void EXPMEMA(Text& s, int n, int len) {
        if (len <= 0) return;
        // Seeds the first len entries with growing averages. If n < len, SMA is asked for a window
        // longer than its count and returns, so a short series stays raw.
        SMA(s, std::min(n, len), len);
        if (len >= n) return;
        // The newest value weighs 2 / (len + 1): for len = 14 the step is (previous * 13 + 2 *
        // current) / 15.
        for (int i = len; i < n; ++i) s[i] = txt((val(s[i - 1]) * (len - 1) + 2 * val(s[i])) / (len + 1));
    }

    // Writes x into y, shift bars later. The first shift entries of y keep what the caller put
    // there; callers that start with a copy of x thus compare the first bar with itself.
    void REF(Text& y, const Text& x, int shift) const {
        if (shift < 0 || shift >= D) return;
        for (int i = 0; i < static_cast<int>(x.size()) && shift + i < static_cast<int>(y.size()) && i < D - shift; ++i)
            y[i + shift] = x[i];
    }

    void SUM(Text& y, const Text& x, int len) const {
        // A length of 0, or one not below D, means a running total over the whole history.
        const int L = (len > 0 && len < D) ? len : D;
        const int c = meanless(x, D);
        if (L <= 0 || c >= D) return;
        const int end = std::min({D, static_cast<int>(x.size()), static_cast<int>(y.size())});
        float total = 0;
        int i = c;
        // Until L entries have been seen the totals are partial, growing from the first real
        // value.
        for (int k = 0; k < L && i < end; ++k, ++i) {
            total += val(x[i]);
            y[i] = txt(total);
        }
        // From here the window slides: one entry comes in and the one L bars back drops out. The
        // running total stays an unrounded float; only the stored copy goes through text.
        for (; i < end; ++i) {
            total = total + val(x[i]) - val(x[i - L]);
            y[i] = txt(total);
        }
    }

    // Keeps in g the index of the best entry of the window. Ties move g to the newer entry, which
    // stays in the window longer and puts off the next rescan.
    void extreme(Text& y, const Text& x, int len, bool high) const {
        auto better = [high](float a, float b) { return high ? a >= b : a <= b; };
        const int L = len > 0 ? len : D;
        const int c = meanless(x, D);
        const int xs = static_cast<int>(x.size());
        int g = c;
        if (L >= 3 && c + 1 < D) {
            // Finds the best of the first L - 1 entries without writing y, so those bars keep the
            // caller's values. Only a window as long as the history writes running extremes here.
            for (int i = c + 1; i <= c + L - 2 && i < D && i < xs; ++i) {
                if (better(val(x[i]), val(x[g]))) g = i;
                if (L == D) y[i] = x[g];
            }
        }
        for (int i = L < 3 ? c + 1 : c + L - 1; i < D && i < xs && i < static_cast<int>(y.size()); ++i) {
            // While g is inside the window only the newcomer can beat it. With L = 9 and g = 0,
            // bar 8 still compares with g, but at bar 9 the difference is 9 and bars 1 to 9 are
            // scanned again.
            if (i - g < L) {
                if (better(val(x[i]), val(x[g]))) g = i;
            } else {
                g = i - L + 1;
                for (int j = i - L + 2; j <= i; ++j)
                    if (better(val(x[j]), val(x[g]))) g = j;
            }
            y[i] = x[g];
        }
    }

    // Mean absolute deviation from the window's mean. The first result lands on entry c + len - 1;
    // earlier entries of y keep the caller's values, as does all of y when the history is too
    // short.
    void AVEDEV(Text& y, const Text& x, int len) const {
        const int c = meanless(x, D);
        if (len <= 0 || c + len > D) return;
        float mean = 0;
        // Each term is divided before it is added. Dividing the finished sum instead could change
        // the last bits of the float.
        for (int k = c; k < c + len; ++k) mean += val(x[k]) / len;
        float s = 0;
        for (int k = c; k < c + len; ++k) s += std::fabs(val(x[k]) - mean);
        y[c + len - 1] = txt(s / len);
        for (int i = c + len; i < D && i < static_cast<int>(x.size()); ++i) {
            // The mean slides by the difference of the entering and leaving values and carries its
            // float rounding along, while the deviations are summed afresh for each bar.
            mean = mean + (val(x[i]) - val(x[i - len])) / len;
            s = 0;
            for (int k = 0; k < len; ++k) s += std::fabs(val(x[i - k]) - mean);
            y[i] = txt(s / len);
        }
    }

    // Works like AVEDEV, with squared deviations and a root. The divisor is len, not len - 1.
    void STD(Text& y, const Text& x, int len) const {
        const int c = meanless(x, D);
        if (len <= 0 || c + len > D) return;
        float mean = 0;
        for (int k = c; k < c + len; ++k) mean += val(x[k]) / len;
        float s = 0;
        for (int k = c; k < c + len; ++k) s += (val(x[k]) - mean) * (val(x[k]) - mean);
        y[c + len - 1] = txt(std::sqrt(s / len));
        for (int i = c + len; i < D && i < static_cast<int>(x.size()); ++i) {
            mean = mean + (val(x[i]) - val(x[i - len])) / len;
            s = 0;
            for (int k = 0; k < len; ++k) s += (val(x[i - k]) - mean) * (val(x[i - k]) - mean);
            y[i] = txt(std::sqrt(s / len));
        }
    }

    void COUNT(Text& y, const Text& x, int len) const {
        const int L = len > 0 ? len : D;
        const int c = meanless(x, D);
        if (c >= D) return;
        long count = 0;
        int i = c;
        // The first L bars count everything seen so far; after that each step drops the bar
        // leaving the window before adding the new one.
        for (int k = 0; k < L && i < D; ++k, ++i) {
            if (val(x[i]) > 0.000001) ++count;
            y[i] = txtInt(count);
        }
        for (; i < D; ++i) {
            if (count > 0 && val(x[i - L]) > 0.0001) --count;
            if (val(x[i]) > 0.000001) ++count;
            y[i] = txtInt(count);
        }
    }
};

// Prints f(i) for each bar. A non-finite price or result enters the series as 0.
template <class F>
Text series(int count, F f) {
    Text s;
    for (int i = 0; i < count; ++i) s.push_back(txt(f(i)));
    return s;
}

using Bars = std::vector<Analyse_Unit>;

// ---- The indicators, as written ----

void macd(const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    for (int j = 0; j < n; ++j) {
        if (j == 0) {
            r[j].macd_Short = r[j].macd_Long = b[j].closep;
            // Both averages start at the first close, yet DIF is set to 0.00001 instead of 0. DEF
            // starts at the same number, so MACD on bar 0 is 0.
            r[j].macd_DIF = 0.00001f;
        } else {
            // Closes of 10 and then 23 give a short average of (110 + 46) / 13 = 12 and a long one
            // of (250 + 46) / 27, about 10.96.
            r[j].macd_Short = (r[j - 1].macd_Short * 11 + b[j].closep * 2) / 13;
            r[j].macd_Long = (r[j - 1].macd_Long * 25 + b[j].closep * 2) / 27;
            r[j].macd_DIF = r[j].macd_Short - r[j].macd_Long;
        }
    }
    for (int j = 0; j < n; ++j) {
        r[j].macd_DEF = j == 0 ? 0.00001f : (r[j - 1].macd_DEF * 8 + r[j].macd_DIF * 2) / 10;
        r[j].macd_MACD = (r[j].macd_DIF - r[j].macd_DEF) * 2;
    }
}

void kdj(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text high = series(n, [&](int i) { return b[i].highp; });
    const Text low = series(n, [&](int i) { return b[i].lowp; });
    // Filled with the missing mark so that the first eight bars, which have no nine-bar window,
    // can be told apart below.
    Text hh(n, txt(kMissing)), ll(n, txt(kMissing));
    calc.extreme(hh, high, 9, true);
    calc.extreme(ll, low, 9, false);
    for (int j = 0; j < n; ++j) {
        const float H = val(hh[j]), L = val(ll[j]);
        float rsv;
        // With a full window, high 12, low 8 and close 11 give 75, and a flat window gives 50.
        // Without one, the bar's own high and low are used, or 0 if they nearly coincide.
        if (H < 7654321 && L < 7654321)
            rsv = std::fabs(static_cast<double>(H - L)) < 0.00001 ? 50 : (b[j].closep - L) * 100 / (H - L);
        else
            rsv = static_cast<double>(b[j].highp - b[j].lowp) > 0.0001
                ? (b[j].closep - b[j].lowp) * 100 / (b[j].highp - b[j].lowp)
                : 0;
        r[j].kdj_RSV = drawable(rsv);
    }
    for (int j = 0; j < n; ++j) {
        if (j == 0) {
            r[j].kdj_K = r[j].kdj_RSV;
            r[j].kdj_D = r[j].kdj_K;
        } else {
            // K must be updated before D, which smooths the new K. J may leave the range 0 to 100:
            // K = 90 and D = 60 give 150.
            r[j].kdj_K = (r[j - 1].kdj_K * 2 + r[j].kdj_RSV) / 3;
            r[j].kdj_D = (r[j - 1].kdj_D * 2 + r[j].kdj_K) / 3;
        }
        r[j].kdj_J = 3 * r[j].kdj_K - 2 * r[j].kdj_D;
    }
}

// The range rule, with a rise that equals the move being exactly 100 and no move being 0.
float rsiLine(float up, float all) {
    // Must come before the equality test: without any move both arguments are 0 and would
    // otherwise count as 100.
    if (all == 0) return 0;
    if (up == all) return 100;
    const float v = up * 100 / all;
    if (static_cast<double>(v) < 0.01) return 0;
    return v > 100 ? 100 : v;
}

void rsi(const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    // Needs at least one bar, which referenceIndicator ensures by returning early on an empty
    // history.
    r[0].rsi_RSI1 = r[0].rsi_RSI2 = r[0].rsi_RSI3 = 0;
    for (int j = 1; j < n; ++j) {
        const float change = b[j].closep - b[j - 1].closep;
        r[j].rsi_max = change > 0 ? change : 0;
        r[j].rsi_abs = std::fabs(change);
    }
    for (int j = 1; j < n; ++j) {
        zb_Unit& u = r[j];
        // Bar 1 has the first price change and seeds all averages with it, so its three lines are
        // 100 after a rise and 0 after a fall or no change.
        if (j == 1) {
            u.rsi_max6 = u.rsi_max12 = u.rsi_max24 = u.rsi_max;
            u.rsi_abs6 = u.rsi_abs12 = u.rsi_abs24 = u.rsi_abs;
            u.rsi_RSI1 = u.rsi_RSI2 = u.rsi_RSI3 = rsiLine(u.rsi_max, u.rsi_abs);
            continue;
        }
        const zb_Unit& p = r[j - 1];
        // After a rise of 3 on bar 1 and a fall of 3 on bar 2, the averages are 15 / 6 = 2.5 and
        // 18 / 6 = 3, so RSI1 is about 83.3.
        u.rsi_max6 = (p.rsi_max6 * 5 + u.rsi_max) / 6;
        u.rsi_abs6 = (p.rsi_abs6 * 5 + u.rsi_abs) / 6;
        u.rsi_max12 = (p.rsi_max12 * 11 + u.rsi_max) / 12;
        u.rsi_abs12 = (p.rsi_abs12 * 11 + u.rsi_abs) / 12;
        u.rsi_max24 = (p.rsi_max24 * 23 + u.rsi_max) / 24;
        u.rsi_abs24 = (p.rsi_abs24 * 23 + u.rsi_abs) / 24;
        u.rsi_RSI1 = rsiLine(u.rsi_max6, u.rsi_abs6);
        u.rsi_RSI2 = rsiLine(u.rsi_max12, u.rsi_abs12);
        u.rsi_RSI3 = rsiLine(u.rsi_max24, u.rsi_abs24);
    }
}

// strtol stops at the decimal point, which cuts toward zero: "-12.750000" gives -12.
float integerPartOfText(const std::string& s) { return static_cast<float>(std::strtol(s.c_str(), nullptr, 10)); }

void obv(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    Text lc = close;
    calc.REF(lc, close, 1);
    Text va;
    for (int j = 0; j < n; ++j) {
        // Bar 0 is compared with its own close and adds no volume. Changes of up to 0.0001 either
        // way count as unchanged.
        const double d = val(close[j]) - val(lc[j]);
        const long v = b[j].volumn;
        va.push_back(txtInt(d > 0.0001 ? v : std::fabs(d) <= 0.0001 ? 0 : -v));
    }
    Text total = va;
    calc.SUM(total, va, 0);
    // Averages the running total, not the volumes. With fewer than 30 bars SMA changes nothing and
    // both lines are equal.
    Text average = total;
    Calc::SMA(average, n, 30);
    for (int j = 0; j < n; ++j) {
        r[j].zb_1 = integerPartOfText(total[j]);
        r[j].zb_2 = integerPartOfText(average[j]);
    }
}

void cr(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text high = series(n, [&](int i) { return b[i].highp; });
    const Text low = series(n, [&](int i) { return b[i].lowp; });
    const Text hl = series(n, [&](int i) { return b[i].highp + b[i].lowp; });
    Text p = hl;
    calc.REF(p, hl, 1);
    Text up, dn;
    for (int j = 0; j < n; ++j) {
        // The midpoint of the previous bar; bar 0 uses its own. After a bar from 8 to 12 it is 10,
        // so a bar from 9 to 13 adds 3 to the upper side and 1 to the lower.
        const float mid = val(p[j]) * 0.5f;
        const float u = val(high[j]) - mid, d = mid - val(low[j]);
        up.push_back(txt(u > 0 ? u : 0));
        dn.push_back(txt(d > 0 ? d : 0));
    }
    Text sup = up, sdn = dn;
    calc.SUM(sup, up, 26);
    calc.SUM(sdn, dn, 26);
    Text crs;
    for (int j = 0; j < n; ++j) {
        const float v = drawable(val(sup[j]) / val(sdn[j]) * 100);
        // The record keeps the unrounded value, while the averages below start from its printed
        // form.
        r[j].zb_1 = v;
        crs.push_back(txt(v));
    }
    Text a = crs;
    Calc::SMA(a, n, 10);
    Text ma1 = a;
    calc.REF(ma1, a, 5);
    // Runs on the series already averaged over 10 bars, so ma1 has to be copied out before this
    // line.
    Calc::SMA(a, n, 20);
    Text ma2 = a;
    calc.REF(ma2, a, 9);
    for (int j = 0; j < n; ++j) {
        r[j].zb_2 = val(ma1[j]);
        r[j].zb_3 = val(ma2[j]);
    }
}

void dmi(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    const Text high = series(n, [&](int i) { return b[i].highp; });
    const Text low = series(n, [&](int i) { return b[i].lowp; });
    Text pc = close;
    calc.REF(pc, close, 1);
    Text tr;
    for (int j = 0; j < n; ++j) {
        const float h = val(high[j]), l = val(low[j]), c = val(pc[j]);
        // On bar 0 the previous close is the bar's own, which leaves high minus low.
        tr.push_back(txt(std::max(std::max(std::fabs(h - c), std::fabs(c - l)), h - l)));
    }
    if (n > 14) Calc::EXPMEMA(tr, n, 14);
    const Text trs = tr;
    // Reuses pc without clearing it: entry 0 is still the first close here and in the next REF, so
    // bar 0 measures its high and low against its close.
    calc.REF(pc, high, 1);
    Text hd;
    for (int j = 0; j < n; ++j) hd.push_back(txt(val(high[j]) - val(pc[j])));
    calc.REF(pc, low, 1);
    Text ld;
    for (int j = 0; j < n; ++j) ld.push_back(txt(val(pc[j]) - val(low[j])));
    Text dmp, dmm;
    for (int j = 0; j < n; ++j) {
        // Only the larger of the two moves counts, and equal moves count for neither: a high up by
        // 3 with a low down by 1 gives 3 and 0.
        const float h = val(hd[j]), l = val(ld[j]);
        dmp.push_back(txt(h > l && h > 0 ? h : 0));
        dmm.push_back(txt(l > h && l > 0 ? l : 0));
    }
    if (n > 14) {
        Calc::EXPMEMA(dmp, n, 14);
        Calc::EXPMEMA(dmm, n, 14);
    }
    Text x;
    for (int j = 0; j < n; ++j) {
        r[j].zb_1 = drawable(val(dmp[j]) * 100 / val(trs[j]));
        r[j].zb_2 = drawable(val(dmm[j]) * 100 / val(trs[j]));
        // Values of 30 and 10 give 20 / 40 * 100 = 50. If both are 0 the quotient is not a number
        // and txt stores 0.
        x.push_back(txt(std::fabs(r[j].zb_2 - r[j].zb_1) / (r[j].zb_2 + r[j].zb_1) * 100));
    }
    Calc::EXPMEMA(x, n, 6);
    Text adxr = x;
    // Smooths the smoothed series a second time. Up to six bars skip this, which makes zb_4 equal
    // to zb_3.
    if (n > 6) Calc::EXPMEMA(adxr, n, 6);
    for (int j = 0; j < n; ++j) {
        r[j].zb_3 = val(x[j]);
        r[j].zb_4 = val(adxr[j]);
    }
}

void vr(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    Text vol;
    for (int i = 0; i < n; ++i) vol.push_back(txtInt(b[i].volumn));
    Text lc = close;
    calc.REF(lc, close, 1);
    Text up, down, even;
    for (int j = 0; j < n; ++j) {
        // The closes are compared exactly, without a tolerance. Bar 0 equals its own predecessor,
        // so its volume goes to even.
        const float c = val(close[j]), l = val(lc[j]), v = val(vol[j]);
        up.push_back(txt(c > l ? v : 0));
        down.push_back(txt(c < l ? v : 0));
        even.push_back(txt(c == l ? v : 0));
    }
    Text ups = up, downs = down, evens = even;
    calc.SUM(ups, up, 26);
    calc.SUM(downs, down, 26);
    calc.SUM(evens, even, 26);
    Text line;
    for (int j = 0; j < n; ++j) {
        // Unchanged bars count half on each side: sums of 300 up, 100 down and 200 even give 800 *
        // 100 / 400 = 200. A zero divisor ends as 0.
        const float v = drawable((2 * val(ups[j]) + val(evens[j])) * 100 / (2 * val(downs[j]) + val(evens[j])));
        r[j].zb_1 = v;
        line.push_back(txt(v));
    }
    Calc::SMA(line, n, 6);
    for (int j = 0; j < n; ++j) r[j].zb_2 = val(line[j]);
}

void trix(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    Text tr = series(n, [&](int i) { return b[i].closep; });
    // Each pass smooths the rounded text left by the one before.
    for (int pass = 0; pass < 3; ++pass) Calc::EMA(tr, n, 12);
    Text prev = tr;
    calc.REF(prev, tr, 1);
    Text line;
    for (int j = 0; j < n; ++j) {
        const float v = drawable((val(tr[j]) - val(prev[j])) / val(prev[j]) * 100);
        r[j].zb_1 = v;
        line.push_back(txt(v));
    }
    Calc::SMA(line, n, 9);
    for (int j = 0; j < n; ++j) r[j].zb_2 = val(line[j]);
}

void emv(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text vol = series(n, [&](int i) { return static_cast<float>(b[i].volumn); });
    const Text hl = series(n, [&](int i) { return b[i].highp + b[i].lowp; });
    const Text range = series(n, [&](int i) { return b[i].highp - b[i].lowp; });
    Text mavol = vol;
    Calc::SMA(mavol, n, 14);
    Text vr;
    // Average volume over the bar's own, so heavy volume shrinks the result. A bar without volume
    // gives 0 through txt.
    for (int j = 0; j < n; ++j) vr.push_back(txt(val(mavol[j]) / b[j].volumn));
    Text prev = hl;
    calc.REF(prev, hl, 1);
    Text mid;
    for (int j = 0; j < n; ++j) mid.push_back(txt((val(hl[j]) - val(prev[j])) * 100 / val(hl[j])));
    Text marange = range;
    Calc::SMA(marange, n, 14);
    Text e;
    for (int j = 0; j < n; ++j) e.push_back(txt(val(mid[j]) * val(vr[j]) * val(range[j]) / val(marange[j])));
    Calc::SMA(e, n, 14);
    Text ma = e;
    Calc::SMA(ma, n, 9);
    for (int j = 0; j < n; ++j) {
        r[j].zb_1 = val(e[j]);
        r[j].zb_2 = val(ma[j]);
    }
}

void wr(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    const Text high = series(n, [&](int i) { return b[i].highp; });
    const Text low = series(n, [&](int i) { return b[i].lowp; });
    // Starting from the bar's own high and low makes the first nine and five bars measure the
    // close within their own range.
    Text h10 = high, l10 = low, h6 = high, l6 = low;
    calc.extreme(h10, high, 10, true);
    calc.extreme(l10, low, 10, false);
    calc.extreme(h6, high, 6, true);
    calc.extreme(l6, low, 6, false);
    for (int j = 0; j < n; ++j) {
        // A close at the window's high gives 0, one at its low 100; a flat window divides by zero
        // and is stored as 0.
        r[j].zb_1 = drawable((val(h10[j]) - val(close[j])) * 100 / (val(h10[j]) - val(l10[j])));
        r[j].zb_2 = drawable((val(h6[j]) - val(close[j])) * 100 / (val(h6[j]) - val(l6[j])));
    }
}

void cci(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text typ = series(n, [&](int i) { return (b[i].closep + b[i].lowp + b[i].highp) / 3; });
    Text ma = typ;
    Calc::SMA(ma, n, 14);
    // The first 13 bars keep the typical price itself as divisor, because AVEDEV writes nothing
    // before bar 13.
    Text ad = typ;
    calc.AVEDEV(ad, typ, 14);
    for (int j = 0; j < n; ++j)
        r[j].zb_1 = drawable(static_cast<float>((val(typ[j]) - val(ma[j])) / (val(ad[j]) * 0.015)));
}

void psy(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    Text lc = close;
    calc.REF(lc, close, 1);
    Text up;
    for (int j = 0; j < n; ++j)
        up.push_back(txt(static_cast<double>(val(close[j])) - static_cast<double>(val(lc[j])) > 0.0001 ? 1 : 0));
    Text cnt = up;
    calc.COUNT(cnt, up, 12);
    Text line;
    for (int j = 0; j < n; ++j) {
        // Divides by 12 even while fewer bars exist: three rises within the first four bars give
        // 25.
        const float v = val(cnt[j]) / 12 * 100;
        r[j].zb_1 = v;
        line.push_back(txt(v));
    }
    Calc::SMA(line, n, 6);
    for (int j = 0; j < n; ++j) r[j].zb_2 = val(line[j]);
}

void boll(const Calc& calc, const Bars& b, std::vector<zb_Unit>& r) {
    const int n = static_cast<int>(b.size());
    const Text close = series(n, [&](int i) { return b[i].closep; });
    Text mid = close;
    Calc::SMA(mid, n, 20);
    // For the first 19 bars the deviation stays the close itself. A first close of 10 thus gives a
    // middle of 10 and bands at 30 and -10.
    Text sd = close;
    calc.STD(sd, close, 20);
    for (int j = 0; j < n; ++j) {
        r[j].zb_1 = val(mid[j]);
        r[j].zb_2 = drawable(val(mid[j]) + 2 * val(sd[j]));
        r[j].zb_3 = drawable(val(mid[j]) - 2 * val(sd[j]));
    }
}

void sar(const Bars& b, std::vector<zb_Unit>& r, std::vector<int>& positions) {
    const int n = static_cast<int>(b.size());
    // Fewer than four bars leave the records at zero and the positions empty.
    if (n < 4) return;
    float low4 = b[0].lowp, high4 = b[0].highp;
    for (int i = 1; i <= 3; ++i) {
        if (b[i].highp > high4) high4 = b[i].highp;
        if (b[i].lowp < low4) low4 = b[i].lowp;
    }
    Text out = series(n, [&](int i) { return b[i].closep; });
    // The seed that bar 4 reads as its previous value. The first four records show high4 instead,
    // so drawn and calculated values differ there.
    out[3] = txt(low4);
    float ep = b[0].highp, af = 0.02f;
    int trend = 0;
    for (int i = 0; i < 4; ++i) {
        r[i].zb_1 = high4;
        positions.push_back(0);
    }
    for (int i = 4; i < n; ++i) {
        const Analyse_Unit &cur = b[i], &pre = b[i - 1];
        const float s = val(out[i - 1]);
        float value;
        if (trend == 0) {
            if (cur.lowp - s < -0.00001) {
                // Trend 0 has been broken downward. The new value needs ep as the old high, so ep
                // may be replaced only afterwards.
                value = std::max(std::max(cur.highp, pre.highp), ep + 0.02f * (cur.lowp - ep));
                trend = 1;
                af = 0.02f;
                ep = cur.lowp;
            } else {
                if (cur.highp - ep > 0.00001) {
                    af = std::min(af + 0.02f, 0.2f);
                    ep = cur.highp;
                }
                // Moves toward ep but not above the last two lows: s = 10, ep = 12 and af = 0.04
                // give 10.08 if both lows are higher.
                value = std::min(s + af * (ep - s), std::min(cur.lowp, pre.lowp));
            }
        } else {
            if (cur.highp - s > 0.00001) {
                value = std::min(s + 0.02f * (cur.highp - ep), std::min(cur.lowp, pre.lowp));
                trend = 0;
                af = 0.02f;
                ep = cur.highp;
            } else {
                if (cur.lowp - ep < -0.00001) {
                    ep = cur.lowp;
                    af = std::min(af + 0.02f, 0.2f);
                }
                // The mirror image for trend 1: the value falls toward ep but stays at or above
                // the last two highs.
                value = std::max(s + af * (ep - s), std::max(cur.highp, pre.highp));
            }
        }
        // The next bar continues from this rounded text, while the record below gets the unrounded
        // value.
        out[i] = txt(value);
        positions.push_back(trend);
        r[i].zb_1 = drawable(value);
    }
}

}  // namespace

// Returns false for an index without a reference, leaving zeroed records. An empty history returns
// true for any index.
bool referenceIndicator(int index, const std::vector<Analyse_Unit>& bars, ReferenceResult& out) {
    Calc calc;
    calc.D = static_cast<int>(bars.size());
    // Fields an indicator does not set stay zero, and nothing from an earlier call remains.
    out.records.assign(bars.size(), zb_Unit{});
    out.positions.clear();
    if (bars.empty()) return true;
    auto& r = out.records;
    switch (index) {
    case 0: macd(bars, r); return true;
    case 1: kdj(calc, bars, r); return true;
    case 2: rsi(bars, r); return true;
    case 5: obv(calc, bars, r); return true;
    case 8: cr(calc, bars, r); return true;
    case 9: dmi(calc, bars, r); return true;
    case 11: vr(calc, bars, r); return true;
    case 12: trix(calc, bars, r); return true;
    case 13: emv(calc, bars, r); return true;
    case 14: wr(calc, bars, r); return true;
    case 15: cci(calc, bars, r); return true;
    case 16: psy(calc, bars, r); return true;
    case 18: boll(calc, bars, r); return true;
    case 20: sar(bars, r, out.positions); return true;
    default: return false;
    }
}

}  // namespace etrade::test
