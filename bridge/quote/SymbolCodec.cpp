/*
 * Builds the 107-byte symbol search request and decodes its answer. The answer starts with an item
 * count in byte 0 and the length of the item area at offset 2, and the items follow from byte 4.
 * Items vary in length, so a single cursor walks the area and each item can be found only after
 * the one before it was read completely.
 */
#include "bridge/quote/SymbolCodec.h"

#include "bridge/quote/QuoteBody.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace bridge::quote {
namespace {

// The index is the bit number in request byte 56, so the order is part of the wire form: "FindUS"
// at index 5 is 0x20.
constexpr const char* kSymbolFlags[] = {"Restrict", "FindByClass", "FindSHSZ",     "FindHK",
                                        "FindQH",   "FindUS",      "FindALLOTHER", "CReserved"};

// A zero-terminated text from `at` inside `area`; nothing when its zero byte is not there.
std::optional<std::string> TerminatedText(std::span<const std::uint8_t> area, std::size_t& at) {
    if (at >= area.size()) return std::nullopt;
    const auto* begin = area.data() + at;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, area.size() - at));
    if (!zero) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(zero - begin));
    // The cursor moves past the zero byte even if the conversion below fails; such a text reads as
    // empty and the item is kept.
    at += raw.size() + 1;
    platform::TextResult text = platform::TextCodec::toUtf8(raw, platform::Charset::Gb18030);
    return text.ok ? std::move(text.text) : std::string();
}

}  // namespace

Value::Bytes SymbolCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(107);
    // What converts before a character GBK lacks is sent, cut on a character boundary.
    const std::string gbk = platform::TextCodec::fromUtf8(args.text("Code"), platform::Charset::Gbk).text;
    // With at most 50 bytes written, byte 50 stays zero ahead of the number at 51.
    body.text(0, platform::TextCodec::boundaryPrefix(gbk, kMaxText, platform::Charset::Gbk), gbk);
    body.u32(51, static_cast<std::uint32_t>(args.integer("Offset")));
    body.u8(55, static_cast<std::uint8_t>(args.integer("WantCount")));
    std::uint8_t flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const char* key = kSymbolFlags[bit];
        // "FindMG" is consulted only when "FindUS" is absent; a "FindUS" of 0 still wins.
        if (bit == 5 && !request.find("FindUS")) key = "FindMG";
        // Only the lowest bit counts, so a value of 2 leaves the flag clear.
        flags |= static_cast<std::uint8_t>((args.integer(key) & 1) << bit);
    }
    body.u8(56, flags);
    if (args.integer("UseSetCode") > 0) {
        body.u8(57, static_cast<std::uint8_t>(args.integer("SetCode")));
        // Marks byte 57 as given, which tells a "SetCode" of 0 from none.
        body.u8(58, 1);
    }
    if (args.integer("GGFirst") > 0) body.u8(62, 0x03);
    return body.take();
}

Value SymbolCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    Value::Array items;
    const std::size_t areaLength = answer.at<std::uint16_t>(2);
    // The size test also guards subspan(4), which needs at least four bytes.
    if (data.size() < 4 || areaLength == 0) return Value(std::move(items));
    const std::span<const std::uint8_t> area = data.subspan(4, std::min(areaLength, data.size() - 4));
    const int count = answer.at<std::uint8_t>(0);
    std::size_t at = 0;
    for (int i = 0; i < count && at < area.size(); ++i) {
        const int market = area[at++];
        std::optional<std::string> code = TerminatedText(area, at);
        std::optional<std::string> name = code ? TerminatedText(area, at) : std::nullopt;
        const std::optional<std::string> third = name ? TerminatedText(area, at) : std::nullopt;
        // Each text is read only if the previous one was found, so testing the third covers all
        // three. The third text and the four bytes after it must be present but are not handed
        // out.
        if (!third || area.size() - at < 4) break;
        at += 4;
        ValueMap item;
        item.set("ZQCODE", std::move(*code));
        item.set("ZQNAME", std::move(*name));
        item.set("ZQSETCODE", Value(market));
        item.set("TARGET", Value(market == 0 || market == 1 ? 0 : 1));
        items.emplace_back(std::move(item));
    }
    return Value(std::move(items));
}

}  // namespace bridge::quote
