// Merging a 100-page TC answer (pages of about 4 KiB) into one result set, whose buffer at
// least doubles when a page does not fit, against appending the same page texts to a plain
// std::vector: the cost of the merge over the bytes it has to move.
#include "BenchRatio.h"
#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "tcapi/CTcResultSet.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr WORD kFunc = 1000;
constexpr int kPages = 100;
constexpr int kRowsPerPage = 40;  // rows of about 100 bytes: a page of about 4 KiB

struct Answer {
    CIXDict dict;
    std::vector<std::string> texts;
    std::vector<std::unique_ptr<CIXCommon>> pages;

    Answer() {
        std::vector<IXFieldInfo> fields;
        for (WORD id = 1; id <= 4; ++id) {
            IXFieldInfo info = {};
            info.m_wFieldID = id;
            info.m_cType = QOR_DT_STRING;
            info.m_wWidth = 20;
            std::string desc = "F";
            desc += std::to_string(id);
            IXSetFieldDesc(info, desc);
            fields.push_back(info);
        }
        dict.RegisterFieldInfos(fields.data(), static_cast<int>(fields.size()), false);
        const WORD ids[] = {1, 2, 3, 4};
        dict.RegisterStruct(kFunc + 1, ids, 4, false);
        const std::string filler(60, 'x');
        for (int p = 0; p < kPages; ++p) {
            std::string text = "0|ok|";
            text += std::to_string(kPages * kRowsPerPage);
            text += "|||\r\n";
            for (int r = 0; r < kRowsPerPage; ++r) {
                const int row = p * kRowsPerPage + r;
                text += std::to_string(600000 + row);
                text += '|';
                text += filler;
                text += "|10.50|";
                text += std::to_string(row);
                text += "|\r\n";
            }
            texts.push_back(std::move(text));
        }
        for (const std::string& text : texts) {
            auto page = std::make_unique<CIXCommon>(&dict, nullptr);
            page->CreateStructToNodeRead(kFunc + 1, reinterpret_cast<const BYTE*>(text.data()),
                                         static_cast<DWORD>(text.size()));
            pages.push_back(std::move(page));
        }
    }

    size_t Bytes() const {
        size_t n = 0;
        for (const std::string& text : texts) n += text.size();
        return n;
    }
};

const Answer& TheAnswer() {
    static const Answer answer;
    return answer;
}

void BM_MergeResultSet100Pages(benchmark::State& state) {
    const Answer& answer = TheAnswer();
    for (auto _ : state) {
        CTcResultSet set;
        set.Reset(18, 0, kFunc, nullptr);
        bool ok = true;
        for (size_t p = 0; p < answer.pages.size(); ++p)
            ok = set.MergeAnswer(answer.pages[p].get(), p == 0, nullptr) && ok;
        if (!ok || set.GetMergedRows() != kPages * kRowsPerPage) state.SkipWithError("merge failed");
        benchmark::DoNotOptimize(set.GetContent(nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.Bytes()));
}
BENCHMARK(BM_MergeResultSet100Pages)->Unit(benchmark::kMicrosecond);

void BM_BaselineVectorAppend100Pages(benchmark::State& state) {
    const Answer& answer = TheAnswer();
    for (auto _ : state) {
        std::vector<char> merged;
        for (const std::string& text : answer.texts) merged.insert(merged.end(), text.begin(), text.end());
        merged.push_back(0);
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.Bytes()));
}
BENCHMARK(BM_BaselineVectorAppend100Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Both sides grow buffers past the allocator's mmap threshold, which it raises once such a
    // block is freed: whichever side ran second reused warm heap memory while the first took a
    // page fault per 4 KiB on every answer (about 200 each, run alone both sides cost about the
    // same), so the ratio said which ran first. With the thresholds fixed both keep their
    // blocks in the heap, and the row times the merge's own work against the append's.
    // NOLINTBEGIN(concurrency-mt-unsafe): set before any benchmark starts a thread
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // NOLINTEND(concurrency-mt-unsafe)
    return benchratio::runWithRatios(
        argc, argv,
        {{"merge 100 pages of 4 KiB", "BM_MergeResultSet100Pages", "BM_BaselineVectorAppend100Pages", 40.0}});
}
