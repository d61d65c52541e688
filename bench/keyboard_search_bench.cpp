// The keyboard search over 65,534 codes, the most the two markets' 16-bit code counts allow,
// with distinct, realistic names and spellings, once per typed text: the work done for each
// keystroke on the main thread. Each key is timed against a plain scan with the same match
// rules over the same tables; before the runs a sweep over every one- and two-letter key,
// every four-letter key of the interchangeable letters and the digit keys names the slowest
// keys, which are then timed as well.
#include "BenchRatio.h"

#include "../app/quote/tests/PlainCodeSearch.h"
#include "quote/EGetData.h"

#include "foundation/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPerMarket = std::numeric_limits<std::int16_t>::max();

// Spelling initials drawn with the uneven weights of real names' first letters.
char initial(std::mt19937& rng) {
    static const char kLetters[] = "ZZZZSSSSJJJJHHHHXXXXGGGYYYLLLCCCTTDDBBWWFFNNQQMMKPRAE";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    return kLetters[pick(rng)];
}

struct Listing {
    std::string code, name, spell;
};

// Distinct codes, GB18030 names of three or four characters (a few ending in "A") and
// three- or four-letter spellings.
std::vector<Listing> listings(int market) {
    std::mt19937 rng(market == 0 ? 20240412u : 20240413u);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), len(3, 4), tail(0, 19);
    std::set<std::string> names;
    std::vector<Listing> out;
    const int firstCodes[2][2] = {{1, 300001}, {600000, 688001}};
    for (int i = 0; i < kPerMarket; ++i) {
        Listing l;
        const int half = kPerMarket / 2;
        const int number = i < half ? firstCodes[market][0] + i : firstCodes[market][1] + (i - half);
        char code[8];
        std::snprintf(code, sizeof code, "%06d", number);
        l.code = code;
        do {
            const int chars = len(rng);
            l.name.clear();
            l.spell.clear();
            for (int k = 0; k < chars; ++k) {
                const bool lastA = k == chars - 1 && chars == 4 && tail(rng) == 0;
                if (lastA) {
                    l.name += 'A';
                    l.spell += 'A';
                    continue;
                }
                l.name += static_cast<char>(lead(rng));
                l.name += static_cast<char>(trail(rng));
                l.spell += initial(rng);
            }
        } while (!names.insert(l.name).second);
        out.push_back(l);
    }
    return out;
}

etrade::HqResultData page(int market) {
    const std::vector<Listing> rows = listings(market);
    etrade::HqResultData r;
    r.resultStat = 1;
    r.resultData.assign(16, 0);
    const auto n = static_cast<std::int16_t>(rows.size());
    r.resultData.push_back(static_cast<std::uint8_t>(n & 0xff));
    r.resultData.push_back(static_cast<std::uint8_t>(n >> 8));
    for (const Listing& l : rows) {
        std::uint8_t rec[30] = {};
        rec[0] = static_cast<std::uint8_t>(market);
        // Fixed fields of the record, not C strings.
        std::memcpy(rec + 2, l.code.data(), 6);
        std::memcpy(rec + 10, l.name.data(), std::min<std::size_t>(l.name.size(), 8));  // NOLINT(bugprone-not-null-*)
        std::memcpy(rec + 26, l.spell.data(), std::min<std::size_t>(l.spell.size(), 4));  // NOLINT(bugprone-not-null-*)
        r.resultData.insert(r.resultData.end(), rec, rec + 30);
    }
    return r;
}

etrade::EGetData& hub() {
    static platform::MainLoop loop;
    static etrade::EGetData* h = [] {
        auto* d = new etrade::EGetData(nullptr, nullptr, loop);
        d->getAllStockChainAsn(page(0));
        d->getAllStockChainAsn(page(1));
        d->szStockNum = d->shStockNum = kPerMarket;
        return d;
    }();
    return *h;
}

void BM_KeyboardSearch(benchmark::State& state, const std::string& key) {
    const etrade::EGetData& h = hub();
    std::vector<etrade::ProcessInfo> results, expected;
    expected = plaincodesearch::plainScan(h, key);
    h.getSearchResult(key, results);
    if (results != expected) {
        state.SkipWithError("results differ from the plain scan");
        return;
    }
    for (auto _ : state) {
        results.clear();
        h.getSearchResult(key, results);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(std::to_string(results.size()) + " hits");
}

void BM_BaselineScan(benchmark::State& state, const std::string& key) {
    const etrade::EGetData& h = hub();
    std::vector<etrade::ProcessInfo> results;
    for (auto _ : state) {
        results = plaincodesearch::plainScan(h, key);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(std::to_string(results.size()) + " hits");
}

// The slowest keys of a sweep, by the best of three timings each.
std::vector<std::string> slowestKeys(std::size_t count) {
    std::vector<std::string> keys;
    for (char a = 'A'; a <= 'Z'; ++a) {
        keys.push_back(std::string(1, a));
        for (char b = 'A'; b <= 'Z'; ++b) keys.push_back(std::string{a, b});
    }
    const char swaps[] = "XHLNCZ";
    for (char a : std::string(swaps))
        for (char b : std::string(swaps))
            for (char c : std::string(swaps))
                for (char d : std::string(swaps)) keys.push_back(std::string{a, b, c, d});
    for (int d = 0; d < 100; ++d) keys.push_back(std::to_string(d));
    const etrade::EGetData& h = hub();
    std::vector<std::pair<double, std::string>> timed;
    std::vector<etrade::ProcessInfo> results;
    for (const std::string& key : keys) {
        double best = 1e18;
        for (int rep = 0; rep < 3; ++rep) {
            results.clear();
            const auto t0 = std::chrono::steady_clock::now();
            h.getSearchResult(key, results);
            best = std::min(best,
                            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        timed.emplace_back(best, key);
    }
    std::sort(timed.rbegin(), timed.rend());
    std::printf("sweep over %zu keys, slowest first:", keys.size());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count && i < timed.size(); ++i) {
        std::printf(" %s (%.0f us)", timed[i].second.c_str(), timed[i].first);
        out.push_back(timed[i].second);
    }
    std::printf("\n");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"swapped_four", "XHLN"}, {"swapped_two", "ZC"},        {"one_letter", "Z"},
        {"no_match", "QQQQ"},     {"digits_full_walk", "1999"}, {"digit_hits", "6"},
        {"digits_mid", "0088"},   {"not_a_code", "中国"},       {"empty", ""}};
    for (const std::string& k : slowestKeys(3)) keys.emplace_back("slowest_" + k, k);
    std::vector<benchratio::Pair> pairs;
    for (const auto& [label, key] : keys) {
        const std::string ours = "BM_KeyboardSearch/" + label;
        const std::string scan = "BM_BaselineScan/" + label;
        benchmark::RegisterBenchmark(ours.c_str(), BM_KeyboardSearch, key)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(scan.c_str(), BM_BaselineScan, key)->Unit(benchmark::kMicrosecond);
        pairs.push_back({"search \"" + key + "\"", ours, scan, 1.0});
    }
    return benchratio::runWithRatios(argc, argv, pairs);
}
