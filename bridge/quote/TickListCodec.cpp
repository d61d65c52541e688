/*
 * Builds the tick list request and decodes its answer into a dictionary with the head fields and
 * an "array" of tick dictionaries. The market number in the answer's head, not the one requested,
 * decides how the last two bytes of each 18-byte tick are read. Both readings give the same keys,
 * so callers need not know the market's layout.
 */
#include "bridge/quote/TickListCodec.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

// The first tick follows the head's last field, the four bytes at 35; tick 1 lies at 39 + 18 = 57.
constexpr std::uint64_t kTickFirst = 39, kTickSize = 18;

constexpr QuoteField kTickHead[] = {
    {"ldate", 24, T::I32},   {"attachinfo", 28, T::I8}, {"num", 29, T::I16},
    {"startxh", 31, T::I32}, {"totalnum", 35, T::I32},
};

constexpr QuoteField kTickFields[] = {
    {"second", 0, T::I32}, {"now", 4, T::F32}, {"nowVol", 8, T::I32}, {"volInStock_dif", 12, T::I32}};

}  // namespace

bool TickListCodec::SplitsFlag(std::int32_t market) {
    switch (market) {
    case 22:
    case 27:
    case 31:
    case 32:
    case 43:
    case 48:
    case 49:
    case 71: return true;
    default: return false;
    }
}

Value::Bytes TickListCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(46);
    body.u16(0, kReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    const auto start = static_cast<std::int16_t>(args.integer("Startxh"));
    // The start is taken as a signed 16-bit number and sign-extended into the four-byte field, so
    // -1 goes out as four 0xFF bytes.
    body.u32(30, static_cast<std::uint32_t>(static_cast<std::int32_t>(start)));
    body.u16(34, static_cast<std::uint16_t>(args.integer("WantNum")));
    body.u8(36, static_cast<std::uint8_t>(args.integer("Attachinfo")));
    return body.take();
}

Value TickListCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    ValueMap out;
    const std::int16_t market = answer.at<std::int16_t>(0);
    out.set("setcode", Value(static_cast<int>(market)));
    // The key is left out when the code is empty or does not convert, unlike the number fields,
    // which are set in every case.
    if (std::string code = answer.text(2, 22); !code.empty()) out.set("code", std::move(code));
    ReadFields(answer, 0, kTickHead, out);

    const bool split = SplitsFlag(market);
    Value::Array ticks;
    // "num" keeps the announced number while the array holds only whole ticks: with 10 announced
    // in a 93-byte body, (93 - 39) / 18 = 3 are given.
    const std::size_t count = answer.whole(kTickFirst, kTickSize, answer.at<std::int16_t>(29));
    ticks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = kTickFirst + i * kTickSize;
        ValueMap tick;
        ReadFields(answer, at, kTickFields, tick);
        // Offsets 16 and 17 are two signed bytes here and one 16-bit number in the other branch;
        // the keys a layout lacks are set to 0.
        if (split) {
            tick.set("inOutFlag", Value(0));
            tick.set("hkttFlag", Value(static_cast<int>(answer.at<std::int8_t>(at + 16))));
            tick.set("hkInOutFlag", Value(static_cast<int>(answer.at<std::int8_t>(at + 17))));
        } else {
            tick.set("inOutFlag", Value(static_cast<int>(answer.at<std::int16_t>(at + 16))));
            tick.set("hkttFlag", Value(0));
            tick.set("hkInOutFlag", Value(0));
        }
        ticks.emplace_back(std::move(tick));
    }
    out.set("array", Value(std::move(ticks)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
