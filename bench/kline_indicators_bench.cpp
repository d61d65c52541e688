// The 21 K-line indicators over 10,000 bars, each against a baseline: the plain float loop
// that computes the same lines from the same bars, without keeping values as six-decimal
// numbers and without any guard. A table of both times and their ratio closes the run, then
// the cost per bar of all 21 over 1,000 to 100,000 bars against the plain loops over as many.
// Run with --benchmark_repetitions=N (and --benchmark_report_aggregates_only=true if wished):
// every figure of the tables is a median. Paired rounds close the run: ours and the plain
// loops timed back to back, round after round, which holds up best on a busy machine, then
// each indicator's cost per bar at every count, to show where growth with the bars comes from.
// Every cost-per-bar table also shows the memory floor: each indicator's reads of the bars and
// writes of the records without its arithmetic (kFloors); and 1,000 bars taken from 64 lists
// in turn, which the processor cannot learn as it learns one list computed again and again
// (unlearntLists).
#include "kline/IndicatorFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using etrade::Analyse_Unit;
constexpr int kBars = 10'000;

// Daily bars with two-decimal prices, as quotes come. The log of the close reverts to that of
// 12.00, so the prices keep one character at every length (about 8 to 18, never at a floor)
// and the figures per bar of a short and a long list compare like with like.
std::vector<Analyse_Unit> meanRevertingWalk(int count, unsigned seed = 29) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> step(0.0, 0.018);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Analyse_Unit> out(static_cast<std::size_t>(count));
    const double centre = std::log(12.0);
    constexpr double kKeep = 0.98;  // share of the distance from the centre kept each bar
    double logClose = centre;
    for (auto& b : out) {
        const double last = std::exp(logClose);
        const double open = last * (1 + step(gen) / 3);
        logClose = centre + kKeep * (logClose - centre) + step(gen);
        const double close = std::exp(logClose);
        const double high = std::max(open, close) * (1 + unit(gen) * 0.01);
        const double low = std::min(open, close) * (1 - unit(gen) * 0.01);
        auto cents = [](double v) { return static_cast<float>(std::round(v * 100) / 100); };
        b.openp = cents(open);
        b.closep = cents(close);
        b.highp = cents(high);
        b.lowp = cents(low);
        b.volumn = static_cast<std::int32_t>(100000 + unit(gen) * 5000000);
    }
    return out;
}

const std::vector<Analyse_Unit>& bars() {
    static const std::vector<Analyse_Unit> list = meanRevertingWalk(kBars);
    return list;
}

// The bar counts of the cost-per-bar rows; the walk of each is made once.
constexpr int kBarCounts[] = {1'000, 10'000, 100'000};

const std::vector<Analyse_Unit>& barsOf(int count) {
    static std::map<int, std::vector<Analyse_Unit>> lists;
    auto found = lists.find(count);
    if (found == lists.end()) found = lists.emplace(count, meanRevertingWalk(count)).first;
    return found->second;
}

// Lists of the same bars each.
using BarLists = std::vector<const std::vector<Analyse_Unit>*>;

// 64 walks of 1,000 bars taken in turn, one a round: between two rounds over one of them the
// processor goes through 63,000 other bars, so unlike one list of 1,000 computed again and
// again it cannot learn the outcomes of the branches that depend on the bars. The figures per
// bar over them against those over one list tell how much of the cost at 1,000 bars that
// learning saves, which a list it has not seen before does not get. Ours, first in a round,
// also finds the list in a farther cache than the plain loop and the floor after it do.
constexpr int kUnlearntLists = 64;
constexpr int kUnlearntBars = 1'000;

const BarLists& unlearntLists() {
    static const std::vector<std::vector<Analyse_Unit>> walks = [] {
        std::vector<std::vector<Analyse_Unit>> out;
        out.reserve(kUnlearntLists);
        for (int k = 0; k < kUnlearntLists; ++k) out.push_back(meanRevertingWalk(kUnlearntBars, 1000 + k));
        return out;
    }();
    static const BarLists lists = [] {
        BarLists out;
        out.reserve(walks.size());
        for (const auto& walk : walks) out.push_back(&walk);
        return out;
    }();
    return lists;
}

// ---- Baseline: plain loops over floats ------------------------------------------------

using Lines = std::vector<float>;

struct Scratch {
    Lines a, b, c, d, e, f, g, h;
    explicit Scratch(int count = kBars)
        : a(count), b(count), c(count), d(count), e(count), f(count), g(count), h(count) {}
};

// Average of the last m values (of the values so far on the first bars), by running sum.
void sma(const float* x, int n, int m, float* y) {
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += x[i];
        if (i >= m) sum -= x[i - m];
        y[i] = sum / static_cast<float>(std::min(i + 1, m));
    }
}

void sumOf(const float* x, int n, int m, float* y) {
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += x[i];
        if (i >= m) sum -= x[i - m];
        y[i] = sum;
    }
}

