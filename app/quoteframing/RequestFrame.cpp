/*
 * Builds and reads the ten-byte head in front of a request body. frameRequest is a thin wrapper
 * that gives frameRequestInto a fresh buffer, and readRequestHead takes the fields back in the
 * same order, so a change to the layout must be made on both sides.
 */
#include "quoteframing/RequestFrame.h"

#include <cstring>

namespace etrade::quoteframing {

platform::Bytes frameRequest(std::span<const std::uint8_t> body, std::uint16_t length, std::int16_t winIndex,
                             std::int16_t reqIndex, std::uint8_t flags) {
    platform::Bytes p;
    frameRequestInto(p, body, length, winIndex, reqIndex, flags);
    return p;
}

// `body` must not view `p` itself, since the resize may move the storage and the head overwrites
// its start.
void frameRequestInto(platform::Bytes& p, std::span<const std::uint8_t> body, std::uint16_t length,
                      std::int16_t winIndex, std::int16_t reqIndex, std::uint8_t flags) {
    // Laid out in one buffer of the final size: a request is framed for every quote call,
    // and byte-wise appends cost more than the rest of its send path.
    p.resize(kRequestHeadSize + body.size());
    // Unsigned before the shifts, so a negative index splits into plain bytes: -1 becomes FF FF.
    const auto win = static_cast<std::uint16_t>(winIndex);
    const auto req = static_cast<std::uint16_t>(reqIndex);
    const std::uint8_t head[kRequestHeadSize] = {flags,
                                                 static_cast<std::uint8_t>(win),
                                                 static_cast<std::uint8_t>(win >> 8),
                                                 static_cast<std::uint8_t>(req),
                                                 static_cast<std::uint8_t>(req >> 8),
                                                 1,
                                                 static_cast<std::uint8_t>(length),
                                                 static_cast<std::uint8_t>(length >> 8),
                                                 static_cast<std::uint8_t>(length),
                                                 static_cast<std::uint8_t>(length >> 8)};
    std::memcpy(p.data(), head, kRequestHeadSize);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!body.empty()) std::memcpy(p.data() + kRequestHeadSize, body.data(), body.size());
}

std::optional<RequestHead> readRequestHead(std::span<const std::uint8_t> data) {
    if (data.size() < kRequestHeadSize) return std::nullopt;
    platform::ByteReader in(data);
    RequestHead h;
    h.flags = in.u8();
    h.winIndex = in.i16le();
    h.reqIndex = in.i16le();
    h.constant = in.u8();
    // The length is handed on as read and not compared with the bytes present, so the caller must
    // wait for the body itself.
    h.bodyLength = in.u16le();
    h.bodyLength2 = in.u16le();
    return h;
}

}  // namespace etrade::quoteframing
