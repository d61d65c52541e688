// Encoding and decoding a 10,000-row IX answer: eight columns of text, numbers, a value
// that needs escaping and a secure value; and the JSONMIX rendering of the same set.
#include "clib/TClibStr.h"
#include "ix/CIXCommon.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 8;

std::string BuildAnswer() {
    CIXCommon ix(nullptr, nullptr);
    ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22);
    const char* const keys[kColumns] = {"code", "name", "price", "volume", "time", "memo", "flag", "secret"};
    for (WORD id = 1; id <= kColumns; ++id) ix.AddField(id, keys[id - 1], 0);
    for (int row = 0; row < kRows; ++row) {
        ix.AddItemValue(std::to_string(600000 + row).c_str());
        ix.AddItemValue("\xd6\xd0\xb9\xfa\xc6\xbd\xb0\xb2");
        ix.AddItemValue("10.50");
        ix.AddItemLongValue(row * 100);
        ix.AddItemValue("09:30:00");
        ix.AddItemValue("a|b\\c");
        ix.AddItemFlagValue(1);
        ix.AddItemValue("pw", true);
        ix.AddEOL();
    }
    ix.SetReturn(0, "", kRows);
    return std::string(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
}

void BM_EncodeAnswer(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = BuildAnswer();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EncodeAnswer)->Unit(benchmark::kMillisecond);

void BM_DecodeAnswer(benchmark::State& state) {
    const std::string text = BuildAnswer();
    for (auto _ : state) {
        CIXCommon ix(nullptr, nullptr);
        ix.CreateStructToNodeRead("0", reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
        char value[64];
        long sum = 0;
        ix.MoveToLine(1);
        for (int row = 0; row < kRows; ++row) {
            for (int c = 0; c < kColumns - 1; ++c) sum += ix.GetItemValue(c, value, sizeof value) ? value[0] : 0;
            sum += ix.GetItemValue(kColumns - 1, value, sizeof value, true) ? value[0] : 0;
            ix.MoveNext();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DecodeAnswer)->Unit(benchmark::kMillisecond);

void BM_JsonmixRoundTrip(benchmark::State& state) {
    const std::string text = BuildAnswer();
    CIXCommon source(nullptr, nullptr);
    source.CreateStructToNodeRead("0", reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
    for (auto _ : state) {
        TClibStr json;
        source.SaveToJSONMIX(false, nullptr, json);
        CIXCommon back(nullptr, nullptr);
        back.LoadFromJSONMIX(false, "1001", json.GetString(), json.GetLength());
        benchmark::DoNotOptimize(back.GetIXLength());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_JsonmixRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
