// Parsing and writing a generated 5 MB JSON text: our JSON document against the simplest
// reader and writer over standard containers (PlainJson.h, the baseline), and beside
// nlohmann-json and RapidJSON when they are installed (neither is needed to build or run
// this), in one run. Every parse builds the whole tree and releases the previous one; every
// write renders the whole tree into a new text.

#include "BenchRatio.h"
#include "PlainJson.h"

#include "docs/CJson.h"

#include <benchmark/benchmark.h>
#ifdef ETRADE_HAVE_NLOHMANN_JSON
#include <nlohmann/json.hpp>
#endif
#ifdef ETRADE_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

#include <string>
#include <vector>

namespace {

// Generates one large JSON text and measures how fast several libraries turn it into a tree and
// back into text. All benchmarks share that text: the parse ones read it repeatedly, while the
// write ones parse it once before timing and then render the same tree again and again. Parsing
// reports throughput by input size, writing by the size of the text produced, which may differ
// between writers. Main lists which benchmark is compared with which, adding the optional
// libraries under the same macros that compile them in.
constexpr size_t kDocumentBytes = 5u << 20;

// A quote-list answer: records of stocks with numbers, Chinese names, escapes, flags,
// nulls and a small nested object and array each. UTF-8, strict JSON.
const std::string& Document() {
    // Built on the first call and kept for the whole run, so later calls cost nothing and the
    // returned reference stays valid.
    static const std::string doc = [] {
        static const char* const kNames[] = {"浦发银行", "平安银行", "万科Ａ", "国农科技", "中国石化", "招商银行"};
        std::string text = "{\"market\": \"上海\", \"count\": 0, \"rows\": [\n";
        // The size is checked before a record is added, so the text passes 5,242,880 bytes by no
        // more than the last record and the closing brackets.
        for (int i = 0; text.size() < kDocumentBytes; ++i) {
            if (i) text += ",\n";
            int code = 600000 + i;
            text += "{\"code\": \"" + std::to_string(code) + "\", \"name\": \"" + kNames[i % 6] +
                "\", \"price\": " + std::to_string(10 + i % 90) + "." + std::to_string(10 + i % 90) +
                ", \"change\": -" + std::to_string(i % 7) + ".5e-1, \"volume\": " + std::to_string(code * 7 % 1000003) +
                ", \"halted\": " + (i % 13 ? "false" : "true") +
                ", \"note\": " + (i % 5 ? "null" : "\"line\\nbreak \\\"quoted\\\" \\u4e2d\\/x\"") + ", \"levels\": [" +
                std::to_string(i % 100) + ", " + std::to_string(i % 50) +
                ", 3], \"meta\": {\"board\": \"主板\", \"lot\": 100}}";
        }
        return text + "\n]}";
    }();
    return doc;
}

// Passes one code page for both code page arguments of Parse. The document lives outside the loop,
// so the same object is parsed into again each time.
void OursParse(benchmark::State& state, int nCodePage) {
    const std::string& text = Document();
    CJson doc;
    for (auto _ : state) {
        if (!doc.Parse(text.data(), static_cast<int>(text.size()), nCodePage, nCodePage)) {
            // The benchmark library requires leaving the loop after an error is reported, hence
            // the break.
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(doc.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The bytes as they are, the way nearly every caller reads.
void BM_Ours_Parse(benchmark::State& state) { OursParse(state, 936); }
// Declared UTF-8: decoded and re-encoded before it is read.
void BM_Ours_ParseUtf8(benchmark::State& state) { OursParse(state, 65001); }

void BM_Ours_Write(benchmark::State& state) {
    const std::string& text = Document();
    CJson doc;
    doc.Parse(text.data(), static_cast<int>(text.size()), 936, 936);
    size_t nBytes = 0;
    for (auto _ : state) {
        // A new string per iteration, so growing the output buffer is part of the writing time.
        TClibStr out;
        if (!CJsonVariant::Render(doc.GetRoot(), TRUE, out)) {
            state.SkipWithError("write failed");
            break;
        }
        // Kept for the throughput below, which counts the bytes written and not those of the
        // source text.
        nBytes = static_cast<size_t>(out.GetLength());
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
}

#ifdef ETRADE_HAVE_NLOHMANN_JSON
// There is no error branch because this parser throws on malformed text. The tree is local to the
// iteration, so freeing it is timed as well.
void BM_NlohmannJson_Parse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_NlohmannJson_Write(benchmark::State& state) {
    nlohmann::json doc = nlohmann::json::parse(Document());
    size_t nBytes = 0;
    for (auto _ : state) {
        // Without arguments, dump writes compact text with no indentation.
        std::string out = doc.dump();
        nBytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
}
BENCHMARK(BM_NlohmannJson_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannJson_Write)->Unit(benchmark::kMillisecond);
#endif

#ifdef ETRADE_HAVE_RAPIDJSON
void BM_RapidJson_Parse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        // Declared inside the loop so that the document's memory pool is created and freed in each
        // iteration.
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        // RapidJSON records a parse error in the document instead of throwing, so it has to be
        // asked for.
        if (doc.HasParseError()) {
            state.SkipWithError("parse failed");
            break;
        }
        // The root is an object with three members: market, count and rows.
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_RapidJson_Write(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(Document().data(), Document().size());
    size_t nBytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        // Accept walks the tree and sends each value to the writer, which appends it to the
        // buffer. Both are new in each iteration, so no capacity is carried over.
        doc.Accept(writer);
        nBytes = out.GetSize();
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
}
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson_Write)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Ours_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ParseUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Write)->Unit(benchmark::kMillisecond);

// The root is local to the loop, so each iteration builds the tree from nothing and also pays for
// its destruction.
void BM_BaselinePlainParse(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        plainjson::Node root;
        if (!plainjson::Reader(text).parse(root)) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(root.items.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The tree is made once before timing; writing appends to a string that starts empty in each
// iteration.
void BM_BaselinePlainWrite(benchmark::State& state) {
    plainjson::Node root;
    plainjson::Reader(Document()).parse(root);
    size_t nBytes = 0;
    for (auto _ : state) {
        std::string out;
        plainjson::write(root, out);
        nBytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nBytes));
}

BENCHMARK(BM_BaselinePlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each entry holds a label, the measured benchmark and the one it is compared with, by
    // registered name. A benchmark may appear in several entries: both of our parse variants share
    // one baseline.
    std::vector<benchratio::Pair> pairs = {{"parse 5 MB, bytes as they are", "BM_Ours_Parse", "BM_BaselinePlainParse"},
                                           {"parse 5 MB, declared UTF-8", "BM_Ours_ParseUtf8", "BM_BaselinePlainParse"},
                                           {"write 5 MB", "BM_Ours_Write", "BM_BaselinePlainWrite"}};
#ifdef ETRADE_HAVE_NLOHMANN_JSON
    // Added only when the library is compiled in, since otherwise no benchmark of that name is
    // registered.
    pairs.push_back({"parse 5 MB, against nlohmann-json", "BM_Ours_Parse", "BM_NlohmannJson_Parse"});
    pairs.push_back({"write 5 MB, against nlohmann-json", "BM_Ours_Write", "BM_NlohmannJson_Write"});
#endif
#ifdef ETRADE_HAVE_RAPIDJSON
    pairs.push_back({"parse 5 MB, against RapidJSON", "BM_Ours_Parse", "BM_RapidJson_Parse"});
    pairs.push_back({"write 5 MB, against RapidJSON", "BM_Ours_Write", "BM_RapidJson_Write"});
#endif
    return benchratio::runWithRatios(argc, argv, pairs);
}