void expmema(float* x, int n, int m) {
    float sum = 0;
    for (int i = 0; i < n && i < m; ++i) {
        sum += x[i];
        x[i] = sum / static_cast<float>(i + 1);
    }
    for (int i = m; i < n; ++i) x[i] = (x[i - 1] * (m - 1) + 2 * x[i]) / (m + 1);
}

void shift(const float* x, int n, int k, float* y) {
    for (int i = 0; i < n; ++i) y[i] = x[i < k ? i : i - k];
}

void baseMACD(const Analyse_Unit* b, int n, Scratch& s) {
    float fast = b[0].closep, slow = b[0].closep, dea = 0.00001f;
    for (int i = 0; i < n; ++i) {
        fast = (fast * 11 + b[i].closep * 2) / 13;
        slow = (slow * 25 + b[i].closep * 2) / 27;
        const float dif = fast - slow;
        dea = (dea * 8 + dif * 2) / 10;
        s.a[i] = dif;
        s.b[i] = dea;
        s.c[i] = (dif - dea) * 2;
    }
}

void baseKDJ(const Analyse_Unit* b, int n, Scratch& s) {
    float k = 50, d = 50;
    for (int i = 0; i < n; ++i) {
        float hh = b[i].highp, ll = b[i].lowp;
        for (int j = std::max(0, i - 8); j < i; ++j) {
            hh = std::max(hh, b[j].highp);
            ll = std::min(ll, b[j].lowp);
        }
        const float rsv = hh > ll ? (b[i].closep - ll) * 100 / (hh - ll) : 50;
        k = (k * 2 + rsv) / 3;
        d = (d * 2 + k) / 3;
        s.a[i] = k;
        s.b[i] = d;
        s.c[i] = 3 * k - 2 * d;
    }
}

void baseRSI(const Analyse_Unit* b, int n, Scratch& s) {
    float up[3] = {}, all[3] = {};
    const float w[3] = {6, 12, 24};
    for (int i = 1; i < n; ++i) {
        const float ch = b[i].closep - b[i - 1].closep;
        for (int t = 0; t < 3; ++t) {
            up[t] = (up[t] * (w[t] - 1) + std::max(ch, 0.0f)) / w[t];
            all[t] = (all[t] * (w[t] - 1) + std::fabs(ch)) / w[t];
        }
        s.a[i] = up[0] * 100 / all[0];
        s.b[i] = up[1] * 100 / all[1];
        s.c[i] = up[2] * 100 / all[2];
    }
}

void baseBIAS(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.h[i] = b[i].closep;
    sma(s.h.data(), n, 6, s.d.data());
    sma(s.h.data(), n, 12, s.e.data());
    sma(s.h.data(), n, 24, s.f.data());
    for (int i = 0; i < n; ++i) {
        s.a[i] = (s.h[i] - s.d[i]) * 100 / s.d[i];
        s.b[i] = (s.h[i] - s.e[i]) * 100 / s.e[i];
        s.c[i] = (s.h[i] - s.f[i]) * 100 / s.f[i];
    }
}

void baseDMA(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.h[i] = b[i].closep;
    sma(s.h.data(), n, 10, s.d.data());
    sma(s.h.data(), n, 50, s.e.data());
    for (int i = 0; i < n; ++i) s.a[i] = s.d[i] - s.e[i];
    sma(s.a.data(), n, 10, s.b.data());
}

void baseOBV(const Analyse_Unit* b, int n, Scratch& s) {
    float total = 0;
    s.a[0] = 0;
    for (int i = 1; i < n; ++i) {
        const float d = b[i].closep - b[i - 1].closep;
        total += d > 0.01f ? b[i].volumn : d < -0.01f ? -static_cast<float>(b[i].volumn) : 0;
        s.a[i] = total;
    }
    sma(s.a.data(), n, 30, s.b.data());
}

void baseROC(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        const float ref = b[i < 12 ? i : i - 12].closep;
        s.a[i] = (b[i].closep - ref) * 100 / ref;
    }
    sma(s.a.data(), n, 6, s.b.data());
}

void baseMTM(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.a[i] = b[i].closep - b[i < 12 ? i : i - 12].closep;
    sma(s.a.data(), n, 6, s.b.data());
}

void baseCR(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        const Analyse_Unit& p = b[i == 0 ? 0 : i - 1];
        const float mid = (p.highp + p.lowp) * 0.5f;
        s.d[i] = std::max(b[i].highp - mid, 0.0f);
        s.e[i] = std::max(mid - b[i].lowp, 0.0f);
    }
    sumOf(s.d.data(), n, 26, s.f.data());
    sumOf(s.e.data(), n, 26, s.g.data());
    for (int i = 0; i < n; ++i) s.a[i] = s.f[i] / s.g[i] * 100;
    sma(s.a.data(), n, 10, s.h.data());
    shift(s.h.data(), n, 5, s.b.data());
    sma(s.h.data(), n, 20, s.d.data());
    shift(s.d.data(), n, 9, s.c.data());
}

