/*
 * Packs four kinds of request into byte bodies of fixed size and unpacks their answers into maps
 * and arrays. Each Build method writes its request number at offset 0 and then places the
 * request's fields at fixed offsets, while each Decode method reads a short head and then the text
 * or rows that follow it. The methods share no state, so the caller must pair a body with the
 * right decoder; the decoders do not check a request number.
 */
#include "bridge/quote/BlockSearchCodec.h"

#include "bridge/quote/QuoteBody.h"

#include "foundation/TextCodec.h"

#include <algorithm>

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

// The first-row offsets and row sizes are strides in the answer's layout, so they must change
// together with the field offsets in the decoders.
constexpr std::size_t kXmlHead = 27, kSearchRowSize = 24, kHotFirst = 6, kHotRowSize = 74;

}  // namespace

Value::Bytes BlockSearchCodec::BuildXmlBlock(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(49);
    body.u16(0, kXmlBlockReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u8(26, static_cast<std::uint8_t>(args.integer("BLOCKTYPE")));
    body.u8(27, static_cast<std::uint8_t>(args.integer("BLOCKSTYLE")));
    body.text(28, 20, args.text("BLOCKID"));
    return body.take();
}

Value::Bytes BlockSearchCodec::BuildSearch(const Value& request) {
    const QuoteArgs args(request);
    // The size is the 34-byte head plus room for kMaxConditions entries: 34 + 16 * 20 = 354. It
    // stays the same however many conditions are sent.
    QuoteBody body(354);
    body.u16(0, kSearchReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("setcode")));
    body.text(4, 22, args.text("code"));
    body.f32(26, static_cast<float>(args.real("now")));
    // The default of 500 applies only when the key is absent; a caller who passes 0 sends 0.
    body.u16(30, static_cast<std::uint16_t>(request.find("wantnum") ? args.integer("wantnum") : 500));
    const Value::Array* items = args.array("items");
    // Conditions past the limit are dropped silently, since entry 21 would start at offset 354,
    // the end of the body. The count written next is the clamped one, so it agrees with the
    // entries that follow.
    const std::size_t count = items ? std::min(items->size(), kMaxConditions) : 0;
    body.u16(32, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const QuoteArgs item((*items)[i]);
        // Entry 0 starts at 34 and entry 2 at 66; the fields at 0, 2, 4, 8 and 12 fill its 16
        // bytes exactly.
        const std::size_t at = 34 + 16 * i;
        body.u16(at, static_cast<std::uint16_t>(item.integer("type")));
        body.u16(at + 2, static_cast<std::uint16_t>(item.integer("relation")));
        body.f32(at + 4, static_cast<float>(item.real("value1")));
        body.f32(at + 8, static_cast<float>(item.real("value2")));
        body.u32(at + 12, static_cast<std::uint32_t>(item.integer("intvalue")));
    }
    return body.take();
}

Value::Bytes BlockSearchCodec::BuildCalcDate(const Value& request) {
    const QuoteArgs args(request);
    // Room for the 14-byte head and kMaxDays two-byte days: 14 + 2 * 80 = 174. Raising the limit
    // means raising this size too.
    QuoteBody body(174);
    body.u16(0, kCalcDateReq);
    body.u32(2, static_cast<std::uint32_t>(args.integer("basedate")));
    body.u16(6, static_cast<std::uint16_t>(args.integer("forward_rule")));
    body.u16(8, static_cast<std::uint16_t>(args.integer("during_rule")));
    body.u16(10, static_cast<std::uint16_t>(args.integer("end_rule")));
    const Value::Array* days = args.array("day");
    const std::size_t count = days ? std::min(days->size(), kMaxDays) : 0;
    body.u16(12, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        // The days are bare numbers rather than maps, so each element is converted directly
        // instead of through a QuoteArgs.
        body.u16(14 + 2 * i, static_cast<std::uint16_t>(QuoteArgs::integerOf(&(*days)[i])));
    }
    return body.take();
}

Value::Bytes BlockSearchCodec::BuildHot(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(16);
    body.u16(0, kHotReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("TYPE")));
    body.u16(4, static_cast<std::uint16_t>(args.integer("WANTNUM")));
    return body.take();
}

Value BlockSearchCodec::DecodeXmlBlock(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    out.set("blocktype", ReadField(answer, 0, T::I8));
    out.set("blockstyle", ReadField(answer, 1, T::I8));
    if (std::string id = answer.text(2, 19); !id.empty()) out.set("blockid", std::move(id));
    out.set("totalrow", ReadField(answer, 21, T::I16));
    const auto length = answer.at<std::int32_t>(23);
    // The declared length is reported even when the text is then left out, so "num" may be set
    // without a "buf".
    out.set("num", Value(static_cast<int>(length)));
    // Both tests must come before subspan, which is undefined for a range outside the data. With a
    // length of 100 the body must hold at least 27 + 100 = 127 bytes.
    if (length > 0 && answer.fits(kXmlHead, static_cast<std::uint64_t>(length))) {
        const auto raw = data.subspan(kXmlHead, static_cast<std::size_t>(length));
        platform::TextResult text = platform::TextCodec::toUtf8(
            std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), platform::Charset::Gb18030);
        // A text that fails to convert leaves the key out, while the head fields already set are
        // still returned.
        if (text.ok && !text.text.empty()) out.set("buf", std::move(text.text));
    }
    return Value(std::move(out));
}

Value BlockSearchCodec::DecodeSearch(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    Value::Array rows;
    // The declared count is cut to the rows that are really there: a 50-byte body declaring 3 rows
    // has room for (50 - 2) / 24 = 2, and 2 are returned.
    const std::size_t count = answer.whole(2, kSearchRowSize, answer.at<std::int16_t>(0));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = 2 + i * kSearchRowSize;
        ValueMap row;
        row.set("market", ReadField(answer, at, T::I16));
        row.set("code", answer.utf8(at + 2, 22));
        rows.emplace_back(std::move(row));
    }
    return Value(std::move(rows));
}

Value BlockSearchCodec::DecodeCalcDate(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    Value::Array dates;
    const std::size_t count = answer.whole(2, 4, answer.at<std::int16_t>(0));
    for (std::size_t i = 0; i < count; ++i) dates.push_back(ReadField(answer, 2 + 4 * i, T::I32));
    return Value(std::move(dates));
}

Value BlockSearchCodec::DecodeHot(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    ValueMap out;
    out.set("DATE", ReadField(answer, 0, T::I32));
    Value::Array rows;
    const std::size_t count = answer.whole(kHotFirst, kHotRowSize, answer.at<std::int16_t>(4));
    for (std::size_t i = 0; i < count; ++i) {
        // Row 1 starts at 6 + 74 = 80. The fields read below cover 72 bytes of each row, so the
        // stride has to come from kHotRowSize and not from the sum of the fields.
        const std::uint64_t at = kHotFirst + i * kHotRowSize;
        ValueMap row;
        row.set("SETCODE", ReadField(answer, at, T::I16));
        row.set("CODE", answer.utf8(at + 2, 23));
        row.set("NAME", answer.text(at + 25, 45));
        row.set("RATE", ReadField(answer, at + 70, T::I16));
        rows.emplace_back(std::move(row));
    }
    out.set("DATA", Value(std::move(rows)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
