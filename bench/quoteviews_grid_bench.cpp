// The quote list taking a list answer: a 100-row page (the grid's whole answer handling:
// decoding into its rows, the selection, resetting both tables' models) against the
// copy-and-convert loop over the same bytes, with the decoder alone on the same page for
// reference; then a 1,000-row page, and producing every cell's text and colour once (what
// painting the page asks for). The 100-row page also reports how many allocations one
// answer makes once the grid holds a page. With 100 and 10,000 rows held: receiving them
// (100 pages of 100 rows against one of 10,000, the same rows in all), and the cell texts of
// one screen against plain number formatting of the same values (the baseline).
#include "BenchRatio.h"
#include "ListPageBaseline.h"

#include "quoteviews/EUGrid.h"
#include "quoteviews/GridCellFormat.h"

#include "quote/QuoteListCodec.h"
#include "records/SinHqInfo.h"
#include "quoteserver/MarketData.h"
#include "quoteserver/QuoteFrame.h"

#include <algorithm>
#include <QApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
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
// The rows a quote list of 760 pixels shows at once.
constexpr int kShownRows = 30;

etrade::HqResultData rowsAnswer(int count) {
    const qs::MarketData& market = listpage::market();
    std::vector<qs::SnapshotValues> rows;
    rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
    const auto all = market.domain(10);
    for (int i = 0; i < count; ++i) rows.push_back(market.snapshot(*all[static_cast<std::size_t>(i) % all.size()]));
    etrade::HqResultData result;
    result.resultStat = 1;
    result.resultData = qs::encodeAnswer(
        1, 1, 4652,
        qs::extendedAnswer(rows, etrade::QuoteListCodec::kListMask1, etrade::QuoteListCodec::kListMask2, count));
    result.receiveLen = static_cast<std::int32_t>(result.resultData.size());
    return result;
}

etrade::HqResultData thousandRows() { return rowsAnswer(kRows); }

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

// The decode bench's baseline for the same page: the copy, and rows that hold the book lists
// the decoder's rows hold.
void BM_BaselineCopyListPage100(benchmark::State& state) {
    const qs::Bytes body = listpage::listPage();
    std::vector<etrade::SinHqInfo> rows;
    for (auto _ : state) {
        listpage::copyListPageWithBooks(body, rows);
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

// 10,000 rows received, as 100 pages of 100 or as one page: the cost per row held.
void BM_GridReceiveRows(benchmark::State& state) {
    const int perPage = static_cast<int>(state.range(0));
    constexpr int kHeld = 10'000;
    Page page(perPage);
    const etrade::HqResultData answer = rowsAnswer(perPage);
    for (auto _ : state) {
        for (int received = 0; received < kHeld; received += perPage) page.grid->OnReceiveData(4652, 1, answer);
        benchmark::DoNotOptimize(page.grid->gridArray.data());
    }
    if (page.grid->numberOfRows() != perPage) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * kHeld);
}
BENCHMARK(BM_GridReceiveRows)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The texts and colours of one screen of a list holding range(0) rows, the rows at its end.
void BM_GridCellsShown(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    Page page(held);
    page.grid->OnReceiveData(4652, 1, rowsAnswer(held));
    if (page.grid->numberOfRows() != held) state.SkipWithError("rows missing");
    for (auto _ : state) {
        std::size_t chars = 0;
        for (int row = held - kShownRows; row < held; ++row) {
            for (int column = 0; column < 23; ++column) {
                chars += page.grid->cellText(row, column).size();
                benchmark::DoNotOptimize(page.grid->cellColour(row, column));
            }
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_GridCellsShown)->Arg(100)->Arg(10'000);

// The baseline of the cell texts: the same rows' values, each formatted as a plain number
// (two decimals, or whole for counts) or copied as text, with no rule of the list.
void BM_BaselineCellTexts(benchmark::State& state) {
    Page page(kShownRows);
    page.grid->OnReceiveData(4652, 1, rowsAnswer(kShownRows));
    const std::vector<etrade::SinHqInfo>& rows = page.grid->gridArray;
    if (rows.size() != static_cast<std::size_t>(kShownRows)) state.SkipWithError("rows missing");
    for (auto _ : state) {
        std::size_t chars = 0;
        char text[64];
        for (const etrade::SinHqInfo& r : rows) {
            const double numbers[] = {r.zaf,   r.nowP,  r.zad,  r.closeP,        r.liangbi, r.exchange,
                                      r.openP, r.maxP,  r.minP, r.amount,        r.zef,     r.J_zgb,
                                      r.J_zsz, r.J_syl, r.nowP, r.ActiveCapital, r.closeP};
            const double counts[] = {r.volume, r.inside, r.outside};
            chars += std::snprintf(text, sizeof text, "%d", static_cast<int>(&r - rows.data()));
            chars += std::string(r.gpcode).size() + std::string(r.gpname).size();
            for (double v : numbers) chars += static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.2f", v));
            for (double v : counts) chars += static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.0f", v));
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_BaselineCellTexts);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // NOLINT(concurrency-mt-unsafe): before any thread
    QApplication app(argc, argv);
    return benchratio::runWithRatios(
        argc, argv,
        {{"grid receives 100-row list page", "BM_GridReceiveListPage100", "BM_BaselineCopyListPage100", 3.0},
         {"decoder alone, same page", "BM_DecodeListPage100", "BM_BaselineCopyListPage100", 3.0},
         {"10,000 rows as one page vs 100 pages of 100", "BM_GridReceiveRows/10000", "BM_GridReceiveRows/100", 1.2},
         {"cell texts of one screen, 100 rows held", "BM_GridCellsShown/100", "BM_BaselineCellTexts", 1.5},
         {"cell texts of one screen, 10,000 rows held", "BM_GridCellsShown/10000", "BM_BaselineCellTexts", 1.5}});
}