void baseDMI(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        const Analyse_Unit& p = b[i == 0 ? 0 : i - 1];
        const float pc = i == 0 ? b[0].closep : p.closep;
        s.d[i] = std::max({std::fabs(b[i].highp - pc), std::fabs(pc - b[i].lowp), b[i].highp - b[i].lowp});
        const float hd = b[i].highp - (i == 0 ? b[0].closep : p.highp);
        const float ld = (i == 0 ? b[0].closep : p.lowp) - b[i].lowp;
        s.e[i] = hd > ld && hd > 0 ? hd : 0;
        s.f[i] = ld > hd && ld > 0 ? ld : 0;
    }
    expmema(s.d.data(), n, 14);
    expmema(s.e.data(), n, 14);
    expmema(s.f.data(), n, 14);
    for (int i = 0; i < n; ++i) {
        s.a[i] = s.e[i] * 100 / s.d[i];
        s.b[i] = s.f[i] * 100 / s.d[i];
        s.c[i] = std::fabs(s.b[i] - s.a[i]) / (s.b[i] + s.a[i]) * 100;
    }
    expmema(s.c.data(), n, 6);
    for (int i = 0; i < n; ++i) s.g[i] = s.c[i];
    expmema(s.g.data(), n, 6);
}

void baseBRAR(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        const float pc = b[i == 0 ? 0 : i - 1].closep;
        s.c[i] = std::max(b[i].highp - pc, 0.0f);
        s.d[i] = std::max(pc - b[i].lowp, 0.0f);
        s.e[i] = b[i].highp - b[i].openp;
        s.f[i] = b[i].openp - b[i].lowp;
    }
    sumOf(s.c.data(), n, 26, s.g.data());
    sumOf(s.d.data(), n, 26, s.h.data());
    for (int i = 0; i < n; ++i) s.a[i] = s.g[i] / s.h[i] * 100;
    sumOf(s.e.data(), n, 26, s.g.data());
    sumOf(s.f.data(), n, 26, s.h.data());
    for (int i = 0; i < n; ++i) s.b[i] = s.g[i] / s.h[i] * 100;
}

void baseVR(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        const float pc = b[i == 0 ? 0 : i - 1].closep, v = static_cast<float>(b[i].volumn);
        s.c[i] = b[i].closep > pc ? v : 0;
        s.d[i] = b[i].closep < pc ? v : 0;
        s.e[i] = b[i].closep == pc ? v : 0;
    }
    sumOf(s.c.data(), n, 26, s.f.data());
    sumOf(s.d.data(), n, 26, s.g.data());
    sumOf(s.e.data(), n, 26, s.h.data());
    for (int i = 0; i < n; ++i) s.a[i] = (2 * s.f[i] + s.h[i]) * 100 / (2 * s.g[i] + s.h[i]);
    sma(s.a.data(), n, 6, s.b.data());
}

void baseTRIX(const Analyse_Unit* b, int n, Scratch& s) {
    float e1 = b[0].closep, e2 = e1, e3 = e1, last = e1;
    for (int i = 0; i < n; ++i) {
        e1 = (e1 * 11 + b[i].closep) / 12;
        e2 = (e2 * 11 + e1) / 12;
        e3 = (e3 * 11 + e2) / 12;
        s.a[i] = (e3 - last) / last * 100;
        last = e3;
    }
    sma(s.a.data(), n, 9, s.b.data());
}

void baseEMV(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        s.c[i] = static_cast<float>(b[i].volumn);
        s.d[i] = b[i].highp - b[i].lowp;
    }
    sma(s.c.data(), n, 14, s.e.data());
    sma(s.d.data(), n, 14, s.f.data());
    for (int i = 0; i < n; ++i) {
        const float hl = b[i].highp + b[i].lowp;
        const float last = i == 0 ? hl : b[i - 1].highp + b[i - 1].lowp;
        s.g[i] = (hl - last) * 100 / hl * (s.e[i] / s.c[i]) * s.d[i] / s.f[i];
    }
    sma(s.g.data(), n, 14, s.a.data());
    sma(s.a.data(), n, 9, s.b.data());
}

void baseWR(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) {
        float h10 = b[i].highp, l10 = b[i].lowp, h6 = h10, l6 = l10;
        for (int j = std::max(0, i - 9); j < i; ++j) {
            h10 = std::max(h10, b[j].highp);
            l10 = std::min(l10, b[j].lowp);
            if (j > i - 6) {
                h6 = std::max(h6, b[j].highp);
                l6 = std::min(l6, b[j].lowp);
            }
        }
        s.a[i] = (h10 - b[i].closep) * 100 / (h10 - l10);
        s.b[i] = (h6 - b[i].closep) * 100 / (h6 - l6);
    }
}

void baseCCI(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.c[i] = (b[i].closep + b[i].lowp + b[i].highp) / 3;
    sma(s.c.data(), n, 14, s.d.data());
    for (int i = 0; i < n; ++i) {
        float dev = 0;
        for (int j = std::max(0, i - 13); j <= i; ++j) dev += std::fabs(s.c[j] - s.d[i]);
        s.a[i] = (s.c[i] - s.d[i]) / (dev / 14 * 0.015f);
    }
}

