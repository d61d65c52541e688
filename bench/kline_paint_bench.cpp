// Painting the K-line chart offscreen: 1,000 bars on screen with the volume and the
// indicator areas. The indicator is computed when the window changes, so a paint only draws;
// the second case measures a window change (scale and indicator) for comparison.
#include "kline/chart/DataFxtComponent.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EGetData.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace etrade;

std::vector<Analyse_Unit> bars(int n) {
    std::vector<Analyse_Unit> out;
    for (int i = 0; i < n; ++i) {
        Analyse_Unit b;
        b.date = 20200101 + i;
        b.openp = 10 + static_cast<float>(i % 17) / 10;
        b.closep = b.openp + (i % 3 == 0 ? 0.3f : -0.2f);
        b.highp = std::max(b.openp, b.closep) + 0.1f;
        b.lowp = std::min(b.openp, b.closep) - 0.1f;
        b.volumn = 100000 + 37 * (i % 101);
        b.amount = static_cast<float>(b.volumn) * b.closep;
        out.push_back(b);
    }
    return out;
}

struct Chart {
    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    DataFxtComponent chart{QRectF(0, 0, 1200, 700), &hub, nullptr};
    explicit Chart(int zbIndex, int barCount = 1000, int drawCount = 1000) {
        chart.resize(1200, 700);
        SinHqInfo q;
        q.gpname = "demo";
        q.dataPre = 2;
        chart.showAnalyse(bars(barCount), q);
        chart.m_LeftNum = barCount - drawCount;
        chart.m_DrawNum = drawCount;
        chart.setZbIndex(zbIndex);
        chart.calDataEx();
        chart.calIt();
    }
};

void PaintThousandBars(benchmark::State& state) {
    Chart c(static_cast<int>(state.range(0)));
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        c.chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(PaintThousandBars)->Arg(0)->Arg(18)->Unit(benchmark::kMillisecond);

void WindowChange(benchmark::State& state) {
    Chart c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        c.chart.calIt();
        benchmark::DoNotOptimize(c.chart.zb.m_MaxZb);
    }
}
BENCHMARK(WindowChange)->Arg(0)->Arg(18)->Unit(benchmark::kMillisecond);

// One scroll step of the window of 200 bars at the newest end, back and forth, as the
// arrow keys make it; microseconds, the median of the steps.
double stepMicros(int barCount, bool fullRecompute) {
    Chart c(0, barCount, 200);
    std::vector<double> steps;
    for (int i = 0; i < 400; ++i) {
        c.chart.m_LeftNum += i % 2 == 0 ? -1 : 1;
        const auto start = std::chrono::steady_clock::now();
        if (fullRecompute)
            c.chart.calIt();
        else
            c.chart.calWindow();
        benchmark::DoNotOptimize(c.chart.zb.m_MaxZb);
        steps.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

// A scroll step with 100,000 bars held against the same step with 1,000 (the baseline);
// also the step that computes the indicator over every bar held, for comparison.
void printStepRatio() {
    const double small = stepMicros(1'000, false), large = stepMicros(100'000, false);
    const double smallFull = stepMicros(1'000, true), largeFull = stepMicros(100'000, true);
    std::printf("scroll step, MACD, 200 bars on screen: %.2f us at 100,000 bars, %.2f us at 1,000 (baseline), "
                "ratio %.2f (goal <= 2)\n",
                large, small, large / small);
    std::printf("  computing over every bar held instead: %.2f us at 100,000, %.2f us at 1,000, ratio %.2f\n\n",
                largeFull, smallFull, largeFull / smallFull);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printStepRatio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
