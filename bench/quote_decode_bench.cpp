// Decoding cost of the two largest everyday answers: a 100-row page of the ranked market
// list and a combined single-stock answer carrying 1,000 bars (with snapshot and ticks).
// Each is timed against a baseline loop over the same bytes that copies the fields into the
// same rows and converts the numbers, and once more from the compressed frame the server
// sends, inflation included.
#include "BenchRatio.h"
#include "ListPageBaseline.h"

#include "quote/CombDataCodec.h"
#include "quote/QuoteAnswerAssembler.h"
#include "quote/QuoteListCodec.h"

#include <zlib.h>

namespace {

namespace qs = quoteserver;
using etrade::QuoteListCodec;
using listpage::copyListPage;
using listpage::copyListPageWithBooks;
using listpage::fieldBytes;
using listpage::listPage;
using listpage::load;
using listpage::market;

// Times the quote codecs against hand-written loops that copy the same fields out of the same
// bytes. Bodies and packed frames are built from the sample market before each timed loop, so
// encoding is not measured. Some cases keep their rows between iterations, others create them
// inside the loop and so also pay for allocation and release. The packed cases put the assembler
// on one side and a direct zlib call on the other. The table in main pairs the cases by name and
// sets the goal for each ratio.
qs::Bytes combinedBars(int count) {
    const qs::Security& s = *market().find(1, "600000");
    qs::CombParts parts;
    parts.flags = 0x0D;
    parts.snapshot = market().snapshot(s);
    parts.bars = market().bars(s, 4, count);
    parts.ticks = market().ticks(s);
    // Fixes the tick count at 100 whatever the market returns, cutting a longer list or padding a
    // shorter one with default ticks.
    parts.ticks.resize(100);
    return qs::combAnswer(parts);
}

// The baseline for the combined answer: snapshot numbers, bars and ticks copied.
void copyCombined(const qs::Bytes& body, std::vector<etrade::Analyse_Unit>& bars, std::vector<etrade::TickInfo>& ticks,
                  etrade::SinHqInfo& snapshot) {
    // The body must hold the snapshot, bars and ticks complete and in that order, since the
    // offsets are followed as they stand. The snapshot part starts at byte 4 and its fields 8
    // bytes later, at byte 12.
    const std::uint8_t* p = body.data() + 4;
    const std::uint8_t* s = p + 8;
    snapshot.setcode = load<std::int16_t>(s);
    snapshot.gpcode = fieldBytes(s + 2, 6);
    for (int k = 0; k < 10; ++k) (&snapshot.closeP)[k] = load<float>(s + 16 + 4 * k);
    // Advances from the start of the part, not from the last field read, so snapshot bytes that
    // are not copied are skipped too.
    p += etrade::CombDataCodec::kSnapshotPartSize;
    const auto nBars = static_cast<std::size_t>(load<std::int16_t>(p));
    // The bar count fills the first two bytes of a 4-byte header; the tick header below is 8 bytes
    // long, again with the count first.
    p += 4;
    bars.resize(nBars);
    // The fields read cover bytes 0 to 31 of a bar. The step uses the codec's own constant, so
    // both sides walk the records at the same stride.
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
        // Tick fields are packed without padding: the price starts at byte 2 and the volume at
        // byte 6, so a tick cannot be read as an ordinary struct.
        t.minute = load<std::int16_t>(p);
        t.nowPrice = load<float>(p + 2);
        t.nowVol = load<std::int32_t>(p + 6);
        t.inOutFlag = load<std::int16_t>(p + 10);
    }
}

// The frame must have been encoded with compression. Its head gives the packed size at byte 12 and
// the unpacked size at byte 14, both 16-bit, so a body is at most 65,535 bytes.
qs::Bytes inflate(const qs::Bytes& frame) {
    const std::uint16_t packed = qs::getU16(frame.data() + 12);
    const std::uint16_t raw = qs::getU16(frame.data() + 14);
    qs::Bytes out(raw);
    // uncompress reads this as the capacity of the output buffer and overwrites it with the number
    // of bytes written.
    uLongf outLen = raw;
    uncompress(out.data(), &outLen, frame.data() + qs::kAnswerHeadSize, packed);
    return out;
}

