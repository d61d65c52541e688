/*
 * Builds the request bodies for market signals, intraday rows and K-line rows, and decodes their
 * answers into maps. The two chart answers share a decoding path: a common security head, a few
 * fields of their own, then a row list read by Rows from a table of field offsets. Signals are
 * irregular, with numbered groups inside each record, so Signal reads them by hand. Counts in the
 * answers are reported as received, while the row lists hold just what fits in the body.
 */
#include "bridge/quote/ChartCodec.h"

#include "bridge/ValueRows.h"
#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

constexpr std::size_t kSignalFirst = 28, kSignalSize = 128;
// The stride is larger than the fields listed in kMinuteRow, which end at byte 14; the last 4
// bytes of each row are stepped over.
constexpr std::size_t kMinuteFirst = 35, kMinuteSize = 18;
constexpr std::size_t kKLineFirst = 33, kKLineSize = 36;

constexpr QuoteField kMinuteRow[] = {{"M", 0, T::I16}, {"N", 2, T::F32}, {"A", 6, T::F32}, {"NV", 10, T::I32}};

// Offsets are relative to the start of a row and the order here is the order of the keys in the
// result. The nine four-byte fields fill kKLineSize exactly.
constexpr QuoteField kKLineRow[] = {
    {"ymd", 0, T::I32},    {"second", 4, T::I32},  {"open", 8, T::F32},    {"high", 12, T::F32},   {"low", 16, T::F32},
    {"close", 20, T::F32}, {"amount", 24, T::F32}, {"volume", 28, T::I32}, {"settle", 32, T::F32},
};

ValueMap Signal(const QuoteAnswer& answer, std::uint64_t at) {
    ValueMap row;
    row.set("SignalType", ReadField(answer, at, T::I8));
    row.set("SignalTime", ReadField(answer, at + 1, T::I32));
    row.set("Name", answer.text(at + 5, 30));
    row.set("SignalDesc", answer.text(at + 35, 10));
    row.set("BkType", ReadField(answer, at + 45, T::I8));
    row.set("Bkzscode", ReadField(answer, at + 46, T::I32));
    row.set("Data", ReadField(answer, at + 50, T::F32));
    // Three groups of 24 bytes start at offsets 54, 78 and 102, and their keys are numbered from
    // 1, so the last group gives "SetCode3" to "Name3". It ends at 126, inside the 128-byte
    // record.
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t base = at + 54 + 24 * static_cast<std::uint64_t>(k);
        const std::string n = std::to_string(k + 1);
        row.set("SetCode" + n, ReadField(answer, base, T::I8));
        row.set("Code" + n, answer.utf8(base + 1, 9));
        row.set("Zaf" + n, ReadField(answer, base + 10, T::F32));
        row.set("Name" + n, answer.text(base + 14, 9));
    }
    return row;
}

void ChartSecurityHead(const QuoteAnswer& answer, ValueMap& out) {
    out.set("setcode", ReadField(answer, 0, T::I16));
    out.set("code", answer.utf8(2, 22));
}

Value::Array Rows(const QuoteAnswer& answer, std::size_t first, std::size_t size, std::int64_t count,
                  std::span<const QuoteField> fields) {
    // The loop runs to this number, not to the declared count, so a count larger than the body
    // cannot lead to reads past its end.
    const std::size_t whole = answer.whole(first, size, count);
    std::vector<std::string> keys;
    keys.reserve(fields.size());
    // Cells are added below without a key, so the keys must be in the same order as the fields.
    // Both loops run over the same table, which keeps them in step.
    for (const QuoteField& field : fields) keys.emplace_back(field.key);
    ValueRows rows(std::move(keys), whole);
    for (std::size_t i = 0; i < whole; ++i) {
        for (const QuoteField& field : fields) {
            // Made in its cell, with no Value in between.
            VisitField(answer, first + i * size + field.offset, field.type, [&rows](auto n) { rows.add(n); });
        }
    }
    // The table is complete here, with one cell for each field of each whole row.
    return rows.take();
}

}  // namespace

