#pragma once
// The head in front of every quote request: the client frames its requests with it and the
// loopback server cuts its byte stream with it, so the two cannot disagree on the format.
// All fields little-endian.

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace etrade::quoteframing {

inline constexpr std::size_t kRequestHeadSize = 10;

struct RequestHead {
    std::uint8_t flags = 0;
    std::int16_t winIndex = 0;
    std::int16_t reqIndex = 0;
    std::uint8_t constant = 1;
    // Both length fields carry the body length; a reader takes the first.
    std::uint16_t bodyLength = 0;
    std::uint16_t bodyLength2 = 0;
};

// Head and body of one request; `length` is written to both length fields.
platform::Bytes frameRequest(std::span<const std::uint8_t> body, std::uint16_t length, std::int16_t winIndex,
                             std::int16_t reqIndex, std::uint8_t flags = 0);
// The same into `out`, replacing what it held: a sender that frames request after request
// reuses one buffer's capacity rather than allocating each time.
void frameRequestInto(platform::Bytes& out, std::span<const std::uint8_t> body, std::uint16_t length,
                      std::int16_t winIndex, std::int16_t reqIndex, std::uint8_t flags = 0);

// The head at the start of `data`; nothing while fewer than kRequestHeadSize bytes are there.
std::optional<RequestHead> readRequestHead(std::span<const std::uint8_t> data);

}  // namespace etrade::quoteframing
