// The quote list's refresh of a 1,000-row page: decoding the answer into rows and resetting
// both tables' models (what the grid does with each answer), and producing every cell's
// text and colour once (what painting the page asks for).
#include "quoteviews/EUGrid.h"
#include "quoteviews/GridCellFormat.h"

#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketData.h"
#include "quoteserver/QuoteFrame.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

namespace qs = quoteserver;

constexpr int kRows = 1000;

etrade::HqResultData thousandRows() {
    static const qs::MarketData market(20240412);
    std::vector<qs::SnapshotValues> rows;
    const auto all = market.domain(10);
    for (int i = 0; i < kRows; ++i) rows.push_back(market.snapshot(*all[static_cast<std::size_t>(i) % all.size()]));
    etrade::HqResultData result;
    result.resultStat = 1;
    result.resultData = qs::encodeAnswer(
        1, 1, 4652,
        qs::extendedAnswer(rows, etrade::QuoteListCodec::kListMask1, etrade::QuoteListCodec::kListMask2, kRows));
    result.receiveLen = static_cast<std::int32_t>(result.resultData.size());
    return result;
}

struct Page {
    QWidget parent;
    etrade::EUGrid* grid = new etrade::EUGrid(nullptr, QRectF(0, 0, 1280, 760), &parent);
    Page() { grid->gridInfo.wantnum = kRows; }
};

void BM_GridRefresh1000(benchmark::State& state) {
    Page page;
    const etrade::HqResultData answer = thousandRows();
    for (auto _ : state) {
        page.grid->OnReceiveData(4652, 1, answer);
        benchmark::DoNotOptimize(page.grid->gridArray.data());
    }
    if (page.grid->numberOfRows() != kRows) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GridRefresh1000)->Unit(benchmark::kMicrosecond);

void BM_GridCells1000(benchmark::State& state) {
    Page page;
    page.grid->OnReceiveData(4652, 1, thousandRows());
    for (auto _ : state) {
        std::size_t chars = 0;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < 24; ++column) {
                chars += page.grid->cellText(row, column).size();
                benchmark::DoNotOptimize(page.grid->cellColour(row, column));
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GridCells1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