void basePSY(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.c[i] = i > 0 && b[i].closep > b[i - 1].closep ? 1.0f : 0.0f;
    sumOf(s.c.data(), n, 12, s.d.data());
    for (int i = 0; i < n; ++i) s.a[i] = s.d[i] / 12 * 100;
    sma(s.a.data(), n, 6, s.b.data());
}

void baseDPO(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.c[i] = b[i].closep;
    sma(s.c.data(), n, 20, s.d.data());
    for (int i = 0; i < n; ++i) s.a[i] = s.c[i] - s.d[i < 11 ? i : i - 11];
    sma(s.a.data(), n, 6, s.b.data());
}

void baseBOLL(const Analyse_Unit* b, int n, Scratch& s) {
    for (int i = 0; i < n; ++i) s.c[i] = b[i].closep;
    sma(s.c.data(), n, 20, s.a.data());
    for (int i = 0; i < n; ++i) {
        float var = 0;
        for (int j = std::max(0, i - 19); j <= i; ++j) var += (s.c[j] - s.a[i]) * (s.c[j] - s.a[i]);
        const float sd = std::sqrt(var / 20);
        s.b[i] = s.a[i] + 2 * sd;
        s.d[i] = s.a[i] - 2 * sd;
    }
}

void baseASI(const Analyse_Unit* b, int n, Scratch& s) {
    float asi = 0;
    s.a[0] = 0;
    for (int i = 1; i < n; ++i) {
        const Analyse_Unit &c = b[i], &p = b[i - 1];
        const float aa = std::fabs(c.highp - p.closep), bb = std::fabs(c.lowp - p.closep);
        const float cc = std::fabs(c.highp - p.lowp), dd = std::fabs(p.closep - p.openp);
        const float r = aa >= bb && aa >= cc ? aa + bb / 2 + dd / 4 : bb >= cc ? bb + aa / 2 + dd / 4 : cc + dd / 4;
        const float x = (c.closep - p.closep) + (c.closep - c.openp) / 2 + (p.closep - p.openp);
        asi += r > 0 ? x * 50 / r * std::max(aa, bb) / 6 : 0;
        s.a[i] = asi;
    }
    sma(s.a.data(), n, 6, s.b.data());
}

void baseSAR(const Analyse_Unit* b, int n, Scratch& s) {
    bool rising = true;
    float af = 0.02f, ep = b[0].highp, sar = b[0].lowp;
    for (int i = 1; i < n; ++i) {
        sar += af * (ep - sar);
        if (rising) {
            if (b[i].lowp < sar) {
                rising = false, sar = ep, ep = b[i].lowp, af = 0.02f;
            } else if (b[i].highp > ep) {
                ep = b[i].highp, af = std::min(af + 0.02f, 0.2f);
            }
        } else {
            if (b[i].highp > sar) {
                rising = true, sar = ep, ep = b[i].highp, af = 0.02f;
            } else if (b[i].lowp < ep) {
                ep = b[i].lowp, af = std::min(af + 0.02f, 0.2f);
            }
        }
        s.a[i] = sar;
    }
}

using Baseline = void (*)(const Analyse_Unit*, int, Scratch&);
constexpr Baseline kBaselines[etrade::kIndicatorCount] = {
    baseMACD, baseKDJ,  baseRSI, baseBIAS, baseDMA, baseOBV, baseROC, baseMTM,  baseCR,  baseDMI, baseBRAR,
    baseVR,   baseTRIX, baseEMV, baseWR,   baseCCI, basePSY, baseDPO, baseBOLL, baseASI, baseSAR};

// ---- Memory floor: each indicator's traffic without its arithmetic ---------------------

// Reads the bar fields the indicator reads and writes the record fields it writes, once per
// bar, in the records the chart uses: what moving the bars and the records alone costs. Where
// it reads more fields than it writes, the extra ones are added in, so that every one is
// loaded; SAR's trend list is left out (4 bytes a bar against its 136).
using Records = std::vector<etrade::zb_Unit, etrade::SeriesAllocator<etrade::zb_Unit>>;
using Floor = void (*)(const Analyse_Unit*, int, etrade::zb_Unit*);

float volumeOf(const Analyse_Unit& b) { return static_cast<float>(b.volumn); }

void floorMACD(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i)
        r[i].macd_Short = r[i].macd_Long = r[i].macd_DIF = r[i].macd_DEF = r[i].macd_MACD = b[i].closep;
}

void floorKDJ(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].kdj_RSV = b[i].highp;
        r[i].kdj_K = b[i].lowp;
        r[i].kdj_D = r[i].kdj_J = b[i].closep;
    }
}

void floorRSI(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        etrade::zb_Unit& u = r[i];
        u.rsi_max = u.rsi_abs = u.rsi_max6 = u.rsi_abs6 = u.rsi_max12 = u.rsi_abs12 = b[i].closep;
        u.rsi_max24 = u.rsi_abs24 = u.rsi_RSI1 = u.rsi_RSI2 = u.rsi_RSI3 = b[i].closep;
    }
}

