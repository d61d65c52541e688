/*
 * Builds the tip and seat requests and decodes their answers. Both decoders first check for the
 * fixed part and return an empty dictionary when it is not complete. The tip then ends in a text
 * of variable length, while the seat answer is two parallel tables of 80 entries.
 */
#include "bridge/quote/TipSeatCodec.h"

#include "bridge/quote/QuoteBody.h"

#include "foundation/TextCodec.h"

#include <cstring>

namespace bridge::quote {
namespace {

// Market 2, code 22, type 1 and text length 2 bytes: 27 in all, and the text starts there.
constexpr std::size_t kTipHead = 27;

}  // namespace

Value::Bytes TipSeatCodec::BuildTip(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(44);
    body.u16(0, kTipReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u8(26, static_cast<std::uint8_t>(args.integer("TYPE")));
    return body.take();
}

Value::Bytes TipSeatCodec::BuildSeat(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(40);
    body.u16(0, kSeatReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    // The code field is 36 bytes wide here, filling the body to its end at 40; the tip request
    // gives it 22.
    body.text(4, 36, args.text("ZQCODE"));
    return body.take();
}

Value TipSeatCodec::DecodeTip(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.size() < kTipHead) return Value(std::move(out));
    const QuoteAnswer answer(data);
    out.set("SETCODE", ReadField(answer, 0, QuoteField::Type::I16));
    const std::string code = platform::FixedField::read(data.subspan(2, 22));
    if (platform::TextCodec::isValidUtf8(code)) out.set("CODE", code);
    out.set("TYPE", ReadField(answer, 24, QuoteField::Type::I8));
    // Reported as received; the text below is ended by its zero byte, not by this length.
    out.set("TXTLEN", ReadField(answer, 25, QuoteField::Type::I16));
    // The text needs its zero byte inside the answer.
    const auto rest = data.subspan(kTipHead);
    // A 27-byte answer leaves nothing to search, so "TXT" is absent; an empty text with its zero
    // byte sets the key.
    if (const void* zero = std::memchr(rest.data(), 0, rest.size())) {
        const std::string text(reinterpret_cast<const char*>(rest.data()),
                               static_cast<const std::uint8_t*>(zero) - rest.data());
        if (platform::TextCodec::isValidUtf8(text)) out.set("TXT", text);
    }
    return Value(std::move(out));
}

Value TipSeatCodec::DecodeSeat(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.size() < kSeatAnswerSize) return Value(std::move(out));
    const QuoteAnswer answer(data);
    out.set("SETCODE", ReadField(answer, 0, QuoteField::Type::I16));
    out.set("CODE", answer.utf8(2, 22));
    out.set("NUMB", ReadField(answer, 24, QuoteField::Type::U8));
    out.set("NUMS", ReadField(answer, 25, QuoteField::Type::U8));
    Value::Array numbers, names;
    for (std::size_t i = 0; i < kSeats; ++i) {
        // The numbers fill 26 to 426 (80 * 5 bytes) and the names 426 to 1306 (80 * 11), which is
        // exactly kSeatAnswerSize. The numbers are read as UTF-8 and the names as GB18030.
        // Unreadable entries stay as empty texts, so index i names the same seat in both arrays.
        numbers.emplace_back(answer.utf8(26 + 5 * i, 5));
        names.emplace_back(answer.text(426 + 11 * i, 11));
    }
    out.set("SEATNO", Value(std::move(numbers)));
    out.set("SEATSTR", Value(std::move(names)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
