// The runtime library's hash map against std::unordered_map on the same keys: inserting N
// keys into an empty map, and finding each of them again. The library map is sized the way
// its owners size large maps (InitHashTable right after construction) and carves its
// associations in blocks of 1024. std::unordered_map, reserved alike, is the baseline.
#include "BenchRatio.h"

#include "clib/TClibMap.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {

// The fixed seed gives both maps the same keys in each run. Keys may repeat: among 100,000 random
// 32-bit numbers about one equal pair is expected, so a map can end up with slightly fewer entries
// than keys.
std::vector<DWORD> Keys(size_t n) {
    std::mt19937 rng(12345);
    std::vector<DWORD> keys(n);
    for (auto& k : keys) k = rng();
    return keys;
}

void ClibMapInsert(benchmark::State& state) {
    auto keys = Keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The map lives inside the loop, so building its table and freeing it are timed along with
        // the inserts, as in the baseline.
        TClibMap<DWORD, DWORD> map(1024);
        map.InitHashTable(static_cast<UINT>(keys.size()), TRUE);
        for (DWORD k : keys) map.SetAt(k, k);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdMapInsert(benchmark::State& state) {
    auto keys = Keys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<DWORD, DWORD> map;
        // Room for all the keys up front, so no rehash happens during the inserts.
        map.reserve(keys.size());
        for (DWORD k : keys) map[k] = k;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ClibMapFind(benchmark::State& state) {
    auto keys = Keys(static_cast<size_t>(state.range(0)));
    TClibMap<DWORD, DWORD> map(1024);
    map.InitHashTable(static_cast<UINT>(keys.size()), TRUE);
    // Filled before the loop, so only lookups are timed.
    for (DWORD k : keys) map.SetAt(k, k);
    for (auto _ : state) {
        // The sum uses each value found, so the lookups can't be dropped as dead code. It wraps
        // around for many keys, which is well defined for an unsigned type.
        DWORD sum = 0, v = 0;
        for (DWORD k : keys)
            if (map.Lookup(k, v)) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdMapFind(benchmark::State& state) {
    auto keys = Keys(static_cast<size_t>(state.range(0)));
    std::unordered_map<DWORD, DWORD> map;
    map.reserve(keys.size());
    for (DWORD k : keys) map[k] = k;
    for (auto _ : state) {
        DWORD sum = 0;
        for (DWORD k : keys) {
            auto it = map.find(k);
            // The same sum as in the library map's loop, so both sides do equal work per key.
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each Arg becomes part of the benchmark's name, as in "ClibMapInsert/1000". The table in main
// looks them up by these names, so a changed size must be changed there too.
BENCHMARK(ClibMapInsert)->Arg(1000)->Arg(100000);
BENCHMARK(StdMapInsert)->Arg(1000)->Arg(100000);
BENCHMARK(ClibMapFind)->Arg(1000)->Arg(100000);
BENCHMARK(StdMapFind)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"insert 1,000 keys", "ClibMapInsert/1000", "StdMapInsert/1000"},
                                      {"insert 100,000 keys", "ClibMapInsert/100000", "StdMapInsert/100000"},
                                      {"find 1,000 keys", "ClibMapFind/1000", "StdMapFind/1000"},
                                      {"find 100,000 keys", "ClibMapFind/100000", "StdMapFind/100000"}});
}
