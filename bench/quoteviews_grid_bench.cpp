// The quote list taking a list answer: a 100-row page (the grid's whole answer handling:
// decoding into its rows, the selection, resetting both tables' models) against the
// copy-and-convert loop over the same bytes, with the decoder alone on the same page for
// reference; then a 1,000-row page, and producing every cell's text and colour once (what
// painting the page asks for). The 100-row page also reports how many allocations one
// answer makes once the grid holds a page.
#include "BenchRatio.h"
#include "ListPageBaseline.h"

#include "quoteviews/EUGrid.h"
#include "quoteviews/GridCellFormat.h"

#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketData.h"
#include "quoteserver/QuoteFrame.h"

#include <QApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {

// Allocations through operator new (ours and Qt's) while counting is on.
std::atomic<bool> countingAllocations{false};
std::atomic<std::size_t> allocationCount{0};

}  // namespace

void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace qs = quoteserver;

constexpr int kRows = 1000;

etrade::HqResultData thousandRows() {
    const qs::MarketData& market = listpage::market();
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
    explicit Page(int rows = kRows) { grid->gridInfo.wantnum = rows; }
};

etrade::HqResultData answerOf(const qs::Bytes& body) {
    etrade::HqResultData result;
    result.resultStat = 1;
    result.resultData = qs::encodeAnswer(1, 1, 4652, body);
    result.receiveLen = static_cast<std::int32_t>(result.resultData.size());
    return result;
}

// Every answer of a refreshed page, as the grid receives it from the quote connection.
void BM_GridReceiveListPage100(benchmark::State& state) {
    Page page(100);
    const etrade::HqResultData answer = answerOf(listpage::listPage());
    for (auto _ : state) {
        page.grid->OnReceiveData(4652, 1, answer);
        benchmark::DoNotOptimize(page.grid->gridArray.data());
    }
    if (page.grid->numberOfRows() != 100) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * 100);
    allocationCount = 0;
    countingAllocations = true;
    page.grid->OnReceiveData(4652, 1, answer);
    countingAllocations = false;
    state.counters["allocs/answer"] = static_cast<double>(allocationCount.load());
}
BENCHMARK(BM_GridReceiveListPage100);

void BM_DecodeListPage100(benchmark::State& state) {
    const qs::Bytes body = listpage::listPage();
    std::vector<etrade::SinHqInfo> rows;
    std::int32_t total = 0;
    for (auto _ : state) {
        etrade::QuoteListCodec::decodeExtended(body, rows, total);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("rows missing");
}
BENCHMARK(BM_DecodeListPage100);

void BM_BaselineCopyListPage100(benchmark::State& state) {
    const qs::Bytes body = listpage::listPage();
    std::vector<etrade::SinHqInfo> rows;
    for (auto _ : state) {
        listpage::copyListPage(body, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("rows missing");
}
BENCHMARK(BM_BaselineCopyListPage100);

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
    return benchratio::runWithRatios(
        argc, argv,
        {{"grid receives 100-row list page", "BM_GridReceiveListPage100", "BM_BaselineCopyListPage100", 3.0},
         {"decoder alone, same page", "BM_DecodeListPage100", "BM_BaselineCopyListPage100", 3.0}});
}
