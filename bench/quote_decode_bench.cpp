// Decoding cost of the two largest everyday answers: a 100-row page of the ranked market
// list and a combined single-stock answer carrying 1,000 bars (with snapshot and ticks).
// Each is timed against a baseline loop over the same bytes that copies the fields into the
// same rows and converts the numbers, and once more from the compressed frame the server
// sends, inflation included.
#include "BenchRatio.h"

#include "quote/CombDataCodec.h"
#include "quote/QuoteAnswerAssembler.h"
#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketData.h"

#include <zlib.h>

#include <cstring>

namespace {

namespace qs = quoteserver;
using etrade::QuoteListCodec;

const qs::MarketData& market() {
    static const qs::MarketData data(20240412);
    return data;
}

qs::Bytes listPage() {
    std::vector<qs::SnapshotValues> rows;
    for (const qs::Security* s : market().domain(6)) {
        if (rows.size() == 100) break;
        rows.push_back(market().snapshot(*s));
    }
    return qs::extendedAnswer(rows, QuoteListCodec::kListMask1, QuoteListCodec::kListMask2, 600);
}

qs::Bytes combinedBars(int count) {
    const qs::Security& s = *market().find(1, "600000");
    qs::CombParts parts;
    parts.flags = 0x0D;
    parts.snapshot = market().snapshot(s);
    parts.bars = market().bars(s, 4, count);
    parts.ticks = market().ticks(s);
    parts.ticks.resize(100);
    return qs::combAnswer(parts);
}

template <typename T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::string fieldBytes(const std::uint8_t* p, std::size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p),
                       nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : width);
}

// The baseline for the list: the records of the list mask (every bit of mask 1, bit 11 of
// mask 2) copied field by field into the same rows; no text conversion, no derived values.
void copyListPage(const qs::Bytes& body, std::vector<etrade::SinHqInfo>& rows) {
    const std::size_t size = QuoteListCodec::extendedRecordSize(QuoteListCodec::kListMask1, QuoteListCodec::kListMask2);
    const std::size_t n = static_cast<std::size_t>(load<std::int16_t>(body.data() + 24));
    rows.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* r = body.data() + 26 + i * size;
        etrade::SinHqInfo& row = rows[i];
        row.setcode = load<std::int16_t>(r);
        row.gpcode = fieldBytes(r + 2, 22);
        row.gpname = fieldBytes(r + 24, 44);
        const std::uint8_t* f = r + QuoteListCodec::kExtendedHeadSize;
        auto F = [&](int k) { return load<float>(f + 4 * k); };
        auto I = [&](int k) { return load<std::int32_t>(f + 4 * k); };
        row.closeP = F(0);
        row.openP = F(1);
        row.maxP = F(2);
        row.minP = F(3);
        row.nowP = F(4);
        row.volume = static_cast<float>(I(5));
        row.liangbi = F(6);
        row.amount = F(7);
        row.inside = static_cast<float>(load<std::uint32_t>(f + 32));
        row.outside = static_cast<float>(load<std::uint32_t>(f + 36));
        row.J_zgb = F(10);
        row.ActiveCapital = F(11);
        row.J_jly = F(12);
        row.J_jzc = F(13);
        row.jjjz = F(14);
        row.J_zsz = F(15);
        row.J_syl = F(16);
        row.topP = F(17);  // bid and ask: kept as numbers
        row.lowP = F(18);
        row.hqdate = I(19);
        row.hqtime = I(20);
        row.preVolInstock = I(21);
        row.volInstock = I(22);
        row.clearPrice = F(23);
        row.nowVol = I(26);
        row.hsl = F(27);
        row.belonghy = I(28);
        row.hyzaf = F(29);
        row.zqflag = I(30);
        row.xsflag = I(31);
        row.dspectype = load<std::uint32_t>(f + 4 * 32);
    }
}

