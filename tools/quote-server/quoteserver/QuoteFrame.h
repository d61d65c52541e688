#pragma once
// Framing of the quote protocol as the server sees it: 10-byte request heads in front of
// request bodies, 16-byte answer heads in front of answer bodies. All fields little-endian.

#include "quoteframing/RequestFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quoteserver {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kRequestHeadSize = etrade::quoteframing::kRequestHeadSize;
inline constexpr std::size_t kAnswerHeadSize = 16;
inline constexpr std::uint8_t kAnswerCompressed = 0x10;

// One request as it arrived: the decoded head, the body and the raw packet (head included)
// so that tests can compare it byte for byte.
struct QuoteRequest {
    std::uint8_t flags = 0;
    std::int16_t winIndex = 0;
    std::int16_t reqIndex = 0;
    std::uint8_t constant = 0;
    std::uint16_t bodyLength = 0;
    std::uint16_t bodyLength2 = 0;
    Bytes body;
    Bytes raw;

    // The first 16-bit field of the body; 0 when the body is shorter.
    std::uint16_t funcCode() const;
};

// Cuts a byte stream into requests. The body length is taken from the first length field.
class QuoteRequestReader {
public:
    void feed(const std::uint8_t* data, std::size_t size);
    // The next complete request, if one is buffered.
    std::optional<QuoteRequest> next();
    std::size_t buffered() const { return buffer_.size(); }

private:
    Bytes buffer_;
};

// Every field of an answer head; the length fields are given explicitly so that tests can
// build heads that lie about their bodies.
struct AnswerHead {
    std::uint8_t flags = 0;
    std::int16_t winIndex = 0;
    std::int16_t reqIndex = 0;
    std::uint16_t funcCode = 0;
    std::uint16_t bodyLength = 0;
    std::uint16_t rawLength = 0;
};

Bytes encodeAnswerHead(const AnswerHead& head);

// A whole answer: head and body. With compress set the body is deflated with zlib, the
// compressed flag is set and the raw length field holds the unpacked size.
Bytes encodeAnswer(std::int16_t winIndex, std::int16_t reqIndex, std::uint16_t funcCode, const Bytes& body,
                   bool compress = false);

// The answer to a given request: same window index, request index and function code.
Bytes answerFor(const QuoteRequest& request, const Bytes& body, bool compress = false);

// zlib deflate of a buffer (throws std::runtime_error when zlib fails).
Bytes deflateBytes(const Bytes& raw);

// A request packet framed as the client frames it; the benchmark's baseline and the
// server's own tests use it.
Bytes encodeRequest(std::int16_t winIndex, std::int16_t reqIndex, const Bytes& body);

// The 16-bit field at p; callers check that two bytes are there.
std::uint16_t getU16(const std::uint8_t* p);

}  // namespace quoteserver
