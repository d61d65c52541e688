// The query and cancel pages' sort: 100,000 rows of a positions-like list sorted on a
// decimal column with our row order (keys read once per row, a stable sort), against a
// sort proxy over a model of the same rows sorting on the same column, as a table view
// would (the proxy compares the texts; our order compares the prices as numbers). Then a
// query of 10,000 positions from the request to the grid against the loopback broker: the
// page's request, the server's answer, the trade channel and the page's gathering.
#include "BenchRatio.h"

#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/QueryGridModel.h"
#include "tradeviews/QueryRowOrder.h"

#include "quote/EGetData.h"
#include "trade/ETradeComm.h"
#include "trade/QorT2EEEx.h"
#include "trade/SSLDelegate.h"

#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/TempHome.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// Both sort benchmarks use this count, so their items-per-second figures compare directly.
constexpr int kSortRows = 100000;

std::vector<etrade::QueryRow> positionsRows() {
    std::vector<etrade::QueryRow> rows;
    rows.reserve(kSortRows);
    // The fixed seed makes a given build sort the same rows on every run. Plain modulo keeps the
    // draws independent of the library's distribution classes, whose results may differ between
    // implementations.
    std::mt19937 random(7);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < kSortRows; ++i) {
        etrade::QueryRow r;
        char price[32];
        // Draws of 9 and 5 give "9.05", which is below "10.50" as a number but above it as text.
        // There are only 500 * 100 = 50,000 possible prices for 100,000 rows, so equal keys are
        // certain to occur.
        std::snprintf(price, sizeof price, "%d.%02d", below(500), below(100));
        // The price must stay at index 2, the column both sorts name, and the five cells must
        // match the five columns given to the grid model.
        r.cells = {std::to_string(600000 + below(5000)), "名称", price, std::to_string(below(100000)),
                   std::to_string(20200101 + below(50000))};
        rows.push_back(std::move(r));
    }
    return rows;
}

const std::vector<etrade::QueryRow>& sortRows() {
    static const std::vector<etrade::QueryRow> rows = positionsRows();
    return rows;
}

void BM_SortOurRowOrder100k(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh copy puts the rows back in their unsorted order, since the sort works in place;
        // without it later rounds would sort sorted rows. The copy is part of the measured time.
        std::vector<etrade::QueryRow> shown = sortRows();
        etrade::QueryRowOrder::sort(shown, 2, 1);
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortRows);
}
BENCHMARK(BM_SortOurRowOrder100k)->Unit(benchmark::kMillisecond);

void BM_BaselineSortProxy100k(benchmark::State& state) {
    // The model is given this vector's address, so the vector is declared first and outlives both
    // the model and the proxy.
    std::vector<etrade::QueryRow> shown = sortRows();
    etrade::QueryGridModel model(&shown, [] { return false; });
    std::vector<etrade::QueryGridColumn> columns;
    columns.reserve(5);
    for (int c = 0; c < 5; ++c) columns.push_back({c, QString::number(c), 60, 0});
    model.setColumns(columns);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    for (auto _ : state) {
        // The proxy keeps its order; dropping it makes each round sort from the received order.
        proxy.sort(-1);
        proxy.sort(2, Qt::DescendingOrder);
        // The proxy builds its row mapping on demand, so asking for the first shown row ensures
        // that the sorted mapping exists before the round ends.
        benchmark::DoNotOptimize(proxy.mapToSource(proxy.index(0, 0)).row());
    }
    state.SetItemsProcessed(state.iterations() * kSortRows);
}
BENCHMARK(BM_BaselineSortProxy100k)->Unit(benchmark::kMillisecond);

// This is both the number of positions put into the account and the row count the grid must show
// at the end.
constexpr int kLoopbackRows = 10000;