// The baseline for the combined answer: snapshot numbers, bars and ticks copied.
void copyCombined(const qs::Bytes& body, std::vector<etrade::Analyse_Unit>& bars, std::vector<etrade::TickInfo>& ticks,
                  etrade::SinHqInfo& snapshot) {
    const std::uint8_t* p = body.data() + 4;
    const std::uint8_t* s = p + 8;
    snapshot.setcode = load<std::int16_t>(s);
    snapshot.gpcode = fieldBytes(s + 2, 6);
    for (int k = 0; k < 10; ++k) (&snapshot.closeP)[k] = load<float>(s + 16 + 4 * k);
    p += etrade::CombDataCodec::kSnapshotPartSize;
    const auto nBars = static_cast<std::size_t>(load<std::int16_t>(p));
    p += 4;
    bars.resize(nBars);
    for (std::size_t i = 0; i < nBars; ++i, p += etrade::CombDataCodec::kBarSize) {
        etrade::Analyse_Unit& a = bars[i];
        a.date = load<std::int32_t>(p);
        a.time = load<std::int32_t>(p + 4);
        a.openp = load<float>(p + 8);
        a.highp = load<float>(p + 12);
        a.lowp = load<float>(p + 16);
        a.closep = load<float>(p + 20);
        a.amount = load<float>(p + 24);
        a.volumn = load<std::int32_t>(p + 28);
    }
    const auto nTicks = static_cast<std::size_t>(load<std::int16_t>(p));
    p += 8;
    ticks.resize(nTicks);
    for (std::size_t i = 0; i < nTicks; ++i, p += etrade::CombDataCodec::kTickSize) {
        etrade::TickInfo& t = ticks[i];
        t.minute = load<std::int16_t>(p);
        t.nowPrice = load<float>(p + 2);
        t.nowVol = load<std::int32_t>(p + 6);
        t.inOutFlag = load<std::int16_t>(p + 10);
    }
}

qs::Bytes inflate(const qs::Bytes& frame) {
    const std::uint16_t packed = qs::getU16(frame.data() + 12);
    const std::uint16_t raw = qs::getU16(frame.data() + 14);
    qs::Bytes out(raw);
    uLongf outLen = raw;
    uncompress(out.data(), &outLen, frame.data() + qs::kAnswerHeadSize, packed);
    return out;
}

