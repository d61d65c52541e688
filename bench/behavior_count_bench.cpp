// The behaviour log's count tick, which runs on the main thread once per counting window,
// over a table of 10,000 rows (9,000 final, 1,000 ended inside the window, so the finalise
// step looks at rows it must leave): the service's tick against the same two statements
// run bare on the same file with the same indexes.
#include "BenchRatio.h"

#include "appcore/CCfgINI.h"
#include "testdoubles/FakeAppCore.h"
#include "userdata/CBehaviorAnalysisSvc.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kRows = 10000;
constexpr int kFinalRows = 9000;
// The service's clock and the baseline's bound time both come from this constant, noon UTC on 12
// December 2026, so the open rows never age however long the bench runs.
constexpr INT64 kNow = 1'797'076'800;

// The random suffix gives each rig its own folder, so the two benchmarks don't share a database
// file.
std::string BehaviorBenchFolder() {
    std::mt19937 random(std::random_device{}());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("etrade-behavior-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

class BehaviorBenchCore : public qor::mobile::test::FakeAppCore {
public:
    explicit BehaviorBenchCore(const std::string& root) : FakeAppCore(root) {
        const std::string path = root + "/sys.ini";
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before CCfgINI is given the path.
        std::ofstream(path) << "[Public]\r\nBehaviorAnalysisSync=1\r\nCountGapTime=60\r\n";
        cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    }
    // The core keeps ownership; the pointer is good for as long as the core lives.
    qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
    std::unique_ptr<CCfgINI> cfg;
};

// Gives the same "2026-12-01 00:00:00" form the table's start times use. The text takes 19
// characters, well inside the buffer.
std::string LocalText(INT64 t) {
    char sz[32] = {};
    struct tm tmLocal {};
    const time_t tt = static_cast<time_t>(t);
    localtime_r(&tt, &tmLocal);
    std::strftime(sz, sizeof sz, "%Y-%m-%d %H:%M:%S", &tmLocal);
    return sz;
}

// The service on a table filled with the bench's rows.
struct BehaviorRig {
    // The members are initialised in this order: the folder must exist before the core is built on
    // it.
    std::string root = BehaviorBenchFolder();
    BehaviorBenchCore core{root};
    std::unique_ptr<CBehaviorAnalysisSvc> svc;

    BehaviorRig() {
        // The service comes before the inserts, since nothing in this constructor creates the
        // table they name.
        svc = std::make_unique<CBehaviorAnalysisSvc>(nullptr, &core, [] { return kNow; });
        sqlite3* db = nullptr;
        sqlite3_open(DbPath().c_str(), &db);
        // One transaction for all the rows; otherwise SQLite would commit each of the 10,000
        // inserts on its own.
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO t_behavior_analysis (op_index, qorid, count_start_time, op_date, op_time, "
                           "page_id, cur_state, end_flag) VALUES (?1, '', ?2, '2026-12-13', '12:00:00', ?3, 1, ?4);",
                           -1, &insert, nullptr);
        const std::string recent = LocalText(kNow);
        for (int i = 0; i < kRows; ++i) {
            // Rows 0 to 8999 are already flagged as ended. The last 1,000 are open and start at
            // kNow, so their age is 0 seconds and they stay open.
            const bool final = i < kFinalRows;
            std::string page = "P";
            // 500 different pages, P0 to P499, with 20 rows each.
            page += std::to_string(i % 500);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, final ? "2026-12-01 00:00:00" : recent.c_str(), -1, SQLITE_TRANSIENT);
            // SQLite must take a copy, because page is gone at the end of the round while the
            // binding survives the reset.
            sqlite3_bind_text(insert, 3, page.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, final ? 1 : 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // The statement goes before the close, which SQLite refuses while a statement is still
        // open.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~BehaviorRig() {
        // The service holds a pointer to the core, so it goes first; the folder is removed once
        // both are shut down.
        svc.reset();
        core.Uninit();
        std::filesystem::remove_all(root);
    }
    std::string DbPath() { return std::string(core.GetTmpPath()) + "CacheData2.db"; }
};

void BM_CountTick(benchmark::State& state) {
    BehaviorRig rig;
    // No tick changes which rows are open, so each iteration meets the same table and the rig
    // needs no refill.
    for (auto _ : state) rig.svc->CountTick();
}
BENCHMARK(BM_CountTick)->Unit(benchmark::kMicrosecond);

// The same two statements, prepared once, on the same file.
void BM_BaselineCountTick(benchmark::State& state) {
    BehaviorRig rig;
    sqlite3* db = nullptr;
    sqlite3_open(rig.DbPath().c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF; ", nullptr, nullptr, nullptr);
    sqlite3_stmt* finalise = nullptr;
    sqlite3_stmt* count = nullptr;
    // julianday counts days, so times 86400 gives seconds. For the open rows the difference is 0,
    // not above 60, so the update examines them and changes none.
    sqlite3_prepare_v2(db,
                       "UPDATE t_behavior_analysis SET end_flag=1 where cur_state=1 and end_flag=0 and "
                       "julianday(:now)*86400 - "
                       "julianday(count_start_time)*86400 > 60",
                       -1, &finalise, nullptr);
    sqlite3_prepare_v2(db, "SELECT COUNT(op_index) as count FROM t_behavior_analysis;", -1, &count, nullptr);
    const std::string now = LocalText(kNow);
    for (auto _ : state) {
        sqlite3_bind_text(finalise, 1, now.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(finalise);
        // A statement that has been stepped must be reset before its parameter can be bound again
        // in the next round.
        sqlite3_reset(finalise);
        // The column is read before the reset below, which ends the row's validity.
        if (sqlite3_step(count) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(count, 0));
        sqlite3_reset(count);
    }
    sqlite3_finalize(finalise);
    sqlite3_finalize(count);
    sqlite3_close(db);
}
BENCHMARK(BM_BaselineCountTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"count tick, 10,000 rows", "BM_CountTick", "BM_BaselineCountTick", 1.5}});
}
