// Painting the K-line chart offscreen: 1,000 bars on screen with the volume and the
// indicator areas. The indicator is computed when the window changes, so a paint only draws;
// the second case measures a window change (scale and indicator) for comparison.
#include "kline/chart/DataFxtComponent.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EGetData.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace etrade;

// Times the chart's own drawing and window arithmetic against hand-written equivalents on
// synthetic bars. A Chart loads the series, fixes the visible window and computes the scales once;
// after that the timed code either renders it, repeats the calculation or moves the window by one
// bar. The plain pass holds no layout of its own: it reads the rectangles, scales and indicator
// records left in the chart, so it needs a chart whose calculations have run. The program prints
// its two ratio reports first and then runs the registered benchmarks.
std::vector<Analyse_Unit> bars(int n) {
    std::vector<Analyse_Unit> out;
    for (int i = 0; i < n; ++i) {
        Analyse_Unit b;
        // Plain integer addition keeps the dates strictly ascending but not on the calendar: bar
        // 31 gets 20200132.
        b.date = 20200101 + i;
        // Opens cycle from 10.0 to 11.6 every 17 bars. Every third bar closes 0.3 higher and the
        // rest 0.2 lower, so both candle colours occur. Bar 0 opens at 10.0, closes at 10.3 and
        // spans 9.9 to 10.4.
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

// The member order matters: the hub takes the loop and the chart takes the hub, so each must be
// constructed before its user and destroyed after it. drawCount must not exceed barCount, or the
// left index goes negative.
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
        // Shows the newest bars: 100,000 held with 1,000 drawn puts the left index at 99,000. The
        // window and the indicator are chosen before the two calculations below, which leave the
        // chart ready to paint.
        chart.m_LeftNum = barCount - drawCount;
        chart.m_DrawNum = drawCount;
        chart.setZbIndex(zbIndex);
        chart.calDataEx();
        chart.calIt();
    }
};

void PaintThousandBars(benchmark::State& state) {
    Chart c(static_cast<int>(state.range(0)));
    // The image matches the chart's size and is allocated once outside the loop, so only the
    // rendering is timed.
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        c.chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(PaintThousandBars)->Arg(0)->Arg(18)->Unit(benchmark::kMillisecond);

// The window stays where it is, so each iteration repeats the same full calculation on the same
// input. Reading m_MaxZb keeps the result in use.
void WindowChange(benchmark::State& state) {
    Chart c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        c.chart.calIt();
        benchmark::DoNotOptimize(c.chart.zb.m_MaxZb);
    }
}
BENCHMARK(WindowChange)->Arg(0)->Arg(18)->Unit(benchmark::kMillisecond);