// A logged-in trade session with the loopback broker, whose demo account holds 10,000
// positions.
struct LoopbackTradeSession : etrade::SSLDelegate, etrade::AsyncRecvDelegate {
    // Construction blocks until the login chain ends: handshake, StartLogin, login answer, holder
    // answer. Failure and timeout are not thrown, so the user of the session has to check
    // loggedIn.
    LoopbackTradeSession() {
        home.useXdgFolders();
        platform::ResourceLocator::setRoot(ETRADE_BENCH_TRADE_DATA);
        tradeserver::BrokerAccount a;
        a.account = "10000001";
        a.password = "135790";
        a.fundAccount = "10000001";
        a.name = "张三";
        a.branch = "12";
        a.holders = {{"A123456789", "张三", 1, "10000001", "S1", 0, ""}};
        // Codes run from 600000 to 609999, so no two positions share one; the quantities run from
        // 100 to 10,099.
        for (int i = 0; i < kLoopbackRows; ++i)
            a.positions.push_back({std::to_string(600000 + i), "A123456789", 100 + i, 9.50});
        // The account is in the broker, and the broker is attached to the server, before the
        // server starts.
        broker.addAccount(a);
        broker.serve(server);
        // The port is known only after the start, so the trade site below is filled in from this
        // return value.
        const std::uint16_t port = server.start(0);
        hub = std::make_unique<etrade::EGetData>(nullptr, &comm, loop);
        hub->netStat = 1;
        hub->InitClientInfo();
        etrade::TradeSite site;
        site.ip = "127.0.0.1";
        site.nport = port;
        hub->clientinfos->localjysites->tradesites = {site};
        // The site list has one entry, so 0 is its only valid index.
        hub->clientinfos->localjysites->nlastindex = 0;
        hub->clientinfos->localjysites->bfindbest = false;
        // The account number here and the password below must match those of the broker account
        // above; change them together.
        hub->inputSave.accout = "10000001";
        hub->inputSave.branchId = "1";
        hub->inputSave.accoutType = 8;
        hub->EncryptJymm("135790");
        // The number returned here accompanies the login and holder requests. It is narrowed to 16
        // bits there, so it has to fit.
        win = comm.areceiver().SetWinobjs(this);
        handshake = std::make_unique<etrade::QorT2EEEx>(*hub, comm);
        // The delegate is set before the handshake starts, because StartLogin carries the login on
        // from there.
        handshake->mydelegate = this;
        comm.m_blogout = false;
        comm.connect(1, 1, hub->nyybsHT);
        handshake->StartSSLShake();
        // The loop runs until done is set or ten seconds have passed.
        loop.runUntil([this] { return done; }, std::chrono::seconds(10));
    }
    // The resource root is a static setting that would outlast this session, so it is set back to
    // empty.
    ~LoopbackTradeSession() override { platform::ResourceLocator::setRoot({}); }
    // A good handshake sends the login request, with 0 as its last argument where the holder
    // request passes the session ID. A failed one sets done at once, so the constructor need not
    // wait for its timeout.
    void StartLogin(bool ok) override {
        if (ok)
            hub->sendTradeQueryData(etrade::EGetData::kLoginIndex, static_cast<std::int16_t>(win), 0);
        else
            done = true;
    }
    // The two answers are handled in sequence: a good login sends the holder request, and only the
    // holder answer, or a refused login, sets done. Other request indexes are ignored.
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<etrade::ParseRecv>& parser) override {
        if (reqIndex == etrade::EGetData::kLoginIndex) {
            loggedIn = hub->getKHJYInfo(parser.get());
            if (loggedIn)
                hub->sendTradeQueryData(etrade::EGetData::kHolderIndex, static_cast<std::int16_t>(win),
                                        hub->inputSave.sessionID);
            else
                done = true;
        } else if (reqIndex == etrade::EGetData::kHolderIndex) {
            hub->getGDCXInfo(parser.get());
            done = true;
        }
        return true;
    }
    using etrade::AsyncRecvDelegate::OnReceiveData;

    // Members are destroyed in reverse order, so handshake and hub go before the comm they were
    // given, comm before its loop, and the temporary home last.
    platform::test::TempHome home;
    platform::MainLoop loop;
    tradeserver::BrokerSimulator broker;
    tradeserver::TradeServer server;
    etrade::ETradeComm comm{loop, "001122334455"};
    // The hub and the handshake are pointers because they are created in the constructor body,
    // after the home folders and the resource root are set.
    std::unique_ptr<etrade::EGetData> hub;
    std::unique_ptr<etrade::QorT2EEEx> handshake;
    std::int32_t win = 0;
    bool done = false;
    bool loggedIn = false;
};

// Login and the page's first load happen before the timed loop. Each round then covers one
// refresh, from the request until the page can query again.
void BM_QueryToGrid10kLoopback(benchmark::State& state) {
    LoopbackTradeSession session;
    if (!session.loggedIn) {
        state.SkipWithError("no trade login");
        return;
    }
    etrade::ETradeUserInfoView page(QRectF(0, 0, 800, 240), session.hub.get(), nullptr, 2);
    page.resize(800, 240);
    page.setNtag(6);
    page.setToolbarShowFlag(false);
    page.onviewDidAppear(false);
    // The page's deferred calls are Qt's; the channel's are the loop's.
    const auto idle = [&] {
        // One thread serves both queues: runUntil drives the channel's loop, and each test of this
        // condition also processes the pending Qt events.
        QCoreApplication::processEvents();
        return page.IsCanQueryOther();
    };
    // Work begun when the page appears gets time to finish here, so it does not run into the first
    // timed round.
    session.loop.runUntil(idle, std::chrono::seconds(20));
    for (auto _ : state) {
        page.refreshpage2();
        if (!session.loop.runUntil(idle, std::chrono::seconds(20))) {
            state.SkipWithError("no answer");
            break;
        }
    }
    // The row count is checked once, after the loop, so a fast but incomplete answer is not
    // reported as a result.
    if (page.gridModel()->rowCount() != kLoopbackRows) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * kLoopbackRows);
}
// The round count is fixed at ten instead of being chosen by the library from the measured time.
BENCHMARK(BM_QueryToGrid10kLoopback)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Only the sort has a baseline to form a ratio with; the loopback query reports its time
    // alone. The final 1.0 is the budget: our sort may take as long as the proxy's.
    return benchratio::runWithRatios(
        argc, argv,
        {{"sort 100,000 rows on a decimal column", "BM_SortOurRowOrder100k", "BM_BaselineSortProxy100k", 1.0}});
}
