/*
 * Sends a request without parameters and cuts the text in the answer into pairs of market number
 * and code. The text is length-prefixed, and its length is checked before any of it is read.
 */
#include "bridge/quote/OptionListCodec.h"

#include "bridge/quote/QuoteBody.h"
#include "bridge/util/BridgeText.h"

#include "foundation/TextCodec.h"

#include <vector>

namespace bridge::quote {

Value::Bytes OptionListCodec::Build() {
    QuoteBody body(16);
    body.u16(0, kReq);
    return body.take();
}

Value OptionListCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    Value::Array list;
    const auto length = answer.at<std::int16_t>(2);
    // The order matters: a negative length must be refused before the cast makes it huge, and
    // subspan below has undefined behaviour when the range leaves the body.
    if (length < 0 || length > kMaxText || !answer.fits(4, static_cast<std::uint64_t>(length))) {
        return Value(std::move(list));
    }
    const std::string text = platform::FixedField::read(data.subspan(4, static_cast<std::size_t>(length)));
    std::vector<std::string_view> parts;
    // The parts are views into text, which must stay alive and unchanged until the items are
    // built.
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        parts.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (parts.size() < 2) return Value(std::move(list));
    // "0,10001,1," gives one item: market 0 with code 10001; the second pair has an empty code and
    // is skipped. A last part without a partner is ignored.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].empty()) continue;
        ValueMap item;
        item.set("ZQCODE", std::string(parts[i + 1]));
        item.set("ZQSETCODE", Value(BridgeText::leadingInteger(parts[i])));
        list.emplace_back(std::move(item));
    }
    return Value(std::move(list));
}

}  // namespace bridge::quote
