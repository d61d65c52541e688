/*
 * Serves two related requests for one security: the price levels of both sides, and the single
 * volumes at one price. Both answers begin with the same market and code, which LevelSecurityHead
 * reads. In the levels answer the sell side follows directly behind the buy side, so its position
 * comes from the buy count and the buy levels have to be decoded first.
 */
#include "bridge/quote/PriceLevelCodec.h"

#include "bridge/quote/QuoteBody.h"

#include <algorithm>

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

constexpr std::uint64_t kPriceLevelFirst = 36, kPriceLevelSize = 11, kVolumeFirst = 30;

// Packed to 11 bytes with no padding, so "TkNum" sits at the odd offset 9.
constexpr QuoteField kPriceLevel[] = {
    {"Price", 0, T::F32}, {"Volume", 4, T::I32}, {"HasBig", 8, T::I8}, {"TkNum", 9, T::I16}};

void LevelSecurityHead(const QuoteAnswer& answer, ValueMap& out) {
    out.set("Setcode", ReadField(answer, 0, T::I16));
    if (std::string code = answer.text(2, 22); !code.empty()) out.set("Code", std::move(code));
}

// `count` levels from `first`, as many as lie wholly inside; the offset after them.
std::uint64_t Levels(const QuoteAnswer& answer, std::uint64_t first, std::int64_t count, Value::Array& out) {
    const std::size_t whole = answer.whole(first, kPriceLevelSize, count);
    for (std::size_t i = 0; i < whole; ++i) {
        ValueMap level;
        ReadFields(answer, first + i * kPriceLevelSize, kPriceLevel, level);
        out.emplace_back(std::move(level));
    }
    // Moves by the announced count, not by the number of levels decoded, because the sell side is
    // placed behind all announced buy levels. Three buy levels put it at 36 + 3 * 11 = 69; a
    // negative count is taken as 0 and leaves it at 36.
    return first + std::max<std::int64_t>(count, 0) * kPriceLevelSize;
}

}  // namespace

Value::Bytes PriceLevelCodec::BuildLevels(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(37);
    body.u16(0, kLevelsReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u16(26, static_cast<std::uint16_t>(args.integer("NUM")));
    return body.take();
}

Value::Bytes PriceLevelCodec::BuildVolumes(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(45);
    body.u16(0, kVolumesReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u8(26, static_cast<std::uint8_t>(args.integer("ISBUY")));
    body.f32(27, static_cast<float>(args.real("PRICE")));
    // This field and the next are the same in each request; the caller chooses only the security,
    // the side and the price.
    body.u32(31, 0xffffffffu);
    body.u16(35, 5000);
    return body.take();
}

Value PriceLevelCodec::DecodeLevels(std::span<const std::uint8_t> data) {
    ValueMap out;
    // An empty body gives {}, while an answer without levels still carries the head and empty
    // "Buy" and "Sell" arrays.
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    LevelSecurityHead(answer, out);
    out.set("MaxSeq1", ReadField(answer, 24, T::I32));
    out.set("MaxSeq2", ReadField(answer, 28, T::I32));
    Value::Array buy, sell;
    const std::uint64_t sellFirst = Levels(answer, kPriceLevelFirst, answer.at<std::int16_t>(32), buy);
    Levels(answer, sellFirst, answer.at<std::int16_t>(34), sell);
    out.set("Buy", Value(std::move(buy)));
    out.set("Sell", Value(std::move(sell)));
    return Value(std::move(out));
}

Value PriceLevelCodec::DecodeVolumes(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    LevelSecurityHead(answer, out);
    out.set("nTkBlockNo", ReadField(answer, 24, T::I32));
    Value::Array volumes;
    // The volumes are bare 16-bit numbers from offset 30, each wrapped in a dictionary of its own;
    // the array is set even when it is empty.
    const std::size_t count = answer.whole(kVolumeFirst, 2, answer.at<std::int16_t>(28));
    for (std::size_t i = 0; i < count; ++i) {
        ValueMap volume;
        volume.set("Tk_Volume", ReadField(answer, kVolumeFirst + 2 * i, T::I16));
        volumes.emplace_back(std::move(volume));
    }
    out.set("SIM_TMGTK", Value(std::move(volumes)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
