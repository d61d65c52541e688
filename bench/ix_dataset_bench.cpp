// Encoding and decoding a 10,000-row IX answer: eight columns of text, numbers, a value
// that needs escaping and a secure value; and the JSONMIX rendering of the same set. The
// baseline of encoding and decoding is the simplest delimited text of the same rows: fields
// joined by '|' with '|' and '\\' escaped, lines ended by '\n', built by appending to one
// string and read back field by field into the same buffer.
#include "BenchRatio.h"

#include "clib/TClibStr.h"
#include "ix/CIXCommon.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times the writing and reading of a table of 10,000 rows in the IX format, next to an escaped
// plain text holding the same values. One builder fills the IX answer and serves as the encoding
// work itself, as the input for decoding and as the source of the JSONMIX round trip. The plain
// side mirrors this with its own builder and reader. The readers add up first characters, so that
// the field reads have a result the compiler must keep. Main pairs encoding and decoding with
// their baselines; the round trip runs without one.
constexpr int kRows = 10000;
constexpr int kColumns = 8;

// Declares the columns first, then adds values strictly in column order and closes each row with
// AddEOL, so a value added or dropped would shift the ones after it. The result is copied out by
// pointer and length because the buffer belongs to the local object.
std::string BuildAnswer() {
    CIXCommon ix(nullptr, nullptr);
    ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22);
    const char* const keys[kColumns] = {"code", "name", "price", "volume", "time", "memo", "flag", "secret"};
    // Field ids start at 1, the key array at 0.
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
        // Built anew in each iteration, so loading the answer is part of the decoding time.
        CIXCommon ix(nullptr, nullptr);
        ix.CreateStructToNodeRead("0", reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
        char value[64];
        long sum = 0;
        // Lines are addressed from 1 here, while the columns below count from 0.
        ix.MoveToLine(1);
        for (int row = 0; row < kRows; ++row) {
            for (int c = 0; c < kColumns - 1; ++c) sum += ix.GetItemValue(c, value, sizeof value) ? value[0] : 0;
            // The last column was added with the secure flag, so it is read with the matching flag
            // and kept out of the loop above. A failed read adds 0.
            sum += ix.GetItemValue(kColumns - 1, value, sizeof value, true) ? value[0] : 0;
            ix.MoveNext();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DecodeAnswer)->Unit(benchmark::kMillisecond);

// The source is loaded once before timing; an iteration covers rendering it to JSONMIX and loading
// that text into a new object.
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

// Puts a backslash before each separator and each backslash, so the five characters a|b\c become
// the seven a\|b\\c. The value must end in a zero byte.
void AppendEscaped(std::string& out, const char* value) {
    for (const char* p = value; *p; ++p) {
        if (*p == '|' || *p == '\\') out += '\\';
        out += *p;
    }
}

// Only the two values passed through AppendEscaped are escaped; the others are fixed or numeric
// and contain neither special character. The last field is closed by the line end instead of a
// separator, which the reader accepts as a field end too.
std::string BuildPlainText() {
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        text += std::to_string(600000 + row);
        text += '|';
        AppendEscaped(text, "\xd6\xd0\xb9\xfa\xc6\xbd\xb0\xb2");
        text += "|10.50|";
        text += std::to_string(row * 100);
        text += "|09:30:00|";
        AppendEscaped(text, "a|b\\c");
        text += "|1|pw\n";
    }
    return text;
}

void BM_BaselineBuildText(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = BuildPlainText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BaselineBuildText)->Unit(benchmark::kMillisecond);

void BM_BaselineReadText(benchmark::State& state) {
    const std::string text = BuildPlainText();
    for (auto _ : state) {
        char value[64];
        long sum = 0;
        size_t length = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Only an unescaped separator gets here, because the escape step below moves past the
            // backslash and stores the next character in the same pass. An empty field adds 0.
            if (c == '|' || c == '\n') {
                value[length] = 0;
                sum += value[0];
                length = 0;
                continue;
            }
            // A backslash at the very end of the text has nothing to escape and is kept as it is.
            if (c == '\\' && i + 1 < text.size()) ++i;
            // Leaves room for the terminating zero: at most 63 characters are stored and the rest
            // of a longer field is dropped.
            if (length + 1 < sizeof value) value[length++] = text[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BaselineReadText)->Unit(benchmark::kMillisecond);

}  // namespace

// The JSONMIX round trip is registered but has no entry here, so it is timed without a ratio.
int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"encode 10,000 rows", "BM_EncodeAnswer", "BM_BaselineBuildText"},
                                      {"decode 10,000 rows", "BM_DecodeAnswer", "BM_BaselineReadText"}});
}