void BM_DecodeListPage100(benchmark::State& state) {
    const qs::Bytes body = listPage();
    // Declared outside the loop, so each decode after the first is handed the rows of the one
    // before, and storage can be reused.
    std::vector<etrade::SinHqInfo> rows;
    std::int32_t total = 0;
    for (auto _ : state) {
        QuoteListCodec::decodeExtended(body, rows, total);
        benchmark::DoNotOptimize(rows.data());
    }
    // Checked once after the loop, on the rows of the last decode, which keeps the check out of
    // the timing.
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    // Counts the body's bytes once per iteration, so the reported rate is unpacked bytes decoded
    // per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_DecodeListPage100);

void BM_BaselineCopyListPage100(benchmark::State& state) {
    const qs::Bytes body = listPage();
    std::vector<etrade::SinHqInfo> rows;
    for (auto _ : state) {
        // Uses the copy that also makes the book lists, so that both sides of the ratio fill the
        // same rows.
        copyListPageWithBooks(body, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_BaselineCopyListPage100);

// The same page decoded into new rows each time, as a view does that keeps the rows of
// each answer it is given: every row, text and book list is allocated (and freed) anew.
// The baseline as it was timed before it made the rows' four book lists: for reference.
void BM_BaselineWithoutBooksListPage100IntoNewRows(benchmark::State& state) {
    const qs::Bytes body = listPage();
    for (auto _ : state) {
        // Declared inside the loop, so both building and destroying the rows fall within the timed
        // iteration.
        std::vector<etrade::SinHqInfo> rows;
        copyListPage(body, rows);
        benchmark::DoNotOptimize(rows.data());
        // The rows do not outlive the iteration, so the count has to be checked here, inside the
        // timing.
        if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    }
}
BENCHMARK(BM_BaselineWithoutBooksListPage100IntoNewRows);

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
        copyListPageWithBooks(body, rows);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 100) state.SkipWithError("expected 100 rows");
    }
}
BENCHMARK(BM_BaselineCopyListPage100IntoNewRows);

void BM_DecodeCombined1000Bars(benchmark::State& state) {
    const qs::Bytes body = combinedBars(1000);
    for (auto _ : state) {
        // A new result for each iteration, so the decoder allocates its lists every time; the
        // baseline likewise starts from empty vectors.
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
    // One assembler serves all iterations. Each feed passes a whole frame, so a single call must
    // complete the answer and leave the assembler ready for the next.
    etrade::QuoteAnswerAssembler assembler;
    for (auto _ : state) {
        etrade::QuoteAnswerAssembler::Result r = assembler.feed(frame);
        if (r.status != etrade::QuoteAnswerAssembler::Status::Complete) {
            state.SkipWithError("answer did not unpack");
            break;
        }
        // The first 16 bytes of readData are the answer's head, which the decoder does not take.
        // The span is only a view, so r must stay alive during the call.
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
        // This baseline copies the rows without their book lists, unlike the one for the unpacked
        // page, so the ratio also includes the decoder's work on those lists. Each iteration
        // inflates into a new buffer.
        copyListPage(inflate(frame), rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != 100) state.SkipWithError("expected 100 rows");
}
BENCHMARK(BM_BaselineInflateCopyListPage100);

// Lengths on the wire are signed 16-bit values, so the largest combined answer that can
// travel packed carries 900 bars.
void BM_InflateDecodeCombined900Bars(benchmark::State& state) {
    // The bar fields read above take 32 bytes and the tick fields 12. At 1,000 bars and 100 ticks
    // that is 33,200 bytes, past the signed limit of 32,767, while 900 bars and 100 ticks need
    // 30,000 plus the headers and the snapshot.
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
        // The null test must come first: it stops the size from being read when the decoder has
        // produced no bar list.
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
        // Fresh lists in each iteration match the fresh result on the decoder's side.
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
    // Each row gives a label, the measured case, its baseline and the goal for their ratio; 0
    // means the ratio has no goal. The cases are named as strings, so renaming a benchmark
    // function means changing its name here too.
    return benchratio::runWithRatios(
        argc, argv,
        {{"decode 100-row list page", "BM_DecodeListPage100", "BM_BaselineCopyListPage100", 3.0},
         {"decode 100-row list page into new rows", "BM_DecodeListPage100IntoNewRows",
          "BM_BaselineCopyListPage100IntoNewRows", 3.0},
         {"new rows against a copy without book lists", "BM_DecodeListPage100IntoNewRows",
          "BM_BaselineWithoutBooksListPage100IntoNewRows", 0},
         {"decode 1,000-bar combined answer", "BM_DecodeCombined1000Bars", "BM_BaselineCopyCombined1000Bars", 3.0},
         {"inflate + decode 100-row list page", "BM_InflateDecodeListPage100", "BM_BaselineInflateCopyListPage100",
          3.0},
         {"inflate + decode 900-bar combined", "BM_InflateDecodeCombined900Bars",
          "BM_BaselineInflateCopyCombined900Bars", 3.0}});
}