void floorBIAS(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        etrade::zb_Unit& u = r[i];
        u.bias_Six = u.bias_Twe = u.bias_Twf = u.bias_BIAS1 = u.bias_BIAS2 = u.bias_BIAS3 = b[i].closep;
    }
}

// The indicators that read the close alone and write lines zb_1 and zb_2 (DMA, ROC, MTM,
// TRIX, PSY, DPO).
void floorCloseTwoLines(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) r[i].zb_1 = r[i].zb_2 = b[i].closep;
}

// OBV and VR: the close and the volume into two lines.
void floorCloseVolume(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].closep;
        r[i].zb_2 = volumeOf(b[i]);
    }
}

void floorCR(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].highp;
        r[i].zb_2 = r[i].zb_3 = b[i].lowp;
    }
}

void floorDMI(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].highp;
        r[i].zb_2 = b[i].lowp;
        r[i].zb_3 = r[i].zb_4 = b[i].closep;
    }
}

// BRAR and ASI: all four prices into two lines.
void floorFourPrices(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].openp + b[i].closep;
        r[i].zb_2 = b[i].highp + b[i].lowp;
    }
}

void floorEMV(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].highp + b[i].lowp;
        r[i].zb_2 = volumeOf(b[i]);
    }
}

void floorWR(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) {
        r[i].zb_1 = b[i].highp + b[i].closep;
        r[i].zb_2 = b[i].lowp;
    }
}

void floorCCI(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) r[i].zb_1 = b[i].closep + b[i].lowp + b[i].highp;
}

void floorBOLL(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) r[i].zb_1 = r[i].zb_2 = r[i].zb_3 = b[i].closep;
}

void floorSAR(const Analyse_Unit* b, int n, etrade::zb_Unit* r) {
    for (int i = 0; i < n; ++i) r[i].zb_1 = b[i].highp + b[i].lowp;
}

constexpr Floor kFloors[etrade::kIndicatorCount] = {
    floorMACD,          floorKDJ,           floorRSI, floorBIAS, floorCloseTwoLines, floorCloseVolume,
    floorCloseTwoLines, floorCloseTwoLines, floorCR,  floorDMI,  floorFourPrices,    floorCloseVolume,
    floorCloseTwoLines, floorEMV,           floorWR,  floorCCI,  floorCloseTwoLines, floorCloseTwoLines,
    floorBOLL,          floorFourPrices,    floorSAR};

void allFloors(const std::vector<Analyse_Unit>& list, int count, Records& records) {
    for (Floor floor : kFloors) floor(list.data(), count, records.data());
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
}

std::string shortName(int index) {
    std::string entry = etrade::indicatorList()[static_cast<std::size_t>(index)].listEntry;
    return entry.substr(0, entry.find('('));
}

// ---- Benchmarks ----------------------------------------------------------------------

void BM_Indicator(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    state.SetLabel(shortName(index));
    etrade::IndicatorFrame frame;
    const etrade::ZbWindow window{kBars - 50, 50, 100, 0};
    for (auto _ : state) {
        frame.calZB(bars(), kBars, index, window);
        benchmark::DoNotOptimize(frame.m_ZbData.data());
        benchmark::ClobberMemory();
    }
}

void BM_Baseline(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    state.SetLabel(shortName(index));
    Scratch scratch;
    for (auto _ : state) {
        kBaselines[index](bars().data(), kBars, scratch);
        benchmark::DoNotOptimize(scratch.a.data());
        benchmark::ClobberMemory();
    }
}

// What a user switching through every indicator costs: all 21, one after the other.
void BM_AllIndicators(benchmark::State& state) {
    etrade::IndicatorFrame frame;
    const etrade::ZbWindow window{kBars - 50, 50, 100, 0};
    for (auto _ : state) {
        for (int index = 0; index < etrade::kIndicatorCount; ++index) frame.calZB(bars(), kBars, index, window);
        benchmark::DoNotOptimize(frame.m_ZbData.data());
        benchmark::ClobberMemory();
    }
}

void BM_AllBaselines(benchmark::State& state) {
    Scratch scratch;
    for (auto _ : state) {
        for (Baseline baseline : kBaselines) baseline(bars().data(), kBars, scratch);
        benchmark::DoNotOptimize(scratch.a.data());
        benchmark::ClobberMemory();
    }
}

// The same over 1,000 to 100,000 bars: the cost per bar should not grow with the bars held.
void BM_AllIndicatorsBars(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<Analyse_Unit>& list = barsOf(count);
    etrade::IndicatorFrame frame;
    const etrade::ZbWindow window{count - 50, 50, 100, 0};
    // The first computation's page faults are measured on their own (see printFirstComputation).
    for (int index = 0; index < etrade::kIndicatorCount; ++index) frame.calZB(list, count, index, window);
    for (auto _ : state) {
        for (int index = 0; index < etrade::kIndicatorCount; ++index) frame.calZB(list, count, index, window);
        benchmark::DoNotOptimize(frame.m_ZbData.data());
        benchmark::ClobberMemory();
    }
}

