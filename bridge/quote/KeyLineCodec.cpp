/*
 * Builds a shape-match request from a fixed part of 115 bytes and one float per sample, and reads
 * the matches back as rows of 30 bytes. Request numbers left out or given as 0 are replaced by
 * defaults. Decode checks the status before it trusts the row count.
 */
#include "bridge/quote/KeyLineCodec.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {
namespace {

constexpr std::size_t kShapeFirst = 8, kShapeSize = 30;

// Zero counts as not given, so a "MATCH" of 0 is sent as 90 and a "WEIGHTPRICE" of 0 as 100.
float OrDefault(double value, float fallback) { return value == 0 ? fallback : static_cast<float>(value); }

}  // namespace

Value::Bytes KeyLineCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    const Value::Array* datas = args.array("DATAS");
    const std::size_t n = datas ? datas->size() : 0;
    QuoteBody body(115 + 4 * n);
    body.u16(0, kReq);
    body.text(2, 51, "ShapeMatch.dll");
    // The number of bytes from offset 57 to the end of the body: ten samples make a body of 155
    // bytes and a length of 98. A change to the fixed part must change this 58 too.
    body.u32(53, static_cast<std::uint32_t>(58 + 4 * n));
    body.u16(57, 1000);
    body.f32(59, OrDefault(args.real("MATCH"), 90));
    const auto whole = [&](const char* key, std::int64_t fallback) {
        const std::int64_t v = args.integer(key);
        return static_cast<std::uint16_t>(v == 0 ? fallback : v);
    };
    body.u16(63, whole("DATATPYE", 4));
    body.u16(65, whole("DATADOMAIN", 0));
    body.u16(67, whole("RESERVEDNUM", 0));
    body.u16(69, whole("SETCODE", 0));
    body.text(71, 30, args.text("CODE"));
    body.f32(101, OrDefault(args.real("WEIGHTPRICE"), 100));
    body.f32(105, OrDefault(args.real("WEIGHTVOLUME"), 0));
    body.f32(109, OrDefault(args.real("WEIGHTZDF"), 0));
    body.u16(113, whole("DATANUM", 10));
    for (std::size_t i = 0; i < n; ++i) body.f32(115 + 4 * i, static_cast<float>(QuoteArgs::realOf(&(*datas)[i])));
    return body.take();
}

Value KeyLineCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    Value::Array rows;
    if (answer.at<std::int32_t>(0) <= 0) return Value(std::move(rows));
    const std::size_t count = answer.whole(kShapeFirst, kShapeSize, answer.at<std::int16_t>(6));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = kShapeFirst + i * kShapeSize;
        ValueMap row;
        row.set("SETCODE", ReadField(answer, at, QuoteField::Type::I16));
        // Market, code, name and score fill the row exactly: 2 + 9 + 15 + 4 = 30 bytes.
        row.set("CODE", answer.utf8(at + 2, 9));
        row.set("NAME", answer.text(at + 11, 15));
        row.set("MATCH", ReadField(answer, at + 26, QuoteField::Type::F32));
        rows.emplace_back(std::move(row));
    }
    return Value(std::move(rows));
}

}  // namespace bridge::quote
