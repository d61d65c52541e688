// Parsing a generated 5 MB UTF-8 document into a tree: our XML document against libxml2
// (the baseline) in one run.
// Every parse builds the whole tree and releases the previous one.

#include "BenchRatio.h"

#include "docs/CXML.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

namespace {

// 5 * 1,048,576 = 5,242,880 bytes. This is a lower bound: the stock that crosses it is completed
// and the closing tags follow.
constexpr size_t kDocumentBytes = 5u << 20;

// A quote-list-like configuration: markets holding stocks with attributes, text with
// references, Chinese names, comments and an occasional CDATA section.
std::string Generate(const char* lpszEncoding) {
    static const char* const kNames[] = {"浦发银行", "平安银行", "万科Ａ", "国农科技", "中国石化", "招商银行"};
    std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + lpszEncoding + "\"?>\n<Quotes>\n";
    // Both loops test the size, so generation can stop in the middle of a market. The closing tags
    // are still written, which keeps the document well formed.
    for (int market = 0; doc.size() < kDocumentBytes; ++market) {
        doc += "  <Market id=\"" + std::to_string(market) + "\" name=\"上海证券交易所\">\n";
        doc += "    <!-- market " + std::to_string(market) + " -->\n";
        for (int i = 0; i < 200 && doc.size() < kDocumentBytes; ++i) {
            // With at most 200 stocks in a market the codes do not repeat: market 2, stock 5 gives
            // 600000 + 400 + 5 = 600405.
            int code = 600000 + market * 200 + i;
            // The decimals are not padded: stock 105 gets 10 + 15 = 25 and 5, so "25.5". The
            // reference in flags makes the parser decode attribute values too.
            doc += "    <Stock code=\"" + std::to_string(code) + "\" name=\"" + kNames[i % 6] + "\" price=\"" +
                std::to_string(10 + i % 90) + "." + std::to_string(i % 100) + "\" volume=\"" +
                std::to_string(code * 7 % 1000003) + "\" flags=\"a &amp; b\">";
            doc += "<Brief>第" + std::to_string(i) + "只 &lt;主板&gt; stock</Brief><Empty/></Stock>\n";
            // Stocks 0, 50, 100 and 150 of a full market are followed by a section whose "<data>"
            // must be read as text, not as a tag.
            if (i % 50 == 0) doc += "    <![CDATA[raw <data> " + std::to_string(i) + "]]>\n";
        }
        doc += "  </Market>\n";
    }
    return doc + "</Quotes>\n";
}

// The text is built once, and the benchmarks fetch it before their loops, so generation is not
// timed.
const std::string& Utf8Document() {
    static const std::string doc = Generate("UTF-8");
    return doc;
}

// The same bytes declared as GBK: read as they are, without any conversion.
const std::string& RawDocument() {
    // Only the declaration changes; the Chinese literals keep the bytes they have in the source.
    static const std::string doc = Generate("GBK");
    return doc;
}

// One CXML object serves all rounds, so any memory it keeps between parses benefits the later
// ones.
void Ours(benchmark::State& state, const std::string& text, int nTarget) {
    CXML doc;
    for (auto _ : state) {
        if (!doc.ParseBuffer(text.data(), static_cast<int>(text.size()), nTarget)) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(doc.GetRootNode());
        doc.RemoveNode(XmlWholeDocument());  // released inside the loop, as the others do
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Ours_Utf8ToUtf8(benchmark::State& state) { Ours(state, Utf8Document(), XMLCP_UTF8); }
void BM_Ours_Utf8ToGbk(benchmark::State& state) { Ours(state, Utf8Document(), XMLCP_GBK); }
// The declared encoding and the target are both GBK here, which leaves nothing to convert.
void BM_Ours_Unconverted(benchmark::State& state) { Ours(state, RawDocument(), XMLCP_GBK); }

void BM_Libxml2(benchmark::State& state) {
    const std::string& text = Utf8Document();
    for (auto _ : state) {
        // XML_PARSE_HUGE lifts the parser's built-in size limits and XML_PARSE_NONET bars network
        // access. "bench.xml" only names the document in messages; no such file is opened.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(xmlDocGetRootElement(doc));
        // The tree is freed inside the loop, so its release counts in the baseline as it does in
        // ours.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Ours_Utf8ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Unconverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The result is held because xmlCleanupParser has to come after the last use of libxml2. All
    // three rows are measured against the same baseline.
    const int result =
        benchratio::runWithRatios(argc, argv,
                                  {{"parse 5 MB, UTF-8 kept", "BM_Ours_Utf8ToUtf8", "BM_Libxml2"},
                                   {"parse 5 MB, UTF-8 to GBK", "BM_Ours_Utf8ToGbk", "BM_Libxml2"},
                                   {"parse 5 MB, GBK unconverted", "BM_Ours_Unconverted", "BM_Libxml2"}});
    xmlCleanupParser();
    return result;
}
