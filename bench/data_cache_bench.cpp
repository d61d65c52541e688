// The request cache's hot paths against the bare SQL work they stand on:
// - the send hook of a quote request whose stored answer is fresh (cache key, one indexed
//   read, the hidden-page check, the answer handed back), against the MD5 and one prepared
//   select alone;
// - a request let through and its answer stored (read, merge record, pending entry, update),
//   against MD5, a select and an update alone;
// - the split of a 100-stock masked answer into single-stock rows, against the same selects
//   and updates in one transaction; reported as rows per second.
#include "BenchRatio.h"

#include "appcore/CCfgINI.h"
#include "appcore/CDataCache.h"
#include "marketdata/CHQDataMaintainSvr.h"
#include "appcore/DataCacheStore.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeJob.h"
#include "testdoubles/FakeSession.h"
#include "testdoubles/HQByteBuilders.h"
#include "clib/ClibMD5.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using qor::mobile::SESSIONEVENT;
using qor::mobile::test::FakeJob;

// Times three cache paths, each beside hand-written SQL that does comparable work. CacheRig builds
// a cache in a temporary folder and passes one request and its answer through the hooks, so a row
// is stored before timing starts; the raw select and update runs build the same rig and then open
// the database file it made. The split runs do without the rig and drive DataCacheStore or plain
// statements directly. Time is a variable that the code here moves forward, so whether an answer
// is fresh does not depend on the wall clock.
constexpr int kStocks = 100;
constexpr int kItemLen = 88;  // 68 fixed bytes and five 4-byte fields

std::string TempFolder(const char* label) {
    std::string tmpl = std::string("/tmp/etrade-") + label + "-XXXXXX";
    // mkdtemp replaces the XXXXXX inside tmpl, so it needs a writable string. The slash is added
    // because callers append file names directly to the result.
    return std::string(::mkdtemp(tmpl.data())) + "/";
}

class BenchCore : public qor::mobile::test::FakeAppCore {
public:
    explicit BenchCore(const std::string& root) : FakeAppCore(root) {
        const std::string path = root + "/sys.ini";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before CCfgINI is given its path.
        std::ofstream(path) << "[Public]\r\nUserNewCache=1\r\nUseHQDataMaintain=1\r\n";
        cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
        GetDataModel()->RegisterDataService(&CHQDataMaintainSvr::kInfo);
    }
    qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
    std::unique_ptr<CCfgINI> cfg;
};

// A session that takes answers and sends and keeps nothing, so a long run stays flat.
class QuietSession : public qor::mobile::test::FakeSession {
public:
    QuietSession() : FakeSession("HQSession", nullptr) {}
    void RecvJob(SESSIONEVENT*, int) override {}
    int Execute(qor::zediv::IJob*) override { return 0; }
};

// The cache with one fresh stored 4650 answer and a job that asks for it again.
struct CacheRig {
    // The order of these members matters. They are built from top to bottom, and cache takes the
    // address of core and a clock that reads now, so both must come before it.
    std::string root = TempFolder("dcache");
    BenchCore core{root};
    INT64 now = 1'765'000'000'000;
    // The clock reads now at each call, so a benchmark ages the stored answer simply by adding to
    // rig.now.
    CDataCache cache{&core, [this] { return now; }};
    QuietSession session;
    FakeJob* job = new FakeJob("CTAJob_Redirect", 0, 0);
    hqbytes::Bytes request = hqbytes::QuoteRequestBytes(1, "600000");
    std::string answer = std::string(300, 'a');

