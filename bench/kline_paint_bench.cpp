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
    explicit Chart(int zbIndex) {
        chart.resize(1200, 700);
        SinHqInfo q;
        q.gpname = "demo";
        q.dataPre = 2;
        chart.showAnalyse(bars(1000), q);
        chart.m_LeftNum = 0;
        chart.m_DrawNum = 1000;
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
