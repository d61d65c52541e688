#include "quoteframing/RequestFrame.h"

namespace etrade::quoteframing {

platform::Bytes frameRequest(std::span<const std::uint8_t> body, std::uint16_t length, std::int16_t winIndex,
                             std::int16_t reqIndex, std::uint8_t flags) {
    platform::Bytes p;
    p.reserve(kRequestHeadSize + body.size());
    platform::ByteWriter w(p);
    w.u8(flags);
    w.u16le(static_cast<std::uint16_t>(winIndex));
    w.u16le(static_cast<std::uint16_t>(reqIndex));
    w.u8(1);
    w.u16le(length);
    w.u16le(length);
    w.bytes(body);
    return p;
}

std::optional<RequestHead> readRequestHead(std::span<const std::uint8_t> data) {
    if (data.size() < kRequestHeadSize) return std::nullopt;
    platform::ByteReader in(data);
    RequestHead h;
    h.flags = in.u8();
    h.winIndex = in.i16le();
    h.reqIndex = in.i16le();
    h.constant = in.u8();
    h.bodyLength = in.u16le();
    h.bodyLength2 = in.u16le();
    return h;
}

}  // namespace etrade::quoteframing