    CacheRig() {
        cache.OnCfgChange("Network", "WeakNetwork", "0");
        job->reqNo = 4650;
        // Send() finds an empty store here and lets the request through; Answer() then supplies
        // the answer to be stored.
        Send();
        Answer();
    }
    ~CacheRig() {
        job->Release();
        // The members are destroyed only after this body, so the cache still exists here. Linux
        // allows open files to be unlinked, and their space is freed on closing.
        std::filesystem::remove_all(root);
    }
    // The benchmarks read a result of 1 as answered from the store and 0 as let through to the
    // network.
    int Send() {
        // Answer() leaves the answer in job->body, so the request is written back before each
        // send. The other containers are emptied so that nothing from one call reaches the next.
        job->body.assign(request.begin(), request.end());
        job->jobDataString.clear();
        job->sets.clear();
        job->gets.clear();
        SESSIONEVENT event{qor::mobile::Event_SendBefore, &session, job};
        return cache.OnSendBefore(&session, &event);
    }
    void Answer() {
        job->body = answer;
        SESSIONEVENT event{qor::mobile::Event_JobAns, &session, job};
        cache.OnRecvAfter(&session, &event);
    }
};

// The bare statements on a cache file: select by key, update the answer, insert a row.
struct RawDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;

    // The table must exist already, because SQLite cannot prepare a statement against a missing
    // one. Callers therefore let CacheRig or DataCacheStore create the file first.
    explicit RawDb(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        // With synchronous off, SQLite does not wait for the disk at each commit, so the timing
        // shows the statements and not the drive.
        sqlite3_exec(db, "PRAGMA synchronous = OFF; ", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE MD5=:MD5 AND "
                           "ReqNo=:ReqNo;",
                           -1, &select, nullptr);
        sqlite3_prepare_v2(db,
                           "UPDATE t_defcacheNewEx SET AnsData=:AnsData,UpdateTime=:UpdateTime,FullUpdateTime=:"
                           "FullUpdateTime,AnsLen=:AnsLen  WHERE MD5=:MD5 AND ReqNo=:ReqNo;",
                           -1, &update, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,AnsData,UpdateTime,FullUpdateTime, "
                           "ReqLen,AnsLen) values(:MD5,:ReqNo,:ReqData,:CodeKey,:AnsData,:UpdateTime,:FullUpdateTime,:"
                           "ReqLen,:AnsLen);",
                           -1, &insert, nullptr);
    }
    ~RawDb() {
        // Statements are finalized before the close, since sqlite3_close refuses a connection that
        // still has any.
        sqlite3_finalize(select);
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    // The stored answer of the key, copied out; empty when there is none.
    std::vector<uint8_t> Select(const char* key, const char* reqNo) {
        // Named parameters are numbered by first appearance in the SQL, so here :MD5 is 1 and
        // :ReqNo is 2.
        sqlite3_bind_text(select, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(select, 2, reqNo, -1, SQLITE_TRANSIENT);
        std::vector<uint8_t> out;
        if (sqlite3_step(select) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
            // The blob pointer is valid only until the statement is stepped or reset, so the bytes
            // are copied first. A stored answer of zero length looks the same to the caller as a
            // missing row.
            out.assign(p, p + sqlite3_column_bytes(select, 0));
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 2));
        }
        sqlite3_reset(select);
        return out;
    }
    void Update(const char* key, const char* reqNo, const void* ans, int len, INT64 now) {
        // The order differs from the select: the SET columns come first as 1 to 4, and the key and
        // request number follow as 5 and 6.
        sqlite3_bind_blob(update, 1, ans, len, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, now);
        sqlite3_bind_int64(update, 3, now);
        sqlite3_bind_int(update, 4, len);
        sqlite3_bind_text(update, 5, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 6, reqNo, -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        // The reset makes the statement ready for the next call. Bindings survive it, but each
        // call binds every parameter again.
        sqlite3_reset(update);
    }
    void Insert(const char* key, const char* reqNo, const std::vector<uint8_t>& req, const void* ans, int len,
                INT64 now) {
        sqlite3_bind_text(insert, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, reqNo, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, req.data(), static_cast<int>(req.size()), SQLITE_TRANSIENT);
        // The same text for each row; the statements here look rows up by MD5 and ReqNo, so it
        // does not affect them.
        sqlite3_bind_text(insert, 4, "600000,1,0", -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 5, ans, len, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, now);
        sqlite3_bind_int64(insert, 7, now);
        sqlite3_bind_int(insert, 8, static_cast<int>(req.size()));
        sqlite3_bind_int(insert, 9, len);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
};

// Gives 32 hex digits, an underscore and the target, for instance a digest followed by _0. The
// result has to equal the key the cache stores, which BM_BaselineMD5Select checks before timing.
std::string KeyOf(const void* data, size_t size, int target) {
    char md5[33] = {};
    clibMD5ToHex(data, static_cast<int>(size), md5);
    return std::string(md5) + "_" + std::to_string(target);
}

void BM_CacheSendFresh(benchmark::State& state) {
    CacheRig rig;
    rig.now += 500;  // well inside the 3-second lifetime of 4650
    // Checked once before the loop, so that a stale or missing answer is not timed as a hit. The
    // clock stands still afterwards, so the answer stays fresh however long the run lasts.
    if (rig.Send() != 1) state.SkipWithError("not answered from the store");
    for (auto _ : state) benchmark::DoNotOptimize(rig.Send());
}
BENCHMARK(BM_CacheSendFresh);

void BM_BaselineMD5Select(benchmark::State& state) {
    CacheRig rig;
    // root already ends in a slash. The rig has created this file and its one row by now.
    RawDb raw(rig.root + "home/tmp/CacheData.db");
    if (raw.Select(KeyOf(rig.request.data(), rig.request.size(), 0).c_str(), "4650").empty())
        state.SkipWithError("no stored answer");
    for (auto _ : state) {
        const std::string key = KeyOf(rig.request.data(), rig.request.size(), 0);
        benchmark::DoNotOptimize(raw.Select(key.c_str(), "4650"));
    }
}
BENCHMARK(BM_BaselineMD5Select);

void BM_CacheSendAndStore(benchmark::State& state) {
    CacheRig rig;
    for (auto _ : state) {
        rig.now += 5000;  // stale: the request goes out and its answer is stored
        if (rig.Send() != 0) state.SkipWithError("not let through");
        // Stores the answer under the advanced time, so the next pass needs its own 5000 ms to
        // make it stale again.
        rig.Answer();
    }
}
BENCHMARK(BM_CacheSendAndStore);

void BM_BaselineMD5SelectUpdate(benchmark::State& state) {
    CacheRig rig;
    RawDb raw(rig.root + "home/tmp/CacheData.db");
    for (auto _ : state) {
        rig.now += 5000;
        const std::string key = KeyOf(rig.request.data(), rig.request.size(), 0);
        benchmark::DoNotOptimize(raw.Select(key.c_str(), "4650"));
        // Overwrites the row the rig stored. The key is the same in each pass, so the table does
        // not grow.
        raw.Update(key.c_str(), "4650", rig.answer.data(), static_cast<int>(rig.answer.size()), rig.now);
    }
}
BENCHMARK(BM_BaselineMD5SelectUpdate);

hqbytes::Bytes MultiStockAnswer() {
    // A 26-byte header and 100 items of 88 bytes make 8826 bytes.
    hqbytes::Bytes ans(26 + static_cast<size_t>(kStocks) * kItemLen, 0);
    // 0x1F has five bits set, as many as each item has 4-byte fields: 68 + 5 * 4 = 88.
    hqbytes::PutU32(ans, 0, 0x1F);
    hqbytes::PutU16(ans, 24, kStocks);
    for (int i = 0; i < kStocks; ++i) {
        // Item 1 starts at 26 + 88 = 114 and carries the code 600001. The different codes give
        // each stock its own row.
        const size_t at = 26 + static_cast<size_t>(i) * kItemLen;
        hqbytes::PutU16(ans, at, 1);
        hqbytes::PutText(ans, at + 2, std::to_string(600000 + i), 22);
    }
    return ans;
}

void BM_Split4651(benchmark::State& state) {
    // The inner block ends the store's life before its folder is deleted.
    const std::string root = TempFolder("dsplit");
    {
        INT64 now = 1'765'000'000'000;
        DataCacheStore store(root, true, [&now] { return now; });
        const hqbytes::Bytes ans = MultiStockAnswer();
        // A first split outside the timing creates the rows, so the timed ones find them already
        // there.
        store.SplitMultiStockAnswer("4651", ans.data(), static_cast<int>(ans.size()), 0, 1, "bench");
        for (auto _ : state) {
            ++now;
            benchmark::DoNotOptimize(
                store.SplitMultiStockAnswer("4651", ans.data(), static_cast<int>(ans.size()), 0, 1, "bench"));
        }
        // The counter is multiplied by the iterations and divided by the elapsed time: 10
        // iterations in 0.01 s would show 100 * 10 / 0.01 = 100000 rows per second.
        state.counters["rows/s"] = benchmark::Counter(kStocks, benchmark::Counter::kIsIterationInvariantRate);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_Split4651);

// The same rows by hand: for each item the single-stock request's key, a select, and an
// update (an insert on the first round), all in one transaction.
void BM_BaselineSplitSql(benchmark::State& state) {
    const std::string root = TempFolder("dsplitraw");
    {
        {
            // Built only for the database file and table it creates, and destroyed at the closing
            // brace before RawDb opens the same file.
            DataCacheStore schema(root, true, [] { return INT64(0); });
        }
        RawDb raw(root + "CacheData.db");
        const hqbytes::Bytes ans = MultiStockAnswer();
        // One item behind a 26-byte header that stays zero, 114 bytes in all.
        std::vector<uint8_t> single(26 + kItemLen, 0);
        std::vector<uint8_t> req(48, 0);
        INT64 now = 1'765'000'000'000;
        auto round = [&] {
            // One transaction covers the whole round; without it each insert or update would be
            // committed separately, which costs far more than the statement itself.
            sqlite3_exec(raw.db, "BEGIN;", nullptr, nullptr, nullptr);
            for (int i = 0; i < kStocks; ++i) {
                const uint8_t* item = ans.data() + 26 + static_cast<size_t>(i) * kItemLen;
                std::copy(item, item + kItemLen, single.begin() + 26);
                // The item's first 24 bytes, a 2-byte number and 22 bytes of text, fill the second
                // half of the 48-byte request. They are the only part that changes between stocks,
                // so they alone make the keys differ.
                std::copy(item, item + 24, req.begin() + 24);
                const std::string key = KeyOf(req.data(), req.size(), 0);
                // No row exists in the first round, so all 100 stocks are inserted; later rounds
                // find them and take the update branch.
                if (raw.Select(key.c_str(), "4651").empty())
                    raw.Insert(key.c_str(), "4651", req, single.data(), static_cast<int>(single.size()), now);
                else
                    raw.Update(key.c_str(), "4651", single.data(), static_cast<int>(single.size()), now);
            }
            sqlite3_exec(raw.db, "COMMIT;", nullptr, nullptr, nullptr);
        };
        // The inserting round runs before timing, as the first split does in BM_Split4651, so both
        // sides measure updates.
        round();
        for (auto _ : state) {
            ++now;
            round();
        }
        state.counters["rows/s"] = benchmark::Counter(kStocks, benchmark::Counter::kIsIterationInvariantRate);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_BaselineSplitSql);

}  // namespace

int main(int argc, char** argv) {
    // Each row names a cache benchmark and then its SQL baseline, spelled as the functions are
    // registered above.
    return benchratio::runWithRatios(
        argc, argv,
        {{"send hook, fresh stored answer", "BM_CacheSendFresh", "BM_BaselineMD5Select", 3.0},
         {"send let through + answer stored", "BM_CacheSendAndStore", "BM_BaselineMD5SelectUpdate", 3.0},
         {"4651 split, 100 stocks", "BM_Split4651", "BM_BaselineSplitSql", 2.0}});
}