Value::Bytes ChartCodec::BuildMarketChange(const Value& request) {
    const QuoteArgs args(request);
    const std::int64_t req = args.integer("REQ");
    QuoteBody body(50);
    // A missing, zero or negative "REQ" falls back to kMarketChangeReq; a positive one is sent in
    // its place, cut to 16 bits.
    body.u16(0, static_cast<std::uint16_t>(req > 0 ? req : kMarketChangeReq));
    body.u32(2, 1);
    body.u32(6, static_cast<std::uint32_t>(args.integer("LASTHMS")));
    body.u32(10, static_cast<std::uint32_t>(args.integer("WANTPOS")));
    body.u32(14, static_cast<std::uint32_t>(args.integer("DATE")));
    return body.take();
}

Value::Bytes ChartCodec::BuildMinute(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(40);
    body.u16(0, kMinuteReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u32(26, static_cast<std::uint32_t>(args.integer("DATE")));
    body.u8(30, static_cast<std::uint8_t>(args.integer("ATTACHINFO")));
    body.u8(31, static_cast<std::uint8_t>(args.integer("GZHGTIME")));
    return body.take();
}

Value::Bytes ChartCodec::BuildKLine(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(48);
    body.u16(0, kKLineReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u16(26, static_cast<std::uint16_t>(args.integer("LINETYPE")));
    body.u16(28, static_cast<std::uint16_t>(args.integer("MULNUM")));
    body.u32(30, static_cast<std::uint32_t>(args.integer("STARTXH")));
    body.u16(34, static_cast<std::uint16_t>(args.integer("WANTNUM")));
    body.u16(36, static_cast<std::uint16_t>(args.integer("TQFLAG")));
    body.u8(38, static_cast<std::uint8_t>(args.integer("ATTACHINFO")));
    body.u8(39, static_cast<std::uint8_t>(args.integer("FLOATVOLUME")));
    body.u8(40, static_cast<std::uint8_t>(args.integer("VOLTQ")));
    body.u8(41, static_cast<std::uint8_t>(args.integer("HASLTGB")));
    return body.take();
}

Value ChartCodec::DecodeMarketChange(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    // The count is read as unsigned and widened to 64 bits for "GetNum", so a value with the top
    // bit set is shown as a large number, and the limit check below catches it.
    const auto got = answer.at<std::uint32_t>(24);
    out.set("TotalNum", ReadField(answer, 20, T::I32));
    out.set("GetNum", Value(static_cast<std::int64_t>(got)));
    // Above the limit no rows are read and "Data" is absent, which callers can tell from the empty
    // array given for a count of 0. "TotalNum" and "GetNum" are already set by then.
    if (got > kMaxMarketChanges) return Value(std::move(out));
    Value::Array rows;
    // With 3 signals declared in a body of 28 + 2 * 128 = 284 bytes, two rows come back while
    // "GetNum" still says 3.
    const std::size_t whole = answer.whole(kSignalFirst, kSignalSize, got);
    for (std::size_t i = 0; i < whole; ++i) rows.emplace_back(Signal(answer, kSignalFirst + i * kSignalSize));
    out.set("Data", Value(std::move(rows)));
    return Value(std::move(out));
}

Value ChartCodec::DecodeMinute(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    ChartSecurityHead(answer, out);
    out.set("ldate", ReadField(answer, 24, T::I32));
    // Byte 28 is skipped, so this float starts at the odd offset 29 and the count follows it at
    // 33.
    out.set("fClose", ReadField(answer, 29, T::F32));
    const auto num = answer.at<std::int16_t>(33);
    out.set("num", Value(static_cast<int>(num)));
    out.set("list", Value(Rows(answer, kMinuteFirst, kMinuteSize, num, kMinuteRow)));
    return Value(std::move(out));
}

Value ChartCodec::DecodeKLine(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    ChartSecurityHead(answer, out);
    out.set("linetype", ReadField(answer, 24, T::I16));
    // Byte 26 is skipped. This head is laid out differently from the minute one: the count comes
    // before "startxh", and the rows begin at 33 instead of 35.
    const auto num = answer.at<std::int16_t>(27);
    out.set("num", Value(static_cast<int>(num)));
    out.set("startxh", ReadField(answer, 29, T::I32));
    out.set("list", Value(Rows(answer, kKLineFirst, kKLineSize, num, kKLineRow)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