void BM_AllBaselinesBars(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<Analyse_Unit>& list = barsOf(count);
    Scratch scratch(count);
    for (Baseline baseline : kBaselines) baseline(list.data(), count, scratch);
    for (auto _ : state) {
        for (Baseline baseline : kBaselines) baseline(list.data(), count, scratch);
        benchmark::DoNotOptimize(scratch.a.data());
        benchmark::ClobberMemory();
    }
}

// The memory floor of all 21 over as many bars (see kFloors).
void BM_AllFloorsBars(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<Analyse_Unit>& list = barsOf(count);
    Records records(static_cast<std::size_t>(count));
    allFloors(list, count, records);
    for (auto _ : state) allFloors(list, count, records);
}

void barCountArgs(benchmark::internal::Benchmark* b) {
    for (int count : kBarCounts) b->Arg(count);
}

BENCHMARK(BM_AllIndicators)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllBaselines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllIndicatorsBars)->Apply(barCountArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllBaselinesBars)->Apply(barCountArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllFloorsBars)->Apply(barCountArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Indicator)->DenseRange(0, etrade::kIndicatorCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline)->DenseRange(0, etrade::kIndicatorCount - 1)->Unit(benchmark::kMicrosecond);

// Keeps each run's CPU time so that the table can pair an indicator with its baseline. With
// repetitions the median counts, that of the runs or, with aggregates only, the reported one.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> runs;
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& reported) override {
        for (const Run& run : reported) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration) runs[name].push_back(run.GetAdjustedCPUTime());
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(reported);
    }

    // The median CPU time of a benchmark, or a negative number when it did not run.
    double micros(const std::string& name) const;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TableReporter::micros(const std::string& name) const {
    if (const auto found = medians.find(name); found != medians.end()) return found->second;
    if (const auto found = runs.find(name); found != runs.end() && !found->second.empty()) return median(found->second);
    return -1;
}

// All 21 once, in microseconds of wall time.
double allIndicatorsOnce(etrade::IndicatorFrame& frame) {
    const etrade::ZbWindow window{kBars - 50, 50, 100, 0};
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < etrade::kIndicatorCount; ++index) frame.calZB(bars(), kBars, index, window);
    benchmark::DoNotOptimize(frame.m_ZbData.data());
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// In a child, only the first computation's figures are printed.
constexpr const char* kFirstOnlyFlag = "--first-computation-only";
constexpr int kFreshProcesses = 7;

struct FirstFigures {
    double first = 0;  // the first computation of the process
    double warm = 0;  // the median of the next ones on the same chart
    double setUp = 0;  // readying the indicators' storage, as the program's set-up does
};

FirstFigures measureFirst() {
    FirstFigures figures;
    // The program readies the storage when the chart is shown, before its bars arrive; so does
    // this process, before anything else.
    const auto start = std::chrono::steady_clock::now();
    etrade::readyIndicatorStorage();
    figures.setUp = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    bars();  // the input exists before the chart opens
    etrade::IndicatorFrame frame;
    figures.first = allIndicatorsOnce(frame);
    std::vector<double> warm;
    warm.reserve(9);
    for (int run = 0; run < 9; ++run) warm.push_back(allIndicatorsOnce(frame));
    figures.warm = median(warm);
    return figures;
}

// The figures of a fresh copy of this program; false when it could not run.
bool freshProcessFigures(FirstFigures& figures) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execl("/proc/self/exe", "kline_indicators_bench", kFirstOnlyFlag, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text.c_str(), "%lf %lf %lf", &figures.first, &figures.warm, &figures.setUp) == 3;
}

// What the first K-line a user opens pays: the first computation of a process set up as the
// program is, before any other has warmed the heap, against the median of the next ones on
// the same chart (the baseline). Each figure is the median over fresh processes, run one
// after the other.
void printFirstComputation() {
    std::vector<double> firsts, warms, setUps;
    for (int run = 0; run < kFreshProcesses; ++run) {
        FirstFigures figures;
        if (!freshProcessFigures(figures)) continue;
        firsts.push_back(figures.first);
        warms.push_back(figures.warm);
        setUps.push_back(figures.setUp);
    }
    if (firsts.empty()) {
        std::printf("first computation: no fresh process ran\n\n");
        return;
    }
    const double first = median(firsts), warm = median(warms);
    std::printf("first computation of all 21 (10,000 bars), medians of %zu fresh processes: %.1f us, warm (baseline) "
                "%.1f us, ratio %.2f (goal <= 1.2)\n"
                "  each process first readies the indicators' storage as the program does when it shows "
                "the chart, before the bars arrive: %.1f us, not counted above\n\n",
                firsts.size(), first, warm, first / warm, median(setUps));
}