void BM_DecodeListPage100(benchmark::State& state) {
    const qs::Bytes body = listPage();
    std::vector<etrade::SinHqInfo> rows;
    std::int32_t total = 0;
    for (auto _ : state) {
        QuoteListCodec::decodeExtended(body, rows, total);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_DecodeListPage100);

void BM_BaselineCopyListPage100(benchmark::State& state) {
    const qs::Bytes body = listPage();
    std::vector<etrade::SinHqInfo> rows;
    for (auto _ : state) {
        copyListPage(body, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BaselineCopyListPage100);

// The same page decoded into new rows each time, as a view does that keeps the rows of
// each answer it is given: every row, text and book list is allocated (and freed) anew.
void BM_DecodeListPage100IntoNewRows(benchmark::State& state) {
    const qs::Bytes body = listPage();
    std::int32_t total = 0;
    for (auto _ : state) {
        std::vector<etrade::SinHqInfo> rows;
        QuoteListCodec::decodeExtended(body, rows, total);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    }
}
BENCHMARK(BM_DecodeListPage100IntoNewRows);

void BM_BaselineCopyListPage100IntoNewRows(benchmark::State& state) {
    const qs::Bytes body = listPage();
    for (auto _ : state) {
        std::vector<etrade::SinHqInfo> rows;
        copyListPage(body, rows);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    }
}
BENCHMARK(BM_BaselineCopyListPage100IntoNewRows);

void BM_DecodeCombined1000Bars(benchmark::State& state) {
    const qs::Bytes body = combinedBars(1000);
    for (auto _ : state) {
        etrade::CombDataResult dict;
        etrade::CombDataCodec::decode(body, 1, dict, 5, "", nullptr);
        benchmark::DoNotOptimize(dict.FXT->data());
        if (dict.FXT->size() != 1000) state.SkipWithError("expected 1000 bars");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_DecodeCombined1000Bars);

void BM_BaselineCopyCombined1000Bars(benchmark::State& state) {
    const qs::Bytes body = combinedBars(1000);
    for (auto _ : state) {
        std::vector<etrade::Analyse_Unit> bars;
        std::vector<etrade::TickInfo> ticks;
        etrade::SinHqInfo snapshot;
        copyCombined(body, bars, ticks, snapshot);
        benchmark::DoNotOptimize(bars.data());
        benchmark::DoNotOptimize(ticks.data());
        if (bars.size() != 1000) state.SkipWithError("expected 1000 bars");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BaselineCopyCombined1000Bars);

// From the compressed frame on the wire: reassembly and inflation, then decoding.
void BM_InflateDecodeListPage100(benchmark::State& state) {
    const qs::Bytes frame = qs::encodeAnswer(1, 1, 4652, listPage(), true);
    std::vector<etrade::SinHqInfo> rows;
    std::int32_t total = 0;
    etrade::QuoteAnswerAssembler assembler;
    for (auto _ : state) {
        etrade::QuoteAnswerAssembler::Result r = assembler.feed(frame);
        if (r.status != etrade::QuoteAnswerAssembler::Status::Complete) {
            state.SkipWithError("answer did not unpack");
            break;
        }
        QuoteListCodec::decodeExtended(std::span<const std::uint8_t>(r.readData).subspan(16), rows, total);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    state.SetLabel(std::to_string(frame.size()) + " bytes packed");
}
BENCHMARK(BM_InflateDecodeListPage100);

void BM_BaselineInflateCopyListPage100(benchmark::State& state) {
    const qs::Bytes frame = qs::encodeAnswer(1, 1, 4652, listPage(), true);
    std::vector<etrade::SinHqInfo> rows;
    for (auto _ : state) {
        copyListPage(inflate(frame), rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
}
BENCHMARK(BM_BaselineInflateCopyListPage100);

// Lengths on the wire are signed 16-bit values, so the largest combined answer that can
// travel packed carries 900 bars.
void BM_InflateDecodeCombined900Bars(benchmark::State& state) {
    const qs::Bytes frame = qs::encodeAnswer(1, 1, 4617, combinedBars(900), true);
    etrade::QuoteAnswerAssembler assembler;
    for (auto _ : state) {
        etrade::QuoteAnswerAssembler::Result r = assembler.feed(frame);
        if (r.status != etrade::QuoteAnswerAssembler::Status::Complete) {
            state.SkipWithError("answer did not unpack");
            break;
        }
        etrade::CombDataResult dict;
        etrade::CombDataCodec::decode(std::span<const std::uint8_t>(r.readData).subspan(16), 1, dict, 5, "", nullptr);
        if (!dict.FXT || dict.FXT->size() != 900) {
            state.SkipWithError("expected 900 bars");
            break;
        }
        benchmark::DoNotOptimize(dict.FXT->data());
    }
    state.SetLabel(std::to_string(frame.size()) + " bytes packed");
}
BENCHMARK(BM_InflateDecodeCombined900Bars);

void BM_BaselineInflateCopyCombined900Bars(benchmark::State& state) {
    const qs::Bytes frame = qs::encodeAnswer(1, 1, 4617, combinedBars(900), true);
    for (auto _ : state) {
        std::vector<etrade::Analyse_Unit> bars;
        std::vector<etrade::TickInfo> ticks;
        etrade::SinHqInfo snapshot;
        copyCombined(inflate(frame), bars, ticks, snapshot);
        benchmark::DoNotOptimize(bars.data());
        if (bars.size() != 900) state.SkipWithError("expected 900 bars");
    }
}
BENCHMARK(BM_BaselineInflateCopyCombined900Bars);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv,
        {{"decode 100-row list page", "BM_DecodeListPage100", "BM_BaselineCopyListPage100", 3.0},
         {"decode 100-row list page into new rows", "BM_DecodeListPage100IntoNewRows",
          "BM_BaselineCopyListPage100IntoNewRows", 3.0},
         {"decode 1,000-bar combined answer", "BM_DecodeCombined1000Bars", "BM_BaselineCopyCombined1000Bars", 3.0},
         {"inflate + decode 100-row list page", "BM_InflateDecodeListPage100", "BM_BaselineInflateCopyListPage100",
          3.0},
         {"inflate + decode 900-bar combined", "BM_InflateDecodeCombined900Bars",
          "BM_BaselineInflateCopyCombined900Bars", 3.0}});
}