// The baseline of a paint: the same picture as the chart's, 1,000 candles with their volume
// bars, the four price averages, the two volume averages, MACD's two lines and histogram, the
// grid and the labels, drawn by plain QPainter calls in device coordinates with no state of
// its own, from the chart's layout and scales.
void plainPass(QImage& image, const DataFxtComponent& c) {
    QPainter p(&image);
    const double H = c.height();
    // The chart's rectangles measure y upwards from the bottom, the painter downwards from the
    // top. In a 700-high chart, a rectangle at y 100 with height 50 gets its device top at 700 -
    // 100 - 50 = 550.
    auto dev = [H](const QRectF& r) { return QRectF(r.x(), H - r.y() - r.height(), r.width(), r.height()); };
    auto y = [H](double viewY) { return H - viewY; };
    const QColor up(255, 0, 0), down(84, 255, 255), flat(255, 255, 255), yellow(255, 255, 0), purple(128, 0, 128),
        green(0, 255, 0);
    p.fillRect(image.rect(), Qt::black);
    p.setPen(QColor(128, 0, 0));
    for (const QRectF& r : {c.kLineRect, c.volRect, c.zbRect}) p.drawRect(dev(r));
    // A pen of width 0 is cosmetic in Qt: one device pixel wide under any transform.
    QPen dashed(QColor(128, 0, 0), 0, Qt::DotLine);
    p.setPen(dashed);
    // The remainder cycles through 1 to 5, so the eleven lines fall on five heights; k = 0, 5 and
    // 10 share the first.
    for (int k = 0; k < 11; ++k) {
        const double ly = y(c.kLineRect.y() + (k % 5 + 1) * c.m_fPerUnitHeight);
        p.drawLine(QPointF(0, ly), QPointF(c.drawWidth, ly));
    }
    const auto& b = c.m_AnalyseData;
    const auto& rec = c.zb.m_ZbData;
    const double w2 = c.m_dWidth / 2.0;
    auto centreX = [&](int i) { return c.kLineRect.x() + (i + 0.5) * c.dPer; };
    // The highest price sits two title heights below the top of the view, and each unit of price
    // below it moves down by m_PricePerUnit.
    const double priceUnit = c.m_PricePerUnit, top = c.viewHeight - 2 * c.titleHeight;
    auto priceY = [&](float v) { return y(top - (c.m_MaxPrice - v) * priceUnit); };
    // A volume equal to m_MaxVol reaches two grid units above the bottom of its area.
    auto volY = [&](double v) {
        return y(c.volRect.y() + 2.0 * c.m_fPerUnitHeight * v / static_cast<double>(c.m_MaxVol));
    };
    // Zero lies one grid unit above the bottom of the indicator area, and the full range spans two
    // units. With a range from -0.1 to 0.3, a value of 0.1 is drawn 2 * 0.1 / 0.4 = 0.5 units
    // above the middle. A zero range is replaced by 1 to avoid dividing by zero.
    const double zMid = c.zbRect.y() + c.m_fPerUnitHeight, zRange = c.zb.m_MaxZb - c.zb.m_MinZb;
    auto zbY = [&](float v) { return y(zMid + 2 * c.m_fPerUnitHeight * v / (zRange == 0 ? 1 : zRange)); };
    for (int i = 0; i < c.m_DrawNum; ++i) {
        const Analyse_Unit& a = b[static_cast<std::size_t>(c.m_LeftNum) + static_cast<std::size_t>(i)];
        const double x = centreX(i);
        const QColor& colour = a.closep > a.openp ? up : a.closep < a.openp ? down : flat;
        p.setPen(colour);
        // Device y grows downwards, so the higher of open and close gives the top edge. Equal
        // prices give a body of zero height.
        const QRectF body(x - w2, priceY(std::max(a.openp, a.closep)), c.m_dWidth,
                          std::fabs(priceY(a.openp) - priceY(a.closep)));
        p.drawRect(body);
        // The wicks stop at the body's edges instead of crossing it, because rising bodies stay
        // hollow.
        p.drawLine(QPointF(x, priceY(a.highp)), QPointF(x, body.top()));
        p.drawLine(QPointF(x, body.bottom()), QPointF(x, priceY(a.lowp)));
        if (colour == down) p.fillRect(body, down);
        const QRectF bar(x - w2, volY(static_cast<double>(a.volumn)), c.m_dWidth,
                         y(c.volRect.y()) - volY(static_cast<double>(a.volumn)));
        p.drawRect(bar);
        if (colour == down) p.fillRect(bar, down);
        // Indicator records share the bars' index, so there must be one for each bar in the
        // window.
        const float m = rec[static_cast<std::size_t>(c.m_LeftNum) + static_cast<std::size_t>(i)].macd_MACD;
        p.setPen(m > 0 ? up : down);
        p.drawLine(QPointF(x, y(zMid)), QPointF(x, zbY(m)));
    }
    // Switched on only now, so candles and bars are drawn without smoothing and the curves below
    // with it.
    p.setRenderHint(QPainter::Antialiasing);
    // The callback gets the index among all bars held, while the x position uses the index within
    // the window.
    auto line = [&](const QColor& colour, auto value) {
        QPolygonF points;
        for (int i = 0; i < c.m_DrawNum; ++i) points << QPointF(centreX(i), value(c.m_LeftNum + i));
        p.setPen(colour);
        p.drawPolyline(points);
    };
    line(flat, [&](int k) { return priceY(b[k].maFive); });
    line(yellow, [&](int k) { return priceY(b[k].maTen); });
    line(purple, [&](int k) { return priceY(b[k].maTwn); });
    line(green, [&](int k) { return priceY(b[k].maSxn); });
    line(flat, [&](int k) { return volY(rec[k].vol_Five); });
    line(yellow, [&](int k) { return volY(rec[k].vol_Ten); });
    line(flat, [&](int k) { return zbY(rec[k].macd_DIF); });
    line(yellow, [&](int k) { return zbY(rec[k].macd_DEF); });
    QFont font = QApplication::font();
    font.setPixelSize(13);
    p.setFont(font);
    // Fixed texts, so this pass pays for laying out and drawing the captions but not for
    // formatting their numbers.
    const QString captions[] = {"demo(日线)", "MA5: 10.25",  "MA10:10.25",   "MA20:10.25",
                                "MA60:10.25", "VOL:1000.00", "VOL5:1000.00", "VOL10:1000.00",
                                "DIF:0.01",   "DEA:0.01",    "MACD:0.01"};
    double x = 0;
    for (const QString& text : captions) {
        p.setPen(flat);
        p.drawText(QRectF(x, 2, 110, 18), Qt::AlignLeft | Qt::TextSingleLine, text);
        x += 100;
    }
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(200, 200, 200));
    for (int i = 0; i < 14; ++i)
        p.drawText(QRectF(c.drawWidth + 2, 30 + i * 45, 47, 14), Qt::AlignLeft | Qt::TextSingleLine,
                   QString::number(10.0 + i / 8.0, 'f', 2));
}

// A paint of the chart, 1,000 bars on screen of 100,000 held, against the plain pass (the
// baseline), both medians of back-to-back runs in microseconds.
void printPaintRatio() {
    Chart c(0, 100'000, 1000);
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> chart, plain;
    // The two paints alternate within each run, so a change in machine speed during the test
    // affects both sets of samples alike.
    for (int run = 0; run < 60; ++run) {
        auto start = std::chrono::steady_clock::now();
        c.chart.render(&image);
        chart.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        plainPass(image, c.chart);
        plain.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(chart.begin(), chart.end());
    std::sort(plain.begin(), plain.end());
    // With 60 sorted samples this takes index 30, the upper of the two middle values.
    const double ours = chart[chart.size() / 2], base = plain[plain.size() / 2];
    std::printf("paint, 1,000 of 100,000 bars, MACD: %.0f us, plain QPainter pass (baseline) %.0f us, ratio %.2f "
                "(goal <= 1.3)\n\n",
                ours, base, ours / base);
}

// One scroll step of the window of 200 bars at the newest end, back and forth, as the
// arrow keys make it; microseconds, the median of the steps.
double stepMicros(int barCount, bool fullRecompute) {
    Chart c(0, barCount, 200);
    std::vector<double> steps;
    for (int i = 0; i < 400; ++i) {
        // Even steps move one bar left and odd steps move back, so with 1,000 bars the left index
        // alternates between 799 and 800 and stays in range. The move happens before the clock
        // starts; only the recalculation is timed.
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
    // Must come before the QApplication, which picks its platform plugin when constructed. It lets
    // the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Both reports run before the benchmark library reads its options, so a benchmark filter does
    // not skip them.
    printStepRatio();
    printPaintRatio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