// All 21 one after the other per bar held, against the plain loops and the memory floor over
// as many bars; the growth of each from the first row.
void printPerBar(const TableReporter& reporter) {
    std::printf("\n%-8s %12s %12s %12s %8s %8s %8s %8s   (all 21, CPU nanoseconds per bar, median run)\n", "bars",
                "indicators", "baseline", "floor", "ratio", "growth", "base gr.", "floor gr.");
    double first = -1, firstBase = -1, firstFloor = -1;
    for (int count : kBarCounts) {
        const double a = reporter.micros("BM_AllIndicatorsBars/" + std::to_string(count));
        const double b = reporter.micros("BM_AllBaselinesBars/" + std::to_string(count));
        const double f = reporter.micros("BM_AllFloorsBars/" + std::to_string(count));
        if (a < 0 || b <= 0 || f <= 0) continue;
        const double perBar = a * 1000 / count, basePerBar = b * 1000 / count, floorPerBar = f * 1000 / count;
        if (first < 0) first = perBar, firstBase = basePerBar, firstFloor = floorPerBar;
        std::printf("%-8d %12.1f %12.1f %12.1f %8.2f %7.2fx %7.2fx %8.2fx\n", count, perBar, basePerBar, floorPerBar,
                    a / b, perBar / first, basePerBar / firstBase, floorPerBar / firstFloor);
    }
}

// Paired rounds: all 21 once, the plain loops once and the memory floor once over the same
// bars, timed back to back, so that the figures of a round see the same load on a shared
// machine. The medians of the times and of the rounds' ratios of ours to the plain loops; the
// cost per bar of each count from its own rounds.
struct Paired {
    double ours = 0;  // microseconds
    double base = 0;
    double floor = 0;
    double ratio = 0;
};

// Each round takes the next of lists, all of count bars.
Paired pairedRounds(const BarLists& lists, int rounds) {
    const int count = static_cast<int>(lists[0]->size());
    etrade::IndicatorFrame frame;
    Scratch scratch(count);
    Records records(static_cast<std::size_t>(count));
    const etrade::ZbWindow window{count - 50, 50, 100, 0};
    std::vector<double> ours, base, floors, ratios;
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::micro>(to - from).count();
    };
    for (int round = -1; round < rounds; ++round) {  // round -1 warms all three
        const std::vector<Analyse_Unit>& list = *lists[static_cast<std::size_t>(round + 1) % lists.size()];
        const auto start = Clock::now();
        for (int index = 0; index < etrade::kIndicatorCount; ++index) frame.calZB(list, count, index, window);
        benchmark::DoNotOptimize(frame.m_ZbData.data());
        const auto middle = Clock::now();
        for (Baseline baseline : kBaselines) baseline(list.data(), count, scratch);
        benchmark::DoNotOptimize(scratch.a.data());
        const auto baseEnd = Clock::now();
        allFloors(list, count, records);
        const auto end = Clock::now();
        if (round < 0) continue;
        ours.push_back(micros(start, middle));
        base.push_back(micros(middle, baseEnd));
        floors.push_back(micros(baseEnd, end));
        ratios.push_back(ours.back() / base.back());
    }
    return {median(ours), median(base), median(floors), median(ratios)};
}

// How much of the growth of ours from the first count to the last is the floor's: the rest is
// the arithmetic and the working series. A last row takes 1,000 bars from lists the processor
// cannot learn (unlearntLists).
void printPaired() {
    std::printf("\npaired rounds, all 21 against the plain loops and the memory floor back to back (medians):\n");
    std::printf("%-8s %10s %10s %10s %7s %12s %12s %12s %8s %8s %9s\n", "bars", "ours (us)", "base (us)", "floor (us)",
                "ratio", "ours ns/bar", "base ns/bar", "floor ns/bar", "growth", "base gr.", "floor gr.");
    struct Row {
        double ours = -1, base = -1, floor = -1;  // per bar
    };
    Row first;
    auto row = [&first](const std::string& label, const BarLists& lists) {
        const int count = static_cast<int>(lists[0]->size());
        const Paired p = pairedRounds(lists, std::max(31, 2'000'000 / count));
        const Row r{p.ours * 1000 / count, p.base * 1000 / count, p.floor * 1000 / count};
        if (first.ours < 0) first = r;
        std::printf("%-8s %10.1f %10.1f %10.1f %7.2f %12.1f %12.1f %12.1f %7.2fx %7.2fx %8.2fx\n", label.c_str(),
                    p.ours, p.base, p.floor, p.ratio, r.ours, r.base, r.floor, r.ours / first.ours, r.base / first.base,
                    r.floor / first.floor);
        return r;
    };
    Row last;
    for (int count : kBarCounts) last = row(std::to_string(count), {&barsOf(count)});
    const Row unlearnt = row(std::to_string(kUnlearntBars) + "/" + std::to_string(kUnlearntLists), unlearntLists());
    std::printf("growth of ours %+.1f ns/bar: the floor's %+.1f, the rest (arithmetic, working series) %+.1f\n",
                last.ours - first.ours, last.floor - first.floor,
                (last.ours - first.ours) - (last.floor - first.floor));
    std::printf("%d bars from %d lists in turn (the last row): ours %+.1f ns/bar, the plain loops %+.1f against one "
                "list computed again and again, what learning its branches saves\n",
                kUnlearntBars, kUnlearntLists, unlearnt.ours - first.ours, unlearnt.base - first.base);
}

