/*
 * Turns a parsed JSON request into a 46-byte binary body and the binary answer back into an object
 * that Text can write out. The answer has a 35-byte head followed by 14-byte items, and each item
 * becomes a plain array whose positions are named once by "listHead".
 */
#include "bridge/quote/TickJsonCodec.h"

#include "bridge/ValueJson.h"
#include "bridge/quote/QuoteBody.h"

#include <algorithm>

namespace bridge::quote {
namespace {

// The items start right after the two-byte count at 33; item 2 lies at 35 + 2 * 14 = 63.
constexpr std::size_t kTickJsonFirst = 35, kTickJsonSize = 14;

}  // namespace

Value::Bytes TickJsonCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(46);
    body.u16(0, kReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("setcode")));
    body.text(4, 22, args.text("code"));
    const auto reverse = static_cast<std::uint8_t>(args.integer("bReverse"));
    body.u8(26, reverse);
    std::int64_t start = args.integer("startxh");
    // A reversed request with start 0 is sent as -1, four 0xFF bytes; a nonzero start goes out as
    // given.
    if (reverse == 1 && start == 0) start = -1;
    body.u32(27, static_cast<std::uint32_t>(static_cast<std::int32_t>(start)));
    body.u16(31, static_cast<std::uint16_t>(args.integer("wantNum")));
    return body.take();
}

Value TickJsonCodec::Decode(std::span<const std::uint8_t> data) {
    ValueMap out;
    if (data.empty()) return Value(std::move(out));
    const QuoteAnswer answer(data);
    out.set("setcode", Value(static_cast<int>(answer.at<std::int16_t>(0))));
    out.set("code", answer.text(2, 22));
    out.set("maxTic2Seq", Value(static_cast<int>(answer.at<std::int32_t>(24))));
    // The announced count is cut to the items that fit, which also keeps the reserve below bounded
    // by the body's size.
    const std::size_t count = answer.whole(kTickJsonFirst, kTickJsonSize, answer.at<std::int16_t>(33));
    out.set("listItemArray_Count", Value(static_cast<std::int64_t>(count)));
    out.set("listHead", Value(Value::Array{"Second", "Now", "NowVol", "Rest", "RestVol", "InOutFlag"}));
    Value::Array items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = kTickJsonFirst + i * kTickJsonSize;
        // The order must match "listHead". "Rest" and "RestVol" are always 0 here, and byte 12 of
        // the item is skipped.
        items.emplace_back(Value::Array{Value(static_cast<int>(answer.at<std::int32_t>(at))),
                                        Value(static_cast<int>(answer.at<std::int32_t>(at + 4))),
                                        Value(static_cast<int>(answer.at<std::int32_t>(at + 8))), Value(0), Value(0),
                                        Value(static_cast<int>(answer.at<std::int8_t>(at + 13)))});
    }
    out.set("listItemArray", Value(std::move(items)));
    return Value(std::move(out));
}

std::string TickJsonCodec::Text(const Value& object) {
    std::string text = ValueJson::write(object, ValueJson::Style::Pretty).value_or("{}");
    // JSON writes a line feed inside a string as an escape, so only those of the layout are
    // removed.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

}  // namespace bridge::quote