// Wall nanoseconds per bar of one indicator, of its plain loop and of its memory floor over
// count bars, timed back to back round after round (medians).
struct PerBar {
    double ours = 0;
    double base = 0;
    double floor = 0;
};

// Each round takes the next of lists, all of count bars.
PerBar indicatorPerBar(int index, const BarLists& lists) {
    const int count = static_cast<int>(lists[0]->size());
    etrade::IndicatorFrame frame;
    Scratch scratch(count);
    Records records(static_cast<std::size_t>(count));
    const etrade::ZbWindow window{count - 50, 50, 100, 0};
    const int rounds = std::max(9, 300'000 / count);
    std::vector<double> ours, base, floors;
    ours.reserve(static_cast<std::size_t>(rounds));
    base.reserve(static_cast<std::size_t>(rounds));
    floors.reserve(static_cast<std::size_t>(rounds));
    using Clock = std::chrono::steady_clock;
    auto perBar = [count](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::nano>(to - from).count() / count;
    };
    for (int round = -1; round < rounds; ++round) {  // round -1 warms all three
        const std::vector<Analyse_Unit>& list = *lists[static_cast<std::size_t>(round + 1) % lists.size()];
        const auto start = Clock::now();
        frame.calZB(list, count, index, window);
        benchmark::DoNotOptimize(frame.m_ZbData.data());
        const auto middle = Clock::now();
        kBaselines[index](list.data(), count, scratch);
        benchmark::DoNotOptimize(scratch.a.data());
        const auto baseEnd = Clock::now();
        kFloors[index](list.data(), count, records.data());
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (round < 0) continue;
        ours.push_back(perBar(start, middle));
        base.push_back(perBar(middle, baseEnd));
        floors.push_back(perBar(baseEnd, end));
    }
    return {median(ours), median(base), median(floors)};
}

// Each indicator's cost per bar at every count and its growth from the first to the last,
// with its plain loop's and its memory floor's: where the growth comes from. The last column
// set is 1,000 bars from lists the processor cannot learn (unlearntLists), and "unl. gr." the
// growth from there to the last count.
void printIndicatorGrowth() {
    std::printf("\neach indicator, wall nanoseconds per bar (ours / plain loop / floor), growth %d -> %d:\n",
                kBarCounts[0], kBarCounts[std::size(kBarCounts) - 1]);
    std::printf("%-6s", "");
    for (int count : kBarCounts) std::printf(" %21d", count);
    std::printf(" %21s %8s %8s %9s %9s\n",
                (std::to_string(kUnlearntBars) + "/" + std::to_string(kUnlearntLists)).c_str(), "growth", "base gr.",
                "floor gr.", "unl. gr.");
    for (int index = 0; index < etrade::kIndicatorCount; ++index) {
        std::printf("%-6s", shortName(index).c_str());
        PerBar first, last;
        for (std::size_t k = 0; k < std::size(kBarCounts); ++k) {
            const PerBar p = indicatorPerBar(index, {&barsOf(kBarCounts[k])});
            if (k == 0) first = p;
            last = p;
            std::printf(" %6.2f / %5.2f / %5.2f", p.ours, p.base, p.floor);
        }
        const PerBar unlearnt = indicatorPerBar(index, unlearntLists());
        std::printf(" %6.2f / %5.2f / %5.2f", unlearnt.ours, unlearnt.base, unlearnt.floor);
        std::printf(" %7.2fx %7.2fx %8.2fx %8.2fx\n", last.ours / first.ours, last.base / first.base,
                    last.floor / first.floor, last.ours / unlearnt.ours);
    }
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a bench that throws ends there
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kFirstOnlyFlag) == 0) {
        const FirstFigures figures = measureFirst();
        std::printf("%.3f %.3f %.3f\n", figures.first, figures.warm, figures.setUp);
        return 0;
    }
    printFirstComputation();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-6s %12s %12s %8s   (10,000 bars, CPU microseconds, median run)\n", "", "indicator", "baseline",
                "ratio");
    double ours = 0, base = 0;
    for (int i = 0; i < etrade::kIndicatorCount; ++i) {
        const double a = reporter.micros("BM_Indicator/" + std::to_string(i));
        const double b = reporter.micros("BM_Baseline/" + std::to_string(i));
        if (a < 0 || b <= 0) continue;
        std::printf("%-6s %12.1f %12.1f %8.2f\n", shortName(i).c_str(), a, b, a / b);
        ours += a;
        base += b;
    }
    if (base > 0) std::printf("%-6s %12.1f %12.1f %8.2f   (sum of the above)\n", "all 21", ours, base, ours / base);
    const double all = reporter.micros("BM_AllIndicators");
    const double allBase = reporter.micros("BM_AllBaselines");
    if (all >= 0 && allBase > 0)
        std::printf("%-6s %12.1f %12.1f %8.2f   (one after the other)\n", "all 21", all, allBase, all / allBase);
    printPerBar(reporter);
    printPaired();
    printIndicatorGrowth();
    return 0;
}
